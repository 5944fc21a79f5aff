// The private window messages that the core and the intake post to the main window. The core
// passes string-table ids only (core/StringIds.h); the owner looks up texts.
#pragma once

#include "core/StringIds.h"
#include "platform/WinDefs.h"

constexpr UINT WM_INSERT_ROW = WM_USER + 51;   // wParam: items after the append; lParam: the new row
constexpr UINT WM_START_WORKER = WM_USER + 52; // the main window starts the worker
constexpr UINT WM_REFRESH_LIST = WM_USER + 53; // the list fetches its row texts again
constexpr UINT WM_ITEM_STATE = WM_USER + 54;   // wParam: new ProcessState; lParam: item index
constexpr UINT WM_RUN_STATE = WM_USER + 55;    // lParam 1: run look; anything else: idle look
constexpr UINT WM_RELOAD_SKIN = WM_USER + 56;  // rebuild after a language change

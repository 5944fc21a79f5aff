// The private window messages that the core and the intake post to the main window, and the
// string-table ids of every box the core shows. The core passes ids only; the owner looks up texts.
#pragma once

#include "platform/WinDefs.h"

constexpr UINT WM_INSERT_ROW = WM_USER + 51;   // wParam: items after the append; lParam: the new row
constexpr UINT WM_START_WORKER = WM_USER + 52; // the main window starts the worker
constexpr UINT WM_REFRESH_LIST = WM_USER + 53; // the list fetches its row texts again
constexpr UINT WM_ITEM_STATE = WM_USER + 54;   // wParam: new ProcessState; lParam: item index
constexpr UINT WM_RUN_STATE = WM_USER + 55;    // lParam 1: run look; anything else: idle look
constexpr UINT WM_RELOAD_SKIN = WM_USER + 56;  // rebuild after a language change

namespace core::ids {
constexpr UINT WrongCaption = 0; // the owner shows 174 "Wrong" for it
constexpr UINT InvalidPassword = 104;
constexpr UINT MissingAttachPassword = 105;
constexpr UINT Notice = 121;
constexpr UINT Success = 155;
constexpr UINT WillCoverSource = 205;
constexpr UINT FileExists = 206;
constexpr UINT SaveFailed = 207;
constexpr UINT PageRangeError = 208;
constexpr UINT PasswordError = 209;
constexpr UINT CannotRead = 210;
constexpr UINT CannotWrite = 211;
constexpr UINT CannotOpen = 212;
constexpr UINT CannotClose = 213;
constexpr UINT ParameterError = 214;
constexpr UINT OutOfMemory = 215;
constexpr UINT ImageError = 216;
constexpr UINT FontError = 217;
constexpr UINT OtherError = 218;
} // namespace core::ids

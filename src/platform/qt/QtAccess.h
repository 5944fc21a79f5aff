// The Qt side of a window handle, for the toolkit in src/ui/ only (its native editors sit on the
// window's widget). Nothing outside src/ui/ and src/platform/qt/ includes this.
#pragma once

#include "platform/qt/Window.h"

class QWidget;

// The widget of a window handle; null for a handle that is unknown or already destroyed.
// UI thread only.
QWidget* PlatformWindowWidget(HWND hwnd);
// The handle of the window that holds a widget (the widget itself or one of its ancestors);
// null when none of the program's windows holds it.
HWND PlatformWindowFromWidget(const QWidget* widget);

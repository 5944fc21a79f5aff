// Where the shown windows' controls are, for scripts that drive the whole program under an X
// server: when the environment variable TESSARO_CONTROL_MAP names a file, the program keeps in it
// one line per named control of every shown window, so that a script clicks a control by its
// name and polls its state instead of computing its place from the skin. The file holds names,
// rectangles and whether a control takes input, never a text (a field may hold a password).
//
// The file is tab-separated, one line per control, rewritten whole (a temporary file renamed over
// it) whenever a window's controls move, change or go:
//   role  window-id  control  x  y  width  height  enabled
// role is the window's role (SetWindowRole: the window class, "MessageBox", a drop-down's combo),
// window-id the X window, and the rectangle is in device pixels from the window's top-left
// corner. A window's own line has the control name "*" and the window's size.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace tessaro::platform {

struct MappedControl {
    std::u16string name;
    int x = 0, y = 0, width = 0, height = 0; // logical pixels of the publishing widget
    bool enabled = true;
};

// Whether the environment names a map file (read once per process).
bool ControlMapWanted();
// Replaces what the map holds for `publisher` (a window, or a part of one: its rectangles are
// then moved to the window's coordinates) and rewrites the file when that changed. A publisher
// that is hidden or destroyed leaves the map by itself. UI thread; nothing when no map is wanted.
void MapControls(QWidget* publisher, std::vector<MappedControl> controls);
// The map file's lines as they would be written now (tests).
std::string ControlMapText();

} // namespace tessaro::platform

// The keys held down on the display at this moment. A window that gets the focus, or a box that
// opens, while a key is held must not take that key's repeats for a new press: Qt marks repeats
// only when it reads a repeat's release and press together, which a loaded machine or a change
// of focus between the two defeats.
#pragma once

#include <QtGlobal>

#include <set>

namespace tessaro::platform {

// X key codes (what QKeyEvent::nativeScanCode gives under X); empty where the display cannot
// tell (the offscreen platform, Wayland). UI thread only.
std::set<quint32> KeysHeldNow();
// Whether the key is down on the display now; false where the display cannot tell. A release
// Qt reports while its key is still down is a repeat's, whatever Qt's own mark says.
bool KeyHeldNow(quint32 scanCode);

} // namespace tessaro::platform

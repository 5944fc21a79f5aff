// The keys held down on the display at this moment. A window that gets the focus, or a box that
// opens, while a key is held must not take that key's repeats for a new press: Qt marks repeats
// only when it reads a repeat's release and press together, which a loaded machine or a change
// of focus between the two defeats.
#pragma once

#include <QtGlobal>

class QKeyEvent;

#include <set>

namespace tessaro::platform {

// X key codes (what QKeyEvent::nativeScanCode gives under X); empty where the display cannot
// tell (the offscreen platform, Wayland). UI thread only.
std::set<quint32> KeysHeldNow();
// Whether the key is down on the display now; false where the display cannot tell. A release
// Qt reports while its key is still down is a repeat's, whatever Qt's own mark says.
bool KeyHeldNow(quint32 scanCode);

// Tells the key presses a receiver had itself from the repeats and releases of presses that went
// elsewhere: keys already down when it began to listen (it got the focus, a box opened) and keys
// it never saw go down. Press and Release say whether the event is the receiver's own and
// whether it is a repeat. UI thread only.
class KeyPressTracker {
public:
    struct Verdict {
        bool own;    // a press the receiver had, or a repeat or release of one
        bool repeat; // an auto-repeat, marked by Qt or not
    };
    // From now on the keys held on the display belong to someone else until they come up.
    void Begin();
    // Forgets the presses seen so far (their releases go to whoever listens next).
    void Forget();
    Verdict Press(const QKeyEvent& event);
    Verdict Release(const QKeyEvent& event);

private:
    std::set<quint32> m_heldAtStart; // X key codes down when Begin was called
    std::set<int> m_down;            // keys whose first press the receiver had
    std::set<int> m_repeatNext;      // keys whose last release was an unmarked repeat's
};

} // namespace tessaro::platform

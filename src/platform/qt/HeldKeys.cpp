/*
 * Reads the display's key map and uses it to sort a receiver's key events into its own and those
 * of presses made elsewhere. Begin has to run when the receiver starts to listen; after that Press
 * and Release must see the events in order, because a repeat's release marks the press that
 * follows it.
 */
#include "platform/qt/HeldKeys.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tessaro::platform {

std::set<quint32> KeysHeldNow()
{
    std::set<quint32> held;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return held;
    xcb_query_keymap_reply_t* keymap =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (!keymap)
        return held;
    // The map has one bit for each of 256 key codes: bit 6 of byte 4 is code 38.
    for (quint32 byte = 0; byte < 32; ++byte)
        for (quint32 bit = 0; bit < 8; ++bit)
            if (keymap->keys[byte] & (1u << bit))
                held.insert(byte * 8 + bit);
    std::free(keymap);
    return held;
}

bool KeyHeldNow(quint32 scanCode)
{
    return scanCode != 0 && KeysHeldNow().contains(scanCode);
}

void KeyPressTracker::Begin()
{
    m_heldAtStart = KeysHeldNow();
    Forget();
}

void KeyPressTracker::Forget()
{
    m_down.clear();
    m_repeatNext.clear();
}

KeyPressTracker::Verdict KeyPressTracker::Press(const QKeyEvent& event)
{
    const bool repeat = event.isAutoRepeat() || m_repeatNext.erase(event.key()) > 0;
    if (m_heldAtStart.contains(event.nativeScanCode()))
        return {false, repeat};
    if (!repeat) {
        m_down.insert(event.key());
        return {true, false};
    }
    return {m_down.contains(event.key()), true};
}

KeyPressTracker::Verdict KeyPressTracker::Release(const QKeyEvent& event)
{
    const bool repeat = event.isAutoRepeat() || KeyHeldNow(event.nativeScanCode());
    if (repeat) {
        m_repeatNext.insert(event.key()); // the press that follows is the same repeat's
        return {m_down.contains(event.key()), true};
    }
    m_repeatNext.erase(event.key());
    // The key has really come up, so it leaves both sets, and its next press counts as a new one
    // of the receiver's own.
    const bool heldAtStart = m_heldAtStart.erase(event.nativeScanCode()) > 0;
    const bool own = m_down.erase(event.key()) > 0;
    return {own && !heldAtStart, false};
}

} // namespace tessaro::platform

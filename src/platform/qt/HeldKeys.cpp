#include "platform/qt/HeldKeys.h"

#include <QGuiApplication>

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

} // namespace tessaro::platform

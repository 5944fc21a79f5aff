/*
 * Routes message boxes to whichever handler is installed and gives an answer itself when there is
 * none. Both handler slots share one mutex, held only to swap or copy a shared pointer, so a
 * handler runs unlocked and may itself install another. A box with its own buttons falls back to
 * the plain box, which in turn falls back to stderr.
 */
#include "platform/MessageBox.h"

#include "platform/Utf8.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace {

std::mutex g_handlerMutex;
// Shared so that a caller keeps its copy alive while a handler is replaced under it.
std::shared_ptr<const MessageBoxHandler> g_handler;
std::shared_ptr<const ButtonBoxHandler> g_buttonHandler;

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::shared_ptr<const MessageBoxHandler> next;
    // An empty function is stored as a null pointer, which is what ShowMessageBox tests before it
    // falls back to stderr.
    if (handler)
        next = std::make_shared<const MessageBoxHandler>(std::move(handler));
    std::shared_ptr<const MessageBoxHandler> previous;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        previous = std::exchange(g_handler, std::move(next));
    }
    return previous ? *previous : MessageBoxHandler{};
}

int ShowMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags)
{
    std::shared_ptr<const MessageBoxHandler> handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler)
        return (*handler)(owner, text, caption, flags);

    const std::string line = Utf16ToUtf8(caption) + ": " + Utf16ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return (flags & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

ButtonBoxHandler SetButtonBoxHandler(ButtonBoxHandler handler)
{
    std::shared_ptr<const ButtonBoxHandler> next;
    if (handler)
        next = std::make_shared<const ButtonBoxHandler>(std::move(handler));
    std::shared_ptr<const ButtonBoxHandler> previous;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        previous = std::exchange(g_buttonHandler, std::move(next));
    }
    return previous ? *previous : ButtonBoxHandler{};
}

int ShowMessageBoxButtons(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags,
                          const std::vector<MessageBoxButton>& buttons, int defaultId, int escapeId)
{
    std::shared_ptr<const ButtonBoxHandler> handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_buttonHandler;
    }
    if (handler)
        return (*handler)(owner, text, caption, flags, buttons, defaultId, escapeId);
    // Swapping the button set for OK and Cancel makes the stderr fallback answer IDCANCEL, so with
    // neither handler installed the result is escapeId. The other flag bits pass through
    // unchanged.
    const UINT plain = (flags & ~MB_TYPEMASK) | MB_OKCANCEL;
    return ShowMessageBox(owner, text, caption, plain) == IDOK ? defaultId : escapeId;
}

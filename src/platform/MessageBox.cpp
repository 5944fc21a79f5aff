#include "platform/MessageBox.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace {

std::mutex g_handlerMutex;
// Shared so that a caller keeps its copy alive while a handler is replaced under it.
std::shared_ptr<const MessageBoxHandler> g_handler;

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate cannot be written as UTF-8
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::shared_ptr<const MessageBoxHandler> next;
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

    const std::string line = ToUtf8(caption) + ": " + ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return (flags & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

#include "mainwnd/WindowThreads.h"

#include "platform/qt/Window.h"

void RunOnUiThread(HWND window, const std::function<void()>& task)
{
    if (IsUiThread()) {
        task();
        return;
    }
    ::SendMessageW(window, WM_UI_TASK, 0, reinterpret_cast<LPARAM>(&task));
}

void WindowThreads::Starting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_alive;
}

void WindowThreads::Ended()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_alive > 0)
        --m_alive;
    // Decided under the lock: a quit is posted only to a loop that waits for it, never left over
    // for a later loop.
    if (m_alive == 0 && m_waiting) {
        m_waiting = false;
        ::PostQuitMessage(0);
    }
}

void WindowThreads::WaitForAll()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_alive == 0)
                return;
            m_waiting = true;
        }
        // A quit of someone else's ends the loop early: it runs again while a thread is left.
        ::RunMessageLoop();
    }
}

bool WindowThreads::AnyAlive() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_alive > 0;
}

// What the main window and its two controllers share about threads: handing a task to the UI
// thread, and the count of the window's own threads that lets the message loop, not a sleeping
// poll, wait for the last of them at the end.
#pragma once

#include <functional>
#include <mutex>

#include "core/CoreMessages.h"
#include "platform/WinDefs.h"

// The form's own private messages, after those of the core.
constexpr UINT WM_UI_TASK = WM_RELOAD_SKIN + 1;         // sent only: lParam is a std::function<void()>*
constexpr UINT WM_WORKER_ENDED = WM_RELOAD_SKIN + 2;    // the worker's thread has returned
constexpr UINT WM_INTAKE_ENDED = WM_RELOAD_SKIN + 3;    // wParam: the intake thread's number
constexpr UINT WM_SETTINGS_NOTICE = WM_RELOAD_SKIN + 4; // the first load's notice, once the window shows
constexpr UINT WM_HAND_OVER = WM_RELOAD_SKIN + 6;       // paths handed over by a later start wait
constexpr UINT WM_SESSION_END = WM_RELOAD_SKIN + 5;     // the session ends (logout, SIGTERM): save, quit

// Runs the task on the UI thread and returns when it has run: at once there, from another thread
// as WM_UI_TASK sent to `window` (not at all once the window is gone).
void RunOnUiThread(HWND window, const std::function<void()>& task);

// The window's threads that are alive (the worker, the intake threads). Each is counted before
// it starts and its last step says it has ended; WaitForAll runs the message loop, which serves
// what the threads still ask of the UI thread (a box, a sent message), until none is left.
class WindowThreads {
public:
    // Before the thread is made (any thread); Ended undoes it when the thread could not be made.
    void Starting();
    // The thread's last step (after its last message to the window); any thread.
    void Ended();
    // UI thread: returns once no counted thread is alive, at once when none is.
    void WaitForAll();
    bool AnyAlive() const;

private:
    mutable std::mutex m_mutex;
    int m_alive = 0;
    bool m_waiting = false; // WaitForAll's loop runs: the last Ended ends it
};

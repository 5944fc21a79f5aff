// The main window's intake: the open-file dialog, the add-folder and drop threads, the paths that
// later starts hand over, and the one notice per intake of the files it left out because no page
// of theirs can be read. The threads probe off the UI thread; the duplicate test, the append and
// the row happen on the UI thread, in the window's own owner (ContainsFile, AppendFileItem).
// Whether an intake may begin (no run, no close) is the window's decision.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/IBatchOwner.h"
#include "mainwnd/WindowThreads.h"
#include "platform/qt/Window.h"

class IntakeController {
public:
    // What the intake needs of the window it fills.
    struct Window {
        IBatchOwner& owner; // the list's duplicate test and append, and the boxes
        // The intake look of the controls, on or off; from any thread.
        std::function<void(bool on)> setLook;
        // Keeps the folder the last file dialog ended in with the settings (UI thread).
        std::function<void()> keepDialogFolder;
    };
    // `threads` counts the intake threads among the window's threads.
    IntakeController(Window window, WindowThreads& threads);
    // Every intake thread has ended by then (the window's shutdown waits for them).
    ~IntakeController();
    IntakeController(const IntakeController&) = delete;
    IntakeController& operator=(const IntakeController&) = delete;

    void SetWindow(HWND window) { m_hWnd = window; }

    // True while an add-folder or drop thread runs; how many run now.
    bool IsActive() const { return m_alive.load() > 0; }
    int Threads() const { return m_alive.load(); }

    // UI thread: the open-file dialog's files, probed here; true when one was added.
    bool AddByDialog();
    // UI thread: the folder dialog and the folder's search, on a thread of their own.
    void AddFolder();
    // UI thread: WM_DROPFILES taken in on a thread of its own. 0, with the drop finished and a
    // box, when no thread could be made.
    LRESULT Drop(HDROP drop);
    // UI thread: WM_INTAKE_ENDED. The thread is joined; the files it left out for want of a
    // readable page are returned, for ShowPagelessNotice.
    std::vector<std::u16string> OnEnded(WPARAM number);
    // One notice for the files an intake left out, naming the file, or how many and the first
    // (UI thread; the box does not wait).
    void ShowPagelessNotice(const std::vector<std::u16string>& paths);
    // Any thread: AddFileItem left `item` out for want of a readable page (IBatchOwner's hook).
    void PagelessFileRefused(const FileItem& item);

    // Any thread: paths a later start hands over, kept until the window takes them (TakeHandedOver);
    // the first of a batch posts WM_HAND_OVER. False, and nothing kept, once closed or when too
    // many paths wait already.
    bool HandOver(std::vector<std::u16string> paths);
    // WM_HAND_OVER has arrived: the next hand-over posts it again.
    void HandOverArrived();
    // UI thread: what waits comes in as one drop.
    void TakeHandedOver();
    // From the window's close on: nothing is handed over, what waits is dropped, and no thread of
    // the intake starts any more.
    void Close();

private:
    bool IsClosed();
    bool StartThread(std::function<void()> body);
    void AddFolderThread();
    void DropThread(HDROP drop);

    Window m_window;
    WindowThreads& m_threads;
    HWND m_hWnd = nullptr;

    std::atomic<int> m_alive{0};
    unsigned m_next = 0;
    std::map<unsigned, std::thread> m_running; // UI thread
    // The files each ended intake thread left out for want of a readable page, by its number,
    // until its end is handled.
    std::mutex m_pagelessMutex;
    std::map<unsigned, std::vector<std::u16string>> m_pageless;

    std::mutex m_handOverMutex; // guards the three below
    std::vector<std::u16string> m_handedOver;
    bool m_handOverPosted = false;
    bool m_closed = false;
};

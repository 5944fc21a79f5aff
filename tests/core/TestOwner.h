// An owner for the core's tests: it runs its own "UI thread" that applies the posted messages to
// its list in order, runs ResetRunStates and the list operations there synchronously (as the
// main window hands them to its UI thread), records every posted message and every message box,
// and answers the boxes from a script.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/IBatchOwner.h"

struct OwnerEvent {
    enum Kind { Post, Box, Reset } kind;
    UINT a = 0;                       // Post: message; Box: text id
    std::uintptr_t b = 0;             // Post: wParam; Box: caption id
    std::intptr_t c = 0;              // Post: lParam; Box: flags
    std::vector<std::u16string> args; // Box: the arguments of a formatted text
    bool operator==(const OwnerEvent&) const = default;
};

OwnerEvent PostEvent(UINT message, WPARAM wParam, LPARAM lParam);
OwnerEvent BoxEvent(UINT textId, UINT captionId, UINT flags, std::vector<std::u16string> args = {});
OwnerEvent ResetEvent();
std::string Describe(const OwnerEvent& e);
std::string Describe(const std::vector<OwnerEvent>& events);

class TestOwner : public IBatchOwner {
public:
    TestOwner();
    ~TestOwner() override;

    // Set-up and inspection from the test's thread (between runs).
    EncryptSetting encrypt;
    OutputSetting output;
    std::atomic<std::int32_t> running{0};
    std::atomic<std::ptrdiff_t> selectedRow{-1};

    void Add(FileItem item);          // straight into the owner's list
    FileItemList List();              // a copy, after everything queued was handled
    std::vector<OwnerEvent> Events(); // everything recorded so far, in order
    std::vector<OwnerEvent> Boxes();  // only the message boxes
    void Answer(int button);          // next box answers this (default IDOK)
    int Resets() const { return m_resets.load(); }
    bool ResetsRanOnUiThread() const { return m_resetOffThread.load() == 0; }
    void Drain();                                           // waits until the UI thread is idle
    void CallOnUiThread(const std::function<void()>& task); // runs it there and waits

    // Called on the worker's thread for every posted message, before it is queued.
    std::function<void(const OwnerEvent&)> onPost;
    // Called on the worker's thread for every box, before the answer is returned.
    std::function<void(const OwnerEvent&)> onBox;

    // When set, answers the question about an existing output instead of the default box.
    std::function<OverwriteAnswer(std::size_t index, const std::u16string& path)> onAskOverwrite;

    // The paths of the files the intake told of having no readable page, in order.
    std::vector<std::u16string> Pageless();

    // IBatchOwner
    void PagelessFileRefused(const FileItem& item) override;
    void GetEncryptSetting(EncryptSetting& out) override;
    void GetOutputSetting(OutputSetting& out) override;
    bool IsRunning() override { return running.load() != 0; }
    void ResetRunStates() override;
    bool ContainsFile(const FileItem& item) override;
    FileItemList CopyFileList() override;
    bool AppendFileItem(FileItem item) override;
    void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int ShowLangMessage(UINT textId, UINT captionId, UINT flags) override;
    int ShowLangMessageFormatted(UINT textId, UINT captionId, UINT flags,
                                 const std::vector<std::u16string>& arguments) override;
    std::ptrdiff_t GetSelectedRow() override { return selectedRow.load(); }
    FileItemList& FileList() override { return m_list; }
    OverwriteAnswer AskOverwrite(std::size_t index, const std::u16string& path) override
    {
        return onAskOverwrite ? onAskOverwrite(index, path) : IBatchOwner::AskOverwrite(index, path);
    }

private:
    void Queue(std::function<void()> task);
    void Loop();
    void Record(const OwnerEvent& e);

    FileItemList m_list; // touched on the UI thread only while it runs
    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::condition_variable m_idleCv;
    std::deque<std::function<void()>> m_queue;
    bool m_busy = false;
    bool m_stop = false;

    std::mutex m_recordMutex;
    std::vector<OwnerEvent> m_events;
    std::vector<std::u16string> m_pageless;
    std::deque<int> m_answers;

    std::atomic<int> m_resets{0};
    std::atomic<int> m_resetOffThread{0};
    std::thread m_ui; // last: starts after everything above exists
};

/*
 * Stands in for the main window in the core's tests, with one thread working through a queue of
 * tasks in order. Calls that touch the list are queued and waited for, while posted messages are
 * queued and left to run later. Events, box answers and pageless paths sit under a second mutex,
 * because the worker, the UI thread and the test all reach them. A test sets the public settings
 * and scripted answers first, lets the run go, then reads lists and events through calls that
 * drain the queue.
 */
#include "TestOwner.h"

#include <future>
#include <sstream>

#include "core/CoreMessages.h"

OwnerEvent PostEvent(UINT message, WPARAM wParam, LPARAM lParam)
{
    return {OwnerEvent::Post, message, wParam, lParam, {}};
}
OwnerEvent BoxEvent(UINT textId, UINT captionId, UINT flags, std::vector<std::u16string> args)
{
    return {OwnerEvent::Box, textId, captionId, static_cast<std::intptr_t>(flags), std::move(args)};
}
OwnerEvent ResetEvent()
{
    return {OwnerEvent::Reset, 0, 0, 0, {}};
}

std::string Describe(const OwnerEvent& e)
{
    std::ostringstream s;
    switch (e.kind) {
    case OwnerEvent::Post:
        s << "post(" << e.a << "," << e.b << "," << e.c << ")";
        break;
    case OwnerEvent::Box:
        s << "box(" << e.a << "," << e.b << "," << e.c;
        for (const std::u16string& arg : e.args)
            s << ",\"" << std::string(arg.begin(), arg.end()) << "\""; // the tests' arguments are ASCII
        s << ")";
        break;
    case OwnerEvent::Reset:
        s << "reset";
        break;
    }
    return s.str();
}

std::string Describe(const std::vector<OwnerEvent>& events)
{
    std::string text;
    for (const OwnerEvent& e : events)
        text += Describe(e) + " ";
    return text;
}

// The thread may enter Loop at once, which is why m_ui is declared after all the members that Loop
// uses.
TestOwner::TestOwner() : m_ui([this] { Loop(); }) {}

TestOwner::~TestOwner()
{
    {
        // Setting the flag under the lock keeps it from falling between Loop's check and its
        // sleep, where the notification would be lost and join would hang.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_stop = true;
    }
    m_queueCv.notify_all();
    m_ui.join();
}

void TestOwner::Loop()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    for (;;) {
        m_queueCv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // Stopping waits for an empty queue, so tasks queued before destruction still run.
        if (m_queue.empty() && m_stop)
            return;
        std::function<void()> task = std::move(m_queue.front());
        m_queue.pop_front();
        // Marked busy before the lock is released: the queue may already be empty while its last
        // task is still running, and Drain must not take that for idle.
        m_busy = true;
        // Tasks run unlocked because they may queue more themselves, as ResetRunStates does
        // through PostMessage.
        lock.unlock();
        task();
        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_idleCv.notify_all();
    }
}

void TestOwner::Queue(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(std::move(task));
    }
    m_queueCv.notify_all();
}

void TestOwner::CallOnUiThread(const std::function<void()>& task)
{
    // Queueing from the UI thread and then waiting would block the one thread that could run the
    // task.
    if (std::this_thread::get_id() == m_ui.get_id()) {
        task();
        return;
    }
    std::promise<void> done;
    Queue([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

// Not for use inside a task: m_busy stays true until that task returns, so the wait would never
// end.
void TestOwner::Drain()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_idleCv.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void TestOwner::Record(const OwnerEvent& e)
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    m_events.push_back(e);
}

void TestOwner::Add(FileItem item)
{
    CallOnUiThread([&] { m_list.Append(std::move(item)); });
}

FileItemList TestOwner::List()
{
    Drain();
    FileItemList copy;
    CallOnUiThread([&] { copy = m_list.Copy(); });
    return copy;
}

std::vector<std::u16string> TestOwner::Pageless()
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_pageless;
}

void TestOwner::PagelessFileRefused(const FileItem& item)
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    m_pageless.push_back(item.FullPath());
}

// Draining first brings in events that queued tasks still have to record, such as a reset and the
// refresh posted after it.
std::vector<OwnerEvent> TestOwner::Events()
{
    Drain();
    std::lock_guard<std::mutex> lock(m_recordMutex);
    return m_events;
}

std::vector<OwnerEvent> TestOwner::Boxes()
{
    std::vector<OwnerEvent> boxes;
    for (const OwnerEvent& e : Events())
        if (e.kind == OwnerEvent::Box)
            boxes.push_back(e);
    return boxes;
}

void TestOwner::Answer(int button)
{
    std::lock_guard<std::mutex> lock(m_recordMutex);
    m_answers.push_back(button);
}

void TestOwner::GetEncryptSetting(EncryptSetting& out)
{
    CallOnUiThread([&] { out = encrypt; });
}

void TestOwner::GetOutputSetting(OutputSetting& out)
{
    CallOnUiThread([&] { out = output; });
}

void TestOwner::ResetRunStates()
{
    // The caller gets control back only after the whole reset. The running flag falls last but for
    // the counter, so whoever sees it at 0 finds the list already reset and both events recorded.
    CallOnUiThread([this] {
        if (std::this_thread::get_id() != m_ui.get_id())
            ++m_resetOffThread;
        m_list.ResetRunStates();
        Record(ResetEvent());
        PostMessage(WM_REFRESH_LIST, 0, 0);
        running.store(0);
        ++m_resets;
    });
}

bool TestOwner::ContainsFile(const FileItem& item)
{
    bool found = false;
    CallOnUiThread([&] { found = m_list.Contains(item); });
    return found;
}

FileItemList TestOwner::CopyFileList()
{
    FileItemList copy;
    CallOnUiThread([&] { copy = m_list.Copy(); });
    return copy;
}

bool TestOwner::AppendFileItem(FileItem item)
{
    bool appended = false;
    CallOnUiThread([&] { appended = m_list.AppendNew(std::move(item)); });
    return appended;
}

// The event is recorded and the hook called before the task is queued, so onPost sees an item
// state that this message has not yet changed. For WM_ITEM_STATE wParam is the new state and
// lParam the row; other messages are only recorded.
void TestOwner::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const OwnerEvent e = PostEvent(message, wParam, lParam);
    Record(e);
    if (onPost)
        onPost(e);
    Queue([this, message, wParam, lParam] {
        // The row is checked when the task runs, against the list as it is then.
        if (message == WM_ITEM_STATE && m_list.ValidIndex(lParam))
            m_list.At(static_cast<std::size_t>(lParam)).ProcessState = static_cast<std::int32_t>(wParam);
    });
}

int TestOwner::ShowLangMessage(UINT textId, UINT captionId, UINT flags)
{
    return ShowLangMessageFormatted(textId, captionId, flags, {});
}

int TestOwner::ShowLangMessageFormatted(UINT textId, UINT captionId, UINT flags,
                                        const std::vector<std::u16string>& arguments)
{
    const OwnerEvent e = BoxEvent(textId, captionId, flags, arguments);
    Record(e);
    if (onBox)
        onBox(e);
    // Locked only after the hook returns, so onBox can call Answer, which takes the same mutex,
    // and script the reply to this very box.
    std::lock_guard<std::mutex> lock(m_recordMutex);
    if (m_answers.empty())
        return IDOK;
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

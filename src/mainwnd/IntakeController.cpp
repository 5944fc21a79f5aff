/*
 * Brings PDF files into the main window's list from a dialog, a folder search, a drop or a later
 * start. The dialog's files are probed on the calling thread, while a folder search or a drop gets
 * a numbered thread that posts WM_INTAKE_ENDED as it finishes; OnEnded then joins it and returns
 * the files it left out. A thread-local pointer leads each refusal to the intake running on the
 * same thread. Handed-over paths wait under a mutex until TakeHandedOver turns them into a drop,
 * and Close raises the flag that stops new threads and hand-overs.
 */
#include "mainwnd/IntakeController.h"

#include <chrono>
#include <system_error>

#include "core/FolderScan.h"
#include "core/IntakeRules.h"
#include "core/PdfProbe.h"
#include "core/StringIds.h"
#include "platform/MessageBox.h"
#include "platform/Utf8.h"
#include "platform/qt/Shell.h"
#include "platform/qt/Window.h"
#include "settings/LangString.h"

namespace {

// The files the intake on this thread left out for want of a readable page (null: no intake).
thread_local std::vector<std::u16string>* t_pageless = nullptr;

// Sets t_pageless for the life of an intake on this thread.
class PagelessScope {
public:
    // The earlier pointer comes back at the end, so an intake nested on the same thread does not
    // cut off the outer one. The vector must outlive the scope.
    explicit PagelessScope(std::vector<std::u16string>& paths) : m_outer(t_pageless) { t_pageless = &paths; }
    ~PagelessScope() { t_pageless = m_outer; }
    PagelessScope(const PagelessScope&) = delete;
    PagelessScope& operator=(const PagelessScope&) = delete;

private:
    std::vector<std::u16string>* m_outer;
};

std::u16string WithSeparator(std::u16string folder)
{
    // "/a" becomes "/a/", "/a/" stays as it is, and an empty folder becomes "/".
    if (folder.empty() || folder.back() != u'/')
        folder += u'/';
    return folder;
}

} // namespace

IntakeController::IntakeController(Window window, WindowThreads& threads)
    : m_window(std::move(window)), m_threads(threads)
{}

IntakeController::~IntakeController()
{
    // Destroying a std::thread that is still joinable terminates the program, so threads whose end
    // message was not handled are joined here.
    for (auto& [number, thread] : m_running)
        if (thread.joinable())
            thread.join();
}

bool IntakeController::AddByDialog()
{
    // The platform's dialog shows the pattern beside the description itself.
    const std::vector<std::u16string> chosen =
        GetOpenFileNames(m_hWnd, LangString(core::ids::OpenFilesTitle),
                         {{LangString(core::ids::PdfFilesFilter), u"*.pdf;*.PDF"}}, true);
    if (chosen.empty())
        return false;
    m_window.keepDialogFolder();
    bool added = false;
    std::vector<std::u16string> pageless;
    {
        // PagelessFileRefused fills the vector while this scope lives; the block ends it before
        // the notice reads the result.
        const PagelessScope scope(pageless);
        for (const std::u16string& path : chosen) {
            FileItem item = core::ItemForPath(path);
            if (!item.FileName.empty() && core::AddFileItem(m_window.owner, std::move(item)))
                added = true;
        }
    }
    ShowPagelessNotice(pageless);
    return added;
}

void IntakeController::AddFolder()
{
    StartThread([this] { AddFolderThread(); });
}

LRESULT IntakeController::Drop(HDROP drop)
{
    if (IsClosed()) {
        ::DragFinish(drop); // the window is going: nothing more comes in
        return 0;
    }
    ::DragAcceptFiles(m_hWnd, FALSE);
    // Accepting drops is switched off before the thread starts, and DropThread switches it on
    // again at its end. A started thread owns the drop handle and finishes it; the failure branch
    // must do both itself.
    if (!StartThread([this, drop] { DropThread(drop); })) {
        // No thread could be made: the dropped files are not taken.
        ::DragFinish(drop);
        ::DragAcceptFiles(m_hWnd, TRUE);
        m_window.owner.ShowLangMessage(core::ids::HeapAllocationError, core::ids::Notice, MB_OK);
        return 0;
    }
    return 1;
}

bool IntakeController::IsClosed()
{
    std::lock_guard<std::mutex> lock(m_handOverMutex);
    return m_closed;
}

bool IntakeController::StartThread(std::function<void()> body)
{
    if (IsClosed())
        return false;
    const unsigned number = m_next++;
    // Both counts rise before the thread exists, so its own decrements cannot come first and
    // IsActive is already true when this returns. The catch block takes both back.
    m_alive.fetch_add(1);
    m_threads.Starting();
    try {
        m_running.emplace(number, std::thread([this, number, body = std::move(body)] {
                              std::vector<std::u16string> pageless;
                              {
                                  const PagelessScope scope(pageless);
                                  body();
                              }
                              // Stored before the end message is posted, so OnEnded finds the
                              // files under this number.
                              if (!pageless.empty()) {
                                  std::lock_guard<std::mutex> lock(m_pagelessMutex);
                                  m_pageless[number] = std::move(pageless);
                              }
                              // The count falls before the post, so this thread no longer makes
                              // IsActive true when its end is handled. Ended comes last, after the
                              // thread's last use of the window's owner.
                              m_alive.fetch_sub(1);
                              m_window.owner.PostMessage(WM_INTAKE_ENDED, number, 0);
                              m_threads.Ended();
                          }));
    } catch (const std::system_error&) {
        m_alive.fetch_sub(1);
        m_threads.Ended();
        return false;
    }
    return true;
}

std::vector<std::u16string> IntakeController::OnEnded(WPARAM number)
{
    // An unknown number joins nothing and gives an empty list.
    auto found = m_running.find(static_cast<unsigned>(number));
    if (found != m_running.end()) {
        if (found->second.joinable())
            found->second.join(); // its last steps were the post and the count: it ends at once
        m_running.erase(found);
    }
    std::vector<std::u16string> pageless;
    {
        // Other intake threads may be storing their files right now; m_running needs no lock
        // because the UI thread alone uses it.
        std::lock_guard<std::mutex> lock(m_pagelessMutex);
        if (auto kept = m_pageless.find(static_cast<unsigned>(number)); kept != m_pageless.end()) {
            pageless = std::move(kept->second);
            m_pageless.erase(kept);
        }
    }
    return pageless;
}

void IntakeController::PagelessFileRefused(const FileItem& item)
{
    // Outside an intake on this thread the pointer is null and the refusal is not recorded.
    if (t_pageless)
        t_pageless->push_back(item.FullPath());
}

void IntakeController::ShowPagelessNotice(const std::vector<std::u16string>& paths)
{
    if (paths.empty())
        return;
    if (paths.size() == 1)
        ::ShowLangMessage(m_hWnd, core::ids::PagelessFileNotAdded, core::ids::Notice, MB_OK | MB_ICONWARNING,
                          {paths.front()});
    else
        ::ShowLangMessage(m_hWnd, core::ids::PagelessFilesNotAdded, core::ids::Notice, MB_OK | MB_ICONWARNING,
                          {Utf8ToUtf16(std::to_string(paths.size())), paths.front()});
}

bool IntakeController::HandOver(std::vector<std::u16string> paths)
{
    // As many as one later start may hand over; more wait for the next start of their own.
    constexpr std::size_t kMaxWaiting = 65536;
    std::lock_guard<std::mutex> lock(m_handOverMutex);
    // A batch is taken whole or not at all: with 65000 paths waiting, 600 more would make 65600,
    // over the limit, and all 600 are refused.
    if (m_closed || m_handedOver.size() + paths.size() > kMaxWaiting)
        return false;
    if (!m_handOverPosted) {
        // Posted before the paths are kept, so a failed post leaves nothing behind. The lock holds
        // back HandOverArrived and TakeHandedOver until the flag is set and the paths are in.
        if (!::PostMessageW(m_hWnd, WM_HAND_OVER, 0, 0))
            return false;
        m_handOverPosted = true;
    }
    m_handedOver.insert(m_handedOver.end(), std::make_move_iterator(paths.begin()),
                        std::make_move_iterator(paths.end()));
    return true;
}

void IntakeController::HandOverArrived()
{
    std::lock_guard<std::mutex> lock(m_handOverMutex);
    // Cleared on arrival and not when the paths are taken, so paths may go on waiting while a
    // further hand-over posts a new message.
    m_handOverPosted = false;
}

void IntakeController::TakeHandedOver()
{
    std::vector<std::u16string> paths;
    {
        std::lock_guard<std::mutex> lock(m_handOverMutex);
        if (m_closed)
            return;
        // The swap empties the queue under the lock and the drop is made outside it: Drop locks
        // the same non-recursive mutex through IsClosed.
        paths.swap(m_handedOver);
    }
    if (!paths.empty())
        ::DropFilesOnWindow(m_hWnd, std::move(paths));
}

void IntakeController::Close()
{
    std::lock_guard<std::mutex> lock(m_handOverMutex);
    // Flag and queue change under one lock, so no hand-over can slip in after the clearing.
    m_closed = true;
    m_handedOver.clear();
}

void IntakeController::AddFolderThread()
{
    m_window.setLook(true);
    std::u16string folder = BrowseForFolder(m_hWnd, LangString(core::ids::SelectFolderTitle));
    if (!folder.empty())
        RunOnUiThread(m_hWnd, [this] { m_window.keepDialogFolder(); });
    // An empty folder name skips both the search and the notice, but the look is still switched
    // back below.
    if (!folder.empty() && core::ScanFolder(m_window.owner, WithSeparator(folder)) == 0)
        m_window.owner.ShowLangMessage(core::ids::FolderAddsNothing, core::ids::Notice, MB_OK);
    m_window.setLook(false);
}

void IntakeController::DropThread(HDROP drop)
{
    m_window.setLook(true);
    // The index 0xFFFFFFFF makes DragQueryFileW return the number of dropped entries instead of a
    // path.
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr);
    for (UINT i = 0; i < count; ++i) {
        std::u16string path;
        ::DragQueryFileW(drop, i, &path);
        if (core::KindOfPath(path) == core::PathKind::Folder) {
            if (core::ScanFolder(m_window.owner, WithSeparator(path)) == 0)
                m_window.owner.ShowLangMessage(core::ids::FolderAddsNothing, core::ids::Notice, MB_OK);
            continue;
        }
        if (!core::HasPdfName(path)) {
            m_window.owner.ShowLangMessage(core::ids::NotPdf, core::ids::Notice, MB_OK);
            continue;
        }
        if (core::AddFileItem(m_window.owner, core::ItemForPath(path)))
            m_window.owner.PostMessage(WM_REFRESH_LIST, 0, 0);
        // Each PDF is followed by this pause, added or not, so ten of them take at least one
        // second; folders and other files skip it by continue.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::DragFinish(drop);
    m_window.setLook(false);
    RunOnUiThread(m_hWnd, [this] {
        // After Close the window stays shut to drops.
        if (!IsClosed())
            ::DragAcceptFiles(m_hWnd, TRUE);
    });
}

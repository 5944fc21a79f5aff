// The three ways files come in: the open-file dialog (UI thread), the add-folder thread and the
// drop thread. The threads probe off the UI thread; the duplicate test, the append and the row
// run on the UI thread (ContainsFile, AppendFileItem).
#include "mainwnd/CTessaroForm.h"

#include <chrono>
#include <string>
#include <system_error>

#include "core/FolderScan.h"
#include "core/IntakeRules.h"
#include "core/PdfProbe.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "platform/qt/Shell.h"
#include "settings/LangString.h"

namespace {

// The files the intake on this thread left out for want of a readable page (null: no intake).
thread_local std::vector<std::u16string>* t_pageless = nullptr;

// Sets t_pageless for the life of an intake on this thread.
class PagelessScope {
public:
    explicit PagelessScope(std::vector<std::u16string>& paths) : m_outer(t_pageless) { t_pageless = &paths; }
    ~PagelessScope() { t_pageless = m_outer; }
    PagelessScope(const PagelessScope&) = delete;
    PagelessScope& operator=(const PagelessScope&) = delete;

private:
    std::vector<std::u16string>* m_outer;
};

std::u16string WithSeparator(std::u16string folder)
{
    if (folder.empty() || folder.back() != u'/')
        folder += u'/';
    return folder;
}

} // namespace

void CTessaroForm::AddFileByDialog()
{
    if (IsRunActive())
        return;
    // The platform's dialog shows the pattern beside the description itself.
    const std::vector<std::u16string> chosen =
        GetOpenFileNames(m_hWnd, LangString(core::ids::OpenFilesTitle),
                         {{LangString(core::ids::PdfFilesFilter), u"*.pdf;*.PDF"}}, true);
    if (chosen.empty())
        return;
    KeepDialogFolder();
    bool added = false;
    std::vector<std::u16string> pageless;
    {
        const PagelessScope scope(pageless);
        for (const std::u16string& path : chosen) {
            FileItem item = core::ItemForPath(path);
            if (!item.FileName.empty() && core::AddFileItem(*this, std::move(item)))
                added = true;
        }
    }
    if (added)
        ClearSortFlags();
    ShowPagelessNotice(pageless);
}

void CTessaroForm::StartAddFolderThread()
{
    if (IsRunActive() || m_closing)
        return;
    StartIntakeThread([this] { AddFolderThread(); });
}

LRESULT CTessaroForm::OnDropFiles(HDROP drop)
{
    if (IsRunActive() || m_closing) {
        // The worker reports by list position: the list stays as the run found it.
        ::DragFinish(drop);
        if (!m_closing)
            ShowLangMessage(core::ids::DropDuringRun, core::ids::Notice, MB_OK);
        return 0;
    }
    ::DragAcceptFiles(m_hWnd, FALSE);
    if (!StartIntakeThread([this, drop] { DropThread(drop); })) {
        // No thread could be made: the dropped files are not taken.
        ::DragFinish(drop);
        ::DragAcceptFiles(m_hWnd, TRUE);
        ShowLangMessage(core::ids::HeapAllocationError, core::ids::Notice, MB_OK);
        return 0;
    }
    return 1;
}

bool CTessaroForm::StartIntakeThread(std::function<void()> body)
{
    const unsigned number = m_nextIntake++;
    m_intakeAlive.fetch_add(1);
    try {
        m_intakeThreads.emplace(number, std::thread([this, number, body = std::move(body)] {
                                    std::vector<std::u16string> pageless;
                                    {
                                        const PagelessScope scope(pageless);
                                        body();
                                    }
                                    if (!pageless.empty()) {
                                        std::lock_guard<std::mutex> lock(m_pagelessMutex);
                                        m_pageless[number] = std::move(pageless);
                                    }
                                    m_intakeAlive.fetch_sub(1);
                                    PostMessage(WM_INTAKE_ENDED, number, 0);
                                }));
    } catch (const std::system_error&) {
        m_intakeAlive.fetch_sub(1);
        return false;
    }
    return true;
}

void CTessaroForm::OnIntakeEnded(WPARAM number)
{
    auto found = m_intakeThreads.find(static_cast<unsigned>(number));
    if (found != m_intakeThreads.end()) {
        if (found->second.joinable())
            found->second.join(); // its last step was the post: it ends at once
        m_intakeThreads.erase(found);
    }
    std::vector<std::u16string> pageless;
    {
        std::lock_guard<std::mutex> lock(m_pagelessMutex);
        if (auto kept = m_pageless.find(static_cast<unsigned>(number)); kept != m_pageless.end()) {
            pageless = std::move(kept->second);
            m_pageless.erase(kept);
        }
    }
    if (m_closing) {
        QuitWhenIdle();
        return;
    }
    if (m_run.IsRebuildPending() && !IsIntakeActive() && !m_run.IsWorkerAlive())
        RebuildSkin();
    TakeHandedOver();
    ShowPagelessNotice(pageless);
}

void CTessaroForm::PagelessFileRefused(const FileItem& item)
{
    if (t_pageless)
        t_pageless->push_back(item.FullPath());
}

void CTessaroForm::ShowPagelessNotice(const std::vector<std::u16string>& paths)
{
    if (paths.empty() || m_closing)
        return;
    if (paths.size() == 1)
        ::ShowLangMessage(m_hWnd, core::ids::PagelessFileNotAdded, core::ids::Notice, MB_OK | MB_ICONWARNING,
                          {paths.front()});
    else
        ::ShowLangMessage(m_hWnd, core::ids::PagelessFilesNotAdded, core::ids::Notice, MB_OK | MB_ICONWARNING,
                          {Utf8ToUtf16(std::to_string(paths.size())), paths.front()});
}

bool CTessaroForm::HandOver(std::vector<std::u16string> paths)
{
    // As many as one later start may hand over; more wait for the next start of their own.
    constexpr std::size_t kMaxWaiting = 65536;
    std::lock_guard<std::mutex> lock(m_handOverMutex);
    if (m_handOverClosed || m_handedOver.size() + paths.size() > kMaxWaiting)
        return false;
    if (!m_handOverPosted) {
        if (!::PostMessageW(m_hWnd, WM_HAND_OVER, 0, 0))
            return false;
        m_handOverPosted = true;
    }
    m_handedOver.insert(m_handedOver.end(), std::make_move_iterator(paths.begin()),
                        std::make_move_iterator(paths.end()));
    return true;
}

void CTessaroForm::TakeHandedOver()
{
    // A run keeps its list as it found it; one intake at a time takes what waits, so that many
    // later starts never mean as many threads.
    if (m_closing || IsRunActive() || m_run.IsWorkerAlive() || IsIntakeActive() || m_run.IsRebuildPending())
        return;
    std::vector<std::u16string> paths;
    {
        std::lock_guard<std::mutex> lock(m_handOverMutex);
        paths.swap(m_handedOver);
    }
    if (!paths.empty())
        ::DropFilesOnWindow(m_hWnd, std::move(paths));
}

void CTessaroForm::CloseHandOver()
{
    std::lock_guard<std::mutex> lock(m_handOverMutex);
    m_handOverClosed = true;
    m_handedOver.clear();
}

void CTessaroForm::AddFolderThread()
{
    SetIntakeLook(true);
    std::u16string folder = BrowseForFolder(m_hWnd, LangString(core::ids::SelectFolderTitle));
    if (!folder.empty())
        RunOnUiThread([this] { KeepDialogFolder(); });
    if (!folder.empty() && core::ScanFolder(*this, WithSeparator(folder)) == 0)
        ShowLangMessage(core::ids::FolderAddsNothing, core::ids::Notice, MB_OK);
    SetIntakeLook(false);
}

void CTessaroForm::DropThread(HDROP drop)
{
    SetIntakeLook(true);
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr);
    for (UINT i = 0; i < count; ++i) {
        std::u16string path;
        ::DragQueryFileW(drop, i, &path);
        if (core::KindOfPath(path) == core::PathKind::Folder) {
            if (core::ScanFolder(*this, WithSeparator(path)) == 0)
                ShowLangMessage(core::ids::FolderAddsNothing, core::ids::Notice, MB_OK);
            continue;
        }
        if (!core::HasPdfName(path)) {
            ShowLangMessage(core::ids::NotPdf, core::ids::Notice, MB_OK);
            continue;
        }
        if (core::AddFileItem(*this, core::ItemForPath(path)))
            PostMessage(WM_REFRESH_LIST, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::DragFinish(drop);
    SetIntakeLook(false);
    RunOnUiThread([this] {
        if (!m_closing)
            ::DragAcceptFiles(m_hWnd, TRUE);
    });
}

bool CTessaroForm::InsertRow(WPARAM count, CControlUI* row)
{
    // The row of the item just appended, or nothing: rows and items stay equal in number.
    if (!row)
        return false;
    if (!m_filelist || count == 0 || count != m_items.Count() ||
        count - 1 != static_cast<WPARAM>(m_filelist->GetCount())) {
        delete row;
        return false;
    }
    m_filelist->AddAt(row, static_cast<int>(count - 1));
    m_filelist->NeedUpdate();
    ShowSortMark(nullptr, false); // the new row is at the end: the list is no longer in that order
    ShowListHint();
    return true;
}

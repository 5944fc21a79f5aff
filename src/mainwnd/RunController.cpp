/*
 * Keeps the books of a conversion run between the worker's thread and the window. Begin lays out
 * the records by list position and posts WM_START_WORKER; Launch then starts the runner with this
 * object as its owner. The worker's calls pass through here: a box's text waits in
 * m_pendingMessage until FileFactsKnown gives it to a file, and changes to the records are moved
 * to the UI thread. ResetRunStates freezes the time and clears the Running flag.
 */
#include "mainwnd/RunController.h"

#include "core/StringIds.h"
#include "platform/qt/Window.h"
#include "settings/LangString.h"

RunController::RunController(IBatchOwner& window, WindowThreads& threads)
    : m_window(window), m_threads(threads)
{}

void RunController::Begin(const FileItemList& items)
{
    m_startPending = false;
    // Running stays cleared while the tables are replaced and is set only once they are complete.
    m_running.store(0);
    m_runFiles.clear();
    for (const FileItem& item : items)
        m_runFiles.emplace_back(item.FolderPath, item.FileName);
    // Records and messages get the same size as m_runFiles, so an index checked against one of
    // them fits the others.
    m_records.assign(m_runFiles.size(), {});
    m_messages.assign(m_runFiles.size(), {});
    m_index.clear();
    m_total = 0;
    for (std::size_t i = 0; i < m_runFiles.size(); ++i) {
        // Joined without a separator, so FolderPath has to end in one: "/a/" and "b.pdf" give
        // "/a/b.pdf".
        m_records[i].source = m_runFiles[i].first + m_runFiles[i].second;
        m_index[m_runFiles[i]] = i;
        // Only waiting files count: five rows of which two are already completed give a total of
        // 3.
        if (i < items.Count() && items.At(i).ProcessState == WaitingConversion)
            ++m_total;
    }
    m_done = 0;
    m_started = std::chrono::steady_clock::now();
    m_seconds = -1;
    m_resultsShown = true;
    m_running.store(1);
    m_window.PostMessage(WM_START_WORKER, 0, 0);
}

bool RunController::Launch()
{
    // Counted before the start, because the worker takes itself off the count in PostMessage,
    // possibly before Start returns. When no worker starts, the count is taken back here.
    m_threads.Starting();
    if (m_stopped || !m_runner.Start(*this, WM_WORKER_ENDED)) {
        m_threads.Ended();
        m_running.store(0);
        return false;
    }
    return true;
}

void RunController::Cancel()
{
    m_running.store(0);
    m_startPending = false;
}

void RunController::Stop()
{
    // Stays set, so a WM_START_WORKER already in the queue finds Launch refusing.
    m_stopped = true;
    Cancel();
}

void RunController::ForgetForRebuild()
{
    m_rebuildPending = false;
    m_running.store(0);
    m_startPending = false;
    // With no run files left, ReportFits is false for every index, so a late report changes no
    // row.
    m_runFiles.clear();
}

bool RunController::ReportFits(std::size_t index, const FileItem& item) const
{
    // If the run began with a.pdf in row 0 and that row now holds b.pdf, the report for row 0 does
    // not fit.
    return index < m_runFiles.size() && m_runFiles[index].first == item.FolderPath &&
           m_runFiles[index].second == item.FileName;
}

bool RunController::NoteResult(std::size_t index, std::int32_t state)
{
    if (index >= m_records.size() || (state != Completed && state != Failed))
        return false;
    core::RunRecord& record = m_records[index];
    // Only a file's first result moves the progress; a second report may change the result but is
    // not counted again.
    if (record.result == core::RunResult::NotConverted)
        ++m_done;
    record.result = state == Completed ? core::RunResult::Completed : core::RunResult::Failed;
    if (state == Failed) {
        // Nothing was written: no output and no protection to report.
        record.output.clear();
        record.protection = {};
    }
    return true;
}

core::RunProgress RunController::Progress() const
{
    core::RunProgress progress;
    progress.done = m_done;
    progress.total = m_total;
    progress.elapsedSeconds =
        m_seconds >= 0 ? m_seconds
                       : std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    return progress;
}

std::u16string RunController::ResultTooltip(const FileItem& item) const
{
    if (!m_resultsShown)
        return {};
    // Looked up by folder and name and not by row, so the tooltip stays with its file when the
    // rows are reordered.
    const auto found = m_index.find({item.FolderPath, item.FileName});
    if (found == m_index.end() || found->second >= m_records.size())
        return {};
    const core::RunRecord& record = m_records[found->second];
    if (item.ProcessState == Completed && !record.output.empty())
        return LangString(core::ids::OutputTooltip, {record.output});
    const RunMessage& message = m_messages[found->second];
    if (item.ProcessState == Failed && message.id != 0)
        return LangString(message.id, message.arguments);
    return {};
}

// --- The worker's calls -------------------------------------------------------------------------

bool RunController::OnWorkerThread() const
{
    // CopyFileList stores the worker's id. Until then the stored id is that of no thread, so
    // nothing matches.
    return !IsUiThread() && std::this_thread::get_id() == m_workerThread.load();
}

void RunController::ResetRunStates()
{
    RunOnUiThread(m_hWnd, [this] {
        // A time already frozen is kept if this runs again.
        if (m_seconds < 0)
            m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        // A file the run stopped at (an early end) was not converted.
        FileItemList& items = m_window.FileList();
        // The list may have become shorter or longer than the run, so both sizes bound the loop.
        for (std::size_t i = 0; i < items.Count() && i < m_runFiles.size(); ++i) {
            FileItem& item = items.At(i);
            if (item.ProcessState == Converting)
                item.ProcessState = WaitingConversion;
        }
        m_window.ResetRunStates();
        m_running.store(0);
    });
}

FileItemList RunController::CopyFileList()
{
    // Only the worker copies the list from its own thread, at its start.
    if (!IsUiThread()) {
        m_workerThread.store(std::this_thread::get_id());
        // A box left over from an earlier run must not be given to this run's first file.
        m_pendingMessage = {};
    }
    return m_window.CopyFileList();
}

void RunController::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The worker's end of the run: a box after it (the end notice) is about no file.
    if (message == WM_RUN_STATE && OnWorkerThread())
        m_pendingMessage = {};
    // Passed on before Ended, so the worker is still counted while it uses the window's owner.
    m_window.PostMessage(message, wParam, lParam);
    // The runner's last step on the worker's thread.
    if (message == WM_WORKER_ENDED)
        m_threads.Ended();
}

int RunController::ShowLangMessage(UINT textId, UINT captionId, UINT flags)
{
    NoteRunMessage(textId, {});
    return m_window.ShowLangMessage(textId, captionId, flags);
}

int RunController::ShowLangMessageFormatted(UINT textId, UINT captionId, UINT flags,
                                            const std::vector<std::u16string>& arguments)
{
    NoteRunMessage(textId, arguments);
    return m_window.ShowLangMessageFormatted(textId, captionId, flags, arguments);
}

bool RunController::GoOnAfterFailure(std::size_t index, const std::u16string& sourcePath, UINT textId,
                                     UINT captionId)
{
    // Without a text, or for a password error, the base class decides and no message is noted
    // here.
    if (textId == 0 || textId == core::ids::PasswordError)
        return IBatchOwner::GoOnAfterFailure(index, sourcePath, textId, captionId);
    // In a run of many files the box says which one failed; the report keeps the reason alone.
    NoteRunMessage(textId, {});
    const std::size_t slash = sourcePath.find_last_of(u'/');
    const std::u16string name = slash == std::u16string::npos ? sourcePath : sourcePath.substr(slash + 1);
    // Goes straight to the window: this class's own ShowLangMessageFormatted would note the
    // FailureNamed text over the reason just kept.
    m_window.ShowLangMessageFormatted(core::ids::FailureNamed, captionId, MB_OK, {name, LangString(textId)});
    return true;
}

void RunController::NoteRunMessage(UINT textId, const std::vector<std::u16string>& arguments)
{
    // Only the worker's boxes. The worker shows a file's box before it reports the file's facts
    // (FileFactsKnown), which is where the box is given to its file.
    if (OnWorkerThread())
        m_pendingMessage = {textId, arguments};
}

void RunController::OutputPathChosen(std::size_t index, const std::u16string& outputPath)
{
    // The task captures by reference, so it relies on RunOnUiThread returning only after the task
    // has run.
    RunOnUiThread(m_hWnd, [&] {
        if (index < m_records.size())
            m_records[index].output = outputPath;
    });
}

void RunController::FileFactsKnown(std::size_t index, const FileFacts& facts)
{
    // Taken and cleared on the worker's thread, before the UI task, so the UI thread never touches
    // m_pendingMessage and the next file starts without a message.
    const RunMessage message = std::move(m_pendingMessage);
    m_pendingMessage = {};
    RunOnUiThread(m_hWnd, [&] {
        if (index >= m_records.size())
            return;
        m_records[index].protection = facts.after;
        // An id of 0 means that no box was shown for this file; its message entries stay as they
        // are.
        if (message.id != 0) {
            m_messages[index] = message;
            // The report's words never change with the language: the message in English, as
            // tessaro-batch's JSON gives it.
            m_records[index].message = LangStringIn(LANGID_ENGLISH_US, message.id, message.arguments);
        }
    });
}

// The main window's run: the worker's thread (core::BatchRunner), the Running flag, a Start that
// waits for a cancelled worker to finish its file, a skin rebuild that waits for the worker, the
// files the run started with (a state report lands only on the row that still holds its file) and
// what the run leaves: a record per file, its messages and its progress.
//
// It is the worker's owner. Every IBatchOwner call of the worker passes through it on its way to
// the window's own owner (the list, the settings records, the boxes), so that the run's records
// are kept here: where each output went, its protection, the box that belongs to a file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/BatchRunner.h"
#include "core/IBatchOwner.h"
#include "core/JobModel.h"
#include "core/RunProgress.h"
#include "core/RunReport.h"
#include "mainwnd/WindowThreads.h"

class RunController : public IBatchOwner {
public:
    // `window` is the window's own owner; `threads` counts the worker among the window's threads.
    RunController(IBatchOwner& window, WindowThreads& threads);
    // The window the worker's tasks are handed to (set once it exists).
    void SetWindow(HWND window) { m_hWnd = window; }

    // --- The run's state (UI thread, but IsRunning) ----------------------------------------------
    // True while a run is active or waits for the previous worker to end.
    bool IsActive() const { return m_running.load() != 0 || m_startPending; }
    // True from a worker's start until its thread has returned (after a Cancel it still finishes
    // its file).
    bool IsWorkerAlive() const { return m_runner.IsAlive(); }
    bool IsStartPending() const { return m_startPending; }

    // A run of the list as it stands: its files are kept for the state reports, its records begin,
    // Running is set and WM_START_WORKER is posted; the window starts the worker on it (Launch).
    void Begin(const FileItemList& items);
    // Start was clicked while the previous worker still runs: the window begins the run once that
    // worker has ended, so that the old worker never sees Running set again.
    void BeginAfterWorker() { m_startPending = true; }
    // WM_START_WORKER: the worker's thread. False, and Running cleared, when no thread could be
    // made (or the window is shutting down): then nothing will end the run look.
    bool Launch();
    // The worker notices before its next file; the file it writes is finished first.
    void Cancel();
    // The window is shutting down: Cancel, and no worker is launched any more.
    void Stop();

    // A skin rebuild empties the list: asked for while a thread may still report into the list,
    // it waits for that thread's end.
    void AskRebuildLater() { m_rebuildPending = true; }
    bool IsRebuildPending() const { return m_rebuildPending; }
    // The rebuild itself: no run, no run's files, nothing pending.
    void ForgetForRebuild();

    // A worker's state report (WM_ITEM_STATE) for row `index`, which now holds `item`: true when
    // the row still holds the file the run started with there.
    bool ReportFits(std::size_t index, const FileItem& item) const;

    // --- What the run leaves (UI thread) -----------------------------------------------------------
    // Each row's result stands from the run's end until the list or the output folder changes.
    bool ResultsShown() const { return m_resultsShown; }
    void ForgetResultsShown() { m_resultsShown = false; }
    // Item `index` reached `state`: true when its record changed (the progress moves).
    bool NoteResult(std::size_t index, std::int32_t state);
    const std::vector<core::RunRecord>& Records() const { return m_records; }
    // How far the run is (or the last run went, its time frozen at its end).
    core::RunProgress Progress() const;
    // True until the run's end froze its time.
    bool IsTiming() const { return m_seconds < 0; }
    // The row's tooltip after a run: the output of a completed file, the message of a failed one.
    std::u16string ResultTooltip(const FileItem& item) const;

    // --- IBatchOwner: the worker's calls, passed on to the window -------------------------------
    void GetEncryptSetting(EncryptSetting& out) override { m_window.GetEncryptSetting(out); }
    void GetOutputSetting(OutputSetting& out) override { m_window.GetOutputSetting(out); }
    bool IsRunning() override { return m_running.load() != 0; }
    // The end of the run: the records' time is frozen, a file the run stopped at waits again, the
    // window does its part (ResetRunStates there) and Running is cleared, in one step on the UI thread.
    void ResetRunStates() override;
    bool ContainsFile(const FileItem& item) override { return m_window.ContainsFile(item); }
    FileItemList CopyFileList() override;
    bool AppendFileItem(FileItem item) override { return m_window.AppendFileItem(std::move(item)); }
    void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int ShowLangMessage(UINT textId, UINT captionId, UINT flags) override;
    int ShowLangMessageFormatted(UINT textId, UINT captionId, UINT flags,
                                 const std::vector<std::u16string>& arguments) override;
    std::ptrdiff_t GetSelectedRow() override { return m_window.GetSelectedRow(); }
    FileItemList& FileList() override { return m_window.FileList(); }
    void OutputPathChosen(std::size_t index, const std::u16string& outputPath) override;
    void FileFactsKnown(std::size_t index, const FileFacts& facts) override;
    OverwriteAnswer AskOverwrite(std::size_t index, const std::u16string& outputPath) override
    {
        return m_window.AskOverwrite(index, outputPath);
    }
    void UnlockRefused(std::size_t index, const std::u16string& sourcePath) override
    {
        m_window.UnlockRefused(index, sourcePath);
    }
    bool GoOnAfterFailure(std::size_t index, const std::u16string& sourcePath, UINT textId,
                          UINT captionId) override;

private:
    // A box of the worker's, kept for the file whose facts it reports next.
    struct RunMessage {
        UINT id = 0;
        std::vector<std::u16string> arguments;
    };
    void NoteRunMessage(UINT textId, const std::vector<std::u16string>& arguments);
    bool OnWorkerThread() const;

    IBatchOwner& m_window;
    WindowThreads& m_threads;
    HWND m_hWnd = nullptr;
    core::BatchRunner m_runner;
    RunningFlag m_running{0};
    bool m_startPending = false;   // Start clicked while the previous worker still ran
    bool m_rebuildPending = false; // a rebuild asked for while a thread still ran
    bool m_stopped = false;        // the window shuts down: no worker any more
    // The files of the active run by list position, for checking the worker's state reports.
    std::vector<std::pair<std::u16string, std::u16string>> m_runFiles;

    // The worker's thread (it copies the list at its start), and the last box it showed, which
    // belongs to the file whose facts it reports next (worker's thread only).
    std::atomic<std::thread::id> m_workerThread{};
    RunMessage m_pendingMessage;

    // The last run: a record per file by run position, its messages (id and arguments, for the
    // tooltip in the current language), the files done and its time.
    std::vector<core::RunRecord> m_records;
    std::vector<RunMessage> m_messages;
    std::map<std::pair<std::u16string, std::u16string>, std::size_t> m_index; // by identity
    std::size_t m_done = 0;
    std::size_t m_total = 0;
    std::chrono::steady_clock::time_point m_started{};
    double m_seconds = -1;       // frozen at the run's end; negative while it runs
    bool m_resultsShown = false; // the rows show the last run's results
};

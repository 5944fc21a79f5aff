// The command line's owner of the job: the list, the two settings records and the Running flag
// that the batch worker, the intake probe and the unlock work with, exactly as the main window
// holds them. The worker runs on the thread that owns this object (the main thread), so every
// message it posts is handled at once.
//
// It also keeps the stdout lines: one per input, in the order of the inputs, each printed as soon
// as it and every line before it are final (a refusal at once, a listed file when the worker
// reports it completed or failed), tab-separated or as JSON objects (JsonText.h). Message boxes
// become lines on standard error, about the file the worker is on; each input's line keeps the
// last message about it, for the JSON form.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/OutputText.h"
#include "core/IBatchOwner.h"
#include "core/JobModel.h"
#include "platform/MessageBox.h"

namespace cli {

// Whether a run shows its progress line on standard error: only on a terminal, not with --quiet,
// and not with --json lines going to a terminal too (they would be torn by it).
bool ShowsProgressLine(bool stderrIsTerminal, bool stdoutIsTerminal, bool quiet, bool json);

class CliOwner : public IBatchOwner {
public:
    struct Answers {
        bool overwrite = false; // the answer to "The file exists. Replace it?"
        bool quiet = false;     // boxes that report no problem are not shown
        bool json = false;      // the stdout lines are JSON objects
        bool progress = false;  // one progress line on `err` while the worker runs (a terminal)
    };

    // Installs the message-box handler of the command line (standard error) until destruction.
    CliOwner(EncryptSetting encrypt, OutputSetting output, Answers answers, std::FILE* out, std::FILE* err);
    ~CliOwner() override;

    void GetEncryptSetting(EncryptSetting& out) override;
    void GetOutputSetting(OutputSetting& out) override;
    bool IsRunning() override;
    void ResetRunStates() override;
    bool ContainsFile(const FileItem& item) override;
    FileItemList CopyFileList() override;
    // Also gives the new item the next stdout line.
    bool AppendFileItem(FileItem item) override;
    void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int ShowLangMessage(UINT textId, UINT captionId, UINT flags) override;
    int ShowLangMessageFormatted(UINT textId, UINT captionId, UINT flags,
                                 const std::vector<std::u16string>& arguments) override;
    std::ptrdiff_t GetSelectedRow() override;
    FileItemList& FileList() override;
    void OutputPathChosen(std::size_t index, const std::u16string& outputPath) override;
    void FileFactsKnown(std::size_t index, const FileFacts& facts) override;
    // Nobody answers: --overwrite replaces, otherwise the file is skipped with a message that
    // says how to replace it.
    OverwriteAnswer AskOverwrite(std::size_t index, const std::u16string& outputPath) override;
    // The message about the file on standard error, and on; it is the item's message too.
    bool GoOnAfterFailure(std::size_t index, const std::u16string& sourcePath, UINT textId,
                          UINT captionId) override;
    // Applies the state; a final one prints the item's line once every line before it is final.
    void ItemStateChanged(std::size_t index, std::int32_t state) override;
    // Told on standard error unless --quiet: it reports no problem.
    void OutputGetsTimeSuffix(std::size_t index) override;
    // ShowRunEnd.
    void RunFinished(std::size_t total, std::size_t notConverted) override;
    // Says which input the unlock password does not open, and how to go on.
    void UnlockRefused(std::size_t index, const std::u16string& sourcePath) override;

    // A dry run's answer: the line says ready or refused, with the output's path.
    void OutputPlanned(std::size_t index, const std::u16string& outputPath, bool exists, bool ready) override;

    // Where the passwords of the inputs come from, for the JSON lines: `word` ("settings", "list",
    // "generated") for every input that is not given its own by SetOwnPasswordsWord; empty: null.
    void SetPasswordsWord(std::string word);
    void SetOwnPasswordsWord(std::size_t index, std::string word);
    // A dry run's warnings of item `index` (WarningName words); the JSON line then lists them.
    void SetWarnings(std::size_t index, std::vector<std::string> warnings);
    // The output of item `index` when its line says completed; empty otherwise.
    std::u16string CompletedOutput(std::size_t index);

    // The Start command: sets Running for the worker (after ResetRunStates, as the window does).
    void SetRunning(bool running);
    // Where the signal handler clears the flag to cancel between files.
    RunningFlag& Running() { return m_running; }

    // The path that later message boxes are about (printed before them); empty for none. Boxes
    // shown while the worker has not said which file it is on wait for its next state report.
    void SetMessageContext(std::u16string path);
    // Prints every box still waiting for its path, without one.
    void FlushMessages();

    // The next stdout line: an input that never enters the list (`state` is Refused or Cancelled).
    // `source` is the input's absolute path as UTF-8; `messageId` and its arguments (names as
    // they are, not escaped) the message that says why, 0 for none.
    void AddLine(LineState state, const std::string& source, UINT messageId = 0,
                 std::vector<std::u16string> messageArguments = {});
    // Takes an item out of the list before the run (its password is wiped); its line says refused,
    // with the message that says why.
    void RefuseItem(std::size_t index, UINT messageId = 0, std::vector<std::u16string> messageArguments = {});
    // After the run: every listed file without a final state is left-out, or cancelled when the
    // run was interrupted; every line is printed.
    void FinishLines(bool interrupted);
    // The end-of-run notice (the worker's, and the one of a run that had nothing left to start):
    // "Success!" when every input completed, else how many of all inputs were not converted,
    // refused ones included. The worker's own count knows only the listed files.
    void ShowRunEnd();
    // True when every line says completed (and there is at least one).
    bool AllCompleted() const;
    // The lines that say completed of a copy that was named without its check.
    std::size_t UncheckedCopies();

private:
    int OnMessageBox(const std::u16string& text, const std::u16string& caption, UINT flags);
    static std::string BoxLine(const std::u16string& text, const std::u16string& caption);
    void PrintBoxAbout(const std::u16string& path, const std::u16string& text, const std::u16string& caption);
    void NoteItemMessage(std::size_t index, UINT textId, std::vector<std::u16string> arguments);
    void PrintBoxLocked(const std::string& line);
    void FlushMessagesLocked(const std::u16string& path);
    void PrintReadyLinesLocked();
    // The progress line: drawn over itself (at most ten times a second, always for the last file),
    // erased before anything else is printed and at the end of the run.
    void DrawProgressLocked(bool force);
    void ClearProgressLocked();
    // The message about the input whose box it is: the item the worker is on, else the one of
    // the message context, else the next item the worker reports on.
    void NoteMessage(UINT textId, std::vector<std::u16string> arguments);

    struct Message {
        UINT id = 0;
        std::vector<std::u16string> arguments;
    };
    struct Line {
        std::string source; // UTF-8, not escaped
        std::optional<LineState> state;
        std::u16string output; // the chosen output path of a listed file
        Message message;       // the last one about this input
        std::optional<int> pages;
        FileFacts facts;
        std::optional<std::string> passwords; // where its passwords come from; none: the run's word
        std::optional<std::vector<std::string>> warnings;
        bool planned = false; // a dry run chose its output
        bool exists = false;  // and a file of that name exists
    };

    std::mutex m_mutex; // the list and the lines, for callers on other threads
    EncryptSetting m_encrypt;
    OutputSetting m_output;
    FileItemList m_items;
    std::vector<std::size_t> m_itemLines;    // by list index: the item's line
    std::optional<Message> m_pendingMessage; // for the next item the worker reports on
    std::vector<Line> m_lines;               // in input order
    std::size_t m_printed = 0;               // lines printed so far
    RunningFlag m_running{0};
    std::ptrdiff_t m_currentItem = -1; // the item the worker works on
    std::u16string m_context;
    std::vector<std::string> m_heldMessages;
    Answers m_answers;
    std::string m_passwordsWord;
    std::FILE* m_out;
    std::FILE* m_err;
    bool m_progressActive = false; // the worker runs and the line may be drawn
    bool m_progressDrawn = false;  // the line is on the terminal now
    std::size_t m_progressDone = 0;
    std::size_t m_progressTotal = 0;
    std::chrono::steady_clock::time_point m_progressStart{};
    std::chrono::steady_clock::time_point m_progressDrawnAt{};
    MessageBoxHandler m_previousHandler;
};

} // namespace cli

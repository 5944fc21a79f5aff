// The command line's owner of the job: the list, the two settings records and the Running flag
// that the batch worker, the intake probe and the unlock work with, exactly as the main window
// holds them. The worker runs on the thread that owns this object (the main thread), so every
// message it posts is handled at once: a file's final state becomes its line on standard output.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/IBatchOwner.h"
#include "core/JobModel.h"
#include "platform/MessageBox.h"

namespace cli {

class CliOwner : public IBatchOwner {
public:
    // Installs the message-box handler of the command line (standard error; the question "File
    // exists, cover it?" answered by `overwrite`, every other box by OK) until destruction.
    CliOwner(EncryptSetting encrypt, OutputSetting output, bool overwrite, std::FILE* out, std::FILE* err);
    ~CliOwner() override;

    void GetEncryptSetting(EncryptSetting& out) override;
    void GetOutputSetting(OutputSetting& out) override;
    bool IsRunning() override;
    void ResetRunStates() override;
    bool ContainsFile(const std::u16string& folderPath, const std::u16string& fileName) override;
    FileItemList CopyFileList() override;
    bool AppendFileItem(FileItem item) override;
    void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int ShowLangMessage(UINT textId, UINT captionId, UINT flags) override;
    int ShowLangMessageFormatted(UINT textId, UINT captionId, UINT flags,
                                 const std::vector<std::u16string>& arguments) override;
    std::ptrdiff_t GetSelectedRow() override;
    FileItemList& FileList() override;
    void OutputPathChosen(std::size_t index, const std::u16string& outputPath) override;

    // The Start command: sets Running for the worker (after ResetRunStates, as the window does).
    void SetRunning(bool running);
    // Where the signal handler clears the flag to cancel between files.
    RunningFlag& Running() { return m_running; }

    void SelectRow(std::ptrdiff_t row) { m_selectedRow = row; }
    // Takes an item out of the list before the run (its password is wiped).
    void RemoveItem(std::size_t index);
    // The path that later message boxes are about (printed before them); empty for none. Boxes
    // shown while the worker has not said which file it is on wait for its next state report.
    void SetMessageContext(std::u16string path);
    // Prints every box still waiting for its path, without one.
    void FlushMessages();

    // Prints the line of every item that has none yet (not reached, skipped or cancelled).
    void PrintRemainingLines();
    // True when every item of the list completed.
    bool AllCompleted() const;

private:
    int OnMessageBox(const std::u16string& text, const std::u16string& caption, UINT flags);
    void PrintLine(std::size_t index, std::int32_t state);
    void FlushMessagesLocked(const std::u16string& path);

    std::mutex m_mutex; // the list, for callers on other threads
    EncryptSetting m_encrypt;
    OutputSetting m_output;
    FileItemList m_items;
    RunningFlag m_running{0};
    std::ptrdiff_t m_selectedRow = -1;
    std::u16string m_context;
    std::vector<std::string> m_heldMessages;
    UINT m_pendingTextId = 0;
    bool m_overwrite;
    std::FILE* m_out;
    std::FILE* m_err;

    struct Report {
        bool printed = false;
        std::int32_t finalState = WaitingConversion;
        std::u16string outputPath;
    };
    std::vector<Report> m_reports; // by list index
    MessageBoxHandler m_previousHandler;
};

// The list's text of a processing state in the current language (empty for an unknown value).
std::u16string ProcessStateText(std::int32_t state);

} // namespace cli

// What the batch worker, the intake probe and the unlock need from the window that owns the job.
// The main window, the command-line front end and the tests each implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/JobModel.h"
#include "platform/WinDefs.h"

// A protection as the worker found it on a source (before) or planned it for the output (after).
struct ProtectionFacts {
    bool known = false;     // the source was loaded / the output's protection was planned
    bool encrypted = false; // protected with the standard security handler
    int keyLength = 0;      // 40, 128 or 256 bits (when encrypted)
    int method = 0;         // 1 RC4, 2 AES (when encrypted)
    int encOpt = 0;         // 1 everything, 2 all but the metadata, 3 only the attachments
    std::int32_t permission = 0;
    bool openPassword = false;  // opening needs a password (with encOpt 3: the attachments)
    bool ownerPassword = false; // a permissions password that is not empty
};

// What the worker learnt of one item's file on the way.
struct FileFacts {
    int pages = -1; // the loaded document's page count; -1 when it was not loaded
    ProtectionFacts before;
    ProtectionFacts after;
    bool verified = false; // the written copy was opened again and checked before it was named
    std::string writer;    // which engine writer made the output: "stream" or "qpdf"; empty when none
};

// The answer to the question about an output whose name is taken.
enum class OverwriteAnswer {
    Replace,    // this file
    Skip,       // this file is not converted; the run goes on
    ReplaceAll, // this one and every later one of the run, without asking again
    SkipAll,    // this one and every later one of the run, without asking again
    Cancel,     // this file is not converted and the run ends as a cancel does
};

class IBatchOwner {
public:
    virtual ~IBatchOwner() = default;

    // Copies of the owner's settings records (the worker's snapshot at the start of a run).
    virtual void GetEncryptSetting(EncryptSetting& out) = 0;
    virtual void GetOutputSetting(OutputSetting& out) = 0;

    // The Running flag; read by the worker before every file, from the worker's thread.
    virtual bool IsRunning() = 0;

    // Puts every item that does not wait for its password back to WaitingConversion, posts
    // WM_REFRESH_LIST and clears Running. It changes the owner's list, so it runs on the owner's
    // thread (or under the owner's list lock) and returns only after it has finished: the worker
    // calls it from its own thread and relies on the reset being complete when the call returns.
    virtual void ResetRunStates() = 0;

    // True when the list holds the same input (FileItemList::Contains: the same names, or the same
    // file by the item's Identity). Callable from any thread.
    virtual bool ContainsFile(const FileItem& item) = 0;

    // A deep copy of the whole list. Callable from any thread.
    virtual FileItemList CopyFileList() = 0;

    // Appends the item at the end of the list unless an item with the same identity is already
    // there; true when it was appended. Callable from any thread. The caller makes the list row.
    virtual bool AppendFileItem(FileItem item) = 0;

    // Queues a message for the owner's thread; never waits. Callable from any thread.
    virtual void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // Shows a message box built from string-table ids (caption ids::WrongCaption stands for ids::Wrong) and
    // returns the button pressed (IDOK, IDCANCEL, ...). The calling thread waits for the answer.
    virtual int ShowLangMessage(UINT textId, UINT captionId, UINT flags) = 0;

    // The same box with the text's placeholders %1 to %9 replaced by `arguments` (FormatLangText
    // in settings/LangString.h; its ShowLangMessage overload with arguments does the whole job).
    // Same thread rules as ShowLangMessage: called from the worker's thread, which waits for the
    // answer. The worker's end-of-run notice uses it for the numbers of a run that did not
    // convert every file.
    virtual int ShowLangMessageFormatted(UINT textId, UINT captionId, UINT flags,
                                         const std::vector<std::u16string>& arguments) = 0;

    // The file list's selected row, negative when none. Owner's thread only.
    virtual std::ptrdiff_t GetSelectedRow() = 0;

    // The owner's own list. Owner's thread only (the unlock runs there).
    virtual FileItemList& FileList() = 0;

    // Told, on the worker's thread, where the output of item `index` is about to be written (after
    // the question about an existing file was answered). Optional: the command line reports the
    // path beside the item's final state; other owners need not know it.
    virtual void OutputPathChosen(std::size_t /*index*/, const std::u16string& /*outputPath*/) {}

    // Told, on the worker's thread, what the engine found in item `index`'s file and what its
    // output carries, just before the item's final state (Completed or Failed) is posted.
    // Optional: the command line's JSON lines report it.
    virtual void FileFactsKnown(std::size_t /*index*/, const FileFacts& /*facts*/) {}

    // --- The worker's decisions and reports, typed. Each default shows the window's box through
    // ShowLangMessage / ShowLangMessageFormatted; an owner without a screen answers them itself.

    // On the worker's thread: a file named `outputPath` exists where item `index`'s output goes.
    // Default: ids::FileExistsNamed with the path, OK replaces, anything else skips.
    virtual OverwriteAnswer AskOverwrite(std::size_t index, const std::u16string& outputPath);

    // On the worker's thread: item `index` (its source `sourcePath`) failed with message `textId`
    // (caption `captionId`); true to go on with the next file, false to end the run as a cancel
    // does. Default: the box (a password error names the file) and true.
    virtual bool GoOnAfterFailure(std::size_t index, const std::u16string& sourcePath, UINT textId,
                                  UINT captionId);

    // On the worker's thread: item `index` is now in `state` (a ProcessState). Default: posts
    // WM_ITEM_STATE (wParam the state, lParam the index) followed by WM_REFRESH_LIST.
    virtual void ItemStateChanged(std::size_t index, std::int32_t state);

    // On the worker's thread: item `index`'s output gets the time suffix, since its plain name
    // would replace the source. Default: the ids::WillCoverSource notice.
    virtual void OutputGetsTimeSuffix(std::size_t index);

    // On the worker's thread, at the end of a run that was not cancelled: `notConverted` of the
    // `total` items that were waiting at its start were not converted. Default: ids::Success when
    // none, else ids::FilesNotConverted with the two numbers.
    virtual void RunFinished(std::size_t total, std::size_t notConverted);

    // On the owner's thread: the password given for item `index` (its source `sourcePath`) was
    // refused by the unlock. Default: ids::InvalidPasswordNamed with the file's name.
    virtual void UnlockRefused(std::size_t index, const std::u16string& sourcePath);

    // Told, on the intake's thread, that AddFileItem left out `item` because its file has no page
    // that can be read (its page tree is missing or damaged: ids::NoReadablePage). Optional: the
    // window gathers these into one notice per intake; refusals of other kinds are not told here.
    virtual void PagelessFileRefused(const FileItem& /*item*/) {}

    // Told, on the worker's thread, what a run that writes nothing (PlanRun) found for item
    // `index`: the path its output would get, whether a file of that name exists, and whether the
    // run would write it (false: it would replace a source, or nobody agreed to replace the file).
    // Optional: the command line's dry run reports it.
    virtual void OutputPlanned(std::size_t /*index*/, const std::u16string& /*outputPath*/, bool /*exists*/,
                               bool /*ready*/)
    {}
};

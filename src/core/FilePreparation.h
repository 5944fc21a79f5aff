// The engine's part of one file of a run, which needs neither the owner nor the user: load with
// the item's password, set the Producer, remove the old protection and plan the new one, and write
// the whole output into its folder without a name. The batch worker later shows, asks and names
// the output on its own thread, in list order; this part may run on any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/IBatchOwner.h"
#include "core/JobModel.h"
#include "pdfengine/PdfTk.h"

namespace core {

// Sets the key length and method of an encryption level: 0 40-bit RC4, 1 and 2 128-bit RC4, 3
// 128-bit AES, 4 256-bit AES. Another level leaves the engine's choice as it is.
void SetLevelCipher(PdfTk::PtlParamEncryptStandard& param, std::int32_t version);

// What one file's preparation came to.
struct PreparedFile {
    enum class Step {
        Abandoned,             // the run ended before the work was done; nothing is kept
        Declined,              // the load returned false: the item is skipped without a word
        LoadFailed,            // the load raised `code`
        InfoFailed,            // setting the Producer raised `code`
        EncryptionFailed,      // the encryption stage raised `code`: the run ends at this file
        MissingAttachPassword, // only the attachments are to be encrypted and they have no password
        SaveRaised,            // writing the output raised `code`
        SaveFailed,            // the output could not be written (no folder, no rights, full disk)
        Ready,                 // `output` holds the whole output, still without its name
    };
    Step step = Step::Abandoned;
    int code = 0;        // the engine's error code where a step raised (-1: not one of the engine's)
    int systemError = 0; // the system's error number behind a failed step (ENOSPC, EMFILE, ...), if known
    FileFacts facts;
    PdfTk::PtlPreparedOutput output;

    // The steps at which the file was loaded, so that a run of one file at a time would have
    // shown it as Converting.
    bool Loaded() const
    {
        return step != Step::Abandoned && step != Step::Declined && step != Step::LoadFailed;
    }
    // True when the step failed for want of disk space, descriptors or memory: something files
    // prepared at the same time may have taken, so that alone it could go otherwise.
    bool FailedForWantOfRoom() const;
};

// The message that says why a preparation failed, for the steps that show the engine's reason:
// the system's cause where it is one a user can act on (too many open files, a full disk), else
// the engine code's own (ErrorMessageId), else `fallback` (0: the engine code's).
unsigned int FailureMessageId(const PreparedFile& prepared, unsigned int fallback = 0);

// What a preparation needs of its item: copies, so that the owner's snapshot is not shared
// between threads. The passwords are wiped when the request goes.
struct PrepareRequest {
    std::u16string source;
    std::u16string password;             // given to the load when not empty
    std::u16string folder;               // where the output is written: ends with '/'
    PdfTk::PtlOutputFolder outputFolder; // that folder held open, when the run holds it
    bool checkCopy = true;               // the copy is opened again and checked before it is named
    // The item's own passwords (FileItem::OwnPasswords), which replace the run's for this file.
    bool ownPasswords = false;
    std::u16string ownOpen;
    std::u16string ownOwner;
    PrepareRequest() = default;
    PrepareRequest(const PrepareRequest&) = delete;
    PrepareRequest& operator=(const PrepareRequest&) = delete;
    PrepareRequest(PrepareRequest&&) = default;
    PrepareRequest& operator=(PrepareRequest&&) = default;
    ~PrepareRequest();
};

// The request for an item of a run with these output settings.
PrepareRequest MakePrepareRequest(const FileItem& item, const OutputSetting& output,
                                  const PdfTk::PtlOutputFolder& outputFolder = {});

// The folder an item's output goes to, as the output path is built from it: the source's own
// folder, or OutputPath; "./" for a path without a folder. Ends with '/'.
std::u16string OutputFolderFor(const FileItem& item, const OutputSetting& output);

// The protection setting the preparation of `request` applies: `setting`, with the request's own
// passwords in place of the settings' where it has them (SettingForItem). Whatever checks a
// prepared copy reads its passwords here. The caller wipes the copy.
EncryptSetting RequestSetting(const PrepareRequest& request, const EncryptSetting& setting);

// Runs the preparation. `loaded` is called right after a successful load, on this thread.
// Between the steps it gives up when `abandon` is set (the result is then Abandoned and nothing
// is left on disk). With `keep`, a document that was loaded is handed over there instead of
// being released, so that the caller may release it after the answer is out (releasing a large
// document takes a tenth of its time). Raises nothing.
PreparedFile PrepareFile(const PrepareRequest& request, const EncryptSetting& setting, bool linearize,
                         const std::function<void()>& loaded, const std::atomic<bool>& abandon,
                         std::unique_ptr<PdfTk::PtlPDFDocument>* keep = nullptr);

} // namespace core

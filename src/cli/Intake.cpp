#include "cli/Intake.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/Interrupt.h"
#include "cli/PathText.h"
#include "core/FolderScan.h"
#include "core/PasswordUnlock.h"
#include "core/PdfProbe.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"

namespace cli {

namespace {

namespace ids = core::ids;

// One step of the intake, in argument order.
struct Step {
    enum Kind { Refusal, Candidate } kind = Refusal;
    std::string path;                   // the input's absolute path (UTF-8)
    UINT textId = 0;                    // Refusal: why
    std::vector<std::string> arguments; // Refusal: the message's arguments after the path
    FileItem item;                      // Candidate: the new item, probed in the second phase
    bool probe = false;                 // not listed before, and the first candidate of its identity
    bool probed = false;
    core::ProbeOutcome outcome = core::ProbeOutcome::Taken;
};

Step Refuse(const std::string& path, UINT textId, std::vector<std::string> arguments = {})
{
    Step step;
    step.path = path;
    step.textId = textId;
    step.arguments = std::move(arguments);
    return step;
}

Step Candidate(FileItem item)
{
    Step step;
    step.kind = Step::Candidate;
    step.path = Utf16ToNative(item.FullPath());
    step.item = std::move(item);
    return step;
}

// Why the system cannot do it, in the current language.
std::string Reason(int error)
{
    return Utf16ToUtf8(SystemErrorText(error));
}

// Why `path` cannot be opened for reading; empty when it can.
std::string OpenError(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Reason(errno);
    ::close(fd);
    return {};
}

void CollectSteps(const std::string& argument, std::vector<Step>& steps)
{
    const std::string path = AbsolutePath(argument);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            steps.push_back(Refuse(path, ids::CliNotFound));
        else
            steps.push_back(Refuse(path, ids::CliCannotRead, {Reason(errno)}));
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        if (const std::string error = OpenError(path, O_DIRECTORY); !error.empty()) {
            steps.push_back(Refuse(path, ids::CliCannotRead, {error}));
            return;
        }
        std::vector<FileItem> files = core::FolderPdfFiles(NativeToUtf16(WithTrailingSeparator(path)));
        if (files.empty())
            steps.push_back(Refuse(path, ids::CliFolderWithoutPdf));
        for (FileItem& file : files)
            steps.push_back(Candidate(std::move(file)));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        steps.push_back(Refuse(path, ids::CliNotFileOrFolder)); // a pipe would block the probe
        return;
    }
    if (LowerExtension(path) != ".pdf") {
        steps.push_back(Refuse(path, ids::CliNotPdfName));
        return;
    }
    if (const std::string error = OpenError(path, 0); !error.empty()) {
        steps.push_back(Refuse(path, ids::CliCannotRead, {error}));
        return;
    }
    const std::size_t slash = path.rfind('/');
    FileItem item;
    item.FolderPath = NativeToUtf16(path.substr(0, slash + 1));
    item.FileName = NativeToUtf16(path.substr(slash + 1));
    steps.push_back(Candidate(std::move(item)));
}

void ProbeAll(std::vector<Step>& steps)
{
    // One at a time, as the window's intake does: side by side, the probes of a few object-heavy
    // files would hold more memory than the run itself needs for its largest file.
    for (Step& step : steps) {
        if (step.kind != Step::Candidate || !step.probe)
            continue;
        if (InterruptSignal() != 0)
            return;
        step.outcome = core::ProbePdfFileFor(step.item);
        step.probed = true;
    }
}

// The refusal a probe's answer stands for; 0 when the file is taken.
UINT RefusalFor(const Step& step, std::vector<std::string>& arguments)
{
    switch (step.outcome) {
    case core::ProbeOutcome::Taken:
        return 0;
    case core::ProbeOutcome::NotPdf:
        return ids::CliDamagedPdf;
    case core::ProbeOutcome::Unreadable: {
        // It could be opened a moment ago; say what the system says now, if anything.
        const std::string error = OpenError(step.path, 0);
        arguments.push_back(error.empty() ? Reason(EIO) : error);
        return ids::CliCannotRead;
    }
    case core::ProbeOutcome::UnsupportedSecurity:
        return ids::CliCertificateSecurity;
    case core::ProbeOutcome::TooDeep:
        return ids::PageTreeTooDeep;
    }
    return ids::CliDamagedPdf;
}

void Refused(CliOwner& owner, std::FILE* err, const std::string& path, UINT textId,
             const std::vector<std::string>& arguments)
{
    std::vector<std::string> all = {EscapeName(path)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    if (textId == ids::PageTreeTooDeep) {
        // The engine's own text names no file: the path goes in front, as for a box about a file.
        const std::string line = "tessaro-batch: " + EscapeName(path) + ": " + MessageText(textId) + "\n";
        std::fwrite(line.data(), 1, line.size(), err);
        std::fflush(err);
    } else {
        Tell(err, textId, all);
    }
    owner.AddLine(LineState::Refused, path);
}

} // namespace

void TakeInPaths(CliOwner& owner, const std::vector<std::string>& arguments, std::FILE* err)
{
    std::vector<Step> steps;
    for (const std::string& argument : arguments)
        CollectSteps(argument, steps);

    // The duplicate test before any probe: against the list and against earlier candidates.
    std::set<std::pair<std::u16string, std::u16string>> seen;
    for (Step& step : steps)
        if (step.kind == Step::Candidate)
            step.probe = !owner.ContainsFile(step.item.FolderPath, step.item.FileName) &&
                         seen.insert({step.item.FolderPath, step.item.FileName}).second;
    ProbeAll(steps);

    for (Step& step : steps) {
        if (step.kind == Step::Refusal) {
            Refused(owner, err, step.path, step.textId, step.arguments);
            continue;
        }
        if (!step.probe)
            continue; // listed already: nothing to add, nothing to report
        if (!step.probed) {
            owner.AddLine(LineState::Cancelled, step.path);
            continue;
        }
        std::vector<std::string> reasons;
        if (const UINT refusal = RefusalFor(step, reasons))
            Refused(owner, err, step.path, refusal, reasons);
        else
            owner.AppendFileItem(std::move(step.item));
    }
}

void SettleProtectedItems(CliOwner& owner, const std::u16string* password, std::FILE* err)
{
    FileItemList& items = owner.FileList();
    for (std::size_t i = 0; i < items.Count();) {
        if (items.At(i).EncryptState != Encrypted) {
            ++i;
            continue;
        }
        const std::u16string path = items.At(i).FullPath();
        if (password == nullptr) {
            Tell(err, ids::CliProtectedInput, {EscapeName(path)});
            owner.RefuseItem(i);
            continue;
        }
        if (InterruptSignal() != 0)
            return; // the item stays listed and protected; the run does not start
        owner.SetMessageContext(path);
        owner.SelectRow(static_cast<std::ptrdiff_t>(i));
        core::UnlockSelectedFile(owner, *password); // a refusal reaches the owner as message 104
        owner.SelectRow(-1);
        owner.SetMessageContext({});
        if (items.At(i).EncryptState == Decrypted) {
            ++i;
            continue;
        }
        if (items.At(i).ProcessState == WaitingConversion)
            Tell(err, ids::CliDamagedPdf, {EscapeName(path)}); // the check gave no verdict: no box was shown
        owner.RefuseItem(i);
    }
}

} // namespace cli

#include "cli/Intake.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <vector>

#include "cli/PathText.h"
#include "core/CoreMessages.h"
#include "core/FolderScan.h"
#include "core/PasswordUnlock.h"
#include "core/PdfProbe.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"

namespace cli {

namespace {

void Report(CliOwner& owner, const std::string& path, UINT textId)
{
    owner.SetMessageContext(NativeToUtf16(path));
    owner.ShowLangMessage(textId, core::ids::Notice, MB_OK);
    owner.SetMessageContext({});
}

// One step of the intake, in argument order.
struct Step {
    enum Kind { Refusal, Candidate, FolderEnd } kind;
    std::string path; // the refused path, the candidate's full path, or the folder
    UINT textId = 0;  // Refusal
    FileItem item;    // Candidate: the new item, probed in the second phase
    off_t size = 0;
    bool probe = false;          // not listed before, and the first candidate of its identity
    bool accepted = false;       // the probe's answer
    std::size_t folderFirst = 0; // FolderEnd: index of the folder's first step
};

Step MakeStep(Step::Kind kind, const std::string& path, UINT textId = 0)
{
    Step step{};
    step.kind = kind;
    step.path = path;
    step.textId = textId;
    return step;
}

Step MakeCandidate(const std::string& folder, const std::string& name, off_t size)
{
    Step step = MakeStep(Step::Candidate, folder + name);
    step.item.FolderPath = NativeToUtf16(folder);
    step.item.FileName = NativeToUtf16(name);
    step.size = size;
    return step;
}

void CollectFolder(const std::string& folder, std::vector<Step>& steps)
{
    const std::size_t first = steps.size();
    for (FileItem& item : core::FolderPdfFiles(NativeToUtf16(folder))) {
        Step step = MakeCandidate(Utf16ToNative(item.FolderPath), Utf16ToNative(item.FileName), 0);
        steps.push_back(std::move(step));
    }
    Step end = MakeStep(Step::FolderEnd, folder);
    end.folderFirst = first;
    steps.push_back(std::move(end));
}

void CollectSteps(const std::string& argument, std::vector<Step>& steps)
{
    const std::string path = AbsolutePath(argument);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))) {
        steps.push_back(MakeStep(Step::Refusal, argument, core::ids::InvalidPath));
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        CollectFolder(WithTrailingSeparator(path), steps);
        return;
    }
    if (LowerExtension(path) != ".pdf") {
        steps.push_back(MakeStep(Step::Refusal, argument, core::ids::NotPdf));
        return;
    }
    const std::size_t slash = path.rfind('/');
    steps.push_back(MakeCandidate(path.substr(0, slash + 1), path.substr(slash + 1), st.st_size));
}

void ProbeAll(std::vector<Step>& steps)
{
    // One at a time, as the window's intake does: side by side, the probes of a few object-heavy
    // files would hold more memory than the run itself needs for its largest file.
    for (Step& step : steps)
        if (step.kind == Step::Candidate && step.probe)
            step.accepted = core::ProbePdfFile(step.item);
}

} // namespace

bool TakeInPaths(CliOwner& owner, const std::vector<std::string>& arguments)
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

    bool allTaken = true;
    std::vector<bool> added(steps.size(), false);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Step& step = steps[i];
        switch (step.kind) {
        case Step::Refusal:
            Report(owner, step.path, step.textId);
            allTaken = false;
            break;
        case Step::Candidate:
            if (!step.probe)
                break; // listed already: nothing to add, nothing to report
            if (!step.accepted) {
                Report(owner, step.path, core::ids::InvalidPdf);
                allTaken = false;
            } else {
                added[i] = owner.AppendFileItem(std::move(step.item));
            }
            break;
        case Step::FolderEnd:
            if (std::find(added.begin() + static_cast<std::ptrdiff_t>(step.folderFirst),
                          added.begin() + static_cast<std::ptrdiff_t>(i),
                          true) == added.begin() + static_cast<std::ptrdiff_t>(i))
                Report(owner, step.path, core::ids::FolderAddsNothing);
            break;
        }
    }
    return allTaken;
}

bool UnlockProtectedItems(CliOwner& owner, const std::u16string& password)
{
    bool allUnlocked = true;
    FileItemList& items = owner.FileList();
    for (std::size_t i = 0; i < items.Count();) {
        if (items.At(i).EncryptState != Encrypted) {
            ++i;
            continue;
        }
        const std::u16string path = items.At(i).FullPath();
        owner.SetMessageContext(path);
        owner.SelectRow(static_cast<std::ptrdiff_t>(i));
        core::UnlockSelectedFile(owner,
                                 password); // shows InvalidPassword itself when the password is refused
        owner.SelectRow(-1);
        owner.SetMessageContext({});
        if (items.At(i).EncryptState == Decrypted) {
            ++i;
            continue;
        }
        if (items.At(i).ProcessState == WaitingConversion)
            Report(owner, Utf16ToNative(path),
                   core::ids::DecryptFileFirst); // the check gave no verdict: no box was shown
        owner.RemoveItem(i);
        allUnlocked = false;
    }
    return allUnlocked;
}

} // namespace cli

#include "cli/Intake.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cli/Interrupt.h"
#include "cli/PathText.h"
#include "core/FilePipeline.h"
#include "core/FolderScan.h"
#include "core/IntakeRules.h"
#include "core/PasswordUnlock.h"
#include "core/PdfProbe.h"
#include "core/PreparePool.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"

namespace cli {

namespace {

namespace ids = core::ids;

// One step of the intake, in argument order.
struct Step {
    enum Kind { Refusal, Candidate } kind = Refusal;
    std::string path;   // the input's absolute path (UTF-8)
    UINT textId = 0;    // Refusal: why
    int error = 0;      // Refusal: the errno that says why, when there is one
    FileItem item;      // Candidate: the new item, probed in the second phase
    bool probe = false; // not listed before, and the first candidate of its identity
    bool probed = false;
    core::ProbeOutcome outcome = core::ProbeOutcome::Taken;
};

Step Refuse(const std::string& path, UINT textId, int error = 0)
{
    Step step;
    step.path = path;
    step.textId = textId;
    step.error = error;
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

// Why `path` cannot be opened for reading (an errno); 0 when it can.
int OpenError(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

void CollectSteps(const std::string& argument, std::vector<Step>& steps)
{
    const std::string path = AbsolutePath(argument);
    const std::u16string wide = NativeToUtf16(path);
    int statError = 0;
    const core::PathKind kind = core::KindOfPath(wide, &statError);
    if (kind == core::PathKind::Missing) {
        steps.push_back(Refuse(path, ids::CliNotFound));
        return;
    }
    if (kind == core::PathKind::Unreadable) {
        steps.push_back(Refuse(path, ids::CliCannotRead, statError));
        return;
    }
    if (kind == core::PathKind::Folder) {
        if (const int error = OpenError(path, O_DIRECTORY); error != 0) {
            steps.push_back(Refuse(path, ids::CliCannotRead, error));
            return;
        }
        std::vector<FileItem> files = core::FolderPdfFiles(NativeToUtf16(WithTrailingSeparator(path)));
        if (files.empty())
            steps.push_back(Refuse(path, ids::CliFolderWithoutPdf));
        for (FileItem& file : files)
            steps.push_back(Candidate(std::move(file)));
        return;
    }
    if (kind != core::PathKind::File) {
        steps.push_back(Refuse(path, ids::CliNotFileOrFolder)); // a pipe would block the probe
        return;
    }
    if (!core::HasPdfName(wide)) {
        steps.push_back(Refuse(path, ids::CliNotPdfName));
        return;
    }
    if (const int error = OpenError(path, 0); error != 0) {
        steps.push_back(Refuse(path, ids::CliCannotRead, error));
        return;
    }
    steps.push_back(Candidate(core::ItemForPath(wide)));
}

void ProbeAll(std::vector<Step>& steps, unsigned jobs)
{
    // Side by side on the threads of the run, as many as the descriptors allow and within the
    // run's memory budget: the probe reads only a file's structure, but that of an object-heavy
    // file is large. Each task changes its own step only.
    core::PreparePool pool(core::PlanAheadNow(jobs).threads, core::DefaultPrepareBudget());
    auto probe = [](Step& step) {
        if (InterruptSignal() != 0)
            return;
        step.outcome = core::ProbePdfFileFor(step.item);
        step.probed = true;
    };
    std::vector<Step*> wanted;
    for (Step& step : steps)
        if (step.kind == Step::Candidate && step.probe)
            wanted.push_back(&step);
    if (pool.Threads() < 2) {
        for (Step* step : wanted)
            probe(*step);
        return;
    }
    // The largest files first, so that no long probe starts last and holds the run's start while
    // the other threads have nothing left to do; the answers are taken in list order all the same.
    std::vector<std::pair<off_t, Step*>> bySize;
    for (Step* step : wanted) {
        struct stat st {};
        const bool sized = ::stat(step->path.c_str(), &st) == 0;
        bySize.emplace_back(sized ? st.st_size : 0, step);
    }
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [size, step] : bySize)
        pool.Submit(core::PreparationCost(step->item.FullPath()), [&probe, step = step] { probe(*step); });
    if (!bySize.empty())
        pool.Drain();
}

// The refusal a probe's answer stands for; 0 when the file is taken.
UINT RefusalFor(const Step& step, int& error)
{
    switch (step.outcome) {
    case core::ProbeOutcome::Taken:
        return 0;
    case core::ProbeOutcome::NotPdf:
        return ids::CliDamagedPdf;
    case core::ProbeOutcome::Unreadable: {
        // It could be opened a moment ago; say what the system says now, if anything.
        const int now = OpenError(step.path, 0);
        error = now != 0 ? now : EIO;
        return ids::CliCannotRead;
    }
    case core::ProbeOutcome::UnsupportedSecurity:
        return ids::CliCertificateSecurity;
    case core::ProbeOutcome::TooDeep:
        return ids::PageTreeTooDeep;
    case core::ProbeOutcome::NoPages:
        return ids::NoReadablePage;
    }
    return ids::CliDamagedPdf;
}

void Refused(CliOwner& owner, std::FILE* err, const std::string& path, UINT textId, int error)
{
    // The line keeps the message with the name as it is, and the system's reason in English.
    std::vector<std::string> all = {EscapeName(path)};
    std::vector<std::u16string> forLine = {NativeToUtf16(path)};
    if (error != 0) {
        all.push_back(Utf16ToUtf8(SystemErrorText(error)));
        forLine.push_back(SystemErrorTextIn(LANGID_ENGLISH_US, error));
    }
    const bool namesNoFile = textId == ids::PageTreeTooDeep || textId == ids::NoReadablePage;
    if (namesNoFile) {
        // The engine's own text names no file: the path goes in front, as for a box about a file.
        const std::string line = "tessaro-batch: " + EscapeName(path) + ": " + MessageText(textId) + "\n";
        std::fwrite(line.data(), 1, line.size(), err);
        std::fflush(err);
    } else {
        Tell(err, textId, all);
    }
    if (namesNoFile)
        forLine.clear();
    owner.AddLine(LineState::Refused, path, textId, std::move(forLine));
}

} // namespace

void TakeInPaths(CliOwner& owner, const std::vector<std::string>& arguments, unsigned jobs, std::FILE* err)
{
    std::vector<Step> steps;
    for (const std::string& argument : arguments)
        CollectSteps(argument, steps);

    // The duplicate test before any probe: against the list and against earlier candidates, by
    // name and by the file the name reaches.
    FileItemIndex seen;
    for (Step& step : steps) {
        if (step.kind != Step::Candidate)
            continue;
        core::TakeIdentity(step.item);
        step.probe = !owner.ContainsFile(step.item) && !seen.Contains(step.item);
        if (step.probe)
            seen.Add(step.item);
    }
    ProbeAll(steps, jobs);

    for (Step& step : steps) {
        if (step.kind == Step::Refusal) {
            Refused(owner, err, step.path, step.textId, step.error);
            continue;
        }
        if (!step.probe)
            continue; // listed already: nothing to add, nothing to report
        if (!step.probed) {
            owner.AddLine(LineState::Cancelled, step.path);
            continue;
        }
        int error = 0;
        if (const UINT refusal = RefusalFor(step, error))
            Refused(owner, err, step.path, refusal, error);
        else
            owner.AppendFileItem(std::move(step.item));
    }
}

void SettleProtectedItems(CliOwner& owner, const std::u16string* password, std::FILE* err, unsigned jobs)
{
    FileItemList& items = owner.FileList();
    // The checks run side by side ahead, on copies; their outcomes are taken below in list order,
    // where a check of one file at a time would stand.
    std::deque<core::PasswordCheck> ahead;
    if (password != nullptr) {
        core::PreparePool pool(core::PlanAheadNow(jobs).threads, core::DefaultPrepareBudget());
        if (pool.Threads() >= 2) {
            for (const FileItem& item : items) {
                if (item.EncryptState != Encrypted)
                    continue;
                core::PasswordCheck& check = ahead.emplace_back();
                check.item = item;
                pool.Submit(core::PreparationCost(item.FullPath(), item.ObjectCount), [&check, password] {
                    if (InterruptSignal() != 0)
                        return;
                    check.accepted = core::CheckFilePassword(check.item, *password);
                    check.done = true;
                });
            }
            pool.Drain();
        }
    }
    for (std::size_t i = 0; i < items.Count();) {
        if (items.At(i).EncryptState != Encrypted) {
            ++i;
            continue;
        }
        const std::u16string path = items.At(i).FullPath();
        if (password == nullptr) {
            Tell(err, ids::CliProtectedInput, {EscapeName(path)});
            owner.RefuseItem(i, ids::CliProtectedInput, {path});
            continue;
        }
        if (InterruptSignal() != 0)
            return; // the item stays listed and protected; the run does not start
        owner.SetMessageContext(path);
        const core::UnlockOutcome outcome =
            core::UnlockItem(owner, i, *password, ahead.empty() ? nullptr : &ahead.front());
        if (!ahead.empty())
            ahead.pop_front();
        owner.SetMessageContext({});
        if (outcome == core::UnlockOutcome::Refused) {
            owner.RefuseItem(i); // the owner's UnlockRefused gave the item its message
            continue;
        }
        if (items.At(i).EncryptState == Decrypted) {
            ++i;
            continue;
        }
        Tell(err, ids::CliDamagedPdf, {EscapeName(path)}); // the check gave no verdict
        owner.RefuseItem(i, ids::CliDamagedPdf, {path});
    }
}

} // namespace cli

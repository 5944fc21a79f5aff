#include "core/BatchWorker.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "core/CoreMessages.h"
#include "core/FilePipeline.h"
#include "core/PasswordRules.h"
#include "core/PathIdentity.h"
#include "core/SecretWipe.h"
#include "pdfengine/PdfTk.h"

namespace core {

using namespace PdfTk;

namespace {

enum class Outcome { NextItem, EndRun, Cancelled };

std::u16string Stem(const std::u16string& path)
{
    return path.size() >= 4 ? path.substr(0, path.size() - 4) : path;
}

PtlParamString AnsiPath(const std::u16string& path)
{
    return PtlParamString(ToAnsiPath(path).c_str());
}

class Run {
public:
    Run(IBatchOwner& owner, const PipelineOptions& options, bool plan = false)
        : m_owner(owner), m_options(options), m_plan(plan)
    {}

    int Execute();

private:
    void SetState(std::size_t index, std::int32_t state);
    Outcome ProcessItem(std::size_t index);
    Outcome Commit(std::size_t index, PreparedFile& prepared);
    Outcome Fail(std::size_t index, const PreparedFile& prepared, UINT textId, UINT captionId);
    void Cancelled();
    bool Plan(std::size_t index);
    std::u16string OutputPathFor(std::size_t index);
    std::u16string DistinctFromThisRun(const std::u16string& path) const;
    bool WrittenThisRun(const std::u16string& path) const;
    bool IsSourceOfThisRun(const std::u16string& path) const;
    void EndOfRun();

    IBatchOwner& m_owner;
    const PipelineOptions& m_options;
    const bool m_plan; // name and ask, write nothing
    EncryptSetting m_encrypt;
    OutputSetting m_output;
    FileItemList m_items;
    std::vector<bool> m_inRun; // by index: the item was waiting for conversion at the start
    // Every source of the list, and every output written so far: an output never replaces one.
    std::set<FileIdentity> m_sources;
    std::set<FileIdentity> m_written;
    std::set<std::u16string> m_writtenPaths;
    std::unique_ptr<FilePipeline> m_pipeline;
    // The answer "Replace all" or "Skip all" to the question about an existing output.
    std::optional<OverwriteAnswer> m_overwriteAll;
};

int Run::Execute()
{
    if (!m_owner.IsRunning()) {
        m_owner.PostMessage(WM_RUN_STATE, 0, 0);
        return 0;
    }
    m_owner.GetEncryptSetting(m_encrypt);
    m_owner.GetOutputSetting(m_output);
    m_items = m_owner.CopyFileList();
    for (const FileItem& item : m_items) {
        m_inRun.push_back(item.ProcessState == WaitingConversion);
        if (const std::optional<FileIdentity> id = IdentityOf(item.FullPath()))
            m_sources.insert(*id);
    }

    ScopedSecret open(m_encrypt.OpenPassword), attach(m_encrypt.AttachPassword),
        ownerPassword(m_encrypt.OwnerPassword);
    struct ItemSecrets {
        FileItemList& items;
        ~ItemSecrets()
        {
            for (FileItem& item : items)
                WipeItemSecrets(item);
        }
    } itemSecrets{m_items};
    if (m_plan) {
        for (std::size_t i = 0; i < m_items.Count() && m_owner.IsRunning(); ++i)
            if (!Plan(i))
                break;
        m_owner.PostMessage(WM_RUN_STATE, 0, 0);
        m_owner.ResetRunStates();
        return 0;
    }
    // Both front ends refuse such settings before they start a run; a run that got them anyway
    // would give every copy a password everybody knows. (With the attachments only, the
    // preparation refuses the missing password itself.)
    if (const UINT missing =
            m_encrypt.Components != kEncryptAttachmentsOnly ? MissingPasswordId(m_encrypt) : 0) {
        m_owner.ShowLangMessage(missing, ids::Notice, MB_OK);
        m_owner.PostMessage(WM_RUN_STATE, 0, 0);
        m_owner.ResetRunStates();
        return 0;
    }
    // Goes before the secrets it reads are wiped, and with it every output not taken.
    // The output folder is held from here on: a run writes only where it was told, even when the
    // folder's path comes to name another place during the run.
    PipelineOptions options = m_options;
    if (m_output.CoverSourceFile == 0)
        options.outputFolder = PtlOutputFolder::open(AnsiPath(m_output.OutputPath));
    m_pipeline = std::make_unique<FilePipeline>(m_items, m_inRun, m_encrypt, m_output, options);
    struct PipelineEnd {
        std::unique_ptr<FilePipeline>& pipeline;
        ~PipelineEnd() { pipeline.reset(); }
    } pipelineEnd{m_pipeline};

    for (std::size_t i = 0; i < m_items.Count(); ++i) {
        if (!m_owner.IsRunning()) {
            Cancelled();
            return 0;
        }
        const Outcome outcome = ProcessItem(i);
        if (outcome == Outcome::Cancelled) {
            Cancelled();
            return 0;
        }
        if (outcome == Outcome::EndRun)
            break;
    }
    EndOfRun();
    return 0;
}

// Cancelled between files, or by an answer: no notice. Files prepared ahead are discarded first,
// so that no temporary file outlives the run.
void Run::Cancelled()
{
    m_pipeline->Abandon();
    m_owner.PostMessage(WM_RUN_STATE, 0, 0);
    m_owner.ResetRunStates();
}

void Run::EndOfRun()
{
    m_pipeline->Abandon(); // after a run that ended early: the files prepared after its last one
    m_owner.PostMessage(WM_RUN_STATE, 0, 0);
    std::size_t total = 0;
    std::size_t notConverted = 0;
    for (std::size_t i = 0; i < m_items.Count(); ++i) {
        if (!m_inRun[i])
            continue;
        ++total;
        if (m_items.At(i).ProcessState != Completed)
            ++notConverted;
    }
    m_owner.RunFinished(total, notConverted);
    m_owner.ResetRunStates();
}

void Run::SetState(std::size_t index, std::int32_t state)
{
    m_items.At(index).ProcessState = state;
    m_owner.ItemStateChanged(index, state);
}

// The box that says why, what the engine found, and the Failed state; the owner may end the run.
Outcome Run::Fail(std::size_t index, const PreparedFile& prepared, UINT textId, UINT captionId)
{
    const bool goOn =
        textId == 0 || m_owner.GoOnAfterFailure(index, m_items.At(index).FullPath(), textId, captionId);
    m_owner.FileFactsKnown(index, prepared.facts);
    SetState(index, Failed);
    return goOn ? Outcome::NextItem : Outcome::Cancelled;
}

// Everything a person sees of a file happens here, in list order, as in a run of one file at a
// time: the engine's work may have been done ahead on another thread, but its answers are shown
// at the point where that work would have stood.
Outcome Run::ProcessItem(std::size_t index)
{
    if (m_items.At(index).ProcessState != WaitingConversion)
        return Outcome::NextItem;

    PreparedFile prepared = m_pipeline->Take(index, [&] { SetState(index, Converting); });
    using Step = PreparedFile::Step;
    switch (prepared.step) {
    case Step::Abandoned:
    case Step::Declined:
        return Outcome::NextItem; // stays WaitingConversion, nothing reported
    case Step::LoadFailed:
    case Step::InfoFailed:
        return Fail(index, prepared, FailureMessageId(prepared), ids::WrongCaption);
    case Step::EncryptionFailed:
        // The settings are the same for every file: after a failed encryption stage the rest
        // would fail too.
        if (Fail(index, prepared, FailureMessageId(prepared), ids::WrongCaption) == Outcome::Cancelled)
            return Outcome::Cancelled;
        return Outcome::EndRun;
    case Step::MissingAttachPassword:
        m_owner.ShowLangMessage(ids::MissingAttachPassword, ids::WrongCaption, MB_OK);
        return Outcome::EndRun; // the item stays Converting until the reset
    case Step::SaveRaised:
    case Step::SaveFailed:
    case Step::Ready:
        break;
    }
    try {
        return Commit(index, prepared);
    } catch (const std::bad_alloc&) {
        return Fail(index, prepared, ErrorMessageId(PTL_ERR_MEMORY), ids::WrongCaption);
    } catch (const std::exception&) {
        return Fail(index, prepared, ErrorMessageId(-1), ids::WrongCaption);
    }
}

// The output's name, the checks and the question about it, and the step that makes it appear.
Outcome Run::Commit(std::size_t index, PreparedFile& prepared)
{
    const std::u16string output = DistinctFromThisRun(OutputPathFor(index));
    if (IsSourceOfThisRun(output)) {
        // Whatever the answer to a question would be: a source is read, never written.
        return Fail(index, prepared, ids::OutputWouldReplaceSource, ids::Notice);
    }
    // Replacing is allowed only where the user was asked and said yes (for this file or for all
    // of the run); any other file of that name, also one that appears while the output is
    // written, stays as it is.
    PtlCommitMode mode = PtlCommitMode::NoReplace;
    if (PathEntryExists(output)) {
        OverwriteAnswer answer = m_overwriteAll ? *m_overwriteAll : m_owner.AskOverwrite(index, output);
        if (answer == OverwriteAnswer::ReplaceAll || answer == OverwriteAnswer::SkipAll)
            m_overwriteAll = answer;
        if (answer != OverwriteAnswer::Replace && answer != OverwriteAnswer::ReplaceAll) {
            Fail(index, prepared, 0, 0); // the existing file is left exactly as it was
            return answer == OverwriteAnswer::Cancel ? Outcome::Cancelled : Outcome::NextItem;
        }
        mode = PtlCommitMode::Replace;
    }

    m_owner.OutputPathChosen(index, output);

    if (prepared.step == PreparedFile::Step::SaveRaised) {
        // The load took the file, but writing it met damage: that is the file, not the disk.
        return Fail(index, prepared,
                    prepared.code == PTL_ERR_NOT_PDF ? ids::DamagedWhileWriting : FailureMessageId(prepared),
                    ids::WrongCaption);
    }
    const PtlCommitResult committed = prepared.step == PreparedFile::Step::Ready
                                          ? prepared.output.commit(AnsiPath(output), mode)
                                          : PtlCommitResult::Failed;
    switch (committed) {
    case PtlCommitResult::Committed:
        m_writtenPaths.insert(output);
        if (const std::optional<FileIdentity> id = IdentityOf(output))
            m_written.insert(*id);
        m_owner.FileFactsKnown(index, prepared.facts);
        SetState(index, Completed);
        break;
    case PtlCommitResult::TargetExists:
        prepared.output.discard();
        return Fail(index, prepared, ids::OutputNameTaken, ids::Notice);
    case PtlCommitResult::Failed:
        return Fail(index, prepared, FailureMessageId(prepared, ids::SaveFailed), ids::Notice);
    }
    return Outcome::NextItem;
}

// Commit's naming and its question, without the file. False when the answer ends the run.
bool Run::Plan(std::size_t index)
{
    if (m_items.At(index).ProcessState != WaitingConversion)
        return true;
    // The owner learns which file the messages below are about, as in a run; the states are
    // put back at the end.
    SetState(index, Converting);
    const std::u16string output = DistinctFromThisRun(OutputPathFor(index));
    if (IsSourceOfThisRun(output)) {
        const bool goOn = m_owner.GoOnAfterFailure(index, m_items.At(index).FullPath(),
                                                   ids::OutputWouldReplaceSource, ids::Notice);
        m_owner.OutputPlanned(index, output, true, false);
        return goOn;
    }
    const bool exists = PathEntryExists(output);
    OverwriteAnswer answer = OverwriteAnswer::Replace;
    if (exists) {
        answer = m_overwriteAll ? *m_overwriteAll : m_owner.AskOverwrite(index, output);
        if (answer == OverwriteAnswer::ReplaceAll || answer == OverwriteAnswer::SkipAll)
            m_overwriteAll = answer;
    }
    // Later items of the same name get "_2" as they would in the run.
    m_writtenPaths.insert(output);
    m_owner.OutputPlanned(index, output, exists,
                          answer == OverwriteAnswer::Replace || answer == OverwriteAnswer::ReplaceAll);
    return answer != OverwriteAnswer::Cancel;
}

std::u16string Run::OutputPathFor(std::size_t index)
{
    const FileItem& item = m_items.At(index);
    const std::u16string source = item.FullPath();
    std::u16string path;
    if (m_output.CoverSourceFile != 0) {
        path = Stem(source) + MakeTimeSuffix() + u".pdf";
    } else {
        const std::u16string plain = m_output.OutputPath + item.FileName;
        if (m_output.AddTimeToEnd != 0) {
            path = Stem(plain) + MakeTimeSuffix() + u".pdf";
        } else if (m_output.OutputPath == item.FolderPath ||
                   SameFileSystemObject(m_output.OutputPath, item.FolderPath) ||
                   SameFileSystemObject(plain, source)) {
            // The output folder is the source's folder under another name, or the output name is
            // the source itself through a link: the plain name would replace the file being read.
            m_owner.OutputGetsTimeSuffix(index);
            path = Stem(plain) + MakeTimeSuffix() + u".pdf";
        } else {
            path = plain;
        }
    }
    return path;
}

bool Run::WrittenThisRun(const std::u16string& path) const
{
    if (m_writtenPaths.count(path))
        return true;
    const std::optional<FileIdentity> id = IdentityOf(path);
    return id && m_written.count(*id);
}

bool Run::IsSourceOfThisRun(const std::u16string& path) const
{
    const std::optional<FileIdentity> id = IdentityOf(path);
    return id && m_sources.count(*id);
}

// Two sources of one run with the same name (from two folders, or in the same second with the
// time suffix) would give one output name: the later one gets "_2", "_3", ... before ".pdf", the
// first such name that is neither an output nor a source of this run. A file of that name from
// an earlier run is asked about as any existing file is, so that running the same batch again
// writes the same names.
std::u16string Run::DistinctFromThisRun(const std::u16string& path) const
{
    if (!WrittenThisRun(path))
        return path;
    for (unsigned n = 2;; ++n) {
        const std::string number = "_" + std::to_string(n);
        std::u16string candidate = Stem(path) + std::u16string(number.begin(), number.end()) + u".pdf";
        if (!WrittenThisRun(candidate) && !IsSourceOfThisRun(candidate))
            return candidate;
    }
}

} // namespace

int BatchWorker(IBatchOwner& owner, const PipelineOptions& options)
{
    Run run(owner, options);
    return run.Execute();
}

int PlanRun(IBatchOwner& owner)
{
    const PipelineOptions options;
    Run run(owner, options, true);
    return run.Execute();
}

} // namespace core

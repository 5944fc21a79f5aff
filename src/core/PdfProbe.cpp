#include "core/PdfProbe.h"

#include <exception>

#include "pdfengine/PdfTk.h"

namespace core {

using namespace PdfTk;

ContentFacts ContentOf(const PdfTk::PtlContentFacts& facts)
{
    ContentFacts content;
    content.Attachments = facts.attachments;
    content.PdfA = facts.pdfa;
    content.Metadata = facts.metadata;
    content.MetadataTitle = facts.metadataTitle;
    content.MetadataAuthor = facts.metadataAuthor;
    return content;
}

namespace {

// The answers with which the item was updated and may be listed.
bool Listable(ProbeOutcome outcome)
{
    return outcome == ProbeOutcome::Taken || outcome == ProbeOutcome::UnsupportedSecurity;
}

} // namespace

bool ProbePdfFile(FileItem& item)
{
    return Listable(ProbePdfFileFor(item));
}

ProbeOutcome ProbePdfFileFor(FileItem& item)
{
    ProbeOutcome outcome = ProbeOutcome::Taken;
    std::int32_t encryptState = item.EncryptState;
    std::int32_t processState = item.ProcessState;
    std::int32_t pages = item.PageTo;
    bool isSigned = item.Signed;
    ContentFacts content = item.Content;
    std::uint64_t objects = item.ObjectCount;
    try {
        // The engine's probe reads the structure, the protection and the page tree's counts, not
        // the whole document.
        const PtlProbeResult probe =
            PtlProbeFile(PtlParamInput(PtlParamString(ToAnsiPath(item.FullPath()).c_str())));
        objects = probe.objectCount;
        if (!probe.opens) {
            encryptState = Encrypted;
            processState = WaitingDecryption;
            pages = 0;
        } else {
            // A user password that opened empty still locks a file whose attachments alone are
            // encrypted: the attachments need it.
            const bool locked = (probe.encrypted && probe.hasOwnerPassword) ||
                                (probe.hasUserPassword &&
                                 probe.encOpt == PdfTk::PtlParamEncryptStandard::EncryptAttachmentsOnly);
            encryptState = locked ? Encrypted : Unencrypted;
            processState = locked ? WaitingDecryption : WaitingConversion;
            isSigned = probe.hasSignatures;
            content = ContentOf(probe.content);
            pages = probe.pageCount;
        }
    } catch (const PtlException& e) {
        switch (e.getErrorCode()) {
        case PTL_ERR_NOT_PDF:
            return ProbeOutcome::NotPdf;
        case PTL_ERR_READ:
        case PTL_ERR_OPEN:
            return ProbeOutcome::Unreadable;
        case PTL_ERR_TOO_DEEP:
            return ProbeOutcome::TooDeep;
        case PTL_ERR_NO_PAGES:
            return ProbeOutcome::NoPages;
        case PTL_ERR_PASSWORD_NEEDED:
        case PTL_ERR_PASSWORD_WRONG:
        case PTL_ERR_PASSWORD_OTHER:
            encryptState = Encrypted;
            processState = WaitingDecryption;
            break;
        case PTL_ERR_SECURITY:
            // Without a password a 3002 can only mean a handler the engine does not know.
            outcome = ProbeOutcome::UnsupportedSecurity;
            break; // taken as it is
        default:
            break; // taken as it is
        }
        pages = 0;
    } catch (const std::exception&) {
        pages = 0; // not one of the engine's codes: taken as it is, like any other code
    }
    item.EncryptState = encryptState;
    item.ProcessState = processState;
    item.PageTo = pages;
    item.Signed = isSigned;
    item.Content = content;
    item.ObjectCount = objects;
    return outcome;
}

bool AddFileItem(IBatchOwner& owner, FileItem item)
{
    TakeIdentity(item); // here, on the intake's thread
    if (owner.ContainsFile(item))
        return false;
    const ProbeOutcome outcome = ProbePdfFileFor(item);
    if (outcome == ProbeOutcome::NoPages)
        owner.PagelessFileRefused(item);
    if (!Listable(outcome))
        return false;
    return owner.AppendFileItem(std::move(item));
}

} // namespace core

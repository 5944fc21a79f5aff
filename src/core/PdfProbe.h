// The inspection of a file as it enters the job list, and the single-file intake.
#pragma once

#include "core/IBatchOwner.h"
#include "core/JobModel.h"
#include "pdfengine/PdfTk.h"

namespace core {

// Reads the item's file without a password, with the engine's probe (PtlProbeFile: the file's
// structure, its protection and the page tree's counts, not the whole document), and sets its
// PageTo, EncryptState and ProcessState, and Signed when the file opened and carries a digital
// signature. Returns false when the engine refuses the file outright (no PDF, cannot be read,
// cannot be opened, a page tree too deep to look into or without a page); the item is then left as it was.
// Shows nothing and touches nothing but the item, so several probes may run at once on different threads.
bool ProbePdfFile(FileItem& item);

// The engine's content facts in the job model's terms.
ContentFacts ContentOf(const PdfTk::PtlContentFacts& facts);

// What the probe of a file found.
enum class ProbeOutcome {
    Taken,               // the item was updated; the file can be listed
    NotPdf,              // no PDF, or damaged beyond repair
    Unreadable,          // cannot be opened or read
    TooDeep,             // a page tree nested too deeply to be walked safely
    NoPages,             // the file opens, and its page tree gives no page
    UnsupportedSecurity, // a security handler other than the standard one (certificate security)
};

// ProbePdfFile with the reason of its answer. A file under a security handler other than the
// standard one is updated as ProbePdfFile takes it (the run then fails on it, since no password
// opens it); this answer lets a caller that can explain why refuse it before the run instead.
ProbeOutcome ProbePdfFileFor(FileItem& item);

// The duplicate test (by names, and by the file they reach: the item's Identity is taken here),
// the probe and the append. False (nothing added) when the owner already lists the file or the
// probe refuses it. The caller makes the list row and reports refusals; a file without a readable
// page is also told to the owner (PagelessFileRefused).
bool AddFileItem(IBatchOwner& owner, FileItem item);

} // namespace core

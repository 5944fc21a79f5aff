// The check of a written copy before it gets its name: the copy is opened again by qpdf, with the
// key its passwords give as qpdf's own code derives it (below R5 qpdf's password check finds it; at
// R5 and R6 qpdf must derive, from the open password, the key the save gave its writer, which the
// copy is opened with), and what it holds is compared with what the save was asked to write.
// Whichever writer wrote the copy, prepareSave checks it here, on its own thread, before the output
// may be committed.
#pragma once

#include "pdfengine/CopyCheckSeam.h"
#include "pdfengine/EngineImpl.h"

#include <string>

namespace PdfTk::detail {

// What a copy must be.
struct CopyExpectation {
    // The protection planned for it; none when the copy is written without protection.
    // At R5 and R6 it carries the handler values the save gave its writer.
    const EncryptionPlan* plan = nullptr;
    bool linearized = false;
    // Set when the copy keeps the source's protection as it was: its handler values and the
    // password bytes that opened the source.
    const LoadedSecurity* kept = nullptr;
    const std::string* keptPassword = nullptr;
    int pages = 0;          // the source's pages (countLoadedPages)
    QPDF* source = nullptr; // for the attachments at "attachments only"
};

// Opens what `file` holds so far, through its descriptor, and checks it. Raises PtlException with
// PTL_ERR_COPY_OPEN (the passwords do not open it, the empty password opens it where an open
// password is set, or it does not open at all), PTL_ERR_COPY_PROTECTION (R, V, key length,
// method, P or EncryptMetadata not as planned, or protected where none was planned),
// PTL_ERR_COPY_PAGES (another page count than the source's) or PTL_ERR_COPY_ATTACHMENTS (an
// embedded file that does not decrypt to the source's bytes): the first check that fails.
void verifyCopy(AtomicFile& file, const CopyExpectation& expected);

// Tests only: called with the written copy's descriptor and size before each check, so that a
// test can spoil a copy the way a faulty writer would. Empty: nothing is called.
void setCopyTamperForTests(std::function<void(int fd, size_t size)> tamper);
// What prepareSave calls with every written copy, checked or not (setCopyTamperForTests), so
// that a test also sees what a copy written without the check carries.
void tamperCopyForTests(AtomicFile& file);
// Tests only: what prepareSave calls with the handler of a save at R5 and R6 before any writer
// takes it (setHandlerTamperForTests).
void tamperHandlerForTests(HandlerValues& handler);

} // namespace PdfTk::detail

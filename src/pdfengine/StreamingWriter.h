// The engine's second writer: for a file whose cross-reference data reads cleanly it copies each
// live object's bytes as they stand and changes only what the protection covers (strings and
// stream data, decrypted with the old key and encrypted with the new one), the stream lengths,
// the catalog, the document information, the /Encrypt dictionary, /ID and a new cross-reference
// section. Whatever it cannot be sure of is left to qpdf's writer.
//
// It reads the source's bytes, not the document's objects: besides the document information and
// the catalog, which it writes from the document, a change made in the document after load does
// not reach its output. The engine's other changes (a mended page count, decrypted nested
// metadata, attachments-only inputs) are among the cases it declines.
#pragma once

#include "pdfengine/AtomicFile.h"
#include "pdfengine/EngineImpl.h"
#include "pdfengine/FastFileInput.h"

#include <optional>
#include <string>

namespace PdfTk::detail {

// What the writer needs of a loaded document. plan is null for an output without protection.
struct StreamingSource {
    QPDF& q;
    FastFileInput& input; // the file q reads
    const LoadedSecurity& security;
    const EncryptionPlan* plan;
    int pageCount;
};

// Writes the document into file. False when the writer is not sure it would make the same
// document as qpdf's writer (the file may then hold a partial output, which the caller discards
// before writing with qpdf). Write failures raise as AtomicFile raises them.
// Whether prepareSave may choose the streaming writer on the calling thread (the default). Tests
// turn it off to make qpdf's copy of the same file for comparison.
void setStreamingWriterAllowed(bool allowed);
bool streamingWriterAllowed();

// The threads the process may spend on one save (PtlSetWriterThreads): a file of many objects
// or many bytes is then copied in parts on the threads that the other saves in progress leave.
void setWriterThreads(unsigned count);
// Tests only: from how many objects or bytes a file is split, and the most objects in a part
// (set while no save runs); gives the limits before.
struct SplitLimits {
    size_t objects, bytes, partObjects;
};
SplitLimits setSplitLimitsForTests(SplitLimits limits);
// Tests only: how many files were copied in parts so far.
size_t filesCopiedInPartsForTests();

// why, when given, receives the reason of a false.
bool writeStreaming(const StreamingSource& source, AtomicFile& file, std::string* why = nullptr);

// The load's page count read from the source's bytes with the writer's lexer, without qpdf
// parsing each page: the number of pages qpdf's walk would list, where the tree is plain enough
// that qpdf's walk would neither warn, mend nor refuse anything, and no deeper than limit.
// Nothing otherwise, and where the streaming writer is not allowed (qpdf's walk then counts).
std::optional<long long> readPageTreeCount(QPDF& q, FastFileInput& input, int limit);

} // namespace PdfTk::detail

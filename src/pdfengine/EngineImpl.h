// What a PtlPDFDocument holds behind its public face. Only the engine's own sources include this.
#pragma once

#include "pdfengine/AtomicFile.h"
#include "pdfengine/PdfTk.h"
#include "pdfengine/StandardSecurity.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

class QPDFWriter;

namespace PdfTk::detail {
class FastFileInput;
}

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace PdfTk::detail {

// The numbers of PtlParamEncryptStandard, named for the engine's own use (the public API keeps
// its plain numbers).
namespace scope {
constexpr int kAll = 1;
constexpr int kAllButMetadata = 2;
constexpr int kAttachmentsOnly = 3;
} // namespace scope
namespace method {
constexpr int kRc4 = 1;
constexpr int kAes = 2;
} // namespace method
// Bits of the permission value P, numbered from 1 as the standard numbers them.
namespace pbit {
constexpr int kPrint = 3;
constexpr int kModify = 4;
constexpr int kCopy = 5;
constexpr int kAnnotate = 6;
constexpr int kFillForms = 9;
constexpr int kAccessibility = 10;
constexpr int kAssemble = 11;
constexpr int kPrintHigh = 12;
} // namespace pbit
constexpr bool grants(std::int32_t P, int bit)
{
    return (static_cast<std::uint32_t>(P) >> (bit - 1)) & 1u;
}

// The protection that the next save applies, with passwords already as the handler's bytes.
struct EncryptionPlan {
    int V = 0;
    int R = 0;
    int keyBytes = 0;
    bool aes = false;
    bool encryptMetadata = true;
    bool attachmentsOnly = false;
    std::int32_t P = -4;
    std::string user;  // bytes
    std::string owner; // bytes, never empty
    // At R5 and R6, the handler of the save under way (file key, salts, hashes): made once by
    // prepareSave for whichever writer writes the copy and for the check of it; none between saves.
    std::optional<HandlerValues> handler;
};

// The loaded protection, as read from the file.
struct LoadedSecurity {
    bool encrypted = false;
    int V = 0, R = 0, P = 0;
    int encOpt = scope::kAll;
    int keyBits = 0;
    int method = 0;                                        // method::kRc4 or method::kAes
    QPDF::encryption_method_e streamMethod = QPDF::e_none; // /StmF
    QPDF::encryption_method_e fileMethod = QPDF::e_none;   // /EFF, embedded files
    std::string encryptDict;                               // the /Encrypt dictionary as PDF text
    std::string idArray; // the trailer's /ID as PDF text, empty when there is none
    HandlerParams handler;
    std::optional<bool> hasUser, hasOwner;
};

// Which passwords a candidate text matches, tried in every byte form a writer may have used.
struct PasswordMatch {
    bool opens = false;
    bool user = false;
    bool owner = false;
    std::string bytes;        // the first form that opens
    std::string key;          // the file key it gives
    std::string userPassword; // below R5: the user password it stands for
};

// The byte forms of a password that a file of revision R may hold, the preferred one first.
std::vector<std::string> passwordCandidates(const std::u16string& password, int R);
// Checks bytes against the loaded handler without touching the document.
PasswordMatch matchPassword(const LoadedSecurity& security, const std::vector<std::string>& candidates);
// Password bytes for one of qpdf's functions that take NUL-terminated text. Bytes that hold a NUL
// would be cut there, so they raise 3002 instead.
const char* passwordCString(const std::string& bytes);
// A tiny PDF carrying the given /Encrypt dictionary and /ID, for qpdf to check passwords against
// or to copy encryption parameters from.
std::string makeSecurityStub(const std::string& encryptDict, const std::string& idArray);
// The handler values for a plan (fresh salts and, at R5 and R6, a fresh file key). id0 is the first
// /ID element the output will carry.
HandlerValues computePlanHandler(const EncryptionPlan& plan, const std::string& id0);
// The /Encrypt dictionary text for a plan: its handler when it has one, fresh values otherwise.
// id0 is the first /ID element the output will carry; fileKey receives the file key.
std::string buildEncryptDict(const EncryptionPlan& plan, const std::string& id0, std::string& fileKey);
std::string hexString(const std::string& bytes);

// The catalog's metadata for "all but metadata": qpdf's writer leaves it in clear but without the
// Identity crypt filter that poppler and mupdf need to see that; an incremental update adds it.
struct ClearMetadata {
    QPDFObjectHandle stream;
    std::string data;
    std::vector<std::pair<std::string, QPDFObjectHandle>> entries;
    std::vector<QPDFObjectHandle> filters, parms;
};
// Takes the catalog's metadata stream as it is stored; false when there is none or when its
// dictionary holds strings or references (which the update could not copy in clear).
bool prepareClearMetadata(QPDF& q, ClearMetadata& md);
// The dictionary of md's stream marked clear, without /Length: "<< ... >>".
std::string clearMetadataDictionary(ClearMetadata& md);
// After w wrote q into file with a classic cross-reference table: an incremental update with
// md's stream marked clear and, when encryptDict is given, that dictionary in place of the
// written /Encrypt. Writes nothing when there is neither.
void appendAllButMetadataUpdate(QPDF& q, QPDFWriter& w, ClearMetadata* md, const std::string* encryptDict,
                                AtomicFile& file);

// Writes q into file in the attachments-only form of plan (AttachmentsOnlySave.cpp). originals
// keeps, per embedded file stream, a stream with its data for the next save; the document
// itself is as before afterwards.
void writeAttachmentsOnly(QPDF& q, const EncryptionPlan& plan, AtomicFile& file,
                          std::map<QPDFObjGen, QPDFObjectHandle>& originals);
// A stream's filters and their parameters as lists, without a /Crypt filter (whose work is done
// in the data qpdf hands out).
void splitFilters(QPDFObjectHandle dict, std::vector<QPDFObjectHandle>& filters,
                  std::vector<QPDFObjectHandle>& parms);

// Every embedded file stream of the document: the streams that an /EF dictionary names.
std::map<QPDFObjGen, QPDFObjectHandle> findEmbeddedFiles(QPDF& q);
// Gives every embedded file stream that relies on /EFF alone its clear data, so that saving in
// any form (or in clear) starts from the attachment itself; originals receives, per stream, one
// that keeps that data (see writeAttachmentsOnly).
void decryptEmbeddedFilesUnderEff(QPDF& q, const LoadedSecurity& security,
                                  std::map<QPDFObjGen, QPDFObjectHandle>& originals);

// How deep a page tree may nest. qpdf walks the tree recursively, and a tree much deeper than
// this would overflow a thread's stack; real files nest a few levels (a balanced tree of a
// million pages needs about seven).
constexpr int kMaxPageTreeDepth = 1000;
// The number of nodes on the page tree's longest chain from the root, found without recursion;
// limit + 1 as soon as the tree is known to be deeper than limit.
int pageTreeDepth(QPDF& q, int limit);
// The pages of the page tree as its nodes' /Count values tell them, each /Count checked against
// the node's kids: a node whose /Count equals the number of its kids is taken at its word,
// every other one is looked into. Reads a fraction of what a walk reads (no page object of a
// consistent tree); raises PtlException 1007 when it has to look deeper than limit levels.
long long pageTreeCount(QPDF& q, int limit);
// The pages of a loaded document as readers can show them: the page dictionaries of qpdf's walk.
int countLoadedPages(QPDF& q);
class FastFileInput;
// The load's page count: countLoadedPages, read from the source's bytes where the tree allows
// (readPageTreeCount), so that qpdf parses no page object; raises PtlException 1007 where
// pageTreeDepth finds the tree deeper than kMaxPageTreeDepth. input may be null.
int loadedPageCount(QPDF& q, FastFileInput* input);
// Readers believe /Count: when the root's differs from pages, every node's /Count becomes the
// number of pages below it, counted as countLoadedPages counts them, without recursion (a node
// is counted once, a loop not at all). A tree that cannot be counted, or that gives another
// number than pages, keeps the counts it has.
void repairPageCounts(QPDF& q, int pages);

// A qpdf pipeline end that buffers into an AtomicFile. It never throws: qpdf may flush its
// pipelines while unwinding, so the first failure is kept and raised by the file's finish.
class AtomicFilePipeline : public Pipeline {
public:
    explicit AtomicFilePipeline(AtomicFile& file);
    void write(unsigned char const* data, size_t len) override;
    void finish() override;

private:
    void flush(const char* data, size_t len);

    AtomicFile& m_file;
    std::string m_buffer;
};

// A file as openFile leaves it.
struct OpenedFile {
    std::unique_ptr<QPDF> qpdf; // null when the file is encrypted and no candidate opens it
    LoadedSecurity security;
    PtlParamEncryptStandard param;        // the loaded protection as the public API gives it
    PasswordMatch match;                  // for an encrypted file: what the candidates matched
    std::shared_ptr<FastFileInput> input; // what qpdf reads the file through
    std::uint64_t objects =
        0; // the trailer's /Size as qpdf read it; 0 when it claims more than the file holds
};
// The protection of an opened file as openFile reads it (nothing when it is not encrypted).
void readLoadedSecurity(QPDF& q, LoadedSecurity& security, PtlParamEncryptStandard& param);
// Opens a file with the first byte form of the password (passwordCandidates; the empty password
// when it is empty) that matches its handler.
// Raises 1005 when there is no such file, 1002 for a folder, a pipe or a device, 3002 for a
// revision the engine does not know; qpdf's own failures pass through as they come.
OpenedFile openFile(const std::string& path, const std::u16string& password);

// A QPDF object that prints nothing: warnings are suppressed and its logger, its own rather than
// qpdf's process-wide default one, discards whatever would still be written. Every QPDF of the
// engine is made here, so that documents on several threads share no output pipeline.
std::unique_ptr<QPDF> newQuietQpdf();

// True when the document has a signature field with a value (PtlPDFDocument::hasSignatures).
// With `raw`, the input qpdf reads the document through, a large form whose file names no
// signature anywhere is answered without reading the rest of its fields.
bool hasSignatureFields(QPDF& q, FastFileInput* raw = nullptr);
// PtlContentFacts of a document; raises nothing.
PtlContentFacts contentFacts(QPDF& q);

// Maps anything thrown by qpdf or the system to a PtlException.
[[noreturn]] void rethrowAsPtl(int fallbackCode);

} // namespace PdfTk::detail

namespace PdfTk {

struct PtlPDFDocument::Impl {
    std::u16string password;
    std::string path;
    std::unique_ptr<QPDF> qpdf;
    std::shared_ptr<detail::FastFileInput> source; // the input qpdf reads, for the streaming writer
    std::string openedWith;                        // the password bytes the document was opened with
    std::string userPassword;                      // below R5: the user password they stand for
    int pageCount = 0;
    detail::LoadedSecurity security;
    PtlParamEncryptStandard loadedParam;
    bool decrypted = false;
    std::optional<detail::EncryptionPlan> plan;
    bool linearize = false;
    int saveError = 0;                                          // see getSaveError
    std::map<QPDFObjGen, QPDFObjectHandle> attachmentOriginals; // see writeAttachmentsOnly

    bool loaded() const { return qpdf != nullptr; }
};

} // namespace PdfTk

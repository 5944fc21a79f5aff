// The PDF engine: loading with a password, the standard security handler (test, remove and apply
// protection), the document information dictionary and saving, linearized or not. Every failure
// that is not a plain "no" arrives as a PtlException with one of the codes below. This header is
// the whole public face of the engine; it includes nothing of the library behind it.
//
// The usual road: PtlPDFDocument::setPassword and load; PtlToolDocInfo to read or change the
// document information; PtlToolEncryptStandard to test the loaded protection, to remove it
// (decrypt) and to plan a new one (setParamEncrypt, the passwords, encrypt); then save, or
// prepareSave and a later PtlPreparedOutput::commit. Paths are UTF-8 (ToAnsiPath).
//
// Threads: a document, the tools made on it and what they hand out belong to one thread at a
// time; different documents may be used on different threads at once, without any lock between
// them (qpdf promises this for separate QPDF objects; the engine keeps all its state per
// document and gives every QPDF object a logger of its own). A PtlPreparedOutput, and a probe's
// answer, may move to another thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace PdfTk {

// Names kept on purpose: this interface keeps the spelling of the engine interface it was written
// against, misspellings included (setLinearlize, getParamEncypt), so that code written for that
// interface reads the same here. Do not correct them.
//
// Error codes carried by PtlException. Callers branch on the code, never on the detail text.
// PTL_ERR_PAGE_RANGE, PTL_ERR_CLOSE, PTL_ERR_PASSWORD_OTHER, PTL_ERR_PAGE_RANGE2, PTL_ERR_FONT and
// PTL_ERR_IMAGE are never raised by this engine: they exist for the message table, which maps
// every code of that interface to its text (core::ErrorMessageId).
enum PtlErrorCode : int {
    PTL_ERR_PAGE_RANGE = 132,
    PTL_ERR_NOT_PDF = 1001,   // no PDF, or damaged beyond repair
    PTL_ERR_READ = 1002,      // cannot be read
    PTL_ERR_WRITE = 1003,     // cannot be written
    PTL_ERR_CLOSE = 1004,     // cannot be closed
    PTL_ERR_OPEN = 1005,      // cannot be opened (missing, no permission)
    PTL_ERR_PARAMETER = 1006, // parameter error
    PTL_ERR_TOO_DEEP = 1007,  // the page tree nests too deeply to be walked safely
    PTL_ERR_NO_PAGES = 1008,  // the page tree gives no page that a reader could show
    // A written copy that its check refused before it was named (prepareSave):
    PTL_ERR_COPY_OPEN = 1010,        // its passwords do not open it, or no password does
    PTL_ERR_COPY_PROTECTION = 1011,  // R, V, key length, method, P or EncryptMetadata not as asked
    PTL_ERR_COPY_PAGES = 1012,       // not the source's page count
    PTL_ERR_COPY_ATTACHMENTS = 1013, // an attachment that does not decrypt to the source's bytes
    PTL_ERR_PASSWORD_NEEDED = 3000,  // a password is needed and none was given
    PTL_ERR_PASSWORD_WRONG = 3001,   // wrong password
    PTL_ERR_SECURITY = 3002,         // unsupported security handler, or a password that cannot be encoded
    PTL_ERR_FONT = 4100,
    PTL_ERR_MEMORY = 5000,
    PTL_ERR_PASSWORD_OTHER = 5002,
    PTL_ERR_PAGE_RANGE2 = 5006,
    PTL_ERR_IMAGE = 5100,
};

// What every operation below raises when it fails for another reason than a plain "no".
class PtlException {
public:
    explicit PtlException(int code, std::string detail = {}, int systemError = 0)
        : m_code(code), m_detail(std::move(detail)), m_systemError(systemError)
    {}
    int getErrorCode() const { return m_code; }
    // Technical detail for developers (never shown to users, never holds a password).
    const std::string& getDetail() const { return m_detail; }
    // The system's error number behind the failure (ENOSPC, EMFILE, ...); 0 when none is known.
    int getSystemError() const { return m_systemError; }

private:
    int m_code;
    std::string m_detail;
    int m_systemError;
};

// Text from narrow (UTF-8) or UTF-16 characters, kept as UTF-16. The constructors from C strings
// read up to the first NUL (a null pointer is the empty text); the one from std::u16string keeps
// every unit, a NUL included, and is the one for passwords. Malformed UTF-8 becomes U+FFFD.
class PtlParamString {
public:
    PtlParamString();
    PtlParamString(const char* narrow);
    PtlParamString(const char16_t* utf16);
    explicit PtlParamString(std::u16string utf16);
    // The text as NUL-terminated UTF-16; it ends early when the text holds a NUL (use str()).
    const char16_t* w_str() const;
    const std::u16string& str() const { return m_text; }
    // The text as UTF-8; a lone surrogate becomes U+FFFD.
    std::string utf8() const;
    bool empty() const { return m_text.empty(); }

private:
    std::u16string m_text;
};

// The file a document is loaded from, by path (UTF-8).
class PtlParamInput {
public:
    explicit PtlParamInput(const PtlParamString& path);
    const PtlParamString& path() const { return m_path; }

private:
    PtlParamString m_path;
};

namespace detail {
class FolderDescriptor;
}

// An output folder held open from the moment it is opened: the outputs saved into it (through a
// PtlParamOutput that names it) are made and named in that very folder, even when its path
// comes to name another place meanwhile (the folder replaced by a link to elsewhere). Copies
// share the one descriptor, which closes with the last of them; it may move between threads.
class PtlOutputFolder {
public:
    PtlOutputFolder() = default;
    // Opens the folder at `path` (UTF-8; a trailing '/' is allowed). Nothing is held when it
    // cannot be opened as a folder (isOpen false): the saves then open the folder themselves.
    static PtlOutputFolder open(const PtlParamString& path);
    bool isOpen() const { return m_folder != nullptr; }
    const std::shared_ptr<const detail::FolderDescriptor>& descriptor() const { return m_folder; }
    // The names that commits gave in the folder become durable a moment later, several at once:
    // returns when all of them so far are.
    void waitSynced() const;

private:
    std::shared_ptr<const detail::FolderDescriptor> m_folder;
};

// The file a document is saved to, by path (UTF-8), and the folder held open for it, if any.
class PtlParamOutput {
public:
    explicit PtlParamOutput(const PtlParamString& path);
    const PtlParamString& path() const { return m_path; }
    // Saves go through `folder` when the path's folder is the one it was opened by (same text);
    // otherwise, and without one, each save opens the path's folder itself when it starts.
    void setFolder(PtlOutputFolder folder) { m_folder = std::move(folder); }
    const PtlOutputFolder& folder() const { return m_folder; }
    // Whether prepareSave opens the copy again and checks it before handing it out (default
    // true). Without the check the copy is handed out unverified (PtlPreparedOutput::verified).
    void setCheckCopy(bool check) { m_checkCopy = check; }
    bool checksCopy() const { return m_checkCopy; }

private:
    PtlParamString m_path;
    PtlOutputFolder m_folder;
    bool m_checkCopy = true;
};

// The version in the file's header, or the version the document was raised to.
class PtlFileHeader {
public:
    PtlFileHeader() = default;
    explicit PtlFileHeader(PtlParamString version) : m_version(std::move(version)) {}
    PtlParamString getVersion() const { return m_version; } // e.g. "1.7"

private:
    PtlParamString m_version;
};

// A date of the document information in readable form.
class PtlDate {
public:
    PtlDate() = default;
    explicit PtlDate(PtlParamString text) : m_text(std::move(text)) {}
    // "YYYY-MM-DD HH:MM:SS+hh:mm" (or "Z"; parts the document leaves out are left out), empty
    // when the document has no date; a text that is no PDF date comes back unchanged.
    PtlParamString getDateString() const { return m_text; }

private:
    PtlParamString m_text;
};

// The document information dictionary's texts, decoded from PDFDocEncoding or UTF-16 (empty where
// an entry is missing). Copyable; changes reach the document only through
// PtlToolDocInfo::setDocInfo.
class PtlDocInfo {
public:
    PtlParamString getTitle() const { return m_title; }
    PtlParamString getSubject() const { return m_subject; }
    PtlParamString getAuthor() const { return m_author; }
    PtlParamString getKeywords() const { return m_keywords; }
    PtlParamString getCreator() const { return m_creator; }
    PtlParamString getProducer() const { return m_producer; }
    // The Producer that setDocInfo writes, also when it equals the one read.
    void setProducer(const PtlParamString& producer);
    PtlDate getCreationDate() const { return m_creationDate; }
    PtlDate getModDate() const { return m_modDate; }

private:
    friend class PtlToolDocInfo;
    PtlParamString m_title, m_subject, m_author, m_keywords, m_creator, m_producer;
    PtlDate m_creationDate, m_modDate;
    bool m_producerChanged = false;
};

namespace detail {
class AtomicFile;
}

// How PtlPreparedOutput::commit treats a file that already has the output's name.
enum class PtlCommitMode {
    Replace,   // an existing file is replaced in one step
    NoReplace, // an existing file is never replaced, not even one created a moment before
};

// What PtlPreparedOutput::commit did.
enum class PtlCommitResult {
    Committed,    // the output has its name, complete and synced
    TargetExists, // NoReplace and the name is taken: nothing changed, the output is still prepared
    Failed,       // the output could not be given its name; it is discarded
};

// Which of the engine's writers made an output. The engine chooses: its streaming writer copies
// each object's bytes and re-encrypts what the protection covers; qpdf's writer writes the whole
// document anew (linearized outputs, repaired or unusual files, whatever the other one declines).
enum class PtlWriter {
    None,   // nothing was written
    Qpdf,   // qpdf's writer
    Stream, // the streaming writer
};

// A complete output that PtlPDFDocument::prepareSave wrote into the target's folder, not yet
// visible under its name (where the file system allows, it has no name at all, so a process that
// dies leaves nothing behind). It does not need the document any more: it may be committed or
// discarded later, on another thread, after the document is gone. Destroying one that was not
// committed discards it. Movable, not copyable; none of its methods raises.
class PtlPreparedOutput {
public:
    PtlPreparedOutput();
    ~PtlPreparedOutput();
    PtlPreparedOutput(PtlPreparedOutput&&) noexcept;
    PtlPreparedOutput& operator=(PtlPreparedOutput&&) noexcept;
    PtlPreparedOutput(const PtlPreparedOutput&) = delete;
    PtlPreparedOutput& operator=(const PtlPreparedOutput&) = delete;

    // True while it holds an output that was neither committed nor discarded.
    bool isPrepared() const;
    // The path the output was written for.
    const PtlParamString& target() const { return m_target; }
    // True when the output was opened again and checked before prepareSave handed it out (its
    // passwords, its protection, its pages, its attachments: see prepareSave).
    bool verified() const { return m_file != nullptr && m_verified; }
    // Gives the output its name (see PtlCommitResult). Failed when nothing is prepared, and for
    // an output prepared for a folder only (use the form with a target).
    PtlCommitResult commit(PtlCommitMode mode);
    // Gives the output the name `target`, which must lie in the folder the output was written
    // into (same text before the last '/'); it is no longer the one prepareSave was given.
    // Failed, and the output discarded, for a target in another folder, and for one that is the
    // document's source (by device and inode): a source is never written. Otherwise as commit.
    PtlCommitResult commit(const PtlParamString& target, PtlCommitMode mode);
    // Removes the prepared output; the target is left as it is.
    void discard();
    // The writer that wrote the output (kept after commit and discard; None when nothing was
    // prepared).
    PtlWriter writer() const { return m_writer; }

private:
    friend class PtlPDFDocument;
    PtlPreparedOutput(std::unique_ptr<detail::AtomicFile> file, PtlParamString target, std::string source,
                      PtlWriter writer);

    std::unique_ptr<detail::AtomicFile> m_file;
    PtlWriter m_writer = PtlWriter::None;
    PtlParamString m_target;
    std::string m_source; // the document's file, which no commit may name
    bool m_verified = false;
};

// What a file holds that its protection changes or leaves readable, for the warnings before a run.
struct PtlContentFacts {
    bool attachments = false;    // the catalog's EmbeddedFiles name tree names at least one file
    bool pdfa = false;           // the XMP metadata claims PDF/A conformance (pdfaid:part)
    bool metadata = false;       // the catalog has an XMP metadata stream
    bool metadataTitle = false;  // that metadata holds a title (dc:title)
    bool metadataAuthor = false; // and an author (dc:creator)
};

// One PDF file in memory: loaded, changed by the tools, saved to a new file. The source file is
// read while the document lives and is never written.
class PtlPDFDocument {
public:
    PtlPDFDocument();
    ~PtlPDFDocument();
    PtlPDFDocument(PtlPDFDocument&&) noexcept;
    PtlPDFDocument& operator=(PtlPDFDocument&&) noexcept;
    PtlPDFDocument(const PtlPDFDocument&) = delete;
    PtlPDFDocument& operator=(const PtlPDFDocument&) = delete;

    // The password the next load opens a protected file with: the user or the owner password,
    // whole (a NUL in it is a character like any other). It is tried in every byte form a writer
    // may have stored (PDFDocEncoding or UTF-8 below 256-bit AES, SASLprep or not at 256 bits).
    void setPassword(const PtlParamString& password);
    // Opens the file, checks the password and reads the protection. Returns true when the
    // document is loaded; every failure raises: 1001 no usable PDF (also a page tree with a
    // loop), 1002 unreadable (a folder, a pipe, a read error), 1005 cannot be opened (missing,
    // no permission), 1007 a page tree more than 1000 levels deep, 1008 a page tree without a
    // single page dictionary (missing, cut off, or kids that are no pages), 3000 a password is needed
    // and none was set, 3001 the password is neither the user nor the owner password (also when
    // the empty password would open the file), 3002 a security handler other than the standard
    // one or an unknown revision, 5000 out of memory. It never returns false; after a failure
    // nothing is loaded. A loaded attachments-only file whose embedded files rely on /EFF alone
    // has them decrypted. The reserved flag is ignored.
    bool load(PtlParamInput& input, bool reserved);
    // The pages of the page tree as walked (page dictionaries only), not as its /Count claims;
    // 0 when nothing is loaded.
    int getPageCount() const;
    // True when the loaded document has a signature field with a value (an interactive-form field
    // of type /Sig whose /V is set): a saved copy no longer carries a valid signature. False when
    // nothing is loaded or the form cannot be read. Raises nothing.
    bool hasSignatures() const;
    // What the loaded document holds (PtlContentFacts); all false when nothing is loaded or the
    // catalog cannot be read. Raises nothing.
    PtlContentFacts getContentFacts() const;
    // The loaded file's header version ("1.7"); empty when nothing is loaded. Raises nothing.
    PtlFileHeader getFileHeader() const;
    // Whether the next saves write linearized files (default false).
    void setLinearlize(bool linearize);
    // Incremental saving is not offered: true raises 1006, false does nothing.
    void setIncrement(bool increment);
    // Writes the document to a new file, whole or not at all: the output is written and synced
    // beside the target first and takes the target's name (replacing a file of that name) only
    // when it is complete. Returns false, with an existing target untouched and nothing left
    // behind, when nothing is loaded, when the target is empty or is the source itself (by
    // device and inode), and when the output cannot be written (no such folder, no rights, a
    // full disk). Raises 1006 for attachments-only protection with linearization and for
    // keeping a loaded protection that qpdf would write in another form (attachments only,
    // 128-bit RC4 with crypt filters), 3002 for keeping a loaded protection whose user password
    // holds a NUL, 5000 out of memory, 1001 when writing meets damage that the load did not
    // reach (a stream or object that cannot be read: the file's fault, not the disk's). A wrong
    // /Count in the page tree is mended in the document and the output. The document may be saved again.
    bool save(PtlParamOutput& output);
    // The first half of save: writes the whole output into the target's folder and syncs it, but
    // leaves it without the target's name until prepared.commit(). Before that, the output is
    // opened again with qpdf and the key its passwords give, and checked: it opens with its open password (or
    // with none where none is set) and not without one where one is set, takes its permissions
    // password, carries the planned R, V, key length, method, P and EncryptMetadata (or no
    // protection where none is planned, or the loaded one where it is kept), has the document's
    // pages, and at "attachments only" every attachment decrypts to the document's bytes. A copy
    // that fails is discarded, and the check that failed raises: 1010 (passwords), 1011
    // (protection), 1012 (pages), 1013 (attachments). An output whose setCheckCopy(false) was
    // called is not opened again: nothing of this is checked. False (prepared left empty)
    // where save gives false; raises where save raises. The document may be saved again or
    // released at once. A target that ends with '/' names only the folder: the output then gets
    // its name later, from prepared.commit(target, mode), so that the name may be chosen after
    // the work is done.
    bool prepareSave(PtlParamOutput& output, PtlPreparedOutput& prepared);
    // The system's error number (ENOSPC, EMFILE, ...) of the last save or prepareSave that gave
    // false; 0 after one that did not, or when the cause is no system error.
    int getSaveError() const;

    // The engine's own: what its tools reach the document through (EngineImpl.h).
    struct Impl;
    Impl& impl() { return *m_impl; }
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// The parameters of a protection: scope, key length, method and permission value. A plain value
// that checks nothing itself; PtlToolEncryptStandard::encrypt refuses what no revision can write.
class PtlParamEncryptStandard {
public:
    // The values of getEncOpt and getMethod.
    static constexpr int EncryptAll = 1;
    static constexpr int EncryptAllButMetadata = 2;
    static constexpr int EncryptAttachmentsOnly = 3;
    static constexpr int MethodRC4 = 1;
    static constexpr int MethodAES = 2;

    // 1 all contents, 2 all but the metadata, 3 the attachments only.
    int getEncOpt() const { return m_encOpt; }
    void setEncOpt(int encOpt) { m_encOpt = encOpt; }
    // 40 or 128 (RC4), 128 or 256 (AES).
    int getKeyLength() const { return m_keyLength; }
    void setKeyLength(int bits) { m_keyLength = bits; }
    // 1 RC4, 2 AES.
    int getMethod() const { return m_method; }
    void setMethod(int method) { m_method = method; }
    // The P value, written exactly as given (one exception: 128-bit RC4 with crypt filters and
    // linearization keeps bit 10 and bits 7-8 and 13-32 set).
    std::int32_t getPermission() const { return m_permission; }
    void setPermission(std::int32_t p) { m_permission = p; }

private:
    int m_encOpt = 1;
    int m_keyLength = 128;
    int m_method = 2;
    std::int32_t m_permission = -4;
};

// The standard security handler of one loaded document: tests the loaded protection, removes it
// and plans the one the next save writes. It refers to the document, which must outlive it.
class PtlToolEncryptStandard {
public:
    explicit PtlToolEncryptStandard(PtlPDFDocument& document);
    // True when the loaded file is protected and its owner password is not empty. False when
    // nothing is loaded or the file is not protected. Raises 3002 when the handler's values
    // cannot be checked.
    bool hasOwnerPassword();
    // True when the loaded file is protected and the empty password does not open it. Raises
    // as hasOwnerPassword.
    bool hasUserPassword();
    // True when the loaded file is protected by the standard security handler, whatever its
    // passwords. False when nothing is loaded. Raises nothing.
    bool isEncrypted() const;
    // True when the text, in any byte form a writer may have stored, is the loaded file's owner
    // password; false when nothing is loaded or the file is not protected. Checks the handler's
    // values only: the document is not touched. Raises 3002 when they cannot be checked.
    bool isValidOwnerPassword(const PtlParamString& password);
    // The same for the user password. A password that is the owner password alone is no user
    // password.
    bool isValidUserPassword(const PtlParamString& password);
    // The next save writes the document without protection (until encrypt plans one). Raises
    // 1006 when nothing is loaded.
    void decrypt();
    // The parameters setParamEncrypt gave, else those of the loaded protection, else the
    // defaults (everything, 128-bit AES, P -4).
    PtlParamEncryptStandard getParamEncypt();
    void setParamEncrypt(const PtlParamEncryptStandard& param);
    // The passwords encrypt stores; empty means none.
    void setUserPasswordValue(const PtlParamString& password);
    void setOwnerPasswordValue(const PtlParamString& password);
    // Plans the protection of getParamEncypt with the passwords set, for the next saves: 40-bit
    // RC4 is revision 2, 128-bit RC4 revision 3 (4 with crypt filters for the narrower scopes),
    // 128-bit AES revision 4, 256-bit AES revision 6. Without an owner password the user password
    // serves as both; without either the owner password is random, never empty. Raises 1006
    // when nothing is loaded, for an unknown scope, for a key length and method no revision has,
    // for 40 bits with a narrower scope and for attachments only without a user password; 3002
    // when a password holds a character its level cannot store (RefusedPasswordCharacters).
    // After a refusal the plan before it stays.
    void encrypt();

private:
    PtlPDFDocument& m_document;
    PtlParamEncryptStandard m_param;
    bool m_paramSet = false;
    PtlParamString m_userPassword;
    PtlParamString m_ownerPassword;
};

// The document information dictionary of one loaded document, which must outlive the tool.
class PtlToolDocInfo {
public:
    explicit PtlToolDocInfo(PtlPDFDocument& document);
    // The document's information; empty texts when nothing is loaded. Raises 1001 when the
    // dictionary cannot be read.
    PtlDocInfo getDocInfo();
    // Writes back the texts that differ from the document's (an empty text removes the entry)
    // and the Producer when setProducer was called; untouched entries keep their bytes. Raises
    // 1006 when nothing is loaded, another code of the table when the dictionary cannot be
    // changed.
    void setDocInfo(const PtlDocInfo& info);

private:
    PtlPDFDocument& m_document;
};

// What the intake needs to know of a file, read with as little of it as possible.
struct PtlProbeResult {
    bool encrypted = false;        // protected by the standard security handler
    bool opens = true;             // the empty password opens it (always, when not protected)
    bool hasUserPassword = false;  // protected, and the empty password does not open it
    bool hasOwnerPassword = false; // protected with an owner password that is not empty
    int encOpt = 1;                // the protection's scope (PtlParamEncryptStandard::getEncOpt)
    int pageCount = 0;             // 0 when the file does not open without a password
    bool hasSignatures = false;    // as PtlPDFDocument::hasSignatures, when the file opens
    PtlContentFacts content;       // as PtlPDFDocument::getContentFacts, when the file opens
    std::uint64_t objectCount = 0; // the objects of its cross-reference data (the trailer's /Size)
};

// Reads a file's protection and page count as the intake needs them, at a fraction of a load: it
// opens the file's structure, checks the empty password against the handler and counts the
// pages by the page tree's /Count values, looking into every node whose /Count does not match
// its kids (so a bogus count is found) but into no page object of a consistent tree. A file
// that needs a password is an answer (opens false, pageCount 0), not a failure. Raises what
// load raises for a file it cannot use: 1001, 1002, 1005, 1007 (a node that does not match
// its kids more than 1000 levels down), 1008 (a file that opens and counts no page), 3002, 5000. Damage that
// a load would meet in the pages themselves is left for the load.
PtlProbeResult PtlProbeFile(const PtlParamInput& input);

// The probe with a password: as PtlProbeFile, but `opens`, the page count and the signatures are
// those of opening with `password` (the empty one included), and the answer says which of the
// file's passwords it is. Reads the handler's values and the page tree's counts, never the whole
// document. Raises as PtlProbeFile.
struct PtlPasswordProbe {
    PtlProbeResult probe;
    bool isUserPassword = false;  // the password is the user password (protected files only)
    bool isOwnerPassword = false; // the password is the owner password (protected files only)
};
PtlPasswordProbe PtlProbeFileWithPassword(const PtlParamInput& input, const PtlParamString& password);

// The threads the process may spend on its saves at once (a run's jobs): a file of many objects
// or bytes is then copied in parts on the threads that the other saves in progress leave. 0,
// the default: each save on its own thread alone.
void PtlSetWriterThreads(unsigned count);

// The number of objects that the file's last cross-reference section claims (its trailer's or
// stream's /Size), read from the end of the file without parsing the file; 0 when it cannot be
// found. A hint for planning the memory of a run, never a judgement of the file: raises nothing.
std::uint64_t PtlObjectCountHint(const PtlParamInput& input);

// The characters of `password` that a password of the standard security handler cannot carry
// with the key length and method of `param`, each once, in the order of their first appearance:
// at 256-bit AES those that SASLprep prohibits or leaves unassigned (where only the mix of
// directions is refused, the right-to-left letters; where every character is mapped to nothing,
// all of them), at every other level those without a PDFDocEncoding code. A lone UTF-16
// surrogate is always refused. Empty when PtlToolEncryptStandard::encrypt takes the password with
// that param. Raises nothing.
std::u16string RefusedPasswordCharacters(const std::u16string& password,
                                         const PtlParamEncryptStandard& param);

// UTF-16 to the locale's narrow encoding (UTF-8 here), so that no path is altered. Raises nothing.
std::string ToAnsiPath(const std::u16string& path);

} // namespace PdfTk

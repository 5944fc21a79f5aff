// The PDF engine: loading with a password, the standard security handler (test, remove and apply
// protection), the document information dictionary and saving, linearized or not. Every failure
// that is not a plain "no" arrives as a PtlException with one of the codes below. This header is
// the whole public face of the engine; it includes nothing of the library behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace PdfTk {

// Error codes carried by PtlException.
enum PtlErrorCode : int {
    PTL_ERR_PAGE_RANGE = 132,
    PTL_ERR_NOT_PDF = 1001,         // no PDF, or damaged beyond repair
    PTL_ERR_READ = 1002,            // cannot be read
    PTL_ERR_WRITE = 1003,           // cannot be written
    PTL_ERR_CLOSE = 1004,           // cannot be closed
    PTL_ERR_OPEN = 1005,            // cannot be opened (missing, no permission)
    PTL_ERR_PARAMETER = 1006,       // parameter error
    PTL_ERR_TOO_DEEP = 1007,        // the page tree nests too deeply to be walked safely
    PTL_ERR_PASSWORD_NEEDED = 3000, // a password is needed and none was given
    PTL_ERR_PASSWORD_WRONG = 3001,  // wrong password
    PTL_ERR_SECURITY = 3002,        // unsupported security handler, or a password that cannot be encoded
    PTL_ERR_FONT = 4100,
    PTL_ERR_MEMORY = 5000,
    PTL_ERR_PASSWORD_OTHER = 5002,
    PTL_ERR_PAGE_RANGE2 = 5006,
    PTL_ERR_IMAGE = 5100,
};

class PtlException {
public:
    explicit PtlException(int code, std::string detail = {}) : m_code(code), m_detail(std::move(detail)) {}
    int getErrorCode() const { return m_code; }
    // Technical detail for developers (never shown to users, never holds a password).
    const std::string& getDetail() const { return m_detail; }

private:
    int m_code;
    std::string m_detail;
};

// Text from narrow (UTF-8) or UTF-16 characters; w_str gives UTF-16.
class PtlParamString {
public:
    PtlParamString();
    PtlParamString(const char* narrow);
    PtlParamString(const char16_t* utf16);
    explicit PtlParamString(std::u16string utf16);
    const char16_t* w_str() const;
    const std::u16string& str() const { return m_text; }
    std::string utf8() const;
    bool empty() const { return m_text.empty(); }

private:
    std::u16string m_text;
};

class PtlParamInput {
public:
    explicit PtlParamInput(const PtlParamString& path);
    const PtlParamString& path() const { return m_path; }

private:
    PtlParamString m_path;
};

class PtlParamOutput {
public:
    explicit PtlParamOutput(const PtlParamString& path);
    const PtlParamString& path() const { return m_path; }

private:
    PtlParamString m_path;
};

class PtlFileHeader {
public:
    PtlFileHeader() = default;
    explicit PtlFileHeader(PtlParamString version) : m_version(std::move(version)) {}
    PtlParamString getVersion() const { return m_version; } // e.g. "1.7"

private:
    PtlParamString m_version;
};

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

class PtlDocInfo {
public:
    PtlParamString getTitle() const { return m_title; }
    PtlParamString getSubject() const { return m_subject; }
    PtlParamString getAuthor() const { return m_author; }
    PtlParamString getKeywords() const { return m_keywords; }
    PtlParamString getCreator() const { return m_creator; }
    PtlParamString getProducer() const { return m_producer; }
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
    // Gives the output its name (see PtlCommitResult). Failed when nothing is prepared.
    PtlCommitResult commit(PtlCommitMode mode);
    // Removes the prepared output; the target is left as it is.
    void discard();

private:
    friend class PtlPDFDocument;
    PtlPreparedOutput(std::unique_ptr<detail::AtomicFile> file, PtlParamString target);

    std::unique_ptr<detail::AtomicFile> m_file;
    PtlParamString m_target;
};

class PtlPDFDocument {
public:
    PtlPDFDocument();
    ~PtlPDFDocument();
    PtlPDFDocument(PtlPDFDocument&&) noexcept;
    PtlPDFDocument& operator=(PtlPDFDocument&&) noexcept;
    PtlPDFDocument(const PtlPDFDocument&) = delete;
    PtlPDFDocument& operator=(const PtlPDFDocument&) = delete;

    void setPassword(const PtlParamString& password);
    // Returns true when the document is loaded; every failure raises (1001 no usable PDF, 1002
    // unreadable, 1005 cannot be opened, 3000 password needed, 3001 wrong password, 3002
    // unsupported security handler, 5000 out of memory). It never returns false.
    bool load(PtlParamInput& input, bool reserved);
    int getPageCount() const; // pages of the page tree; 0 when nothing is loaded
    // True when the loaded document has a signature field with a value (an interactive-form field
    // of type /Sig whose /V is set): a saved copy no longer carries a valid signature. False when
    // nothing is loaded or the form cannot be read. Raises nothing.
    bool hasSignatures() const;
    PtlFileHeader getFileHeader() const;
    void setLinearlize(bool linearize);
    void setIncrement(bool increment); // true raises 1006: incremental saving is not offered
    // Writes the whole file or nothing: false (and an existing target untouched) when it cannot
    // be written, and when the target is the source itself. Raises 1006 for attachments-only
    // protection with linearization, and for keeping a loaded protection that qpdf would change.
    bool save(PtlParamOutput& output);
    // The first half of save: writes the whole output into the target's folder and syncs it, but
    // leaves it without the target's name until prepared.commit(). False (prepared left empty)
    // where save gives false; raises where save raises. The document may be saved again or
    // released at once.
    bool prepareSave(PtlParamOutput& output, PtlPreparedOutput& prepared);

    struct Impl;
    Impl& impl() { return *m_impl; }
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

class PtlParamEncryptStandard {
public:
    int getEncOpt() const { return m_encOpt; }
    void setEncOpt(int encOpt) { m_encOpt = encOpt; } // 1 all, 2 all but metadata, 3 attachments only
    int getKeyLength() const { return m_keyLength; }
    void setKeyLength(int bits) { m_keyLength = bits; } // 40, 128, 256
    int getMethod() const { return m_method; }
    void setMethod(int method) { m_method = method; } // 1 RC4, 2 AES
    std::int32_t getPermission() const { return m_permission; }
    void setPermission(std::int32_t p) { m_permission = p; } // the P value

private:
    int m_encOpt = 1;
    int m_keyLength = 128;
    int m_method = 2;
    std::int32_t m_permission = -4;
};

class PtlToolEncryptStandard {
public:
    explicit PtlToolEncryptStandard(PtlPDFDocument& document);
    bool hasOwnerPassword();
    bool hasUserPassword();
    bool isValidOwnerPassword(const PtlParamString& password);
    bool isValidUserPassword(const PtlParamString& password);
    void decrypt();
    PtlParamEncryptStandard getParamEncypt();
    void setParamEncrypt(const PtlParamEncryptStandard& param);
    void setUserPasswordValue(const PtlParamString& password);
    void setOwnerPasswordValue(const PtlParamString& password);
    void encrypt();

private:
    PtlPDFDocument& m_document;
    PtlParamEncryptStandard m_param;
    bool m_paramSet = false;
    PtlParamString m_userPassword;
    PtlParamString m_ownerPassword;
};

class PtlToolDocInfo {
public:
    explicit PtlToolDocInfo(PtlPDFDocument& document);
    PtlDocInfo getDocInfo();
    void setDocInfo(const PtlDocInfo& info);

private:
    PtlPDFDocument& m_document;
};

// The characters of `password` that a password of the standard security handler cannot carry
// with the key length and method of `param`, each once, in the order of their first appearance:
// at 256-bit AES those that SASLprep prohibits or leaves unassigned (where only the mix of
// directions is refused, the right-to-left letters; where every character is mapped to nothing,
// all of them), at every other level those without a PDFDocEncoding code. A lone UTF-16
// surrogate is always refused. Empty when PtlToolEncryptStandard::encrypt takes the password with
// that param. Raises nothing.
std::u16string RefusedPasswordCharacters(const std::u16string& password,
                                         const PtlParamEncryptStandard& param);

// UTF-16 to the locale's narrow encoding (UTF-8 here), so that no path is altered.
std::string ToAnsiPath(const std::u16string& path);

} // namespace PdfTk

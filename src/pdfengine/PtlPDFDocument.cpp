#include "pdfengine/PdfTk.h"

#include "pdfengine/AtomicFile.h"
#include "pdfengine/EngineCipher.h"
#include "pdfengine/EngineImpl.h"
#include "pdfengine/EngineText.h"
#include "pdfengine/FastFileInput.h"
#include "pdfengine/StreamingWriter.h"
#include "pdfengine/VerifyCopy.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <system_error>

namespace PdfTk {

namespace {

using detail::EncryptionPlan;

// A metadata stream's text: its data, inflated when it is flate-compressed; nothing when the
// data does not inflate.
std::optional<std::string> metadataText(const std::string& data, bool flate)
{
    if (!flate) {
        return data;
    }
    std::string text;
    try {
        Pl_String sink("metadata text", nullptr, text);
        Pl_Flate inflate("metadata inflate", &sink, Pl_Flate::a_inflate);
        inflate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        inflate.finish();
    } catch (std::exception&) {
        return std::nullopt;
    }
    return text;
}

// Where an XMP packet starts, after a byte order mark and white space; npos when it is empty.
size_t xmpStart(const std::string& text)
{
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    return text.find_first_not_of(" \t\r\n", i);
}

// Clear as XMP is written: a packet or its root element. Ciphertext never starts so (a lone '<'
// would, once in 256 streams).
bool isClearXmp(const std::string& text)
{
    const size_t i = xmpStart(text);
    if (i == std::string::npos) {
        return false;
    }
    for (const char* start : {"<?xpacket", "<?xml", "<x:xmpmeta", "<x:xapmeta", "<rdf:RDF"}) {
        if (text.compare(i, std::strlen(start), start) == 0) {
            return true;
        }
    }
    return false;
}

// Decrypted data that reads as markup: enough once the stored data did not read as XMP.
bool readsAsMarkup(const std::string& text)
{
    const size_t i = xmpStart(text);
    return i != std::string::npos && text[i] == '<';
}

// qpdf 11.3 leaves every stream typed /Metadata undecrypted when EncryptMetadata is false; the
// standard keeps only the catalog's in clear, so the others of a conforming writer still hold
// ciphertext. They are decrypted here; one that already reads as metadata (as qpdf writes them)
// stays as it is.
void decryptNestedMetadata(QPDF& q, const detail::LoadedSecurity& s)
{
    QPDFObjGen catalogMetadata;
    QPDFObjectHandle md = q.getRoot().getKey("/Metadata");
    if (md.isIndirect()) {
        catalogMetadata = md.getObjGen();
    }
    const std::string key = q.getEncryptionKey();
    for (QPDFObjectHandle& obj : q.getAllObjects()) {
        if (!obj.isStream() || obj.getObjGen() == catalogMetadata ||
            !obj.getDict().getKey("/Type").isNameAndEquals("/Metadata")) {
            continue;
        }
        QPDFObjectHandle filter = obj.getDict().getKey("/Filter");
        const bool flate = filter.isNameAndEquals("/FlateDecode") ||
                           (filter.isArray() && filter.getArrayNItems() == 1 &&
                            filter.getArrayItem(0).isNameAndEquals("/FlateDecode"));
        if (!filter.isNull() && !flate) {
            continue;
        }
        std::shared_ptr<Buffer> raw = obj.getRawStreamData();
        std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
        if (const auto text = metadataText(data, flate); text && isClearXmp(*text)) {
            continue;
        }
        std::optional<std::string> clear;
        if (s.R >= 5) {
            clear = detail::aesCbcDecrypt(key, data);
        } else {
            const bool aes = s.method == detail::method::kAes;
            std::string objectKey =
                QPDF::compute_data_key(key, obj.getObjectID(), obj.getGeneration(), aes, s.V, s.R);
            clear = aes ? detail::aesCbcDecrypt(objectKey, data) : detail::rc4(objectKey, data);
        }
        const auto clearText = clear ? metadataText(*clear, flate) : std::nullopt;
        if (clearText && readsAsMarkup(*clearText)) {
            obj.replaceStreamData(*clear, obj.getDict().getKey("/Filter"),
                                  obj.getDict().getKey("/DecodeParms"));
        }
    }
}

void clearNestedMetadataType(QPDF& q, std::vector<QPDFObjectHandle>& untyped)
{
    // With EncryptMetadata false only the catalog's metadata stays in clear. qpdf's writer leaves
    // every stream typed /Metadata in clear, so the others lose that (optional for finding them)
    // type and are encrypted like any stream.
    QPDFObjGen catalogMetadata;
    QPDFObjectHandle md = q.getRoot().getKey("/Metadata");
    if (md.isIndirect() && md.isStream()) {
        catalogMetadata = md.getObjGen();
    }
    for (QPDFObjectHandle& obj : q.getAllObjects()) {
        if (obj.isStream() && obj.getObjGen() != catalogMetadata &&
            obj.getDict().getKey("/Type").isNameAndEquals("/Metadata")) {
            obj.getDict().removeKey("/Type");
            untyped.push_back(obj);
        }
    }
}

// The document itself keeps its metadata types once the file is written.
class RetypeMetadata {
public:
    ~RetypeMetadata()
    {
        for (QPDFObjectHandle& obj : untyped) {
            obj.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        }
    }
    std::vector<QPDFObjectHandle> untyped;
};

std::string firstId(QPDF& q)
{
    QPDFObjectHandle id = q.getTrailer().getKey("/ID");
    if (id.isArray() && id.getArrayNItems() >= 1 && id.getArrayItem(0).isString()) {
        std::string id0 = id.getArrayItem(0).getStringValue();
        if (!id0.empty()) {
            return id0;
        }
    }
    return detail::randomBytes(16);
}

// replaceEncrypt receives an /Encrypt dictionary that an update must put in place of the
// written one (only when mayUpdate).
void applyPlan(QPDFWriter& w, QPDF& q, const EncryptionPlan& plan, std::unique_ptr<QPDF>& stubHolder,
               bool mayUpdate, std::optional<std::string>& replaceEncrypt, RetypeMetadata& retype)
{
    if (!plan.encryptMetadata) {
        clearNestedMetadataType(q, retype.untyped);
    }
    if (plan.V == 4 && !plan.aes && mayUpdate) {
        // qpdf's writer copies V4 parameters only as AES. RC4 with crypt filters at an exact P: the
        // writer copies a V2 dictionary at R4 with EncryptMetadata false, which gives the same
        // key and the same RC4 encryption as V4 with the standard crypt filter; the update then
        // puts the V4 dictionary (same O, the U of that key) in place of the written one.
        const std::string id0 = firstId(q);
        std::string key;
        replaceEncrypt = detail::buildEncryptDict(plan, id0, key);
        detail::HandlerParams params;
        params.V = plan.V;
        params.R = plan.R;
        params.keyBytes = plan.keyBytes;
        params.P = plan.P;
        // qpdf checks a V2 dictionary's password as if /EncryptMetadata were true, while its
        // writer takes the entry at R4 for the key: the stub's O and U are those of true.
        params.encryptMetadata = true;
        params.id0 = id0;
        const detail::HandlerValues values = detail::computeHandlerValues(params, plan.user, plan.owner);
        const std::string stubDict = "<< /Filter /Standard /V 2 /R 4 /Length 128 /P " +
                                     std::to_string(plan.P) + " /O " + detail::hexString(values.O) + " /U " +
                                     detail::hexString(values.U) + " /EncryptMetadata false >>";
        const std::string stub =
            detail::makeSecurityStub(stubDict, "[" + detail::hexString(id0) + detail::hexString(id0) + "]");
        stubHolder = detail::newQuietQpdf();
        stubHolder->processMemoryFile("encryption parameters", stub.data(), stub.size(),
                                      detail::passwordCString(plan.owner));
        w.copyEncryptionParameters(*stubHolder);
        w.setMinimumPDFVersion("1.5");
        return;
    }
    if (plan.V == 4 && !plan.aes) {
        // Linearized: qpdf's own RC4 crypt-filter setter, which builds P from permission flags
        // and keeps bit 10 (and bits 7-8, 13-32) set.
        using namespace detail::pbit;
        auto bit = [&](int n) { return detail::grants(plan.P, n); };
        qpdf_r3_print_e print =
            bit(kPrint) ? (bit(kPrintHigh) ? qpdf_r3p_full : qpdf_r3p_low) : qpdf_r3p_none;
        w.setR4EncryptionParametersInsecure(detail::passwordCString(plan.user),
                                            detail::passwordCString(plan.owner), true, bit(kCopy),
                                            bit(kAssemble), bit(kAnnotate), bit(kFillForms), bit(kModify),
                                            print, plan.encryptMetadata, false);
        w.setMinimumPDFVersion("1.5");
        return;
    }
    const std::string id0 = firstId(q);
    std::string key;
    const std::string dict = detail::buildEncryptDict(plan, id0, key);
    const std::string id = "[" + detail::hexString(id0) + detail::hexString(id0) + "]";
    const std::string stub = detail::makeSecurityStub(dict, id);
    stubHolder = detail::newQuietQpdf();
    if (plan.R >= 5) {
        // The writer takes the R6 file key as it is; opening with the key instead of a password
        // saves the slow R6 password hashes.
        stubHolder->setPasswordIsHexKey(true);
        stubHolder->processMemoryFile("encryption parameters", stub.data(), stub.size(),
                                      QUtil::hex_encode(key).c_str());
    } else {
        // Below R5 the writer derives the key from the user password that this open recovers.
        stubHolder->processMemoryFile("encryption parameters", stub.data(), stub.size(),
                                      detail::passwordCString(plan.owner));
    }
    w.copyEncryptionParameters(*stubHolder);
    if (plan.R >= 6) {
        w.setMinimumPDFVersion("1.7", 8);
    } else if (plan.V == 4) {
        w.setMinimumPDFVersion("1.6");
    } else if (plan.R == 3) {
        w.setMinimumPDFVersion("1.4");
    } else {
        w.setMinimumPDFVersion("1.3");
    }
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

PtlPDFDocument::PtlPDFDocument() : m_impl(std::make_unique<Impl>()) {}
PtlPDFDocument::~PtlPDFDocument() = default;
PtlPDFDocument::PtlPDFDocument(PtlPDFDocument&&) noexcept = default;
PtlPDFDocument& PtlPDFDocument::operator=(PtlPDFDocument&&) noexcept = default;

void PtlPDFDocument::setPassword(const PtlParamString& password)
{
    m_impl->password = password.str();
}

bool PtlPDFDocument::load(PtlParamInput& input, bool)
{
    Impl& d = *m_impl;
    d.attachmentOriginals.clear();
    d.qpdf.reset();
    d.source.reset();
    d.pageCount = 0;
    d.security = {};
    d.loadedParam = PtlParamEncryptStandard();
    d.decrypted = false;
    d.plan.reset();
    d.path = ToAnsiPath(input.path().str());
    d.openedWith.clear();
    d.userPassword.clear();

    try {
        detail::OpenedFile opened = detail::openFile(d.path, d.password);
        d.security = std::move(opened.security);
        d.loadedParam = opened.param;
        if (d.security.encrypted) {
            if (!opened.qpdf) {
                throw PtlException(d.password.empty() ? PTL_ERR_PASSWORD_NEEDED : PTL_ERR_PASSWORD_WRONG,
                                   d.password.empty() ? "a password is needed" : "wrong password");
            }
            d.openedWith = opened.match.bytes;
            d.userPassword = opened.match.userPassword;
            if (d.password.empty()) {
                d.security.hasUser = false;
                d.security.hasOwner = !opened.match.owner;
            }
        }
        std::unique_ptr<QPDF> qpdf = std::move(opened.qpdf);
        std::shared_ptr<detail::FastFileInput> source = std::move(opened.input);
        // The page tree is walked; a /Count that says otherwise is not believed.
        const int pages = detail::loadedPageCount(*qpdf, source.get());
        if (pages == 0) {
            throw PtlException(PTL_ERR_NO_PAGES, "no readable page");
        }
        d.qpdf = std::move(qpdf);
        d.source = std::move(source);
        d.pageCount = pages;
        if (d.security.encrypted && d.security.encOpt == detail::scope::kAllButMetadata) {
            decryptNestedMetadata(*d.qpdf, d.security);
        }
        detail::decryptEmbeddedFilesUnderEff(*d.qpdf, d.security, d.attachmentOriginals);
    } catch (...) {
        d.qpdf.reset();
        d.source.reset();
        d.pageCount = 0;
        detail::rethrowAsPtl(PTL_ERR_NOT_PDF);
    }
    return true;
}

int PtlPDFDocument::getPageCount() const
{
    return m_impl->pageCount;
}

PtlFileHeader PtlPDFDocument::getFileHeader() const
{
    if (!m_impl->qpdf) {
        return PtlFileHeader();
    }
    return PtlFileHeader(PtlParamString(m_impl->qpdf->getPDFVersion().c_str()));
}

void PtlPDFDocument::setLinearlize(bool linearize)
{
    m_impl->linearize = linearize;
}

void PtlPDFDocument::setIncrement(bool increment)
{
    if (increment) {
        throw PtlException(PTL_ERR_PARAMETER, "incremental saving is not offered");
    }
}

PtlOutputFolder PtlOutputFolder::open(const PtlParamString& path)
{
    PtlOutputFolder folder;
    try {
        folder.m_folder = std::make_shared<const detail::FolderDescriptor>(ToAnsiPath(path.str()));
    } catch (std::exception&) {
        folder.m_folder.reset();
    }
    return folder;
}

void PtlOutputFolder::waitSynced() const
{
    if (m_folder) {
        m_folder->waitSynced();
    }
}

PtlPreparedOutput::PtlPreparedOutput() = default;
PtlPreparedOutput::~PtlPreparedOutput() = default;
PtlPreparedOutput::PtlPreparedOutput(PtlPreparedOutput&&) noexcept = default;
PtlPreparedOutput& PtlPreparedOutput::operator=(PtlPreparedOutput&&) noexcept = default;

PtlPreparedOutput::PtlPreparedOutput(std::unique_ptr<detail::AtomicFile> file, PtlParamString target,
                                     std::string source, PtlWriter writer)
    : m_file(std::move(file)), m_writer(writer), m_target(std::move(target)), m_source(std::move(source))
{}

bool PtlPreparedOutput::isPrepared() const
{
    return m_file != nullptr;
}

PtlCommitResult PtlPreparedOutput::commit(const PtlParamString& target, PtlCommitMode mode)
{
    if (!m_file) {
        return PtlCommitResult::Failed;
    }
    const std::string path = ToAnsiPath(target.str());
    const std::string& written = m_file->target();
    const std::size_t slash = path.rfind('/');
    const std::size_t writtenSlash = written.rfind('/');
    const bool sameFolder = slash == writtenSlash && slash != std::string::npos
                                ? path.compare(0, slash, written, 0, slash) == 0
                                : slash == std::string::npos && writtenSlash == std::string::npos;
    if (!sameFolder || slash + 1 == path.size() || sameFile(path, m_source)) {
        m_file.reset();
        return PtlCommitResult::Failed;
    }
    m_file->setTarget(path);
    m_target = target;
    return commit(mode);
}

PtlCommitResult PtlPreparedOutput::commit(PtlCommitMode mode)
{
    // No ends_with: under clang the engine builds as C++17.
    if (!m_file || (!m_file->target().empty() && m_file->target().back() == '/')) {
        m_file.reset();
        return PtlCommitResult::Failed;
    }
    try {
        if (!m_file->commit(mode == PtlCommitMode::Replace)) {
            return PtlCommitResult::TargetExists;
        }
        m_file.reset();
        return PtlCommitResult::Committed;
    } catch (...) {
        m_file.reset();
        return PtlCommitResult::Failed;
    }
}

void PtlPreparedOutput::discard()
{
    m_file.reset();
}

bool PtlPDFDocument::save(PtlParamOutput& output)
{
    PtlPreparedOutput prepared;
    const bool saved = prepareSave(output, prepared) &&
                       prepared.commit(PtlCommitMode::Replace) == PtlCommitResult::Committed;
    output.folder().waitSynced(); // a single save is durable when it returns
    return saved;
}

int PtlPDFDocument::getSaveError() const
{
    return m_impl->saveError;
}

bool PtlPDFDocument::prepareSave(PtlParamOutput& output, PtlPreparedOutput& prepared)
{
    prepared = PtlPreparedOutput();
    Impl& d = *m_impl;
    d.saveError = 0;
    if (!d.qpdf) {
        return false;
    }
    const std::string target = ToAnsiPath(output.path().str());
    const bool folderOnly = !target.empty() && target.back() == '/';
    if (target.empty() || (!folderOnly && sameFile(target, d.path))) {
        return false; // a source is never written
    }
    if (d.plan && d.plan->attachmentsOnly && d.linearize) {
        // The attachments-only form is an incremental update, which would un-linearize the file.
        throw PtlException(PTL_ERR_PARAMETER, "attachments-only protection cannot be linearized");
    }
    const bool keepsOldProtection = !d.plan && !d.decrypted && d.security.encrypted;
    if (keepsOldProtection && (d.security.encOpt == detail::scope::kAttachmentsOnly ||
                               (d.security.V == 4 && d.security.method == detail::method::kRc4))) {
        // qpdf would rewrite this protection in another form (full encryption, or AES).
        throw PtlException(PTL_ERR_PARAMETER, "this protection cannot be kept as it is");
    }
    std::unique_ptr<detail::AtomicFile> owned;
    // At R5 and R6 the handler does not depend on the output's /ID: made once here, whichever
    // writer ends up writing the copy takes it, and the check opens the copy with its key.
    struct HandlerOfThisSave {
        std::optional<detail::EncryptionPlan>& plan;
        ~HandlerOfThisSave()
        {
            if (plan) {
                plan->handler.reset();
            }
        }
    } handlerOfThisSave{d.plan};
    try {
        if (d.plan && d.plan->R >= 5) {
            d.plan->handler = detail::computePlanHandler(*d.plan, std::string());
            detail::tamperHandlerForTests(*d.plan->handler);
        }
        bool streamed = false;
        if (detail::streamingWriterAllowed() && !d.linearize && !(d.plan && d.plan->attachmentsOnly) &&
            !keepsOldProtection) {
            // The streaming writer first; a file it is not sure of goes to qpdf's writer below,
            // into a fresh output (the partial one is discarded with its AtomicFile).
            owned = std::make_unique<detail::AtomicFile>(target, output.folder().descriptor());
            const detail::StreamingSource source{*d.qpdf, *d.source, d.security, d.plan ? &*d.plan : nullptr,
                                                 d.pageCount};
            streamed = detail::writeStreaming(source, *owned);
            if (!streamed) {
                owned.reset();
            }
        }
        if (!streamed) {
            detail::repairPageCounts(*d.qpdf, d.pageCount);
            owned = std::make_unique<detail::AtomicFile>(target, output.folder().descriptor());
        }
        detail::AtomicFile& file = *owned;
        if (!streamed && d.plan && d.plan->attachmentsOnly) {
            detail::writeAttachmentsOnly(*d.qpdf, *d.plan, file, d.attachmentOriginals);
        } else if (!streamed) {
            std::unique_ptr<QPDF> stub;
            detail::AtomicFilePipeline pipe(file);
            QPDFWriter w(*d.qpdf);
            w.setOutputPipeline(&pipe);
            if (d.plan || d.decrypted) {
                w.setPreserveEncryption(false);
            } else if (keepsOldProtection && d.security.V < 5) {
                // Below R5 the writer derives the key from the user password of the document it
                // copies from, and this one was opened with its key: a copy of the handler
                // opened with that password stands in.
                w.setPreserveEncryption(false);
                const std::string text = detail::makeSecurityStub(d.security.encryptDict, d.security.idArray);
                stub = detail::newQuietQpdf();
                stub->processMemoryFile("encryption parameters", text.data(), text.size(),
                                        detail::passwordCString(d.userPassword));
                w.copyEncryptionParameters(*stub);
            }
            std::optional<std::string> replaceEncrypt;
            RetypeMetadata retype;
            if (d.plan) {
                applyPlan(w, *d.qpdf, *d.plan, stub, !d.linearize, replaceEncrypt, retype);
            }
            if (d.linearize) {
                w.setLinearization(true);
            }
            // The clear catalog metadata gets Acrobat's Identity crypt filter in an update; a
            // linearized file keeps qpdf's form, which the standard allows, since an update
            // would end its linearization.
            detail::ClearMetadata md;
            const bool markMetadata = d.plan && !d.plan->encryptMetadata && !d.linearize &&
                                      detail::prepareClearMetadata(*d.qpdf, md);
            const bool update = markMetadata || replaceEncrypt;
            if (update) {
                w.setObjectStreamMode(qpdf_o_disable); // the update appends an xref table
            }
            w.write();
            if (update) {
                pipe.finish();
                detail::appendAllButMetadataUpdate(*d.qpdf, w, markMetadata ? &md : nullptr,
                                                   replaceEncrypt ? &*replaceEncrypt : nullptr, file);
            }
        }
        // Whichever writer wrote it, the copy is checked here before anybody may name it.
        detail::CopyExpectation expected;
        expected.plan = d.plan ? &*d.plan : nullptr;
        expected.linearized = d.linearize;
        if (keepsOldProtection) {
            expected.kept = &d.security;
            expected.keptPassword = &d.openedWith;
        }
        expected.pages = d.pageCount;
        expected.source = d.qpdf.get();
        file.throwIfFailed();  // a copy the disk cut short is no copy to check
        file.startWriteback(); // goes to the disk while the copy is checked
        detail::tamperCopyForTests(file);
        const bool check = output.checksCopy() && detail::copyCheckEnabled();
        if (check) {
            detail::verifyCopy(file, expected);
        }
        file.finish();
        prepared = PtlPreparedOutput(std::move(owned), output.path(), d.path,
                                     streamed ? PtlWriter::Stream : PtlWriter::Qpdf);
        prepared.m_verified = check;
        return true;
    } catch (PtlException&) {
        throw;
    } catch (std::bad_alloc&) {
        throw PtlException(PTL_ERR_MEMORY, "out of memory");
    } catch (std::system_error& e) {
        // The output itself: not made, not written whole, not synced.
        d.saveError = e.code().category() == std::generic_category() ? e.code().value() : 0;
        return false;
    } catch (std::exception&) {
        if (owned && owned->failed()) {
            d.saveError = owned->failure();
            return false; // the disk failed first; what the writer raised after it is its echo
        }
        // The writer met damage in the document that the load did not reach (a stream that
        // cannot be read, an object that does not parse): the file, not the disk.
        detail::rethrowAsPtl(PTL_ERR_NOT_PDF);
    }
}

} // namespace PdfTk

#include "pdfengine/VerifyCopy.h"

#include "pdfengine/FastFileInput.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

namespace PdfTk::detail {

namespace {

std::mutex g_tamperLock;
std::function<void(int, std::size_t)> g_tamper;

[[noreturn]] void failed(int code, const char* what)
{
    throw PtlException(code, what);
}

bool holdsNul(const std::string& bytes)
{
    return bytes.find('\0') != std::string::npos;
}

// The P a plan's file carries. Linearized RC4 with crypt filters is written by qpdf's own
// setter, which builds P from the permission flags (bits 1-2 clear, 7-8, 10 and 13-32 set).
std::int32_t writtenP(const EncryptionPlan& plan, bool linearized)
{
    if (!(plan.V == 4 && !plan.aes && linearized)) {
        return plan.P;
    }
    std::uint32_t p = ~3u;
    auto clear = [&](int bit) { p &= ~(1u << (bit - 1)); };
    for (int bit : {pbit::kModify, pbit::kCopy, pbit::kAnnotate, pbit::kFillForms, pbit::kAssemble}) {
        if (!grants(plan.P, bit)) {
            clear(bit);
        }
    }
    if (!grants(plan.P, pbit::kPrint)) {
        clear(pbit::kPrint);
        clear(pbit::kPrintHigh);
    } else if (!grants(plan.P, pbit::kPrintHigh)) {
        clear(pbit::kPrintHigh);
    }
    return static_cast<std::int32_t>(p);
}

// qpdf's open of the copy with password bytes; null when qpdf says the password is wrong.
std::unique_ptr<QPDF> openCopy(int fd, const std::string& name, const std::string& password)
{
    auto q = newQuietQpdf();
    try {
        q->processInputSource(std::make_shared<FastFileInput>(fd, name), password.c_str());
    } catch (QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password) {
            return nullptr;
        }
        failed(PTL_ERR_COPY_OPEN, "the copy does not open");
    }
    return q;
}

// Password bytes with a NUL, which qpdf's password text cannot carry: the copy's handler is read
// without a key, the engine's handler code finds the key, and qpdf opens the copy with that key.
std::unique_ptr<QPDF> openCopyWithKeyOf(int fd, const std::string& name, const std::string& password)
{
    auto keyless = newQuietQpdf();
    keyless->setPasswordIsHexKey(true);
    keyless->processInputSource(std::make_shared<FastFileInput>(fd, name), "");
    LoadedSecurity s;
    PtlParamEncryptStandard param;
    readLoadedSecurity(*keyless, s, param);
    const PasswordMatch m = matchPassword(s, {password});
    if (!m.opens) {
        return nullptr;
    }
    auto q = newQuietQpdf();
    q->setPasswordIsHexKey(true);
    q->processInputSource(std::make_shared<FastFileInput>(fd, name), QUtil::hex_encode(m.key).c_str());
    return q;
}

// Whether qpdf takes `password` for the handler `dict` (the copy's own /Encrypt and /ID), and
// as the owner password when `owner`. Password bytes with a NUL, which qpdf's text cannot carry,
// are checked with the engine's handler code instead.
bool handlerTakes(const LoadedSecurity& copy, const std::string& password, bool owner)
{
    if (holdsNul(password)) {
        const PasswordMatch m = matchPassword(copy, {password});
        return owner ? m.owner : m.opens;
    }
    const std::string stub = makeSecurityStub(copy.encryptDict, copy.idArray);
    auto q = newQuietQpdf();
    try {
        q->processMemoryFile("copy's security handler", stub.data(), stub.size(), password.c_str());
    } catch (QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password) {
            return false;
        }
        failed(PTL_ERR_COPY_OPEN, "the copy's security handler cannot be read");
    }
    return owner ? q->ownerPasswordMatched() : true;
}

std::string streamBytes(QPDFObjectHandle stream, qpdf_stream_decode_level_e level)
{
    std::string out;
    Pl_String sink("attachment", nullptr, out);
    bool filtered = false;
    if (!stream.pipeStreamData(&sink, &filtered, 0, level, true)) {
        throw std::runtime_error("attachment data cannot be read");
    }
    return out;
}

// The embedded files' data of a document, sorted (the writers renumber objects).
std::vector<std::string> attachmentData(QPDF& q)
{
    std::vector<std::string> out;
    for (auto& [og, stream] : findEmbeddedFiles(q)) {
        out.push_back(streamBytes(stream, qpdf_dl_none));
    }
    std::sort(out.begin(), out.end());
    return out;
}

void checkProtection(QPDF& q, const CopyExpectation& expected, LoadedSecurity& copy)
{
    PtlParamEncryptStandard param;
    readLoadedSecurity(q, copy, param);
    if (expected.kept) {
        const LoadedSecurity& s = *expected.kept;
        if (!copy.encrypted || copy.R != s.R || copy.V != s.V || copy.P != s.P || copy.keyBits != s.keyBits ||
            copy.method != s.method || copy.encOpt != s.encOpt) {
            failed(PTL_ERR_COPY_PROTECTION, "the copy does not keep the source's protection");
        }
        return;
    }
    if (!expected.plan) {
        if (copy.encrypted) {
            failed(PTL_ERR_COPY_PROTECTION, "the copy is protected where none was asked");
        }
        return;
    }
    const EncryptionPlan& plan = *expected.plan;
    const int scopeWritten = plan.attachmentsOnly   ? scope::kAttachmentsOnly
                             : plan.encryptMetadata ? scope::kAll
                                                    : scope::kAllButMetadata;
    const QPDF::encryption_method_e cipher = plan.R >= 5 ? QPDF::e_aesv3
                                             : plan.aes  ? QPDF::e_aes
                                                         : QPDF::e_rc4;
    QPDFObjectHandle em = q.getTrailer().getKey("/Encrypt").getKey("/EncryptMetadata");
    const bool encryptMetadata = !(em.isBool() && !em.getBoolValue());
    const bool ok = copy.encrypted && copy.R == plan.R && copy.V == plan.V &&
                    copy.keyBits == plan.keyBytes * 8 &&
                    copy.method == (plan.aes ? method::kAes : method::kRc4) && copy.encOpt == scopeWritten &&
                    copy.P == writtenP(plan, expected.linearized) &&
                    // Crypt filters, /EncryptMetadata and the methods qpdf reports came with V4.
                    (plan.V < 4 || (encryptMetadata == plan.encryptMetadata &&
                                    copy.streamMethod == (plan.attachmentsOnly ? QPDF::e_none : cipher) &&
                                    copy.fileMethod == cipher));
    if (!ok) {
        failed(PTL_ERR_COPY_PROTECTION, "the copy's protection is not the one planned");
    }
}

void checkPages(QPDF& q, int pages)
{
    QPDFObjectHandle count = q.getRoot().getKey("/Pages").getKey("/Count");
    if (countLoadedPages(q) != pages || !count.isInteger() || count.getIntValue() != pages) {
        failed(PTL_ERR_COPY_PAGES, "the copy does not have the source's pages");
    }
}

} // namespace

void setCopyTamperForTests(std::function<void(int fd, std::size_t size)> tamper)
{
    std::lock_guard<std::mutex> lock(g_tamperLock);
    g_tamper = std::move(tamper);
}

void verifyCopy(AtomicFile& file, const CopyExpectation& expected)
{
    {
        std::lock_guard<std::mutex> lock(g_tamperLock);
        if (g_tamper) {
            g_tamper(file.fd(), file.size());
        }
    }
    try {
        const std::string name = "the copy of " + file.target();
        // The password that opens it: the open password, else none (qpdf then tries the empty one).
        static const std::string none;
        const std::string& open = expected.plan                            ? expected.plan->user
                                  : expected.kept && expected.keptPassword ? *expected.keptPassword
                                                                           : none;
        std::unique_ptr<QPDF> q =
            holdsNul(open) ? openCopyWithKeyOf(file.fd(), name, open) : openCopy(file.fd(), name, open);
        if (!q) {
            failed(PTL_ERR_COPY_OPEN, "the copy does not open with its open password");
        }
        LoadedSecurity copy;
        checkProtection(*q, expected, copy);
        if (expected.plan) {
            const EncryptionPlan& plan = *expected.plan;
            if (!handlerTakes(copy, plan.user, false) || !handlerTakes(copy, plan.owner, true)) {
                failed(PTL_ERR_COPY_OPEN, "the copy does not take its passwords");
            }
            if (!plan.user.empty() && handlerTakes(copy, std::string(), false)) {
                failed(PTL_ERR_COPY_OPEN, "the copy opens without its open password");
            }
        }
        checkPages(*q, expected.pages);
        if (expected.plan && expected.plan->attachmentsOnly && expected.source) {
            std::vector<std::string> written;
            try {
                written = attachmentData(*q);
            } catch (std::bad_alloc&) {
                throw;
            } catch (std::exception&) {
                failed(PTL_ERR_COPY_ATTACHMENTS, "an attachment of the copy cannot be read");
            }
            if (written != attachmentData(*expected.source)) {
                failed(PTL_ERR_COPY_ATTACHMENTS, "the copy's attachments are not the source's");
            }
        }
    } catch (PtlException&) {
        throw;
    } catch (std::bad_alloc&) {
        throw PtlException(PTL_ERR_MEMORY, "out of memory");
    } catch (std::exception&) {
        // Whatever else stops the reading of the copy: it does not open as a copy must.
        throw PtlException(PTL_ERR_COPY_OPEN, "the copy cannot be read back");
    }
}

} // namespace PdfTk::detail

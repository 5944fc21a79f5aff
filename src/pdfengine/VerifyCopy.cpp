#include "pdfengine/VerifyCopy.h"

#include "pdfengine/EngineCipher.h"
#include "pdfengine/FastFileInput.h"
#include "pdfengine/StandardSecurity.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

namespace PdfTk::detail {

namespace {

std::atomic<bool> g_checkEnabled{true};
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

// The copy as qpdf reads it with a file key (hex text), or with none: qpdf then checks no
// password and decrypts nothing until an object is read.
std::unique_ptr<QPDF> openCopyWithKey(int fd, const std::string& name, const std::string& key)
{
    auto q = newQuietQpdf();
    q->setPasswordIsHexKey(true);
    q->processInputSource(std::make_shared<FastFileInput>(fd, name), QUtil::hex_encode(key).c_str());
    return q;
}

// Whether qpdf takes `password` for the copy's handler (its own /Encrypt and /ID in a stub), and as
// the owner password when `owner`; the key it finds goes to `key`.
bool qpdfTakes(const LoadedSecurity& copy, const std::string& password, bool owner,
               std::string* key = nullptr)
{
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
    if (key) {
        *key = q->getEncryptionKey();
    }
    return owner ? q->ownerPasswordMatched() : true;
}

// The passwords of a planned protection against the copy's handler; the file key they give.
// Below R5, qpdf's own password check decides, which costs microseconds. At R5 and R6 qpdf's
// hash takes milliseconds per try, more than the whole check may cost a small file: the engine's
// handler code (the one that opens other writers' files) decides, and the copy's /Perms,
// decrypted with the key found, must carry its P and EncryptMetadata, as a reader checks them.
std::string checkPasswords(const LoadedSecurity& copy, const EncryptionPlan& plan)
{
    std::string key;
    if (copy.R < 5 && !holdsNul(plan.user) && !holdsNul(plan.owner)) {
        if (!qpdfTakes(copy, plan.user, false, &key) || !qpdfTakes(copy, plan.owner, true)) {
            failed(PTL_ERR_COPY_OPEN, "the copy does not take its passwords");
        }
        if (!plan.user.empty() && qpdfTakes(copy, std::string(), false)) {
            failed(PTL_ERR_COPY_OPEN, "the copy opens without its open password");
        }
        return key;
    }
    // Each role is tried once: three iterated hashes at R6 (the open password's check and key,
    // the permissions password's check), about what writing the handler cost.
    const KeyMatch user = tryPasswordAs(copy.handler, plan.user, false);
    const KeyMatch owner = tryPasswordAs(copy.handler, plan.owner, true);
    if (!user.user || !owner.owner) {
        failed(PTL_ERR_COPY_OPEN, "the copy does not take its passwords");
    }
    // At R5 and R6 the empty password could only match /U or /O, which hold hashes of the two
    // passwords just matched (neither of them empty when an open password is set), if the hash
    // collided: that is proved by the matches above. Below R5 it is tried.
    if (copy.R < 5 && !plan.user.empty() && matchPassword(copy, {std::string()}).opens) {
        failed(PTL_ERR_COPY_OPEN, "the copy opens without its open password");
    }
    if (copy.R >= 5) {
        QPDFObjectHandle perms = QPDFObjectHandle::parse(copy.encryptDict).getKey("/Perms");
        const std::string stored = perms.isString() ? perms.getStringValue() : std::string();
        if (stored.size() != 16 || user.key.size() != 32) {
            failed(PTL_ERR_COPY_PROTECTION, "the copy has no /Perms");
        }
        const std::string clear = aesCbcRaw(false, user.key, std::string(), stored);
        if (clear.compare(9, 3, "adb") != 0) {
            failed(PTL_ERR_COPY_OPEN, "the copy's key does not decrypt its /Perms");
        }
        const auto P = static_cast<std::uint32_t>(static_cast<unsigned char>(clear[0])) |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(clear[1])) << 8 |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(clear[2])) << 16 |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(clear[3])) << 24;
        if (static_cast<std::int32_t>(P) != plan.P || (clear[8] == 'T') != plan.encryptMetadata) {
            failed(PTL_ERR_COPY_PROTECTION, "the copy's /Perms do not say what was planned");
        }
    }
    return user.key;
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

// Readers take the root's /Count; the tree below must give as many pages, each node's /Count
// checked against its kids as the probe checks them, so that a tree whose counts agree is taken
// without reading every page object (which costs as much as the rest of the check).
void checkPages(QPDF& q, int pages)
{
    QPDFObjectHandle count = q.getRoot().getKey("/Pages").getKey("/Count");
    if (!count.isInteger() || count.getIntValue() != pages || pageTreeCount(q, kMaxPageTreeDepth) != pages) {
        failed(PTL_ERR_COPY_PAGES, "the copy does not have the source's pages");
    }
}

} // namespace

void setCopyTamperForTests(std::function<void(int fd, std::size_t size)> tamper)
{
    std::lock_guard<std::mutex> lock(g_tamperLock);
    g_tamper = std::move(tamper);
}

void setCopyCheckEnabled(bool enabled)
{
    g_checkEnabled = enabled;
}

bool copyCheckEnabled()
{
    return g_checkEnabled.load();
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
        // The handler first, read without any key; then the copy itself, opened with the key
        // that its passwords give.
        LoadedSecurity copy;
        checkProtection(*openCopyWithKey(file.fd(), name, std::string()), expected, copy);
        std::string key;
        if (expected.plan) {
            key = checkPasswords(copy, *expected.plan);
        } else if (expected.kept) {
            const PasswordMatch m =
                matchPassword(copy, {expected.keptPassword ? *expected.keptPassword : std::string()});
            if (!m.opens) {
                failed(PTL_ERR_COPY_OPEN, "the copy does not open with the source's password");
            }
            key = m.key;
        }
        std::unique_ptr<QPDF> q = openCopyWithKey(file.fd(), name, key);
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
    } catch (QPDFSystemError& e) {
        // No descriptor or memory left to read the copy back: the process lacks room, and the
        // copy is not known to be wrong. Said as the save's own system error, so that the run
        // can prepare the file again when there is room, and names the real cause.
        const int error = e.getErrno();
        if (error == EMFILE || error == ENFILE || error == ENOMEM) {
            throw std::system_error(error, std::generic_category(), "the copy cannot be read back");
        }
        throw PtlException(PTL_ERR_COPY_OPEN, "the copy cannot be read back");
    } catch (std::exception&) {
        // Whatever else stops the reading of the copy: it does not open as a copy must.
        throw PtlException(PTL_ERR_COPY_OPEN, "the copy cannot be read back");
    }
}

} // namespace PdfTk::detail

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
std::function<void(std::string&, std::string&)> g_handlerTamper;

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

// qpdf's key derivation tries the owner's role first and the user's after it, a wasted iterated
// hash at R6; handed the user's values in the owner's place, and no /U (which the owner's hash
// takes as its user data), it computes exactly the user's check and key: two hashes.
std::string qpdfUserKey(int V, int R, const std::string& U, const std::string& UE,
                        const std::string& password)
{
    if (U.size() < 48 || UE.size() < 32) {
        return {};
    }
    // /Perms, which this function does not judge, is left out: checkHandlerV5 holds it to the key.
    const QPDF::EncryptionData asOwner(V, R, 32, -4, U, std::string(), UE, std::string(),
                                       std::string(16, '\0'), std::string(), true);
    try {
        return QPDF::compute_encryption_key(password, asOwner);
    } catch (std::bad_alloc&) {
        throw;
    } catch (std::exception&) {
        // A password that misses the owner's slot goes on to the (empty) user's and fails there.
        return {};
    }
}

// The passwords of a planned protection below R5 against the copy's handler; the file key they
// give. qpdf's own password check decides, which costs microseconds; a password holding a NUL,
// which qpdf's open cannot be given, is tried by the engine's handler code.
std::string checkPasswords(const LoadedSecurity& copy, const EncryptionPlan& plan)
{
    std::string key;
    if (!holdsNul(plan.user) && !holdsNul(plan.owner)) {
        if (!qpdfTakes(copy, plan.user, false, &key) || !qpdfTakes(copy, plan.owner, true)) {
            failed(PTL_ERR_COPY_OPEN, "the copy does not take its passwords");
        }
        if (!plan.user.empty() && qpdfTakes(copy, std::string(), false)) {
            failed(PTL_ERR_COPY_OPEN, "the copy opens without its open password");
        }
        return key;
    }
    const KeyMatch user = tryPasswordAs(copy.handler, plan.user, false);
    if (!user.user || !tryPasswordAs(copy.handler, plan.owner, true).owner) {
        failed(PTL_ERR_COPY_OPEN, "the copy does not take its passwords");
    }
    if (!plan.user.empty() && matchPassword(copy, {std::string()}).opens) {
        failed(PTL_ERR_COPY_OPEN, "the copy opens without its open password");
    }
    return user.key;
}

// At R5 and R6, the handler of a copy opened with the key its writer was given. Each password try
// is an iterated hash there (about half a millisecond), so only the one that proves something is
// made: qpdf's derivation of the key from the open password and the handler the writer was given,
// which must give the key the copy was opened with; the copy's handler must be that one, byte for
// byte. The permissions password is not tried again:
// /O and /OE must be the values made for it (computeHandlerValues, which the tests hold to qpdf's
// own check of that password), and trying it would run the same hash on the same bytes.
void checkHandlerV5(QPDF& q, const LoadedSecurity& copy, const CopyExpectation& expected)
{
    const EncryptionPlan& plan = *expected.plan;
    const HandlerValues& written = *plan.handler;
    const std::string derived = qpdfUserKey(plan.V, plan.R, written.U, written.UE, plan.user);
    if (derived.empty() || derived != written.key) {
        failed(PTL_ERR_COPY_OPEN, "the copy does not take its open password");
    }
    if (copy.handler.U != written.U || copy.handler.UE != written.UE) {
        failed(PTL_ERR_COPY_OPEN, "the copy does not take its open password");
    }
    // /U is also the user data of the permissions password's hash.
    if (copy.handler.O != written.O || copy.handler.OE != written.OE) {
        failed(PTL_ERR_COPY_OPEN, "the copy does not take its permissions password");
    }
    // The empty password is not tried. It would open the copy only if its hash with the salts and
    // user data of /U or /O gave their stored hashes, which are (by qpdf, above) the hash of the
    // open password and (by the values compared) that of the permissions password, never empty:
    // a match would be a collision of SHA-2. Where an open password is set, that is its refusal.
    QPDFObjectHandle stored = q.getTrailer().getKey("/Encrypt").getKey("/Perms");
    const std::string perms = stored.isString() ? stored.getStringValue() : std::string();
    if (perms.size() != 16) {
        failed(PTL_ERR_COPY_PROTECTION, "the copy has no /Perms");
    }
    // A reader holds /Perms, decrypted with the key, to the handler's P and EncryptMetadata.
    const std::string clear = aesCbcRaw(false, written.key, std::string(), perms);
    if (clear.size() != 16 || clear.compare(9, 3, "adb") != 0) {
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

void setHandlerTamperForTests(std::function<void(std::string& U, std::string& UE)> tamper)
{
    std::lock_guard<std::mutex> lock(g_tamperLock);
    g_handlerTamper = std::move(tamper);
}

void tamperHandlerForTests(HandlerValues& handler)
{
    std::lock_guard<std::mutex> lock(g_tamperLock);
    if (g_handlerTamper) {
        g_handlerTamper(handler.U, handler.UE);
    }
}

void setCopyCheckEnabled(bool enabled)
{
    g_checkEnabled = enabled;
}

bool copyCheckEnabled()
{
    return g_checkEnabled.load();
}

void tamperCopyForTests(AtomicFile& file)
{
    std::lock_guard<std::mutex> lock(g_tamperLock);
    if (g_tamper) {
        g_tamper(file.fd(), file.size());
    }
}

void verifyCopy(AtomicFile& file, const CopyExpectation& expected)
{
    try {
        const std::string name = "the copy of " + file.target();
        const bool v5 = expected.plan && expected.plan->R >= 5;
        if (v5 && !expected.plan->handler) {
            failed(PTL_ERR_COPY_OPEN, "the copy's handler is not known");
        }
        LoadedSecurity copy;
        std::unique_ptr<QPDF> q;
        if (v5) {
            // Opened once, with the key its writer was given: nothing read with it counts unless
            // qpdf derives the same key from the open password (checkHandlerV5).
            q = openCopyWithKey(file.fd(), name, expected.plan->handler->key);
            checkProtection(*q, expected, copy);
            checkHandlerV5(*q, copy, expected);
        } else {
            // The handler first, read without any key; then the copy itself, opened with the key
            // that its passwords give.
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
            q = openCopyWithKey(file.fd(), name, key);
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

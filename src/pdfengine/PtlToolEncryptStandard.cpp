/*
 * Answers questions about a loaded document's passwords and prepares how it is to be protected.
 * The queries test passwords against the security record kept with the document. encrypt()
 * encrypts nothing itself: it turns the parameters and passwords set before it into an
 * EncryptionPlan stored on the document, and decrypt() drops that plan. The plan holds copies, so
 * a setter called afterwards has no effect until encrypt() runs again.
 */
#include "pdfengine/PdfTk.h"

#include "pdfengine/EngineCipher.h"
#include "pdfengine/EngineImpl.h"
#include "pdfengine/EngineText.h"

#include <optional>

namespace PdfTk {

namespace {

using detail::EncryptionPlan;

// Finds both answers by trying the empty password, and keeps them in the document so the check
// runs once. If the empty password opens the file, no user password is set; if it brings owner
// rights, no owner password is. A file with only an owner password opens as user but not as owner,
// which gives hasUser false and hasOwner true.
void ensureSecurityAnswers(PtlPDFDocument::Impl& d)
{
    auto& s = d.security;
    // Tests whether an answer is present, not whether it is true.
    if (s.hasUser && s.hasOwner) {
        return;
    }
    try {
        detail::PasswordMatch empty = detail::matchPassword(s, {std::string()});
        s.hasUser = !empty.opens;
        s.hasOwner = !empty.owner;
    } catch (...) {
        detail::rethrowAsPtl(PTL_ERR_SECURITY);
    }
}

detail::PasswordMatch match(PtlPDFDocument::Impl& d, const PtlParamString& password)
{
    try {
        return detail::matchPassword(d.security, detail::passwordCandidates(password.str(), d.security.R));
    } catch (...) {
        // rethrowAsPtl() leaves by an exception on every path, so no return value is needed here.
        detail::rethrowAsPtl(PTL_ERR_SECURITY);
    }
}

// The bytes the handler of revision R stores for a password; nothing when it cannot store it
// as it is (RefusedPasswordCharacters says which characters stand in the way).
std::optional<std::string> storedPassword(const std::u16string& password, int R)
{
    if (!detail::passwordRefusedCharacters(password, R >= 5).empty()) {
        return std::nullopt;
    }
    if (R >= 5) {
        auto prepared = detail::passwordSaslPrep(password, true);
        if (!prepared) {
            return std::nullopt;
        }
        // The same byte limit as in passwordCandidates(), so a long password is shortened alike
        // when it is set and when it is checked; 32 below does this for the older revisions.
        return prepared->substr(0, 127);
    }
    auto doc = detail::passwordPdfDoc(password);
    if (!doc) {
        return std::nullopt;
    }
    return doc->substr(0, 32);
}

std::string encodePassword(const std::u16string& password, int R)
{
    auto bytes = storedPassword(password, R);
    if (!bytes) {
        throw PtlException(PTL_ERR_SECURITY, R >= 5 ? "the password is refused by SASLprep"
                                                    : "the password cannot be expressed in PDFDocEncoding");
    }
    return *bytes;
}

} // namespace

std::u16string RefusedPasswordCharacters(const std::u16string& password, const PtlParamEncryptStandard& param)
{
    // The same choice of encoding as encrypt(): SASLprep at R6 (256-bit AES), PDFDocEncoding below.
    const bool r6 = param.getKeyLength() == 256 && param.getMethod() == detail::method::kAes;
    return detail::passwordRefusedCharacters(password, r6);
}

PtlToolEncryptStandard::PtlToolEncryptStandard(PtlPDFDocument& document) : m_document(document) {}

bool PtlToolEncryptStandard::hasOwnerPassword()
{
    auto& d = m_document.impl();
    if (!d.loaded() || !d.security.encrypted) {
        return false;
    }
    ensureSecurityAnswers(d);
    // The dereference is valid because ensureSecurityAnswers() either fills both answers or
    // throws.
    return *d.security.hasOwner;
}

bool PtlToolEncryptStandard::hasUserPassword()
{
    auto& d = m_document.impl();
    if (!d.loaded() || !d.security.encrypted) {
        return false;
    }
    ensureSecurityAnswers(d);
    return *d.security.hasUser;
}

bool PtlToolEncryptStandard::isEncrypted() const
{
    const auto& d = m_document.impl();
    return d.loaded() && d.security.encrypted;
}

bool PtlToolEncryptStandard::isValidOwnerPassword(const PtlParamString& password)
{
    auto& d = m_document.impl();
    // Without a loaded, encrypted document no password counts as valid, not even the empty one.
    return d.loaded() && d.security.encrypted && match(d, password).owner;
}

bool PtlToolEncryptStandard::isValidUserPassword(const PtlParamString& password)
{
    auto& d = m_document.impl();
    return d.loaded() && d.security.encrypted && match(d, password).user;
}

void PtlToolEncryptStandard::decrypt()
{
    auto& d = m_document.impl();
    if (!d.loaded()) {
        throw PtlException(PTL_ERR_PARAMETER, "no document is loaded");
    }
    d.decrypted = true;
    d.plan.reset();
}

PtlParamEncryptStandard PtlToolEncryptStandard::getParamEncypt()
{
    // Until setParamEncrypt() is called, the settings loaded with the document apply, and
    // encrypt() reads them from here too.
    return m_paramSet ? m_param : m_document.impl().loadedParam;
}

void PtlToolEncryptStandard::setParamEncrypt(const PtlParamEncryptStandard& param)
{
    m_param = param;
    m_paramSet = true;
}

void PtlToolEncryptStandard::setUserPasswordValue(const PtlParamString& password)
{
    m_userPassword = password;
}

void PtlToolEncryptStandard::setOwnerPasswordValue(const PtlParamString& password)
{
    m_ownerPassword = password;
}

void PtlToolEncryptStandard::encrypt()
{
    auto& d = m_document.impl();
    if (!d.loaded()) {
        throw PtlException(PTL_ERR_PARAMETER, "no document is loaded");
    }
    const PtlParamEncryptStandard p = getParamEncypt();
    const int bits = p.getKeyLength(), cipher = p.getMethod(), opt = p.getEncOpt();
    using namespace detail;
    if (opt != scope::kAll && opt != scope::kAllButMetadata && opt != scope::kAttachmentsOnly) {
        throw PtlException(PTL_ERR_PARAMETER, "unknown encryption scope");
    }
    // Built locally and assigned at the end, so a refused parameter or password leaves an earlier
    // plan in place.
    EncryptionPlan plan;
    if (bits == 40 && cipher == method::kRc4) {
        if (opt != scope::kAll) {
            throw PtlException(PTL_ERR_PARAMETER, "40-bit RC4 can only encrypt everything");
        }
        plan.V = 1;
        plan.R = 2;
        plan.keyBytes = 5;
    } else if (bits == 128 && cipher == method::kRc4) {
        // Crypt filters, which the other scopes need, came with revision 4.
        plan.V = opt == scope::kAll ? 2 : 4;
        plan.R = opt == scope::kAll ? 3 : 4;
        plan.keyBytes = 16;
    } else if (bits == 128 && cipher == method::kAes) {
        plan.V = 4;
        plan.R = 4;
        plan.keyBytes = 16;
        plan.aes = true;
    } else if (bits == 256 && cipher == method::kAes) {
        plan.V = 5;
        plan.R = 6;
        plan.keyBytes = 32;
        plan.aes = true;
    } else {
        throw PtlException(PTL_ERR_PARAMETER, "no revision has this key length and method");
    }
    // Attachments-only turns this off as well, so such a plan has encryptMetadata false and
    // attachmentsOnly true.
    plan.encryptMetadata = opt == scope::kAll;
    plan.attachmentsOnly = opt == scope::kAttachmentsOnly;
    plan.P = p.getPermission();

    std::u16string user = m_userPassword.str();
    std::u16string owner = m_ownerPassword.str();
    // An owner password alone is not enough: with an empty user password the attachments would
    // open without asking.
    if (plan.attachmentsOnly && user.empty()) {
        throw PtlException(PTL_ERR_PARAMETER, "attachments-only protection needs a password");
    }
    // Needs plan.R, which decides encoding and length limit, so the revision must be chosen first.
    plan.user = encodePassword(user, plan.R);
    // hexString() turns 16 random bytes into 32 digits between angle brackets; substr(1, 32) drops
    // the brackets and leaves exactly the 32 bytes that the older revisions can use.
    if (owner.empty()) {
        // As the common writers do; without any password the owner password is random, because an
        // empty one would grant owner rights (at R6: open the file) to anyone.
        plan.owner = user.empty() ? detail::hexString(detail::randomBytes(16)).substr(1, 32) : plan.user;
    } else {
        plan.owner = encodePassword(owner, plan.R);
    }
    d.plan = plan;
    d.decrypted = true;
}

} // namespace PdfTk

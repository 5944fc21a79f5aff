// The standard security handler's parts that qpdf's writer does not offer directly: checking a
// password against a dictionary, and an /Encrypt dictionary with an exact P value.
#include "pdfengine/EngineImpl.h"
#include "pdfengine/EngineText.h"

#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>

namespace PdfTk::detail {

namespace {

// Cuts before the search for duplicates, so spellings that differ only past the limit are kept
// once: at 32 bytes, a 40-byte password and its own first 32 bytes give one entry.
void addCandidate(std::vector<std::string>& list, std::string bytes, size_t maxBytes)
{
    if (bytes.size() > maxBytes) {
        bytes.resize(maxBytes);
    }
    if (std::find(list.begin(), list.end(), bytes) == list.end()) {
        list.push_back(std::move(bytes));
    }
}

// Gives the crypt filter entries that buildEncryptDict adds from V 4 on. /Length counts bytes here
// but bits at the top level: a 16-byte key reads 16 here and 128 there.
std::string cryptFilters(const EncryptionPlan& plan)
{
    const char* cfm = plan.R >= 6 ? "/AESV3" : plan.aes ? "/AESV2" : "/V2";
    std::string out = "/CF << /StdCF << /AuthEvent ";
    out += plan.attachmentsOnly ? "/EFOpen" : "/DocOpen";
    out += " /CFM ";
    out += cfm;
    out += " /Length ";
    out += std::to_string(plan.keyBytes);
    out += " >> >>";
    // With attachmentsOnly, ordinary streams and strings pass through Identity unencrypted, and
    // /EFF alone names the filter that has the key.
    if (plan.attachmentsOnly) {
        out += " /EFF /StdCF /StmF /Identity /StrF /Identity";
    } else {
        out += " /StmF /StdCF /StrF /StdCF";
    }
    if (!plan.encryptMetadata) {
        out += " /EncryptMetadata false";
    }
    return out;
}

} // namespace

std::string hexString(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "<";
    for (const char byte : bytes) {
        // char may be signed: without the cast 0xE2 would be negative and index before the digits
        // instead of giving 14 and 2.
        const auto c = static_cast<unsigned char>(byte);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    out += ">";
    return out;
}

std::vector<std::string> passwordCandidates(const std::u16string& password, int R)
{
    std::vector<std::string> out;
    if (R >= 5 || R == 0) {
        if (auto prepared = passwordSaslPrep(password, false)) {
            addCandidate(out, *prepared, 127);
        }
    }
    if (R <= 4) {
        if (auto doc = passwordPdfDoc(password)) {
            addCandidate(out, *doc, 32);
        }
    }
    // Added without a condition, so the list holds at least one entry, even for an empty password.
    // R 0 keeps up to 127 bytes, as a cut to 32 would spoil a long password of revision 5 or 6.
    addCandidate(out, utf16ToUtf8(password), R <= 4 && R != 0 ? 32 : 127);
    return out;
}

// Each offset is the length of the text so far, taken just before its object is appended; an
// object added here needs the same, and new counts in xref and /Size.
std::string makeSecurityStub(const std::string& encryptDict, const std::string& idArray)
{
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    size_t offsets[3];
    offsets[0] = out.size();
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets[1] = out.size();
    out += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    offsets[2] = out.size();
    out += "3 0 obj\n" + encryptDict + "\nendobj\n";
    size_t xref = out.size();
    out += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        // A cross-reference entry is exactly 20 bytes, line feed included, and its NUL still fits
        // in line.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size 4 /Root 1 0 R /Encrypt 3 0 R";
    if (!idArray.empty()) {
        out += " /ID " + idArray;
    }
    out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

PasswordMatch matchPassword(const LoadedSecurity& security, const std::vector<std::string>& candidates)
{
    PasswordMatch match;
    for (const std::string& candidate : candidates) {
        KeyMatch m = tryPassword(security.handler, candidate);
        if (!m.matched()) {
            continue;
        }
        // The first match settles bytes, key and userPassword together, so they belong to one
        // password. If the first candidate opens as user and the second as owner, both flags are
        // set but bytes stays the first.
        if (!match.opens) {
            match.opens = true;
            match.bytes = candidate;
            match.key = m.key;
            match.userPassword = m.userPassword;
        }
        match.user = match.user || m.user;
        match.owner = match.owner || m.owner;
    }
    return match;
}

// The pointer is good only while bytes stays alive and unchanged. A NUL is refused because a C
// reader would stop there and take a shorter password.
const char* passwordCString(const std::string& bytes)
{
    if (bytes.find('\0') != std::string::npos) {
        throw PtlException(PTL_ERR_SECURITY, "a password holds a NUL character");
    }
    return bytes.c_str();
}

HandlerValues computePlanHandler(const EncryptionPlan& plan, const std::string& id0)
{
    HandlerParams params;
    params.V = plan.V;
    params.R = plan.R;
    params.keyBytes = plan.keyBytes;
    params.P = plan.P;
    params.encryptMetadata = plan.encryptMetadata;
    params.id0 = id0;
    return computeHandlerValues(params, plan.user, plan.owner);
}

std::string buildEncryptDict(const EncryptionPlan& plan, const std::string& id0, std::string& fileKey)
{
    // Below revision 5 the key depends on id0, so values made ahead in plan.handler must come from
    // this same id0. Without them revisions 5 and 6 draw a new random key per call: fileKey and
    // the dictionary must be from one call.
    const HandlerValues values = plan.handler ? *plan.handler : computePlanHandler(plan, id0);
    fileKey = values.key;
    std::string dict = "<< /Filter /Standard /V " + std::to_string(plan.V) + " /R " + std::to_string(plan.R) +
                       " /Length " + std::to_string(plan.keyBytes * 8) + " /P " + std::to_string(plan.P) +
                       " /O " + hexString(values.O) + " /U " + hexString(values.U);
    if (plan.R >= 5) {
        dict += " /OE " + hexString(values.OE) + " /UE " + hexString(values.UE) + " /Perms " +
                hexString(values.Perms);
    }
    if (plan.V >= 4) {
        dict += " " + cryptFilters(plan);
    }
    dict += " >>";
    return dict;
}

std::unique_ptr<QPDF> newQuietQpdf()
{
    // qpdf builds its crypto provider's table on first use, a function-local static, and keeps
    // its source of random bytes in a static variable (QUtil.hh). Both are settled here once for
    // the process, under a lock of the engine's own: the documents of several threads then only
    // read them (and ThreadSanitizer, which cannot see into libqpdf, sees that too).
    static std::once_flag providers;
    std::call_once(providers, [] {
        (void)QPDFCryptoProvider::getImpl();
        (void)QUtil::getRandomDataProvider();
    });
    auto qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    // A logger of its own, since discarding output on qpdf's shared default logger would silence
    // other QPDF objects too.
    auto logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    qpdf->setLogger(logger);
    return qpdf;
}

// Call it only inside a catch block: the bare throw ends the process when no exception is being
// handled. The specific types stand before std::exception, which would otherwise catch them and
// give fallbackCode.
void rethrowAsPtl(int fallbackCode)
{
    try {
        throw;
    } catch (PtlException&) {
        throw;
    } catch (QPDFExc& e) {
        switch (e.getErrorCode()) {
        case qpdf_e_password:
            throw PtlException(PTL_ERR_PASSWORD_WRONG, e.what());
        case qpdf_e_unsupported:
            throw PtlException(PTL_ERR_SECURITY, e.what());
        case qpdf_e_damaged_pdf:
        case qpdf_e_pages:
        case qpdf_e_object:
            throw PtlException(PTL_ERR_NOT_PDF, e.what());
        case qpdf_e_system:
            throw PtlException(PTL_ERR_READ, e.what());
        default:
            throw PtlException(fallbackCode, e.what());
        }
    } catch (QPDFSystemError& e) {
        int code = e.getErrno();
        if (code == ENOENT || code == EACCES || code == EPERM || code == ENOTDIR || code == ELOOP ||
            code == ENAMETOOLONG) {
            throw PtlException(PTL_ERR_OPEN, e.what());
        }
        if (code == ENOMEM) {
            throw PtlException(PTL_ERR_MEMORY, e.what(), code);
        }
        throw PtlException(PTL_ERR_READ, e.what(), code);
    } catch (std::system_error& e) {
        const int code = e.code().value();
        throw PtlException(code == ENOMEM ? PTL_ERR_MEMORY : PTL_ERR_WRITE, e.what(), code);
    } catch (std::bad_alloc&) {
        throw PtlException(PTL_ERR_MEMORY, "out of memory");
    } catch (std::length_error& e) {
        throw PtlException(PTL_ERR_MEMORY, e.what());
    } catch (std::exception& e) {
        throw PtlException(fallbackCode, e.what());
    }
}

} // namespace PdfTk::detail

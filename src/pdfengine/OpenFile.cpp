// Opening a file: its structure first, without any key, then the engine's own check of the
// password against the standard security handler, then (for an encrypted file) the open that
// decrypts, with the key the password gives. qpdf itself never sees a password.
#include "pdfengine/EngineImpl.h"
#include "pdfengine/FastFileInput.h"

#include <qpdf/QUtil.hh>

#include <sys/stat.h>

namespace PdfTk::detail {

namespace {

// Opens with the file key as hex text, or with none: qpdf then checks no password (its own
// password functions take NUL-terminated text) and decrypts nothing until an object is read.
std::unique_ptr<QPDF> openWithKey(const std::string& path, const std::string& key)
{
    auto qpdf = newQuietQpdf();
    qpdf->setPasswordIsHexKey(true);
    qpdf->processInputSource(std::make_shared<FastFileInput>(path), QUtil::hex_encode(key).c_str());
    return qpdf;
}

std::string stringKey(QPDFObjectHandle dict, const char* key)
{
    QPDFObjectHandle value = dict.getKey(key);
    return value.isString() ? value.getStringValue() : std::string();
}

void readSecurity(QPDF& q, LoadedSecurity& s, PtlParamEncryptStandard& param)
{
    int R = 0, P = 0, V = 0;
    QPDF::encryption_method_e stream = QPDF::e_none, string = QPDF::e_none, file = QPDF::e_none;
    s = LoadedSecurity();
    param = PtlParamEncryptStandard();
    if (!q.isEncrypted(R, P, V, stream, string, file)) {
        return;
    }
    s.encrypted = true;
    s.R = R;
    s.P = P;
    s.V = V;
    s.streamMethod = stream;
    s.fileMethod = file;
    QPDFObjectHandle trailer = q.getTrailer();
    QPDFObjectHandle encrypt = trailer.getKey("/Encrypt");
    s.encryptDict = encrypt.unparseResolved();
    QPDFObjectHandle id = trailer.getKey("/ID");
    if (id.isArray()) {
        s.idArray = id.unparseResolved();
    }
    QPDFObjectHandle em = encrypt.getKey("/EncryptMetadata");
    bool encryptMetadata = !(em.isBool() && !em.getBoolValue());
    if (V >= 4 && stream == QPDF::e_none && file != QPDF::e_none) {
        s.encOpt = scope::kAttachmentsOnly;
    } else if (V >= 4 && !encryptMetadata) {
        s.encOpt = scope::kAllButMetadata;
    } else {
        s.encOpt = scope::kAll;
    }
    QPDFObjectHandle length = encrypt.getKey("/Length");
    if (V >= 5) {
        s.keyBits = 256;
    } else if (V == 1) {
        s.keyBits = 40;
    } else if (length.isInteger()) {
        s.keyBits = length.getIntValueAsInt();
    } else {
        s.keyBits = V == 4 ? 128 : 40;
    }
    HandlerParams& h = s.handler;
    h.V = V;
    h.R = R;
    h.P = P;
    h.keyBytes = V >= 5 ? 32 : s.keyBits / 8;
    h.encryptMetadata = V < 4 || encryptMetadata;
    h.O = stringKey(encrypt, "/O");
    h.U = stringKey(encrypt, "/U");
    h.OE = stringKey(encrypt, "/OE");
    h.UE = stringKey(encrypt, "/UE");
    if (id.isArray() && id.getArrayNItems() >= 1 && id.getArrayItem(0).isString()) {
        h.id0 = id.getArrayItem(0).getStringValue();
    }
    auto isAes = [](QPDF::encryption_method_e m) { return m == QPDF::e_aes || m == QPDF::e_aesv3; };
    s.method = (isAes(stream) || isAes(string) || isAes(file)) ? method::kAes : method::kRc4;
    param.setEncOpt(s.encOpt);
    param.setKeyLength(s.keyBits);
    param.setMethod(s.method);
    param.setPermission(P);
}

} // namespace

OpenedFile openFile(const std::string& path, const std::u16string& password)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        throw PtlException(PTL_ERR_OPEN, "the file cannot be opened");
    }
    if (!S_ISREG(st.st_mode)) {
        // A folder, a pipe or a device: not read (a pipe would block the caller for good).
        throw PtlException(PTL_ERR_READ, "no regular file");
    }
    OpenedFile opened;
    opened.qpdf = openWithKey(path, {});
    readSecurity(*opened.qpdf, opened.security, opened.param);
    if (!opened.security.encrypted) {
        return opened;
    }
    const int V = opened.security.V, R = opened.security.R;
    if (R < 2 || R > 6 || (V != 1 && V != 2 && V != 4 && V != 5)) {
        throw PtlException(PTL_ERR_SECURITY, "unsupported revision of the security handler");
    }
    opened.match = matchPassword(opened.security, password.empty() ? std::vector<std::string>{std::string()}
                                                                   : passwordCandidates(password, R));
    opened.qpdf = opened.match.opens ? openWithKey(path, opened.match.key) : nullptr;
    return opened;
}

} // namespace PdfTk::detail

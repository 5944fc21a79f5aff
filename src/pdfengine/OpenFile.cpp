// Opening a file: its structure first, without any key, then the engine's own check of the
// password against the standard security handler, then (for an encrypted file) the open that
// decrypts, with the key the password gives. qpdf itself never sees a password.
#include "pdfengine/EngineImpl.h"
#include "pdfengine/FastFileInput.h"

#include <qpdf/QUtil.hh>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace PdfTk::detail {

namespace {

// Opens with the file key as hex text, or with none: qpdf then checks no password (its own
// password functions take NUL-terminated text) and decrypts nothing until an object is read.
std::unique_ptr<QPDF> openWithKey(int fd, const std::string& path, const std::string& key,
                                  std::shared_ptr<FastFileInput>& input)
{
    auto qpdf = newQuietQpdf();
    qpdf->setPasswordIsHexKey(true);
    input = std::make_shared<FastFileInput>(fd, path);
    qpdf->processInputSource(input, QUtil::hex_encode(key).c_str());
    return qpdf;
}

// An open that never waits. Where another process holds a lease on the file (a file server does,
// for a file one of its clients has open), the kernel refuses the open for a moment and asks the
// holder to give the lease up, within the system's lease-break time (45 s by default): the
// open is tried again until then, as a blocking open would wait, but never blocks on a pipe.
int openWithoutBlocking(const std::string& path)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno != EWOULDBLOCK || std::chrono::steady_clock::now() > giveUp) {
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The file's one descriptor for every read of this open, closed when the open is done (each input
// source keeps a duplicate of its own).
class SourceDescriptor {
public:
    explicit SourceDescriptor(const std::string& path)
    {
        // Opened once and checked as opened: a name checked first and opened after could be a
        // pipe by then, and opening a pipe for reading waits for a writer, for good. Without
        // blocking the open returns at once whatever the name has become.
        m_fd = path.empty() ? -1 : openWithoutBlocking(path);
        if (m_fd < 0) {
            const int e = path.empty() ? ENOENT : errno;
            if (e == ENOMEM) {
                throw PtlException(PTL_ERR_MEMORY, "out of memory", e);
            }
            if (e == EMFILE || e == ENFILE) {
                throw PtlException(PTL_ERR_READ, "too many open files", e);
            }
            throw PtlException(PTL_ERR_OPEN, "the file cannot be opened", e);
        }
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            // A folder, a pipe or a device: not read.
            ::close(m_fd);
            throw PtlException(PTL_ERR_READ, "no regular file");
        }
    }
    ~SourceDescriptor() { ::close(m_fd); }
    SourceDescriptor(const SourceDescriptor&) = delete;
    SourceDescriptor& operator=(const SourceDescriptor&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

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

void readLoadedSecurity(QPDF& q, LoadedSecurity& security, PtlParamEncryptStandard& param)
{
    readSecurity(q, security, param);
}

OpenedFile openFile(const std::string& path, const std::u16string& password)
{
    const SourceDescriptor source(path);
    OpenedFile opened;
    opened.qpdf = openWithKey(source.fd(), path, {}, opened.input);
    readSecurity(*opened.qpdf, opened.security, opened.param);
    // As PtlObjectCountHint takes it, but of the trailer qpdf reads: no object takes less than a byte.
    if (QPDFObjectHandle size = opened.qpdf->getTrailer().getKey("/Size");
        size.isInteger() && size.getIntValue() > 0 && size.getIntValue() <= opened.input->fileSize()) {
        opened.objects = static_cast<std::uint64_t>(size.getIntValue());
    }
    if (!opened.security.encrypted) {
        return opened;
    }
    const int V = opened.security.V, R = opened.security.R;
    if (R < 2 || R > 6 || (V != 1 && V != 2 && V != 4 && V != 5)) {
        throw PtlException(PTL_ERR_SECURITY, "unsupported revision of the security handler");
    }
    opened.match = matchPassword(opened.security, password.empty() ? std::vector<std::string>{std::string()}
                                                                   : passwordCandidates(password, R));
    opened.input.reset();
    opened.qpdf =
        opened.match.opens ? openWithKey(source.fd(), path, opened.match.key, opened.input) : nullptr;
    return opened;
}

} // namespace PdfTk::detail

/*
 * Encrypts, decrypts and hashes byte strings, either in one call or through stream objects that
 * take the data piece by piece. The AES functions get their cipher from aesCbc, which picks it by
 * key length, so a wrong key length shows up as a null cipher. Encryption with padding draws its
 * IV from randomIv and puts it in front of the ciphertext, where the decrypting side expects it. A
 * stream object takes any number of update calls and then one finish, and its output is the
 * returned pieces joined in that order. HashRounds keeps its OpenSSL contexts between calls, so
 * one object must not serve two threads at once.
 */
#include "pdfengine/EngineCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace PdfTk::detail {

namespace {

// OpenSSL 3 looks an algorithm up, under a lock that every thread shares, each time one is named
// through EVP_aes_128_cbc() and the like; the engine fetches each one once.
const EVP_CIPHER* aesCbc(size_t keyBytes)
{
    // A function static is initialised once even when several threads arrive together. The fetched
    // object is kept for the life of the process and never freed; when the fetch gives null, the
    // built-in getter serves instead.
    static const EVP_CIPHER* const aes128 = [] {
        const EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
        return c ? c : EVP_aes_128_cbc();
    }();
    static const EVP_CIPHER* const aes256 = [] {
        const EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
        return c ? c : EVP_aes_256_cbc();
    }();
    // 32 bytes select AES-256 and 16 bytes AES-128. Any other length gives null, which callers
    // taking a key of variable length must check before use.
    return keyBytes == 32 ? aes256 : keyBytes == 16 ? aes128 : nullptr;
}

// This fetches at every call, so callers keep the result in a function static to pay for the
// lookup once.
const EVP_MD* fetchedDigest(const char* name, const EVP_MD* fallback)
{
    const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    return md ? md : fallback;
}

// A forked child must not hand out the bytes its parent hands out too.
std::atomic<unsigned long> g_forks{0};

// A 16-byte IV for every string and stream, thousands per file: RAND_bytes asks the system for
// the process id at every call, so the IVs come from a block of random bytes per thread instead.
// IVs are public; keys and salts still come from RAND_bytes one by one.
std::string randomIv()
{
    constexpr size_t kIv = 16;
    struct Block {
        unsigned char bytes[4096];
        // Starting at the end marks the block as used up, so a thread's first call fills it. One
        // fill of 4096 bytes serves 256 IVs.
        size_t next = sizeof bytes;
        unsigned long forks = 0;
        ~Block() { OPENSSL_cleanse(bytes, sizeof bytes); }
    };
    static std::once_flag atFork;
    // Only the child handler is set, and it is registered once per process. After a fork the
    // child's counter is one ahead of the number stored in the block it inherited, which forces a
    // refill there, while the parent goes on with its own block.
    std::call_once(atFork, [] { pthread_atfork(nullptr, nullptr, [] { ++g_forks; }); });
    thread_local Block block;
    const unsigned long forks = g_forks.load();
    // With next at 4080 the sum is exactly 4096, so the last 16 bytes are still handed out; with
    // next at 4096 the block is refilled.
    if (block.next + kIv > sizeof block.bytes || block.forks != forks) {
        if (RAND_bytes(block.bytes, static_cast<int>(sizeof block.bytes)) != 1) {
            // A failed fill leaves the block marked as used up, so the next call tries again
            // instead of handing out bytes that were never properly filled.
            block.next = sizeof block.bytes;
            throw std::runtime_error("no random data");
        }
        block.next = 0;
        block.forks = forks;
    }
    std::string out(reinterpret_cast<const char*>(block.bytes + block.next), kIv);
    OPENSSL_cleanse(block.bytes + block.next, kIv); // handed out once
    block.next += kIv;
    return out;
}

} // namespace

std::string randomBytes(size_t count)
{
    std::string out(count, '\0');
    // A count of zero skips OpenSSL and gives an empty string.
    if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("no random data");
    }
    return out;
}

std::string aesCbcEncrypt(const std::string& key, const std::string& data)
{
    const EVP_CIPHER* cipher = aesCbc(key.size());
    if (!cipher) {
        throw std::logic_error("AES key of unexpected length");
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx) {
        throw std::bad_alloc();
    }
    // The output starts as the IV itself. The iv pointer looks into this string, so it is good
    // only until the resize below may move the buffer; the initialisation before that has already
    // taken the IV into the context.
    std::string out = randomIv();
    const auto* iv = reinterpret_cast<const unsigned char*>(out.data());
    if (EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           iv) != 1) {
        throw std::runtime_error("AES initialisation failed");
    }
    // Room for the IV, the data and up to one block of padding. For 20 bytes of data that is 52
    // bytes, cut at the end to 48: 16 of IV and 32 of ciphertext.
    out.resize(16 + data.size() + 16);
    auto* dst = reinterpret_cast<unsigned char*>(out.data()) + 16;
    int written = 0, last = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(data.data());
    size_t done = 0;
    // EVP takes int lengths: feed large attachments in pieces.
    while (done < data.size()) {
        int piece = static_cast<int>(std::min<size_t>(data.size() - done, 1 << 30));
        int n = 0;
        if (EVP_EncryptUpdate(ctx.get(), dst + written, &n, src + done, piece) != 1) {
            throw std::runtime_error("AES failed");
        }
        written += n;
        done += static_cast<size_t>(piece);
    }
    if (EVP_EncryptFinal_ex(ctx.get(), dst + written, &last) != 1) {
        throw std::runtime_error("AES failed");
    }
    out.resize(16 + static_cast<size_t>(written + last));
    return out;
}

std::optional<std::string> aesCbcDecrypt(const std::string& key, const std::string& data)
{
    const EVP_CIPHER* cipher = aesCbc(key.size());
    // The smallest valid input is 32 bytes, an IV and one block, because padding adds a block even
    // to empty data. The upper limit keeps the length within the int that EVP takes.
    if (!cipher || data.size() < 32 || data.size() % 16 != 0 || data.size() > (1u << 30)) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(data.data())) != 1) {
        return std::nullopt;
    }
    std::string out(data.size(), '\0');
    int n = 0, last = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    // The first 16 bytes went in as the IV, so decryption starts behind them.
    if (EVP_DecryptUpdate(ctx.get(), dst, &n, reinterpret_cast<const unsigned char*>(data.data()) + 16,
                          static_cast<int>(data.size() - 16)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), dst + n, &last) != 1) {
        // EVP_DecryptFinal_ex fails when the padding does not check out, as with a wrong key. The
        // caller then gets nothing rather than partly decrypted data.
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(n + last));
    return out;
}

// The RC4 key schedule: the table starts as 0 to 255 in order and is shuffled by the key, repeated
// as often as needed. An empty key adds zero, which avoids a modulo by zero.
Rc4Stream::Rc4Stream(const std::string& key)
{
    for (int i = 0; i < 256; ++i) {
        m_s[i] = static_cast<unsigned char>(i);
    }
    const size_t n = key.size();
    unsigned j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + m_s[i] + (n ? static_cast<unsigned char>(key[static_cast<size_t>(i) % n]) : 0u)) & 0xFF;
        std::swap(m_s[i], m_s[j]);
    }
}

// Works in place, and the same operation encrypts and decrypts. The table and both indices carry
// over to the next call, so pieces must come in order and an object serves one message only.
void Rc4Stream::apply(std::string& data)
{
    unsigned i = m_i, j = m_j;
    for (char& c : data) {
        i = (i + 1) & 0xFF;
        j = (j + m_s[i]) & 0xFF;
        std::swap(m_s[i], m_s[j]);
        c = static_cast<char>(static_cast<unsigned char>(c) ^ m_s[(m_s[i] + m_s[j]) & 0xFF]);
    }
    m_i = i;
    m_j = j;
}

std::string rc4(const std::string& key, const std::string& data)
{
    std::string out = data;
    Rc4Stream(key).apply(out);
    return out;
}

// Only the context is made here, as the IV is not known yet; the key is kept until update has
// gathered all 16 bytes of it.
AesCbcDecryptStream::AesCbcDecryptStream(const std::string& key) : m_ctx(EVP_CIPHER_CTX_new()), m_key(key)
{
    if (!m_ctx) {
        throw std::bad_alloc();
    }
    if (!aesCbc(key.size())) {
        // A destructor does not run for an object whose constructor throws, so the context is
        // freed by hand.
        EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(m_ctx));
        throw std::logic_error("AES key of unexpected length");
    }
}

AesCbcDecryptStream::~AesCbcDecryptStream()
{
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(m_ctx));
}

std::string AesCbcDecryptStream::update(const std::string& data)
{
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(m_ctx);
    size_t from = 0;
    if (!m_started) {
        // The IV may be split over calls. With two pieces of 10 bytes, the first is taken whole
        // and gives no output; the second gives 6 bytes to the IV and leaves 4 to decrypt.
        from = std::min(data.size(), 16 - m_iv.size());
        m_iv.append(data, 0, from);
        if (m_iv.size() < 16) {
            return {};
        }
        if (EVP_DecryptInit_ex(ctx, aesCbc(m_key.size()), nullptr,
                               reinterpret_cast<const unsigned char*>(m_key.data()),
                               reinterpret_cast<const unsigned char*>(m_iv.data())) != 1) {
            throw std::runtime_error("AES initialisation failed");
        }
        m_started = true;
    }
    const size_t size = data.size() - from;
    if (size > (1u << 30)) {
        throw std::logic_error("AES piece too large");
    }
    // The output can be longer than this piece, since bytes left from earlier calls may complete a
    // block. OpenSSL also holds back the last whole block, which may contain the padding, until
    // finish.
    std::string out(size + 16, '\0');
    int n = 0;
    if (EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(data.data()) + from,
                          static_cast<int>(size)) != 1) {
        throw std::runtime_error("AES failed");
    }
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string AesCbcDecryptStream::finish()
{
    // Fewer than 16 bytes came in altogether, so the context was never initialised and there is
    // nothing to finish.
    if (!m_started) {
        throw std::runtime_error("AES data without its IV");
    }
    std::string out(16, '\0');
    int n = 0;
    if (EVP_DecryptFinal_ex(static_cast<EVP_CIPHER_CTX*>(m_ctx), reinterpret_cast<unsigned char*>(out.data()),
                            &n) != 1) {
        // Also reached when the ciphertext did not end on a block boundary. Output that update
        // returned earlier is already with the caller, who learns only here that the end is bad.
        throw std::runtime_error("AES padding is wrong");
    }
    out.resize(static_cast<size_t>(n));
    return out;
}

AesCbcEncryptStream::AesCbcEncryptStream(const std::string& key)
    : m_ctx(EVP_CIPHER_CTX_new()), m_iv(randomIv())
{
    const EVP_CIPHER* cipher = aesCbc(key.size());
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(m_ctx);
    if (!ctx) {
        throw std::bad_alloc();
    }
    if (!cipher ||
        EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(m_iv.data())) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        throw std::runtime_error("AES initialisation failed");
    }
}

AesCbcEncryptStream::~AesCbcEncryptStream()
{
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(m_ctx));
}

std::string AesCbcEncryptStream::update(const std::string& data)
{
    if (data.size() > (1u << 30)) {
        throw std::logic_error("AES piece too large");
    }
    // The IV leaves with the first output. The explicit clear matters because a moved-from string
    // has no guaranteed content, and later calls must not send the IV again.
    std::string out = std::move(m_iv);
    m_iv.clear();
    const size_t at = out.size();
    // Up to 15 bytes may be waiting from earlier calls, so the output can exceed the piece by
    // almost a block.
    out.resize(at + data.size() + 16);
    int n = 0;
    if (EVP_EncryptUpdate(
            static_cast<EVP_CIPHER_CTX*>(m_ctx), reinterpret_cast<unsigned char*>(out.data()) + at, &n,
            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) != 1) {
        throw std::runtime_error("AES failed");
    }
    out.resize(at + static_cast<size_t>(n));
    return out;
}

std::string AesCbcEncryptStream::finish()
{
    // Without any update the IV is still here and goes out now, so empty data gives 32 bytes, as
    // aesCbcEncrypt does.
    std::string out = std::move(m_iv);
    m_iv.clear();
    const size_t at = out.size();
    out.resize(at + 16);
    int n = 0;
    if (EVP_EncryptFinal_ex(static_cast<EVP_CIPHER_CTX*>(m_ctx),
                            reinterpret_cast<unsigned char*>(out.data()) + at, &n) != 1) {
        throw std::runtime_error("AES failed");
    }
    out.resize(at + static_cast<size_t>(n));
    return out;
}

std::string aesCbcRaw(bool encrypt, const std::string& key, const std::string& iv, const std::string& data)
{
    const EVP_CIPHER* cipher = aesCbc(key.size());
    if (!cipher || data.size() % 16 != 0 || (!iv.empty() && iv.size() != 16) || data.size() > (1u << 30)) {
        throw std::logic_error("AES block operation on data of unexpected length");
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    if (!ctx) {
        throw std::bad_alloc();
    }
    const unsigned char zeros[16] = {};
    const auto* ivBytes = iv.empty() ? zeros : reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                          ivBytes, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        throw std::runtime_error("AES initialisation failed");
    }
    std::string out(data.size(), '\0');
    int n = 0, last = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), dst, &n, reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), dst + n, &last) != 1) {
        throw std::runtime_error("AES failed");
    }
    out.resize(static_cast<size_t>(n + last));
    return out;
}

namespace {

std::string digest(const EVP_MD* md, const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out, &size, md, nullptr) != 1) {
        throw std::runtime_error("hash failed");
    }
    return std::string(reinterpret_cast<const char*>(out), size);
}

} // namespace

// Defined here so that the header needs no OpenSSL types.
struct HashRounds::Contexts {
    EVP_CIPHER_CTX* cipher = nullptr;
    EVP_MD_CTX* digest = nullptr;
};

HashRounds::HashRounds() : m_contexts(new Contexts)
{
    m_contexts->cipher = EVP_CIPHER_CTX_new();
    m_contexts->digest = EVP_MD_CTX_new();
    if (!m_contexts->cipher || !m_contexts->digest) {
        // Both free functions accept null, so this releases whichever of the two was made.
        EVP_CIPHER_CTX_free(m_contexts->cipher);
        EVP_MD_CTX_free(m_contexts->digest);
        delete m_contexts;
        throw std::bad_alloc();
    }
}

HashRounds::~HashRounds()
{
    EVP_CIPHER_CTX_free(m_contexts->cipher);
    EVP_MD_CTX_free(m_contexts->digest);
    delete m_contexts;
}

void HashRounds::aes128Cbc(const unsigned char* key, const unsigned char* iv, const std::string& data,
                           std::string& out)
{
    EVP_CIPHER_CTX* ctx = m_contexts->cipher;
    if (data.size() % 16 != 0 || data.size() > (1u << 30) ||
        EVP_EncryptInit_ex(ctx, aesCbc(16), nullptr, key, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        throw std::runtime_error("AES initialisation failed");
    }
    out.resize(data.size());
    int n = 0, last = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_EncryptUpdate(ctx, dst, &n, reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx, dst + n, &last) != 1 || static_cast<size_t>(n + last) != data.size()) {
        throw std::runtime_error("AES failed");
    }
}

void HashRounds::sha2(int bits, const std::string& data, std::string& out)
{
    static const EVP_MD* const sha256 = fetchedDigest("SHA2-256", EVP_sha256());
    static const EVP_MD* const sha384 = fetchedDigest("SHA2-384", EVP_sha384());
    static const EVP_MD* const sha512 = fetchedDigest("SHA2-512", EVP_sha512());
    EVP_MD_CTX* ctx = m_contexts->digest;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestInit_ex(ctx,
                          bits == 512   ? sha512
                          : bits == 384 ? sha384
                                        : sha256,
                          nullptr) != 1 ||
        EVP_DigestUpdate(ctx, data.data(), data.size()) != 1 || EVP_DigestFinal_ex(ctx, digest, &size) != 1) {
        throw std::runtime_error("hash failed");
    }
    // The hash is built in a local buffer and assigned last, so out may be the same string as
    // data.
    out.assign(reinterpret_cast<const char*>(digest), size);
}

std::string md5(const std::string& data)
{
    static const EVP_MD* const md = fetchedDigest("MD5", EVP_md5());
    return digest(md, data);
}

std::string sha2(int bits, const std::string& data)
{
    static const EVP_MD* const sha256 = fetchedDigest("SHA2-256", EVP_sha256());
    static const EVP_MD* const sha384 = fetchedDigest("SHA2-384", EVP_sha384());
    static const EVP_MD* const sha512 = fetchedDigest("SHA2-512", EVP_sha512());
    // As in HashRounds::sha2, any other number of bits means SHA-256. This one-call form needs no
    // HashRounds object and leaves no context behind to reuse.
    return digest(bits == 512 ? sha512 : bits == 384 ? sha384 : sha256, data);
}

} // namespace PdfTk::detail

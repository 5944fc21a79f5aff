/*
 * Seals UTF-16 texts with XChaCha20-Poly1305 and opens them again. Both directions get their key
 * from LoadKey, which hashes the user's random key file together with the machine id; only the
 * sealing side lets it create that file. Sealing puts nonce, ciphertext and tag into one buffer
 * and encodes it as base64 behind the prefix; opening takes the same steps backwards and gives
 * nothing as soon as one fails. The derived key is not kept between calls, so the key file is the
 * only state the two directions share.
 */
#include "platform/DataProtection.h"

#include "platform/UserFolders.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Authenticated with each value but not stored in it: both directions must pass the same four
// bytes, or decryption fails.
constexpr char kAdditionalData[] = "TSP1";
// Part of what the key is hashed from, so a change here makes values sealed earlier unreadable.
constexpr char kDerivationContext[] = "Tessaro settings protection v1";
constexpr int kBase64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// Bytes that are wiped when they go out of scope. Sized once, never grown, so no copy is left behind.
class SecretBytes {
public:
    explicit SecretBytes(std::size_t size) : m_bytes(size) {}
    ~SecretBytes() { Wipe(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    void Wipe()
    {
        if (!m_bytes.empty())
            sodium_memzero(m_bytes.data(), m_bytes.size());
    }

private:
    std::vector<unsigned char> m_bytes;
};

// A std::string holding a secret, wiped on scope exit.
struct WipedString {
    std::string text;
    ~WipedString()
    {
        if (!text.empty())
            sodium_memzero(text.data(), text.size());
    }
};

// Gives the first id that is not empty, or an empty string when neither file yields one; LoadKey
// then hashes the context alone.
std::string MachineId()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[128];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        close(fd);
        std::string id = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
        // The id is hashed byte for byte, so a trailing newline that came or went would otherwise
        // change the key.
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ' || id.back() == '\r'))
            id.pop_back();
        if (!id.empty())
            return id;
    }
    return {};
}

// Reads the user's random key; exactly kKeyBytes or nothing.
bool ReadUserKey(const std::string& path, SecretBytes& key)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // The size is checked before reading, so a key file one byte too short or too long is refused
    // as a whole.
    bool ok =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == key.size();
    std::size_t done = 0;
    while (ok && done < key.size()) {
        const ssize_t n = read(fd, key.data() + done, key.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 bytes means the file ended early; taking it as a failure also keeps the loop
        // from spinning.
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    close(fd);
    if (!ok)
        key.Wipe();
    return ok;
}

// Creates the key file whole or not at all; when another process wins the race, its key stands.
bool CreateUserKey(const std::string& folder, const std::string& path)
{
    if (MakeProgramConfigFolder() != 0)
        return false;
    // The temporary file lies in the same folder because link() cannot cross file systems.
    // mkostemp writes the name it chose back into temp.
    std::string temp = folder + "/.protection.key.XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return false;
    SecretBytes key(kKeyBytes);
    randombytes_buf(key.data(), key.size());
    // The bytes are flushed before the file gets its final name, so that name does not stand for
    // an unwritten key. A short write counts as a failure.
    bool ok = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
    // close() comes first in the expression so that it runs even when the write failed.
    ok = close(fd) == 0 && ok;
    // Unlike rename(), link() does not replace an existing file. EEXIST therefore means that
    // another process was first, which is a success here.
    if (ok && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST)
        ok = false;
    unlink(temp.c_str());
    return ok;
}

// The encryption key: the user's random key, keyed hash of the machine id.
bool LoadKey(bool create, SecretBytes& key)
{
    if (sodium_init() < 0)
        return false;
    const std::string tessaroFolder = ProgramConfigFolder();
    if (tessaroFolder.empty())
        return false;
    const std::string path = tessaroFolder + "/protection.key";
    SecretBytes userKey(crypto_generichash_KEYBYTES);
    if (!ReadUserKey(path, userKey)) {
        struct stat st {};
        // lstat does not follow links, so a dangling symbolic link also counts as an existing key
        // file.
        if (!create || lstat(path.c_str(), &st) == 0) // a damaged key file is never replaced
            return false;
        // The key is read back from the file, not taken from CreateUserKey, because the file may
        // hold another process's key.
        if (!CreateUserKey(tessaroFolder, path) || !ReadUserKey(path, userKey))
            return false;
    }
    // sizeof counts the terminating NUL, which thus separates the context from the machine id in
    // the hashed bytes.
    const std::string machine = std::string(kDerivationContext, sizeof kDerivationContext) + MachineId();
    return crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(machine.data()),
                              machine.size(), userKey.data(), userKey.size()) == 0;
}

} // namespace

void WipeMemory(void* data, std::size_t size)
{
    if (data && size)
        sodium_memzero(data, size);
}

std::string DataProtectionKeyPath()
{
    const std::string folder = ProgramConfigFolder();
    return folder.empty() ? std::string() : folder + "/protection.key";
}

std::optional<std::u16string> ProtectString(std::u16string_view text)
{
    SecretBytes key(kKeyBytes);
    if (!LoadKey(true, key))
        return std::nullopt;

    WipedString plain{Utf16ToUtf8(text)};
    // Layout: 24 bytes of nonce, the ciphertext (as long as the text), 16 bytes of tag. A text of
    // 10 bytes takes 50.
    SecretBytes sealed(kNonceBytes + plain.text.size() + kTagBytes);
    randombytes_buf(sealed.data(), kNonceBytes);
    unsigned long long sealedLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(
            sealed.data() + kNonceBytes, &sealedLength,
            reinterpret_cast<const unsigned char*>(plain.text.data()), plain.text.size(),
            reinterpret_cast<const unsigned char*>(kAdditionalData), sizeof kAdditionalData - 1, nullptr,
            sealed.data(), key.data()) != 0)
        return std::nullopt;

    // The encoded length includes a terminating NUL, which the resize below cuts off: 50 bytes
    // need 68 characters here and leave 67.
    std::string encoded(sodium_base64_ENCODED_LEN(sealed.size(), kBase64Variant), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(), kBase64Variant);
    encoded.resize(std::char_traits<char>::length(encoded.c_str()));
    return std::u16string(kProtectedPrefix) + Utf8ToUtf16(encoded);
}

std::optional<std::u16string> UnprotectString(std::u16string_view protectedText)
{
    if (protectedText.substr(0, kProtectedPrefix.size()) != kProtectedPrefix)
        return std::nullopt;
    const std::u16string_view body = protectedText.substr(kProtectedPrefix.size());
    std::string encoded;
    encoded.reserve(body.size());
    for (const char16_t c : body) {
        // Without this check the cast would fold other characters into ASCII: U+0141 would pass as
        // "A".
        if (c > 0x7F)
            return std::nullopt;
        encoded.push_back(static_cast<char>(c));
    }
    if (encoded.empty() || sodium_init() < 0)
        return std::nullopt; // nothing after the prefix: no sealed value at all

    SecretBytes sealed(encoded.size());
    std::size_t sealedLength = 0;
    const char* end = nullptr;
    // Decoding stops at the first character outside the alphabet and reports where, so end must be
    // compared with the end of the input. The minimum length of 40 bytes also keeps the
    // subtraction that sizes the plain buffer from wrapping.
    if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr,
                          &sealedLength, &end, kBase64Variant) != 0 ||
        end != encoded.data() + encoded.size() || sealedLength < kNonceBytes + kTagBytes)
        return std::nullopt;

    // No key file is created here: a new random key could not open a value that already exists.
    SecretBytes key(kKeyBytes);
    if (!LoadKey(false, key))
        return std::nullopt;
    // The extra byte keeps the buffer from being empty when an empty text was sealed (exactly 40
    // bytes). The text's length is therefore plainLength, not plain.size().
    SecretBytes plain(sealedLength - kNonceBytes - kTagBytes + 1);
    unsigned long long plainLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            plain.data(), &plainLength, nullptr, sealed.data() + kNonceBytes, sealedLength - kNonceBytes,
            reinterpret_cast<const unsigned char*>(kAdditionalData), sizeof kAdditionalData - 1,
            sealed.data(), key.data()) != 0)
        return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(plain.data()), plainLength);
    if (!IsValidUtf8(text))
        return std::nullopt;
    return Utf8ToUtf16(text);
}

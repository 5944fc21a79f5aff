// The ciphers and hashes that the engine applies itself (attachment streams, the standard
// security handler's key and password algorithms), on OpenSSL. Every input and output is a
// std::string of bytes: nothing here stops at a NUL.
#pragma once

#include <optional>
#include <string>

namespace PdfTk::detail {

std::string randomBytes(size_t count);
// A random 16-byte IV followed by AES-CBC of data with PKCS#7 padding, as PDF AES crypt filters want.
std::string aesCbcEncrypt(const std::string& key, const std::string& data);
std::string rc4(const std::string& key, const std::string& data);

// RC4 over data that comes in pieces: the pieces together give what rc4() gives of the whole.
class Rc4Stream {
public:
    explicit Rc4Stream(const std::string& key);
    void apply(std::string& data);

private:
    unsigned char m_s[256];
    unsigned m_i = 0, m_j = 0;
};

// aesCbcEncrypt over data that comes in pieces: the random IV comes out of the first update, the
// padded last block out of finish.
// aesCbcDecrypt over data that comes in pieces, the first of which starts with the 16-byte IV;
// finish checks and removes the padding (throws std::runtime_error when it is wrong).
class AesCbcDecryptStream {
public:
    explicit AesCbcDecryptStream(const std::string& key);
    ~AesCbcDecryptStream();
    AesCbcDecryptStream(const AesCbcDecryptStream&) = delete;
    AesCbcDecryptStream& operator=(const AesCbcDecryptStream&) = delete;
    std::string update(const std::string& data);
    std::string finish();

private:
    void* m_ctx;
    std::string m_key;
    std::string m_iv; // gathered until it is whole
    bool m_started = false;
};

class AesCbcEncryptStream {
public:
    explicit AesCbcEncryptStream(const std::string& key);
    ~AesCbcEncryptStream();
    AesCbcEncryptStream(const AesCbcEncryptStream&) = delete;
    AesCbcEncryptStream& operator=(const AesCbcEncryptStream&) = delete;
    std::string update(const std::string& data);
    std::string finish();

private:
    void* m_ctx;
    std::string m_iv; // until the first update
};
// The reverse of aesCbcEncrypt; nothing when the data is no such ciphertext (length, padding).
std::optional<std::string> aesCbcDecrypt(const std::string& key, const std::string& data);

// AES-CBC without padding on whole 16-byte blocks, with an explicit IV (16 bytes; empty means
// zeros). The key is 16 or 32 bytes.
std::string aesCbcRaw(bool encrypt, const std::string& key, const std::string& iv, const std::string& data);

// The two operations of the iterated password hash of revision 6, on one cipher context and one
// digest context that every round reuses (a new OpenSSL context per round cost most of a small
// file's time).
class HashRounds {
public:
    HashRounds();
    ~HashRounds();
    HashRounds(const HashRounds&) = delete;
    HashRounds& operator=(const HashRounds&) = delete;
    // AES-128-CBC without padding of whole blocks; out is resized to the data's length.
    void aes128Cbc(const unsigned char* key, const unsigned char* iv, const std::string& data,
                   std::string& out);
    // SHA-2 with 256, 384 or 512 bits of data into out.
    void sha2(int bits, const std::string& data, std::string& out);

private:
    struct Contexts;
    Contexts* m_contexts;
};

std::string md5(const std::string& data);
// SHA-2 with 256, 384 or 512 bits.
std::string sha2(int bits, const std::string& data);

} // namespace PdfTk::detail

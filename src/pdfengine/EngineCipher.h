// The ciphers that the engine applies itself (to attachment streams) on OpenSSL.
#pragma once

#include <optional>
#include <string>

namespace PdfTk::detail {

std::string randomBytes(size_t count);
// A random 16-byte IV followed by AES-CBC of data with PKCS#7 padding, as PDF AES crypt filters want.
std::string aesCbcEncrypt(const std::string& key, const std::string& data);
std::string rc4(const std::string& key, const std::string& data);
// The reverse of aesCbcEncrypt; nothing when the data is no such ciphertext (length, padding).
std::optional<std::string> aesCbcDecrypt(const std::string& key, const std::string& data);

} // namespace PdfTk::detail

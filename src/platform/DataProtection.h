// Protection of secrets (the passwords of the settings file) for the current user on this machine.
//
// The key is 32 random bytes in the file "protection.key" of the user's configuration folder
// ($XDG_CONFIG_HOME/tessaro, else ~/.config/tessaro), created with mode 0600 on first use and mixed
// with the machine id (/etc/machine-id, else /var/lib/dbus/machine-id), so that neither the key
// file alone nor another user's key recovers a value. A protected value is printable text: the
// prefix "TSP1:" and, in URL-safe base64, a fresh random nonce followed by the XChaCha20-Poly1305
// ciphertext of the UTF-8 text, so that the same secret protects to a different text every time
// and any change to the text is detected.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The text every protected value starts with.
inline constexpr std::u16string_view kProtectedPrefix = u"TSP1:";

// Protects text; creates the key file when there is none yet. Nothing when no key can be had
// (the configuration folder cannot be written, or the key file is damaged): the caller then must
// not store the secret at all.
std::optional<std::u16string> ProtectString(std::u16string_view text);

// Recovers the text of a value made by ProtectString with this user's key on this machine.
// Nothing for anything else: another user's or machine's value, a value that was cut or altered,
// text that is not a protected value at all. Never creates a key file.
std::optional<std::u16string> UnprotectString(std::u16string_view protectedText);

// Overwrites memory that held a secret, in a way the compiler does not drop.
void WipeMemory(void* data, std::size_t size);

// The path of the key file that ProtectString and UnprotectString use (it may not exist yet).
std::string DataProtectionKeyPath();

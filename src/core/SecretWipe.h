// Overwrites a password held in a string before its memory goes back to the allocator.
#pragma once

#include <string>
#include <string_view>

struct EncryptSetting;
struct FileItem;

namespace core {

// Overwrites the whole buffer of `secret` (in a way the compiler does not drop), then empties it.
void WipeSecret(std::u16string& secret);
// Gives `secret` the text `value`, overwriting the old text first rather than leaving it in a
// buffer the assignment frees. `value` must not be a part of `secret`.
void AssignSecret(std::u16string& secret, std::u16string_view value);

// Wipes the three passwords of a protection setting (open, attachment, owner); the rest stays.
void WipePasswords(EncryptSetting& setting);

// Wipes an item's unlock password and its own passwords, and forgets that it had them.
void WipeItemSecrets(FileItem& item);

// Wipes the string it watches when the scope ends, on every path.
class ScopedSecret {
public:
    explicit ScopedSecret(std::u16string& secret) : m_secret(secret) {}
    ~ScopedSecret() { WipeSecret(m_secret); }
    ScopedSecret(const ScopedSecret&) = delete;
    ScopedSecret& operator=(const ScopedSecret&) = delete;

private:
    std::u16string& m_secret;
};

// Wipes the passwords of the setting it watches when the scope ends, on every path.
class ScopedPasswords {
public:
    explicit ScopedPasswords(EncryptSetting& setting) : m_setting(setting) {}
    ~ScopedPasswords() { WipePasswords(m_setting); }
    ScopedPasswords(const ScopedPasswords&) = delete;
    ScopedPasswords& operator=(const ScopedPasswords&) = delete;

private:
    EncryptSetting& m_setting;
};

} // namespace core

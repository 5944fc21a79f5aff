// Overwrites a password held in a string before its memory goes back to the allocator.
#pragma once

#include <string>

namespace core {

void WipeSecret(std::u16string& secret);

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

} // namespace core

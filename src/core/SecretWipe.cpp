#include "core/SecretWipe.h"

#include "platform/DataProtection.h"

namespace core {

void WipeSecret(std::u16string& secret)
{
    WipeMemory(secret.data(), secret.capacity() * sizeof(char16_t));
    secret.clear();
}

void AssignSecret(std::u16string& secret, std::u16string_view value)
{
    WipeSecret(secret);
    secret.assign(value);
}

} // namespace core

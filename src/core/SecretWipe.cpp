#include "core/SecretWipe.h"

namespace core {

void WipeSecret(std::u16string& secret)
{
    // Volatile writes, so that the compiler cannot drop them as dead stores.
    volatile char16_t* p = secret.data();
    for (std::size_t i = 0; i < secret.capacity(); ++i)
        p[i] = 0;
    secret.clear();
}

} // namespace core

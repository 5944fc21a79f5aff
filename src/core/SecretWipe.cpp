/*
 * Overwrites password strings in place; the wipes of settings and items and the reassignment all
 * go through WipeSecret.
 */
#include "core/SecretWipe.h"

#include "core/JobModel.h"
#include "platform/DataProtection.h"

namespace core {

void WipeSecret(std::u16string& secret)
{
    // Covers the capacity and not just the size, since a string that was shortened can keep older
    // characters past its end.
    WipeMemory(secret.data(), secret.capacity() * sizeof(char16_t));
    secret.clear();
}

void WipePasswords(EncryptSetting& setting)
{
    WipeSecret(setting.OpenPassword);
    WipeSecret(setting.AttachPassword);
    WipeSecret(setting.OwnerPassword);
}

void WipeItemSecrets(FileItem& item)
{
    WipeSecret(item.Password);
    WipeSecret(item.OwnOpenPassword);
    WipeSecret(item.OwnOwnerPassword);
    item.OwnPasswords = false;
    item.ListRow = 0;
}

void AssignSecret(std::u16string& secret, std::u16string_view value)
{
    WipeSecret(secret);
    secret.assign(value);
}

} // namespace core

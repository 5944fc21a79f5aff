// Passwords overwritten where they were held, before their memory goes back to the allocator.
#include "core/SecretWipe.h"

#include "core/JobModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The code units of the string's whole buffer that are not zero.
std::u16string Leftover(const std::u16string& s)
{
    std::u16string rest;
    for (std::size_t i = 0; i < s.capacity(); ++i)
        if (s.data()[i] != 0)
            rest += s.data()[i];
    return rest;
}

TEST(SecretWipe, TheWholeBufferIsOverwrittenInPlace)
{
    std::u16string secret(u"Correct-Horse-Battery-9");
    secret.reserve(64); // the room that an earlier, longer text left
    const char16_t* buffer = secret.data();
    core::WipeSecret(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), buffer);
    EXPECT_EQ(Leftover(secret), u"");

    secret.assign(u"Correct-Horse-Battery-9");
    core::AssignSecret(secret, u"ab");
    EXPECT_EQ(secret, u"ab");
    ASSERT_EQ(secret.data(), buffer);
    EXPECT_EQ(Leftover(secret), u"ab"); // nothing of the old one past the new text
}

TEST(SecretWipe, ASettingLosesItsPasswordsAndKeepsTheRest)
{
    EncryptSetting setting;
    setting.Version = 4;
    setting.UseOpenPassword = 1;
    setting.OpenPassword = u"open-pass";
    setting.AttachPassword = u"attach-pass";
    setting.UseOwnerPassword = 1;
    setting.OwnerPassword = u"owner-pass";
    EncryptSetting expected = setting;
    expected.OpenPassword.clear();
    expected.AttachPassword.clear();
    expected.OwnerPassword.clear();
    {
        core::ScopedPasswords wipe(setting);
        EXPECT_EQ(setting.OwnerPassword, u"owner-pass"); // only when the scope ends
    }
    EXPECT_EQ(setting, expected);
}

} // namespace

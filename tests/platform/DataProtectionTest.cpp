// Protection of the settings file's passwords with a per-user key. Every test points the
// configuration folder at its own temporary folder, so the real user's key is never touched.
#include "platform/DataProtection.h"

#include "platform/Utf8.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Steers the code under test through the environment alone. HOME is redirected along with
// XDG_CONFIG_HOME because the key path falls back to it when the latter is unset or not absolute.
class DataProtectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        UseConfig("config-a");
        setenv("HOME", (m_root / "home").c_str(), 1);
    }
    // Calling this in the middle of a test switches to another key, since the key is looked up in
    // the folder that is set at that moment.
    void UseConfig(const std::string& name) { setenv("XDG_CONFIG_HOME", (m_root / name).c_str(), 1); }
    fs::path KeyFile(const std::string& config) const
    {
        return m_root / config / "tessaro" / "protection.key";
    }

    tessaro::test::TempDir m_temp;
    // Must stay declared after m_temp, because members are initialised in declaration order and
    // this one reads the folder's path.
    const fs::path m_root = m_temp.path();
};

TEST_F(DataProtectionTest, RoundTripWithFreshNonce)
{
    const std::u16string secrets[] = {
        u"a", u"0123456789abcdef0123456789ABCDEF", u"パスワード密码", u"with space ",
        u"",  std::u16string(1000, u'x')};
    for (const std::u16string& secret : secrets) {
        const std::optional<std::u16string> first = ProtectString(secret);
        const std::optional<std::u16string> second = ProtectString(secret);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->substr(0, kProtectedPrefix.size()), kProtectedPrefix);
        EXPECT_NE(*first, *second) << "each protection takes a fresh nonce";
        // A single letter such as "a" can turn up in the protected text by chance, and an empty
        // string is found in any text, so only longer secrets are searched for.
        if (secret.size() > 1) {
            EXPECT_EQ(first->find(secret), std::u16string::npos);
        }
        for (const char16_t c : *first)
            EXPECT_TRUE(c > 0x20 && c < 0x7F && c != u'"' && c != u'\'' && c != u';')
                << "printable, INI-safe";
        EXPECT_EQ(UnprotectString(*first), secret);
        EXPECT_EQ(UnprotectString(*second), secret);
    }
}

TEST_F(DataProtectionTest, KeyFileIsCreatedPrivateOnFirstUse)
{
    EXPECT_EQ(DataProtectionKeyPath(), KeyFile("config-a").string());
    EXPECT_FALSE(UnprotectString(u"TSP1:AAAA").has_value());
    EXPECT_FALSE(fs::exists(KeyFile("config-a"))) << "unprotecting never creates a key";

    ASSERT_TRUE(ProtectString(u"secret").has_value());
    struct stat st {};
    ASSERT_EQ(stat(KeyFile("config-a").c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits too, so the mode must be exactly 0600. For the
    // folder below only the group and other bits have to be clear.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(stat(KeyFile("config-a").parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the key's folder is the user's alone";

    // Without XDG_CONFIG_HOME the key lives under ~/.config.
    unsetenv("XDG_CONFIG_HOME");
    // SetUp only names the home folder. It has to exist here, while .config and the folders below
    // it are left to ProtectString.
    fs::create_directories(m_root / "home");
    EXPECT_EQ(DataProtectionKeyPath(), (m_root / "home" / ".config" / "tessaro" / "protection.key").string());
    ASSERT_TRUE(ProtectString(u"secret").has_value());
    EXPECT_TRUE(fs::exists(m_root / "home" / ".config" / "tessaro" / "protection.key"));
}

TEST_F(DataProtectionTest, AnotherKeyCannotUnprotect)
{
    const std::optional<std::u16string> protectedA = ProtectString(u"only for A");
    ASSERT_TRUE(protectedA);
    UseConfig("config-b");
    const std::optional<std::u16string> protectedB = ProtectString(u"only for B");
    ASSERT_TRUE(protectedB);
    EXPECT_FALSE(UnprotectString(*protectedA).has_value());
    EXPECT_EQ(UnprotectString(*protectedB), u"only for B");
    // Going back to the first folder must find its key unchanged: making a key for B neither
    // replaced A's nor left B's in use.
    UseConfig("config-a");
    EXPECT_EQ(UnprotectString(*protectedA), u"only for A");
    EXPECT_FALSE(UnprotectString(*protectedB).has_value());
}

TEST_F(DataProtectionTest, CutOrAlteredValuesAreRefused)
{
    const std::optional<std::u16string> good = ProtectString(u"password");
    ASSERT_TRUE(good);
    // Tries each proper prefix, from the empty string to the value short of its last character.
    for (std::size_t length = 0; length < good->size(); ++length)
        EXPECT_FALSE(UnprotectString(good->substr(0, length)).has_value()) << length;
    for (std::size_t i = 0; i < good->size(); ++i) {
        // Covers each position, the "TSP1:" prefix included, with characters of different kinds: a
        // letter, an underscore, padding, a non-ASCII letter and a null character, which must not
        // be taken for the end of the string.
        for (const char16_t replacement : {u'A', u'_', u'=', u'\u00E9', u'\0'}) {
            std::u16string altered = *good;
            // Putting in the same character would leave the value valid, and it would rightly be
            // accepted.
            if (altered[i] == replacement)
                continue;
            altered[i] = replacement;
            EXPECT_FALSE(UnprotectString(altered).has_value()) << i;
        }
    }
    EXPECT_FALSE(UnprotectString(*good + u"A").has_value());
    EXPECT_FALSE(UnprotectString(u"password").has_value());
    EXPECT_FALSE(UnprotectString(u"TSP1:").has_value());
    EXPECT_FALSE(UnprotectString(u"TSP1:!!!!").has_value());
    // The many refusals must not have harmed the key: the untouched value still opens.
    EXPECT_EQ(UnprotectString(*good), u"password");
}

TEST_F(DataProtectionTest, DamagedKeyFileIsNeverReplaced)
{
    const std::optional<std::u16string> before = ProtectString(u"password");
    ASSERT_TRUE(before);
    // Leaves 5 bytes where a key has 32. The temporary stream closes at the end of the statement,
    // so the damage is on disk before the next call.
    std::ofstream(KeyFile("config-a"), std::ios::binary | std::ios::trunc) << "short";
    EXPECT_FALSE(ProtectString(u"password").has_value()) << "no key, no protection";
    EXPECT_FALSE(UnprotectString(*before).has_value());
    // The file must still hold the damaged bytes. A new key written over it would make the loss of
    // the earlier values final, even if the old key could be restored.
    std::ifstream in(KeyFile("config-a"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "short");
}

TEST_F(DataProtectionTest, UnwritableConfigFolderGivesNoProtection)
{
    // A regular file stands where the configuration folder should be, so no key folder can be
    // created below it. Unlike file permissions, this also stops a test run as root.
    std::ofstream(m_root / "config-file") << "not a folder";
    UseConfig("config-file");
    EXPECT_FALSE(ProtectString(u"password").has_value());
    setenv("XDG_CONFIG_HOME", "relative/path", 1); // ignored: only an absolute path counts
    EXPECT_EQ(DataProtectionKeyPath(), (m_root / "home" / ".config" / "tessaro" / "protection.key").string());
}

} // namespace

// File attributes on POSIX permissions, and where the program finds itself.
#include "platform/FileAttributes.h"

#include "platform/ModulePath.h"
#include "platform/Utf8.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class FileAttributesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The name matters only in that it has no leading dot, because a dot file counts as hidden
        // and would change the attributes expected below.
        m_file = m_folder / "setting.ini";
        std::ofstream(m_file) << "x";
        // The explicit chmod makes the starting mode independent of the umask. Setting the
        // read-only attribute should then clear just 0200, giving 0440.
        ASSERT_EQ(chmod(m_file.c_str(), 0640), 0);
    }
    mode_t Mode() const
    {
        struct stat st {};
        EXPECT_EQ(stat(m_file.c_str(), &st), 0);
        // The mask drops the file type bits of st_mode and keeps the permission, setuid, setgid
        // and sticky bits.
        return st.st_mode & 07777;
    }
    std::u16string File() const { return Utf8ToUtf16(m_file.string()); }

    // m_temp must stay declared before m_folder, whose initializer reads it; members are
    // initialized in declaration order.
    tessaro::test::TempDir m_temp;
    const fs::path m_folder = m_temp.path();
    fs::path m_file;
};

TEST_F(FileAttributesTest, ReadOnlyIsTheOwnersWritePermission)
{
    EXPECT_EQ(GetFileAttributesW(File()), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(SetFileAttributesW(File(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(Mode(), 0440u);
    // The hidden flag set above is accepted but not stored: the name has no leading dot, so only
    // read-only comes back.
    EXPECT_EQ(GetFileAttributesW(File()), FILE_ATTRIBUTE_READONLY);
    // Exactly "hidden": the read-only attribute goes, so the owner may write again.
    ASSERT_TRUE(SetFileAttributesW(File(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(Mode(), 0640u);
    ASSERT_TRUE(SetFileAttributesW(File(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(Mode(), 0640u);
}

TEST_F(FileAttributesTest, MissingFileFailsAndFoldersAreFolders)
{
    const std::u16string missing = Utf8ToUtf16((m_folder / "missing.ini").string());
    EXPECT_EQ(GetFileAttributesW(missing), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(SetFileAttributesW(missing, FILE_ATTRIBUTE_HIDDEN));
    // A failed set must not create the file.
    EXPECT_FALSE(fs::exists(m_folder / "missing.ini"));
    EXPECT_EQ(GetFileAttributesW(Utf8ToUtf16(m_folder.string())), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(u""), INVALID_FILE_ATTRIBUTES);

    const fs::path dotFile = m_folder / ".hidden";
    std::ofstream(dotFile) << "x";
    // Only the hidden bit is tested here, so other attributes may be present.
    EXPECT_TRUE(GetFileAttributesW(Utf8ToUtf16(dotFile.string())) & FILE_ATTRIBUTE_HIDDEN);
}

TEST(ModulePath, IsTheRunningExecutable)
{
    const std::u16string path = GetModuleFilePath();
    EXPECT_EQ(Utf16ToUtf8(path), fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(fs::path(Utf16ToUtf8(path)).filename(), "platform_tests");
    const std::u16string folder = GetModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), u'/');
    // The folder keeps its trailing slash, so the file name can be appended directly. This check
    // and the one above depend on the test binary being called platform_tests.
    EXPECT_EQ(folder + u"platform_tests", path);
}

} // namespace

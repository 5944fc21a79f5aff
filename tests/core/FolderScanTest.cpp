#include <gtest/gtest.h>

#include <sys/stat.h>

#include "CoreFixtures.h"
#include "TestOwner.h"
#include "core/FolderScan.h"

namespace {

std::vector<std::string> Names(const std::vector<FileItem>& items)
{
    std::vector<std::string> names;
    for (const FileItem& item : items)
        names.push_back(U8(item.FileName));
    return names;
}

// A corpus copy that the search takes: the corpus is read-only, and so would be its copies.
void CopyWritable(const std::string& name, const TempDir& dir, const std::string& as)
{
    fs::permissions(CopyCorpusFile(name, dir.path(), as), fs::perms::owner_write, fs::perm_options::add);
}

std::string Folder(const TempDir& dir)
{
    return dir.path().string() + "/";
}

TEST(FolderPdfFiles, TakesOnlyVisibleWritableRegularPdfFilesOneLevelDeep)
{
    TempDir dir;
    const std::string pdf = "%PDF-1.4\n"; // the listing does not probe
    WriteAll(dir / "b.pdf", pdf);
    WriteAll(dir / "A.PDF", pdf);
    WriteAll(dir / "c.Pdf", pdf);
    WriteAll(dir / ".hidden.pdf", pdf);
    WriteAll(dir / "notes.txt", pdf);
    WriteAll(dir / "pdf", pdf);
    WriteAll(dir / "x.pdf.bak", pdf);
    WriteAll(dir / "readonly.pdf", pdf);
    fs::permissions(dir / "readonly.pdf", fs::perms::owner_read);
    fs::create_directories(dir / "folder.pdf");
    WriteAll(dir.Sub("sub") / "deep.pdf", pdf);
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);

    const std::vector<FileItem> items = core::FolderPdfFiles(U16(Folder(dir)));
    // Code-unit order: capitals first.
    EXPECT_EQ(Names(items), (std::vector<std::string>{"A.PDF", "b.pdf", "c.Pdf"}));
    for (const FileItem& item : items) {
        EXPECT_EQ(U8(item.FolderPath), Folder(dir));
        EXPECT_EQ(item.PageFrom, 1);
        EXPECT_EQ(item.PageTo, 1);
        EXPECT_EQ(item.EncryptState, Unencrypted);
        EXPECT_EQ(item.ProcessState, WaitingConversion);
        EXPECT_TRUE(item.Password.empty());
    }
}

TEST(FolderPdfFiles, AFolderThatCannotBeListedGivesNothing)
{
    TempDir dir;
    EXPECT_TRUE(core::FolderPdfFiles(U16(Folder(dir) + "missing/")).empty());
    EXPECT_TRUE(core::FolderPdfFiles(U16(Folder(dir))).empty());
}

TEST(ScanFolder, AddsWhatTheProbeAcceptsAndIsNotListedYet)
{
    if (!HaveCorpus())
        GTEST_SKIP() << "no corpus";
    TempDir dir;
    CopyWritable("plain-simple-xetex.pdf", dir, "listed.pdf");
    CopyWritable("plain-simple-xetex.pdf", dir, "new.pdf");
    CopyWritable("r4-aes-128-user-owner.pdf", dir, "protected.pdf");
    CopyWritable("not-a-pdf.pdf", dir, "refused.pdf");
    TestOwner owner;
    owner.Add(MakeItem(dir.path(), "listed.pdf"));

    EXPECT_EQ(core::ScanFolder(owner, U16(Folder(dir))), 2u);
    const FileItemList list = owner.List();
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(U8(list.At(1).FileName), "new.pdf");
    EXPECT_EQ(list.At(1).ProcessState, WaitingConversion);
    EXPECT_EQ(U8(list.At(2).FileName), "protected.pdf");
    EXPECT_EQ(list.At(2).EncryptState, Encrypted);
    EXPECT_EQ(list.At(2).ProcessState, WaitingDecryption);
    EXPECT_TRUE(owner.Boxes().empty()) << "refusals are the caller's to report";

    // A second search of the same folder finds everything listed.
    EXPECT_EQ(core::ScanFolder(owner, U16(Folder(dir))), 0u);
    EXPECT_EQ(owner.List().Count(), 3u);
}

} // namespace

/*
 * Follows a folder on its way into the file list: first the bare listing, which goes by name and
 * file type, then the scan that probes what was listed and appends to the owner's list, and
 * finally a batch run over scanned items. The listing tests make do with tiny stubs, while the
 * scan tests need real PDFs and skip when the corpus is absent. Folders go in as UTF-16 text
 * ending in a slash, and results are read back from the returned items, the owner's list and
 * recorded boxes, and the output folder.
 */
#include <gtest/gtest.h>

#include "support/Skip.h"

#include <map>
#include <sys/stat.h>

#include "CoreFixtures.h"
#include "TestOwner.h"
#include "core/BatchWorker.h"
#include "core/FolderScan.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"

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
    // The closing slash is part of the value: the tests append a subfolder name directly and
    // compare the whole string with an item's FolderPath.
    return dir.path().string() + "/";
}

TEST(FolderPdfFiles, TakesVisibleRegularPdfFilesOneLevelDeepReadOnlyOnesToo)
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
    // The write bit goes only after the contents are in place; the listing must still take the
    // file.
    fs::permissions(dir / "readonly.pdf", fs::perms::owner_read);
    fs::create_directories(dir / "folder.pdf");
    WriteAll(dir.Sub("sub") / "deep.pdf", pdf);
    // A FIFO has to be ruled out by its type, since a plain open for reading would block until a
    // writer came.
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);

    const std::vector<FileItem> items = core::FolderPdfFiles(U16(Folder(dir)));
    // Code-unit order: capitals first.
    EXPECT_EQ(Names(items), (std::vector<std::string>{"A.PDF", "b.pdf", "c.Pdf", "readonly.pdf"}));
    for (const FileItem& item : items) {
        EXPECT_EQ(U8(item.FolderPath), Folder(dir));
        // The stub has no pages to count, so 1 to 1 and Unencrypted are what an item carries
        // before any probe.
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
    // An existing but empty folder gives the same empty result, so callers cannot tell the two
    // cases apart by it.
    EXPECT_TRUE(core::FolderPdfFiles(U16(Folder(dir))).empty());
}

TEST(ScanFolder, AddsWhatTheProbeAcceptsAndIsNotListedYet)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    TempDir dir;
    CopyWritable("plain-simple-xetex.pdf", dir, "listed.pdf");
    CopyWritable("plain-simple-xetex.pdf", dir, "new.pdf");
    CopyWritable("r4-aes-128-user-owner.pdf", dir, "protected.pdf");
    CopyWritable("not-a-pdf.pdf", dir, "refused.pdf");
    TestOwner owner;
    owner.Add(MakeItem(dir.path(), "listed.pdf"));

    // Of the four candidates, listed.pdf is already in the list and refused.pdf fails the probe,
    // which leaves two. They follow the existing item, in name order.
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

// A name that is not UTF-8 is the file system's bytes all the same: the search, the probe and the
// run reach that file, and never the one whose name the bytes would become in UTF-8 (U+FFFD).
TEST(ScanFolder, NamesThatAreNotUtf8ReachTheirOwnFile)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    TempDir dir;
    const std::string latin1 = "caf\xE9.pdf";              // one page
    const std::string replacement = "caf\xEF\xBF\xBD.pdf"; // thirty pages
    CopyWritable("plain-simple-xetex.pdf", dir, latin1);
    CopyWritable("plain-acrobat5-base-30p.pdf", dir, replacement);
    TestOwner owner;
    EXPECT_EQ(core::ScanFolder(owner, U16(Folder(dir))), 2u);
    const FileItemList list = owner.List();
    ASSERT_EQ(list.Count(), 2u);
    std::map<std::string, std::int32_t> pages;
    // Keyed by the file system's bytes, the two names stay distinct, and PageTo shows which file
    // the probe really opened: 1 page or 30.
    for (const FileItem& item : list)
        pages[Utf16ToNative(item.FileName)] = item.PageTo;
    EXPECT_EQ(pages, (std::map<std::string, std::int32_t>{{latin1, 1}, {replacement, 30}}));

    // Created inside the scanned folder, but only after the scan, so it plays no part in the count
    // above.
    const fs::path out = dir.Sub("out");
    owner.encrypt.UseOpenPassword = 0;
    owner.encrypt.UseOwnerPassword = 0;
    owner.output.CoverSourceFile = 0;
    owner.output.AddTimeToEnd = 0;
    owner.output.OutputPath = U16(out.string() + "/");
    owner.running = 1;
    core::BatchWorker(owner);
    EXPECT_EQ(owner.Boxes(), std::vector<OwnerEvent>{BoxEvent(core::ids::Success, core::ids::Notice, MB_OK)})
        << Describe(owner.Events());
    EXPECT_EQ(FileNames(out), (std::vector<std::string>{latin1, replacement}));
    // The page counts prove that each output came from its own source; the names alone would also
    // match if the two had been swapped.
    EXPECT_EQ(QpdfPageCount(out / latin1), 1);
    EXPECT_EQ(QpdfPageCount(out / replacement), 30);
}

} // namespace

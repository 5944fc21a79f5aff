#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CoreFixtures.h"
#include "TestOwner.h"
#include "core/PasswordUnlock.h"
#include "core/PdfProbe.h"
#include "support/PdfFixtures.h"
#include "support/Skip.h"

namespace {

// Every column stays text. Only pages is turned into a number, and only for rows whose page count
// is compared, so the other rows need no number there.
struct ManifestRow {
    std::string file, userPassword, ownerPassword, encryption, pages, opensWithoutPassword;
};

// A manifest that cannot be opened gives an empty result and no error here; the row count check in
// the calling test catches that.
std::vector<ManifestRow> ReadManifest()
{
    std::vector<ManifestRow> rows;
    std::ifstream in(CorpusFile("MANIFEST.tsv"));
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream s(line);
        std::string cell;
        while (std::getline(s, cell, '\t'))
            cells.push_back(cell);
        // The highest cell used is number 10, so a row needs 11. An empty cell after the last tab
        // is not delivered by getline, so a row whose eleventh column is empty counts 10 cells and
        // is skipped.
        if (cells.size() < 11)
            continue;
        // Filled by position: the order of the cells must follow the order of the members in
        // ManifestRow.
        rows.push_back({cells[0], cells[5], cells[6], cells[7], cells[9], cells[10]});
    }
    return rows;
}

TEST(ProbePdfFile, EveryCorpusRow)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    const std::vector<ManifestRow> rows = ReadManifest();
    ASSERT_GT(rows.size(), 30u);
    for (const ManifestRow& row : rows) {
        SCOPED_TRACE(row.file);
        FileItem item = MakeItem(CorpusFile(""), row.file);
        const FileItem fresh = item;
        const bool added = core::ProbePdfFile(item);
        FileItem explained = fresh;
        const core::ProbeOutcome outcome = core::ProbePdfFileFor(explained);
        EXPECT_EQ(outcome == core::ProbeOutcome::Taken || outcome == core::ProbeOutcome::UnsupportedSecurity,
                  added);
        EXPECT_EQ(outcome == core::ProbeOutcome::UnsupportedSecurity,
                  row.encryption.find("unsupported") != std::string::npos);
        EXPECT_EQ(explained.EncryptState, item.EncryptState); // the same verdict on the item
        EXPECT_EQ(explained.PageTo, item.PageTo);
        if (row.encryption.find("unreadable") != std::string::npos) {
            EXPECT_FALSE(added);
            EXPECT_EQ(item.PageTo, fresh.PageTo); // left exactly as it was
            EXPECT_EQ(item.EncryptState, fresh.EncryptState);
            EXPECT_EQ(item.ProcessState, fresh.ProcessState);
            continue;
        }
        ASSERT_TRUE(added);
        EXPECT_EQ(item.PageFrom, 1);
        EXPECT_TRUE(item.Password.empty());
        if (row.encryption.find("unsupported") != std::string::npos) {
            // An unsupported security handler is no refusal and no password question.
            EXPECT_EQ(item.EncryptState, Unencrypted);
            EXPECT_EQ(item.ProcessState, WaitingConversion);
            EXPECT_EQ(item.PageTo, 0);
        } else if (row.encryption == "none") {
            EXPECT_EQ(item.EncryptState, Unencrypted);
            EXPECT_EQ(item.ProcessState, WaitingConversion);
            EXPECT_EQ(item.PageTo, std::stoi(row.pages)); // the page tree, not a bogus /Count
        } else if (row.opensWithoutPassword == "no") {
            EXPECT_EQ(item.EncryptState, Encrypted);
            EXPECT_EQ(item.ProcessState, WaitingDecryption);
            EXPECT_EQ(item.PageTo, 0); // not loaded: "Unobtainable"
        } else {
            // Opens without a password: locked only by a permissions password of its own.
            const bool hasOwner = !row.ownerPassword.empty() && row.ownerPassword != "-";
            EXPECT_EQ(item.EncryptState, hasOwner ? Encrypted : Unencrypted);
            EXPECT_EQ(item.ProcessState, hasOwner ? WaitingDecryption : WaitingConversion);
            EXPECT_EQ(item.PageTo, std::stoi(row.pages));
        }
    }
}

TEST(AddFileItem, SameFileTwiceIsListedOnce)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    TempDir tmp;
    TestOwner owner;
    const fs::path folder = tmp.Sub("docs");
    CopyCorpusFile("plain-acrobat5-base-30p.pdf", folder, "a.pdf");
    EXPECT_TRUE(core::AddFileItem(owner, MakeItem(folder, "a.pdf")));
    EXPECT_FALSE(core::AddFileItem(owner, MakeItem(folder, "a.pdf")));
    const FileItemList list = owner.List();
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0).PageTo, 30);
    EXPECT_EQ(list.At(0).ProcessState, WaitingConversion);
}

// One file is one input, whichever name reaches it: a folder link under an upper-case name, a
// "..", a doubled separator, a hard link. Another file of the same content is another input.
TEST(AddFileItem, TheSameFileUnderAnotherNameIsOneItem)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    TempDir tmp;
    TestOwner owner;
    const fs::path folder = tmp.Sub("docs");
    CopyCorpusFile("r2-rc4-40-owner-only-master.pdf", folder, "a.pdf");
    CopyCorpusFile("r2-rc4-40-owner-only-master.pdf", folder, "copy.pdf");
    fs::create_directories(folder / "sub");
    fs::create_directory_symlink(folder, tmp / "DOCS"); // the same folder under an upper-case name
    fs::create_hard_link(folder / "a.pdf", tmp / "hard.pdf");
    EXPECT_TRUE(core::AddFileItem(owner, MakeItem(folder, "a.pdf")));
    const std::pair<fs::path, const char*> sameFile[] = {
        {tmp / "DOCS", "a.pdf"},
        {folder / "sub" / "..", "a.pdf"},
        {fs::path(folder.string() + "//"), "a.pdf"},
        {tmp.path(), "hard.pdf"},
    };
    for (const auto& [where, name] : sameFile)
        EXPECT_FALSE(core::AddFileItem(owner, MakeItem(where, name))) << where << " " << name;
    EXPECT_TRUE(core::AddFileItem(owner, MakeItem(folder, "copy.pdf"))) << "another file, the same bytes";
    const FileItemList list = owner.List();
    ASSERT_EQ(list.Count(), 2u);
    for (const FileItem& item : list) {
        EXPECT_EQ(item.EncryptState, Encrypted);
        EXPECT_EQ(item.ProcessState, WaitingDecryption);
        EXPECT_EQ(item.PageTo, 30);
    }
    EXPECT_EQ(list.At(0).FileName, u"a.pdf");
    EXPECT_EQ(list.At(1).FileName, u"copy.pdf");
}

TEST(AddFileItem, RefusedFileIsNotAdded)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    TestOwner owner;
    EXPECT_FALSE(core::AddFileItem(owner, MakeItem(CorpusFile(""), "not-a-pdf.pdf")));
    EXPECT_FALSE(core::AddFileItem(owner, MakeItem(CorpusFile(""), "no-such-file.pdf")));
    EXPECT_EQ(owner.List().Count(), 0u);
    EXPECT_TRUE(owner.Events().empty()); // the probe shows nothing

    // The reasons, for a caller that tells them.
    FileItem notPdf = MakeItem(CorpusFile(""), "not-a-pdf.pdf");
    EXPECT_EQ(core::ProbePdfFileFor(notPdf), core::ProbeOutcome::NotPdf);
    FileItem missing = MakeItem(CorpusFile(""), "no-such-file.pdf");
    EXPECT_EQ(core::ProbePdfFileFor(missing), core::ProbeOutcome::Unreadable);
}

// Of the refusals, only a file whose page tree gives no page is told to the owner, for the
// window's notice; it is not listed either.
TEST(AddFileItem, AFileWithoutAReadablePageIsToldToTheOwner)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    TempDir dir;
    WriteAll(dir / "pageless.pdf",
             PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 2 /Kids [ 3 ] >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}));
    TestOwner owner;
    EXPECT_FALSE(core::AddFileItem(owner, MakeItem(CorpusFile(""), "not-a-pdf.pdf")));
    EXPECT_FALSE(core::AddFileItem(owner, MakeItem(dir.path(), "pageless.pdf")));
    EXPECT_FALSE(core::AddFileItem(owner, MakeItem(CorpusFile(""), "no-such-file.pdf")));
    EXPECT_TRUE(core::AddFileItem(owner, MakeItem(CorpusFile(""), "plain-simple-xetex.pdf")));
    EXPECT_EQ(owner.List().Count(), 1u);
    const std::u16string pageless = MakeItem(dir.path(), "pageless.pdf").FullPath();
    EXPECT_EQ(owner.Pageless(), std::vector<std::u16string>{pageless});
}

} // namespace

TEST(ProbePdfFile, SignedInputIsMarkedAndStillAdded)
{
    TempDir dir;
    WriteAll(dir / "signed.pdf", SignedPdf());
    FileItem item = MakeItem(dir.path(), "signed.pdf");
    ASSERT_TRUE(core::ProbePdfFile(item));
    EXPECT_TRUE(item.Signed);
    EXPECT_EQ(item.EncryptState, Unencrypted);
    EXPECT_EQ(item.ProcessState, WaitingConversion);
    EXPECT_EQ(item.PageTo, 1);

    // A signature field without a /V entry holds no signature yet, so the presence of the field
    // alone must not set the flag.
    WriteAll(dir / "form.pdf", FormPdf("4 0 R", {"<< /FT /Sig /T (Empty) >>"}));
    FileItem unsignedForm = MakeItem(dir.path(), "form.pdf");
    ASSERT_TRUE(core::ProbePdfFile(unsignedForm));
    EXPECT_FALSE(unsignedForm.Signed);
}

TEST(ProbePdfFile, SignatureBehindAnOpenPasswordIsKnownOnceUnlocked)
{
    TempDir dir;
    WriteAll(dir / "signed.pdf", SignedPdf());
    // Needs qpdf to be installed. "open" is the user password and "owner" the owner password; any
    // exit code but 0 ends the test with the tool's output.
    const ProcessResult made = RunProcess({"qpdf", "--encrypt", "open", "owner", "256", "--",
                                           (dir / "signed.pdf").string(), (dir / "locked.pdf").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    FileItem item = MakeItem(dir.path(), "locked.pdf");
    ASSERT_TRUE(core::ProbePdfFile(item));
    EXPECT_EQ(item.EncryptState, Encrypted);
    EXPECT_FALSE(item.Signed); // not known before the password
    // The owner password is enough to unlock, and the check fills in the flag on the same item
    // that was probed.
    ASSERT_TRUE(core::CheckFilePassword(item, u"owner"));
    EXPECT_TRUE(item.Signed);
}

// The probe looks into a page tree only where a /Count does not match the node's kids: a deep
// tree whose counts all disagree is refused like a damaged file (the walk would be too deep),
// one whose counts hold is taken at its word, and a bogus count deep down is found.
TEST(ProbePdfFile, PageTreeTooDeepToLookIntoIsRefused)
{
    TempDir dir;
    WriteAll(dir / "deep.pdf", PageTreeChainPdf(25000, 2));
    FileItem item = MakeItem(dir.path(), "deep.pdf");
    const FileItem fresh = item;
    EXPECT_FALSE(core::ProbePdfFile(item));
    EXPECT_EQ(item.PageTo, fresh.PageTo);

    // As deep as the refused chain and different only in the second argument, which shows that
    // depth alone is no reason to refuse.
    WriteAll(dir / "consistent.pdf", PageTreeChainPdf(25000, 1));
    FileItem consistent = MakeItem(dir.path(), "consistent.pdf");
    ASSERT_TRUE(core::ProbePdfFile(consistent));
    EXPECT_EQ(consistent.PageTo, 1);

    // The 99 must not come out as the page count; the probe has to arrive at 3.
    WriteAll(dir / "fine.pdf", PageTreeChainPdf(300, 3, 99));
    FileItem fine = MakeItem(dir.path(), "fine.pdf");
    ASSERT_TRUE(core::ProbePdfFile(fine));
    EXPECT_EQ(fine.PageTo, 3);
}

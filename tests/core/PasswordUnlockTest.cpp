#include <gtest/gtest.h>

#include "support/Skip.h"

#include "CoreFixtures.h"
#include "TestOwner.h"
#include "core/BatchWorker.h"
#include "core/CoreMessages.h"
#include "core/PasswordUnlock.h"
#include "core/PdfProbe.h"
#include "pdfengine/PdfTk.h"

namespace {

// The code the engine raises when it loads the file, 0 when it loads.
int EngineLoadError(const fs::path& file, const std::u16string& password)
{
    try {
        // The path and the input are declared before the document, so they are destroyed after it
        // and outlive its use of them.
        PdfTk::PtlParamString path(file.string().c_str());
        PdfTk::PtlParamInput input(path);
        PdfTk::PtlPDFDocument document;
        // An empty string means that no password is set at all. Setting it has to come before
        // load, which is where the password is needed.
        if (!password.empty())
            document.setPassword(PdfTk::PtlParamString(password));
        document.load(input, false);
        return 0;
    } catch (const PdfTk::PtlException& e) {
        return e.getErrorCode();
    }
}

// The refusal's box, which names the file.
OwnerEvent Refusal(const char16_t* name)
{
    return BoxEvent(ids::InvalidPasswordNamed, ids::Notice, MB_OK, {name});
}

class UnlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveCorpus())
            TESSARO_SKIP() << "no corpus";
    }

    // Lists the file as the intake would (probed), selects it and returns its row.
    std::ptrdiff_t List(const fs::path& folder, const std::string& name)
    {
        FileItem item = MakeItem(folder, name);
        // Probing comes before Add because the list holds its own state for the row, and the
        // unlock tests expect to find it already marked as encrypted. EXPECT is used because
        // ASSERT cannot return from a function that yields a value.
        EXPECT_TRUE(core::ProbePdfFile(item));
        owner.Add(item);
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(owner.List().Count()) - 1;
        owner.selectedRow = row;
        return row;
    }

    // The result says whether there was a valid selected row to work on, not whether the password
    // was right: a wrong password also gives true. The lambda writes to a local variable, so
    // CallOnUiThread must not return before it has run.
    bool Unlock(const std::u16string& password)
    {
        bool handled = false;
        owner.CallOnUiThread([&] { handled = core::UnlockSelectedFile(owner, password); });
        return handled;
    }

    // Returns a copy, so a test has to call this again after Unlock to see the new state. The row
    // must be valid: -1 would become a huge index.
    FileItem Item(std::ptrdiff_t row) { return owner.List().At(static_cast<std::size_t>(row)); }

    TempDir tmp;
    TestOwner owner;
};

// r4-aes-128-user-owner.pdf: open password 1234, permissions password 5678.
TEST_F(UnlockTest, OnlyTheOwnerPasswordUnlocksAFileThatHasBoth)
{
    const std::ptrdiff_t row = List(CorpusFile(""), "r4-aes-128-user-owner.pdf");
    ASSERT_EQ(Item(row).EncryptState, Encrypted);
    ASSERT_EQ(Item(row).PageTo, 0);

    EXPECT_TRUE(Unlock(u"1234")); // the open password alone is refused
    EXPECT_EQ(owner.Events(), std::vector<OwnerEvent>{Refusal(u"r4-aes-128-user-owner.pdf")});
    FileItem item = Item(row);
    EXPECT_EQ(item.EncryptState, Encrypted);
    EXPECT_EQ(item.ProcessState, WaitingDecryption);
    EXPECT_TRUE(item.Password.empty());
    EXPECT_EQ(item.PageTo, 1); // the document did load

    EXPECT_TRUE(Unlock(u"5678"));
    const std::vector<OwnerEvent> expected = {Refusal(u"r4-aes-128-user-owner.pdf"),
                                              PostEvent(WM_REFRESH_LIST, 0, 0)};
    EXPECT_EQ(owner.Events(), expected) << Describe(owner.Events());
    item = Item(row);
    EXPECT_EQ(item.EncryptState, Decrypted);
    EXPECT_EQ(item.ProcessState, WaitingConversion);
    EXPECT_EQ(item.Password, u"5678");
    EXPECT_EQ(item.PageTo, 1);
}

TEST_F(UnlockTest, FileWithOnlyAnOpenPasswordIsUnlockedByIt)
{
    // Written by the worker itself: an open password and no permissions password.
    const fs::path src = tmp.Sub("src");
    const fs::path out = tmp.Sub("out");
    CopyCorpusFile("plain-acrobat5-base-30p.pdf", src, "doc.pdf");
    {
        // A separate owner in its own scope keeps the events of the writing run out of the
        // fixture's record, which is compared exactly at the end.
        TestOwner writer;
        writer.Add(MakeItem(src, "doc.pdf"));
        writer.encrypt.UseOpenPassword = 1;
        writer.encrypt.OpenPassword = u"only-open";
        // With this on, the output would have a second password and the open password alone would
        // no longer unlock it.
        writer.encrypt.UseOwnerPassword = 0;
        writer.output.CoverSourceFile = 0;
        writer.output.AddTimeToEnd = 0;
        writer.output.OutputPath = U16(out.string() + "/");
        writer.running = 1;
        core::BatchWorker(writer);
        ASSERT_TRUE(fs::exists(out / "doc.pdf")) << Describe(writer.Events());
    }
    const std::ptrdiff_t row = List(out, "doc.pdf");
    ASSERT_EQ(Item(row).ProcessState, WaitingDecryption);
    EXPECT_TRUE(Unlock(u"only-open"));
    const FileItem item = Item(row);
    EXPECT_EQ(item.EncryptState, Decrypted);
    EXPECT_EQ(item.ProcessState, WaitingConversion);
    EXPECT_EQ(item.Password, u"only-open");
    EXPECT_EQ(item.PageTo, 30);
    EXPECT_EQ(owner.Events(), std::vector<OwnerEvent>{PostEvent(WM_REFRESH_LIST, 0, 0)});
}

TEST_F(UnlockTest, WrongPasswordsAreRefusedExactlyAsTyped)
{
    const std::ptrdiff_t row = List(CorpusFile(""), "r4-aes-128-user-owner.pdf");
    for (const std::u16string typed : {u"wrong", u"5678 ", u" 5678", u"56789"}) {
        EXPECT_TRUE(Unlock(typed));
        const FileItem item = Item(row);
        EXPECT_EQ(item.EncryptState, Encrypted);
        EXPECT_EQ(item.ProcessState, WaitingDecryption);
        EXPECT_TRUE(item.Password.empty());
        EXPECT_EQ(item.PageTo, 0); // a refused load records nothing
    }
    EXPECT_EQ(owner.Boxes().size(), 4u);
    for (const OwnerEvent& e : owner.Events())
        EXPECT_EQ(e, Refusal(u"r4-aes-128-user-owner.pdf"));
}

TEST_F(UnlockTest, NoValidSelectionDoesNothing)
{
    List(CorpusFile(""), "r4-aes-128-user-owner.pdf");
    // The list has one row, so 1 is the first index past the end. The password is the right one,
    // which leaves the selection as the sole reason for the false result.
    for (std::ptrdiff_t row : {std::ptrdiff_t(-1), std::ptrdiff_t(1), std::ptrdiff_t(7)}) {
        owner.selectedRow = row;
        EXPECT_FALSE(Unlock(u"5678"));
    }
    EXPECT_TRUE(owner.Events().empty());
    EXPECT_EQ(Item(0).EncryptState, Encrypted);
}

TEST(CheckFilePassword, ErrorCodesDecideTheOutcome)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    TempDir tmp;
    // 3001: a wrong open password makes the load fail.
    FileItem wrong = MakeItem(CorpusFile(""), "r6-aes-256-pdfbox-user-owner.pdf");
    wrong.EncryptState = Encrypted;
    wrong.ProcessState = WaitingDecryption;
    ASSERT_EQ(EngineLoadError(CorpusFile("r6-aes-256-pdfbox-user-owner.pdf"), u"nope"), 3001);
    EXPECT_FALSE(core::CheckFilePassword(wrong, u"nope"));
    EXPECT_EQ(wrong.EncryptState, Encrypted);
    EXPECT_TRUE(wrong.Password.empty());

    // 1002: the file cannot be read (a folder stands where the file was).
    const fs::path folder = tmp.Sub("unreadable");
    fs::create_directory(folder / "gone.pdf");
    FileItem unreadable = MakeItem(folder, "gone.pdf");
    unreadable.EncryptState = Encrypted;
    unreadable.ProcessState = WaitingDecryption;
    ASSERT_EQ(EngineLoadError(folder / "gone.pdf", u"any"), 1002);
    EXPECT_FALSE(core::CheckFilePassword(unreadable, u"any"));
    EXPECT_EQ(unreadable.EncryptState, Encrypted);
    EXPECT_TRUE(unreadable.Password.empty());

    // 1001 lies outside the table: no password problem, no verdict either.
    FileItem notPdf = MakeItem(CorpusFile(""), "not-a-pdf.pdf");
    notPdf.EncryptState = Encrypted;
    notPdf.ProcessState = WaitingDecryption;
    ASSERT_EQ(EngineLoadError(CorpusFile("not-a-pdf.pdf"), u"any"), 1001);
    EXPECT_TRUE(core::CheckFilePassword(notPdf, u"any"));
    EXPECT_EQ(notPdf.EncryptState, Encrypted);
    EXPECT_TRUE(notPdf.Password.empty());
}

TEST_F(UnlockTest, ErrorOutsideTheTableMovesTheItemOnWithoutAPassword)
{
    const fs::path folder = tmp.Sub("docs");
    CopyCorpusFile("r4-aes-128-user-owner.pdf", folder, "doc.pdf");
    // Listing must come before the replacement, since the probe would not accept the file that
    // takes its place.
    const std::ptrdiff_t row = List(folder, "doc.pdf");
    // The file is replaced by one that is no PDF after it was listed: the engine answers 1001.
    CopyCorpusFile("not-a-pdf.pdf", folder, "doc.pdf");
    EXPECT_TRUE(Unlock(u"5678"));
    EXPECT_EQ(owner.Events(), std::vector<OwnerEvent>{PostEvent(WM_REFRESH_LIST, 0, 0)});
    const FileItem item = Item(row);
    // An item can thus wait for conversion while still marked as encrypted, so ProcessState alone
    // does not prove that a password was found.
    EXPECT_EQ(item.EncryptState, Encrypted);
    EXPECT_EQ(item.ProcessState, WaitingConversion);
    EXPECT_TRUE(item.Password.empty());
}

TEST_F(UnlockTest, UnreadableFileShowsTheRefusal)
{
    const fs::path folder = tmp.Sub("docs");
    CopyCorpusFile("r4-aes-128-user-owner.pdf", folder, "doc.pdf");
    const std::ptrdiff_t row = List(folder, "doc.pdf");
    fs::remove(folder / "doc.pdf");
    fs::create_directory(folder / "doc.pdf"); // 1002
    EXPECT_TRUE(Unlock(u"5678"));
    EXPECT_EQ(owner.Events(), std::vector<OwnerEvent>{Refusal(u"doc.pdf")});
    EXPECT_EQ(Item(row).ProcessState, WaitingDecryption);
}

} // namespace

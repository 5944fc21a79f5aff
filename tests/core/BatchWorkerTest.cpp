/*
 * Runs the batch worker on PDFs in temporary folders and checks both what its owner was told and
 * what is left on disk. A test fills a TestOwner with items, encryption and output settings, sets
 * the running flag and calls the worker directly; the owner records posts, boxes and resets in
 * order, and callbacks or queued answers play the user. Outputs are then read back with qpdf and
 * pdfinfo, independently of the engine that wrote them. The reset at the end of a run wipes the
 * outcome of each file, so outcomes are taken from the events or captured while a box is open.
 */
#include <gtest/gtest.h>

#include "support/Skip.h"
#include <algorithm>
#include <atomic>

#include <ctime>
#include <fstream>
#include <mutex>
#include <regex>
#include <unistd.h>

#include "CoreFixtures.h"
#include "TestOwner.h"
#include "core/BatchWorker.h"
#include "core/CoreMessages.h"
#include "pdfengine/CopyCheckSeam.h"
#include "platform/Utf8.h"
#include "support/PdfFixtures.h"

namespace {

// The differing page counts, 1 and 30, let a test tell from an output which source it was made
// from.
const char* const kPlain = "plain-simple-xetex.pdf";       // 1 page
const char* const kThirty = "plain-acrobat5-base-30p.pdf"; // 30 pages
const char* const kAttachments = "plain-attachments-info-xmp.pdf";
const char* const kUserOwner = "r4-aes-128-user-owner.pdf"; // user 1234, owner 5678

using namespace core::ids;

// The question about an existing output, which carries that output's path.
OwnerEvent ExistsQuestion(const fs::path& output)
{
    // The path is part of the compared event, so a test that expects this box also checks which
    // output was asked about, not just that a question came.
    return BoxEvent(FileExistsNamed, Notice, MB_OKCANCEL, {U16(output.string())});
}

// The end-of-run notice of a run that did not convert every file it was given.
OwnerEvent NotConvertedBox(const char16_t* notConverted, const char16_t* total)
{
    // The count of files not converted comes first, then the total: "1", "2" means that one file
    // of two was not converted. Files that the run never reached count as not converted too.
    return BoxEvent(FilesNotConverted, Warning, MB_OK, {notConverted, total});
}

// gtest builds a new fixture object for each test, so the folder, the item list, the recorded
// events and the settings never carry over from one test to the next.
class BatchWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveCorpus())
            TESSARO_SKIP() << "no corpus";
        // Both passwords start switched off, so a test that sets no encryption gets unprotected
        // copies and has to switch on exactly the protection it wants to see.
        owner.encrypt.UseOpenPassword = 0;
        owner.encrypt.UseOwnerPassword = 0;
    }

    // Copies a corpus file into folder and lists it.
    void Add(const std::string& corpusName, const fs::path& folder, const std::string& as,
             FileItem* item = nullptr)
    {
        CopyCorpusFile(corpusName, folder, as);
        FileItem made = item ? *item : MakeItem(folder, as);
        // A caller's item supplies only the encryption state, password and process state. Its
        // folder and name are overwritten from the copied file, with the folder text taken from
        // MakeItem so that both kinds of item spell it alike.
        if (item) {
            made.FolderPath = MakeItem(folder, as).FolderPath;
            made.FileName = U16(as);
        }
        // The position in the list is the index that item events carry, so the order of the Add
        // calls matters: the third file added is reported as 2.
        owner.Add(made);
    }

    // Sends the outputs to a separate folder, with names equal to the sources' unless addTime is
    // set. A test that doesn't call this gets its outputs beside the source with the time suffix,
    // which is why such tests look for them with Suffixed(src, ...).
    void OutputInto(const fs::path& folder, bool addTime)
    {
        owner.output.CoverSourceFile = 0;
        owner.output.AddTimeToEnd = addTime ? 1 : 0;
        owner.output.OutputPath = U16(folder.string() + "/");
    }

    // The flag has to be set before the call, since with 0 the worker converts nothing. Because it
    // is set anew here and a finished run puts its files back to waiting, a test can call this
    // twice on the same list.
    void Run()
    {
        owner.running = 1;
        EXPECT_EQ(core::BatchWorker(owner), 0);
        owner.Drain();
    }

    // The reset turns completed, failed and unfinished files alike back to waiting, so this shows
    // that the reset took place and says nothing about how a file fared.
    void ExpectAllWaitingConversion()
    {
        for (const FileItem& item : owner.List())
            EXPECT_EQ(item.ProcessState, WaitingConversion) << U8(item.FileName);
        EXPECT_EQ(owner.running.load(), 0);
    }

    // The outputs of a source stem written with the time suffix.
    static std::vector<std::string> Suffixed(const fs::path& folder, const std::string& stem)
    {
        std::vector<std::string> found;
        // The stem goes into the pattern unescaped, so it must hold no regex metacharacters. The
        // whole name has to match: "one.pdf" does not, nor does a suffixed name with "_2" added
        // before its extension, a difference that the test for two outputs within one second
        // builds on.
        const std::regex pattern(stem + R"(_\d{8}_\d{6}\.pdf)");
        for (const std::string& name : FileNames(folder))
            if (std::regex_match(name, pattern))
                found.push_back(name);
        return found;
    }

    // Declared before the owner and therefore destroyed after it, so the folder still exists for
    // as long as the owner does.
    TempDir tmp;
    TestOwner owner;
};

TEST_F(BatchWorkerTest, PostedSequenceForOneFile)
{
    const fs::path src = tmp.Sub("src");
    Add(kPlain, src, "one.pdf");
    Run();
    // The complete list is compared, so an extra, missing or swapped event fails the test. An item
    // post carries the new state and then the list index. The run state is posted before the
    // closing box, and the reset follows that box, which leaves the final states in the list while
    // the user reads it.
    const std::vector<OwnerEvent> expected = {
        PostEvent(WM_ITEM_STATE, Converting, 0),
        PostEvent(WM_REFRESH_LIST, 0, 0),
        PostEvent(WM_ITEM_STATE, Completed, 0),
        PostEvent(WM_REFRESH_LIST, 0, 0),
        PostEvent(WM_RUN_STATE, 0, 0),
        BoxEvent(Success, Notice, MB_OK),
        ResetEvent(),
        PostEvent(WM_REFRESH_LIST, 0, 0),
    };
    EXPECT_EQ(owner.Events(), expected) << Describe(owner.Events());
    EXPECT_EQ(Suffixed(src, "one").size(), 1u);
    EXPECT_EQ(owner.Resets(), 1);
    EXPECT_TRUE(owner.ResetsRanOnUiThread());
    ExpectAllWaitingConversion();
}

TEST_F(BatchWorkerTest, NotRunningAtStartPostsOnlyTheRunState)
{
    const fs::path src = tmp.Sub("src");
    Add(kPlain, src, "one.pdf");
    // The worker is called directly here because Run() would set the flag to 1. With 0 there is no
    // box and no reset, only the post that tells the owner the run state.
    owner.running = 0;
    EXPECT_EQ(core::BatchWorker(owner), 0);
    EXPECT_EQ(owner.Events(), std::vector<OwnerEvent>{PostEvent(WM_RUN_STATE, 0, 0)});
    EXPECT_EQ(FileNames(src), std::vector<std::string>{"one.pdf"});
}

TEST_F(BatchWorkerTest, OnlyWaitingItemsAreProcessed)
{
    const fs::path src = tmp.Sub("src");
    FileItem locked;
    locked.EncryptState = Encrypted;
    locked.ProcessState = WaitingDecryption;
    FileItem done;
    done.ProcessState = Completed;
    FileItem failed;
    failed.ProcessState = Failed;
    Add(kUserOwner, src, "locked.pdf", &locked);
    Add(kPlain, src, "done.pdf", &done);
    Add(kPlain, src, "failed.pdf", &failed);
    Add(kPlain, src, "waiting.pdf");
    Run();
    // Index 3 is the only item reported. The closing box is Success although three of the four
    // listed files were passed over, so files that were not waiting at the start do not count as
    // unconverted.
    const std::vector<OwnerEvent> expected = {
        PostEvent(WM_ITEM_STATE, Converting, 3),
        PostEvent(WM_REFRESH_LIST, 0, 0),
        PostEvent(WM_ITEM_STATE, Completed, 3),
        PostEvent(WM_REFRESH_LIST, 0, 0),
        PostEvent(WM_RUN_STATE, 0, 0),
        BoxEvent(Success, Notice, MB_OK),
        ResetEvent(),
        PostEvent(WM_REFRESH_LIST, 0, 0),
    };
    EXPECT_EQ(owner.Events(), expected) << Describe(owner.Events());
    EXPECT_EQ(Suffixed(src, "waiting").size(), 1u);
    // Four sources plus the one output: the skipped files left nothing behind.
    EXPECT_EQ(FileNames(src).size(), 5u);
    const FileItemList after = owner.List();
    // The reset makes one exception: a file still waiting for its password cannot be converted yet
    // and keeps that state, while the completed and failed ones go back to waiting for conversion.
    EXPECT_EQ(after.At(0).ProcessState, WaitingDecryption); // the reset keeps a file waiting for its password
    EXPECT_EQ(after.At(1).ProcessState, WaitingConversion);
    EXPECT_EQ(after.At(2).ProcessState, WaitingConversion);
}

TEST_F(BatchWorkerTest, BothUseFlagsZeroWritesUnprotectedCopiesWithOnlyTheProducerChanged)
{
    const fs::path src = tmp.Sub("src");
    const fs::path out = tmp.Sub("out");
    FileItem unlocked;
    unlocked.EncryptState = Decrypted;
    // The item is marked as already unlocked and carries the source's owner password, which the
    // worker needs to open it. That password must open the source only and must not reach the
    // copy.
    unlocked.Password = u"5678";
    Add(kAttachments, src, "plain.pdf");
    Add(kUserOwner, src, "unlocked.pdf", &unlocked);
    // Taken before the run, for the comparison at the end that shows both sources unchanged.
    const std::string plainBytes = ReadAll(src / "plain.pdf");
    const std::string lockedBytes = ReadAll(src / "unlocked.pdf");
    // Passwords left over from an earlier save must not be applied while their flags are 0.
    owner.encrypt.OpenPassword = u"left-over";
    owner.encrypt.OwnerPassword = u"left-over-too";
    OutputInto(out, false);
    Run();

    EXPECT_EQ(FileNames(out), (std::vector<std::string>{"plain.pdf", "unlocked.pdf"}));
    struct Pair {
        const char* name;
        // Needed only to read the source's own document information for comparison. The output is
        // read without a password, which by itself shows that the protection was not carried over.
        std::string sourceOwnerPassword;
    } pairs[] = {{"plain.pdf", ""}, {"unlocked.pdf", "5678"}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        const QpdfEncryption enc = QpdfShowEncryption(out / p.name);
        EXPECT_EQ(enc.exitCode, 0) << enc.text;
        EXPECT_FALSE(enc.encrypted) << enc.text;
        const PdfInfo before = Pdfinfo(src / p.name, {}, p.sourceOwnerPassword);
        const PdfInfo after = Pdfinfo(out / p.name);
        ASSERT_EQ(after.exitCode, 0) << after.text;
        EXPECT_EQ(after.Value("Encrypted"), "no");
        EXPECT_EQ(after.Value("Producer"), "Corvane  Tessaro");
        // Producer is missing from these keys because it is the one entry the run rewrites; it is
        // checked by itself above.
        for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator", "Pages"})
            EXPECT_EQ(after.Value(key), before.Value(key)) << key;
    }
    EXPECT_EQ(ReadAll(src / "plain.pdf"), plainBytes);
    EXPECT_EQ(ReadAll(src / "unlocked.pdf"), lockedBytes);
}

struct LevelCase {
    int version;
    int components;
    const char* revision;
    const char* streamMethod;
    const char* algorithm;   // as pdfinfo names it
    // qpdf prints P as a signed 32-bit number. 0xFFFFF9CC lies 0x634 below 2^32 and so shows as
    // -1588; 0xFFFFF3EC lies 0xC14 below and shows as -3092.
    const char* permissions; // P as qpdf shows it, from the rows of the permission table
};

TEST_F(BatchWorkerTest, EachLevelReadBackWithQpdfAndPdfinfo)
{
    // Low-resolution printing, changes 3, no copying, screen readers, from the permission table's
    // rows: at level 0 0xFFFFF8C4 (printing) | 0xFFFFF1C8 (changes; screen readers have no bit
    // there) = 0xFFFFF9CC; at levels 1 to 4 0xFFFFF0C4 | 0xFFFFF1E8 | 0xFFFFF2C0 = 0xFFFFF3EC.
    const LevelCase levels[] = {
        {0, 1, "2", "", "RC4", "-1588"},          {1, 1, "3", "", "RC4", "-3092"},
        {2, 1, "3", "", "RC4", "-3092"},          {3, 1, "4", "AESv2", "AES", "-3092"},
        {4, 1, "6", "AESv3", "AES-256", "-3092"}, {3, 2, "4", "AESv2", "AES", "-3092"},
        {4, 2, "6", "AESv3", "AES-256", "-3092"},
    };
    for (const LevelCase& level : levels) {
        SCOPED_TRACE("level " + std::to_string(level.version) + " components " +
                     std::to_string(level.components));
        // Each level gets its own folder and owner. The output is called doc.pdf every time, so in
        // a shared folder the second level would meet the first one's file and raise a question.
        TempDir run;
        TestOwner o;
        const fs::path src = run.Sub("src");
        const fs::path out = run.Sub("out");
        CopyCorpusFile(kThirty, src, "doc.pdf");
        o.Add(MakeItem(src, "doc.pdf"));
        o.encrypt.Version = level.version;
        o.encrypt.Components = level.components;
        o.encrypt.UseOpenPassword = 1;
        o.encrypt.OpenPassword = u"open-pw";
        o.encrypt.UseOwnerPassword = 1;
        o.encrypt.OwnerPassword = u"owner-pw";
        o.encrypt.PrintAllowed = 1;
        o.encrypt.ChangeAllowed = 3;
        o.encrypt.Copy = 0;
        o.encrypt.Access = 1;
        o.output.CoverSourceFile = 0;
        o.output.AddTimeToEnd = 0;
        o.output.OutputPath = U16(out.string() + "/");
        o.running = 1;
        core::BatchWorker(o);
        const fs::path file = out / "doc.pdf";
        // An assertion rather than an expectation: without the file each check below would fail as
        // well and hide the cause, which the printed events show.
        ASSERT_TRUE(fs::exists(file)) << Describe(o.Events());

        const QpdfEncryption asOwner = QpdfShowEncryption(file, "owner-pw");
        EXPECT_EQ(asOwner.exitCode, 0) << asOwner.text;
        EXPECT_EQ(asOwner.Value("R"), level.revision) << asOwner.text;
        EXPECT_EQ(asOwner.Value("P"), level.permissions) << asOwner.text;
        EXPECT_NE(asOwner.text.find("Supplied password is owner password"), std::string::npos)
            << asOwner.text;
        // qpdf names the method only where crypt filters exist (V4 and later)
        EXPECT_EQ(asOwner.Method("stream encryption method"), level.streamMethod) << asOwner.text;
        const QpdfEncryption asUser = QpdfShowEncryption(file, "open-pw");
        EXPECT_NE(asUser.text.find("Supplied password is user password"), std::string::npos) << asUser.text;
        // The open password must not count as the owner password too, or anyone who can open the
        // file could also lift its restrictions.
        EXPECT_EQ(asUser.text.find("Supplied password is owner password"), std::string::npos) << asUser.text;
        // QpdfPageCount gives -1 when qpdf cannot open the file, so here -1 is the wanted result.
        EXPECT_EQ(QpdfPageCount(file), -1); // the open password is required
        EXPECT_EQ(QpdfPageCount(file, "open-pw"), 30);

        EXPECT_NE(Pdfinfo(file).exitCode, 0); // the open password is required
        const PdfInfo info = Pdfinfo(file, "open-pw");
        ASSERT_EQ(info.exitCode, 0) << info.text;
        EXPECT_EQ(info.Value("Producer"), "Corvane  Tessaro");
        EXPECT_EQ(info.Value("Pages"), "30");
        const std::string encrypted = info.Value("Encrypted");
        // rfind with position 0 can match only at the start, which makes this a test for the
        // prefix "yes".
        EXPECT_EQ(encrypted.rfind("yes", 0), 0u) << encrypted;
        // The closing parenthesis belongs to the search text: without it "algorithm:AES" would
        // also be found in "algorithm:AES-256", and a level 3 file could not be told from a level
        // 4 one.
        EXPECT_NE(encrypted.find("algorithm:" + std::string(level.algorithm) + ")"), std::string::npos)
            << encrypted;
        EXPECT_NE(encrypted.find("copy:no"), std::string::npos) << encrypted;
        EXPECT_EQ(Pdfinfo(file, {}, "owner-pw").exitCode, 0);
    }
}

// Only the permissions password is on: a left-over open password is not applied, so the output
// opens without one, and the permissions password alone gives owner rights.
TEST_F(BatchWorkerTest, PermissionsPasswordOnlyLeavesTheFileOpen)
{
    const fs::path src = tmp.Sub("src");
    const fs::path out = tmp.Sub("out");
    Add(kThirty, src, "doc.pdf");
    owner.encrypt.Version = 3;
    owner.encrypt.UseOpenPassword = 0;
    owner.encrypt.OpenPassword = u"left-over";
    owner.encrypt.UseOwnerPassword = 1;
    owner.encrypt.OwnerPassword = u"perm";
    owner.encrypt.PrintAllowed = 0;
    owner.encrypt.ChangeAllowed = 0;
    owner.encrypt.Copy = 0;
    owner.encrypt.Access = 0;
    OutputInto(out, false);
    Run();
    const fs::path file = out / "doc.pdf";
    EXPECT_EQ(QpdfPageCount(file), 30);
    // Shows that the left-over text was not set as the open password: the file opens with no
    // password at all, yet supplying this one is refused.
    EXPECT_EQ(QpdfPageCount(file, "left-over"), -1);
    const QpdfEncryption asOwner = QpdfShowEncryption(file, "perm");
    EXPECT_NE(asOwner.text.find("Supplied password is owner password"), std::string::npos) << asOwner.text;
    // -3904 is 0xFFFFF0C0: every permission bit is clear, and what remains are the reserved bits
    // that the PDF format wants set.
    EXPECT_EQ(asOwner.Value("P"), "-3904");
    const PdfInfo info = Pdfinfo(file);
    EXPECT_EQ(info.exitCode, 0) << info.text;
    EXPECT_EQ(info.Value("Encrypted"), "yes (print:no copy:no change:no addNotes:no algorithm:AES)");
}

TEST_F(BatchWorkerTest, AttachmentsOnlyEncryptsTheAttachmentsWithTheAttachmentPassword)
{
    const fs::path src = tmp.Sub("src");
    const fs::path out = tmp.Sub("out");
    Add(kAttachments, src, "att.pdf");
    owner.encrypt.Version = 4;
    // With 3 only the attachments are encrypted, and AttachPassword is the one that counts. The
    // open and owner passwords are switched on and filled all the same, to prove below that
    // neither of them opens the file.
    owner.encrypt.Components = 3;
    owner.encrypt.UseOpenPassword = 1;
    owner.encrypt.OpenPassword = u"not-this-one";
    owner.encrypt.AttachPassword = u"attach-pw";
    owner.encrypt.UseOwnerPassword = 1;
    owner.encrypt.OwnerPassword = u"never-set";
    OutputInto(out, false);
    Run();
    const fs::path file = out / "att.pdf";
    ASSERT_TRUE(fs::exists(file)) << Describe(owner.Events());
    const QpdfEncryption enc = QpdfShowEncryption(file, "attach-pw");
    EXPECT_EQ(enc.exitCode, 0) << enc.text;
    EXPECT_TRUE(enc.PasswordAccepted()) << enc.text;
    // The split shows in the two methods: page streams use none, embedded files use AESv3. A
    // mistake that encrypted everything would still open with the attachment password, so the page
    // count alone would not reveal it.
    EXPECT_EQ(enc.Method("stream encryption method"), "none") << enc.text;
    EXPECT_EQ(enc.Method("file encryption method"), "AESv3") << enc.text;
    EXPECT_EQ(QpdfPageCount(file, "attach-pw"), 1);
    EXPECT_EQ(QpdfPageCount(file, "not-this-one"), -1);
    EXPECT_EQ(QpdfPageCount(file, "never-set"), -1);
    // poppler shows the pages without a password; the attachments stay sealed.
    const PdfInfo info = Pdfinfo(file);
    EXPECT_EQ(info.exitCode, 0) << info.text;
    EXPECT_EQ(info.Value("Pages"), "1");
}

// A password switched on but empty would give every copy a password everybody knows: the run
// starts no file, whichever of the two it is.
TEST_F(BatchWorkerTest, ASwitchedOnEmptyPasswordStartsNoFile)
{
    struct Case {
        const char* name;
        std::int32_t useOpen, useOwner;
        const char16_t* open;
        const char16_t* owner;
        UINT message;
    };
    // The rows with both flags on leave just one password empty, so the message has to name the
    // empty one and not merely the first that is switched on.
    const Case cases[] = {
        {"open", 1, 0, u"", u"", NeedOpenPassword},
        {"open, owner set", 1, 1, u"", u"owner", NeedOpenPassword},
        {"owner", 0, 1, u"", u"", NeedOwnerPassword},
        {"owner, open set", 1, 1, u"open", u"", NeedOwnerPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the fixture's folder, so each has its own subfolder; the check that
        // nothing was written expects a.pdf to be alone in it.
        const fs::path src = tmp.Sub(std::string("src-") + c.name);
        TestOwner local;
        CopyCorpusFile(kPlain, src, "a.pdf");
        local.Add(MakeItem(src, "a.pdf"));
        local.encrypt.Components = 1;
        local.encrypt.UseOpenPassword = c.useOpen;
        local.encrypt.UseOwnerPassword = c.useOwner;
        local.encrypt.OpenPassword = c.open;
        local.encrypt.OwnerPassword = c.owner;
        local.running = 1;
        EXPECT_EQ(core::BatchWorker(local), 0);
        local.Drain();
        // The box comes first, no item is ever posted as Converting, and there is no closing box
        // with counts, because the passwords are checked before the first file is touched. The
        // reset still follows, so the owner does not stay in the running state.
        const std::vector<OwnerEvent> expected = {
            BoxEvent(c.message, Notice, MB_OK),
            PostEvent(WM_RUN_STATE, 0, 0),
            ResetEvent(),
            PostEvent(WM_REFRESH_LIST, 0, 0),
        };
        EXPECT_EQ(local.Events(), expected) << Describe(local.Events());
        EXPECT_EQ(FileNames(src), std::vector<std::string>{"a.pdf"}) << "nothing written";
        EXPECT_EQ(local.List().At(0).ProcessState, WaitingConversion);
        EXPECT_EQ(local.running.load(), 0);
    }
}

TEST_F(BatchWorkerTest, MissingAttachmentPasswordOnTheFirstOfThreeEndsTheRun)
{
    const fs::path src = tmp.Sub("src");
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
        Add(kPlain, src, name);
    owner.encrypt.Components = 3;
    owner.encrypt.UseOpenPassword = 1;
    owner.encrypt.OpenPassword = u"not-for-attachments";
    owner.encrypt.AttachPassword.clear();
    std::vector<std::int32_t> statesAtNotice;
    // The states are copied while the closing box is open. That is the last moment to see them,
    // since the reset comes right after it.
    owner.onBox = [&](const OwnerEvent& e) {
        if (e.a == FilesNotConverted)
            for (const FileItem& item : owner.List())
                statesAtNotice.push_back(item.ProcessState);
    };
    Run();
    // Unlike an empty open password, a missing attachment password is noticed only after the first
    // file has been posted as Converting. That file never gets a Failed post, so it still reads
    // Converting at the closing box, and all three files count as not converted.
    const std::vector<OwnerEvent> expected = {
        PostEvent(WM_ITEM_STATE, Converting, 0),
        PostEvent(WM_REFRESH_LIST, 0, 0),
        BoxEvent(MissingAttachPassword, WrongCaption, MB_OK),
        PostEvent(WM_RUN_STATE, 0, 0),
        NotConvertedBox(u"3", u"3"),
        ResetEvent(),
        PostEvent(WM_REFRESH_LIST, 0, 0),
    };
    EXPECT_EQ(owner.Events(), expected) << Describe(owner.Events());
    EXPECT_EQ(statesAtNotice, (std::vector<std::int32_t>{Converting, WaitingConversion, WaitingConversion}));
    EXPECT_EQ(FileNames(src), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
    ExpectAllWaitingConversion();
}

TEST_F(BatchWorkerTest, CancelWhileTheThirdOfFiveConverts)
{
    const fs::path src = tmp.Sub("src");
    const char* names[] = {"f1.pdf", "f2.pdf", "f3.pdf", "f4.pdf", "f5.pdf"};
    for (const char* name : names)
        Add(kPlain, src, name);
    // The flag is cleared from inside the post for index 2, when the third file has already been
    // started. The worker therefore finishes that file and stops before the fourth, instead of
    // leaving half an output.
    owner.onPost = [&](const OwnerEvent& e) {
        if (e == PostEvent(WM_ITEM_STATE, Converting, 2))
            owner.running = 0; // the Cancel click while the third file is being converted
    };
    Run();
    EXPECT_EQ(Suffixed(src, "f1").size(), 1u);
    EXPECT_EQ(Suffixed(src, "f2").size(), 1u);
    EXPECT_EQ(Suffixed(src, "f3").size(), 1u); // the file in work is finished
    EXPECT_TRUE(Suffixed(src, "f4").empty());
    EXPECT_TRUE(Suffixed(src, "f5").empty());
    // A cancelled run ends without a closing box: the user who cancelled is not told that files
    // were left unconverted.
    EXPECT_TRUE(owner.Boxes().empty()) << Describe(owner.Events());
    std::vector<OwnerEvent> events = owner.Events();
    // Guards the step five back from the end below, which would be undefined on a shorter list.
    ASSERT_GE(events.size(), 5u);
    const std::vector<OwnerEvent> tail(events.end() - 5, events.end());
    // Only the tail is compared, for what cancelling changes is the end: the third file completes,
    // then run state, reset and refresh follow with no box between them.
    const std::vector<OwnerEvent> expectedTail = {
        PostEvent(WM_ITEM_STATE, Completed, 2), PostEvent(WM_REFRESH_LIST, 0, 0),
        PostEvent(WM_RUN_STATE, 0, 0), ResetEvent(), PostEvent(WM_REFRESH_LIST, 0, 0)};
    EXPECT_EQ(tail, expectedTail) << Describe(events);
    EXPECT_EQ(owner.Resets(), 1);
    ExpectAllWaitingConversion();
}

TEST_F(BatchWorkerTest, UpperCaseNameKeepsItsStemAndGetsALowerCaseExtension)
{
    const fs::path src = tmp.Sub("src");
    Add(kPlain, src, "A.PDF");
    // The name carries the second in which the worker chose it, which the test cannot know. Clock
    // readings before and after the run bound it, and any second between them is accepted, so a
    // run that crosses into the next second still passes.
    const std::time_t before = std::time(nullptr);
    Run();
    const std::time_t after = std::time(nullptr);
    const std::vector<std::string> outputs = Suffixed(src, "A");
    ASSERT_EQ(outputs.size(), 1u) << ::testing::PrintToString(FileNames(src));
    bool inWindow = false;
    for (std::time_t t = before; t <= after; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char expected[64];
        // The stem keeps its capital A while the extension is written as .pdf, although the source
        // ends in .PDF.
        std::strftime(expected, sizeof expected, "A_%Y%m%d_%H%M%S.pdf", &local);
        inWindow = inWindow || outputs[0] == expected;
    }
    EXPECT_TRUE(inWindow) << outputs[0];
    EXPECT_EQ(Pdfinfo(src / outputs[0]).Value("Producer"), "Corvane  Tessaro");
}

TEST(MakeTimeSuffix, LocalTimeInTheDocumentedForm)
{
    const std::time_t before = std::time(nullptr);
    const std::string suffix = U8(core::MakeTimeSuffix());
    const std::time_t after = std::time(nullptr);
    // The form is checked first, so a wrong layout is reported as such and not as a time outside
    // the window.
    ASSERT_TRUE(std::regex_match(suffix, std::regex(R"(_\d{8}_\d{6})"))) << suffix;
    bool inWindow = false;
    for (std::time_t t = before; t <= after; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char expected[32];
        std::strftime(expected, sizeof expected, "_%Y%m%d_%H%M%S", &local);
        inWindow = inWindow || suffix == expected;
    }
    EXPECT_TRUE(inWindow) << suffix;
}

// Two files of one name written into one folder: the second finds the first one's output.
// Two sources of one name into one folder: the second output gets its own name instead of
// replacing the first, and the same run again asks about both names it wrote before.
TEST_F(BatchWorkerTest, SameNameFromTwoFoldersGetsADistinctName)
{
    const fs::path a = tmp.Sub("a");
    const fs::path b = tmp.Sub("b");
    const fs::path out = tmp.Sub("out");
    // The sources differ in length so that the page counts of the outputs show which one got the
    // plain name: the first in the list.
    Add(kPlain, a, "same.pdf");  // 1 page
    Add(kThirty, b, "same.pdf"); // 30 pages
    OutputInto(out, false);
    Run();
    ASSERT_EQ(FileNames(out), (std::vector<std::string>{"same.pdf", "same_2.pdf"}));
    EXPECT_EQ(QpdfPageCount(out / "same.pdf"), 1);
    EXPECT_EQ(QpdfPageCount(out / "same_2.pdf"), 30);
    // Success is the only box: a name taken by an earlier output of the same run is avoided
    // silently by adding "_2", and only files from before the run lead to a question.
    EXPECT_EQ(owner.Boxes(), std::vector<OwnerEvent>{BoxEvent(Success, Notice, MB_OK)})
        << Describe(owner.Events());

    // Again: both names exist from the first run, so both are asked about (refused here).
    for (const int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        // Cutting both outputs to 10 bytes makes the result visible: a file that was replaced is a
        // readable PDF again, while one that was kept still has 10 bytes. It is done in each pass
        // because the pass with IDOK writes them anew.
        fs::resize_file(out / "same.pdf", 10);
        fs::resize_file(out / "same_2.pdf", 10);
        TestOwner again;
        again.Add(MakeItem(a, "same.pdf"));
        again.Add(MakeItem(b, "same.pdf"));
        again.encrypt = owner.encrypt;
        again.output = owner.output;
        // One queued answer for each of the two questions. Answers are used up in the order in
        // which the boxes come.
        again.Answer(answer);
        again.Answer(answer);
        again.running = 1;
        core::BatchWorker(again);
        EXPECT_EQ(FileNames(out), (std::vector<std::string>{"same.pdf", "same_2.pdf"}));
        const std::vector<OwnerEvent> boxes = again.Boxes();
        // Two questions and the closing box. The assertion protects the indexing below.
        ASSERT_EQ(boxes.size(), 3u) << Describe(boxes);
        EXPECT_EQ(boxes[0], ExistsQuestion(out / "same.pdf"));
        // Refused, the first name is still free in this run and the second source asks about it.
        EXPECT_EQ(boxes[1], ExistsQuestion(out / (answer == IDOK ? "same_2.pdf" : "same.pdf")))
            << Describe(boxes);
        if (answer == IDOK) {
            EXPECT_EQ(QpdfPageCount(out / "same.pdf"), 1);
            EXPECT_EQ(QpdfPageCount(out / "same_2.pdf"), 30);
        } else {
            EXPECT_EQ(fs::file_size(out / "same.pdf"), 10u);
            EXPECT_EQ(fs::file_size(out / "same_2.pdf"), 10u);
        }
    }
}

// With the time suffix two outputs share a name only within one second: retried until they do.
TEST_F(BatchWorkerTest, SameNameWithTimeSuffixWithinOneSecondGetsADistinctName)
{
    const fs::path a = tmp.Sub("a");
    const fs::path b = tmp.Sub("b");
    CopyCorpusFile(kPlain, a, "same.pdf");
    CopyCorpusFile(kThirty, b, "same.pdf");
    bool collided = false;
    // Whether both files are named within one second depends on timing. Each attempt writes to a
    // new folder, so earlier outputs cannot raise questions, and the loop ends at the first
    // collision.
    for (int attempt = 0; attempt < 5 && !collided; ++attempt) {
        const fs::path out = tmp.Sub("out" + std::to_string(attempt));
        TestOwner o;
        o.Add(MakeItem(a, "same.pdf"));
        o.Add(MakeItem(b, "same.pdf"));
        o.encrypt.UseOpenPassword = 0;
        o.encrypt.UseOwnerPassword = 0;
        o.output.CoverSourceFile = 0;
        o.output.AddTimeToEnd = 1;
        o.output.OutputPath = U16(out.string() + "/");
        o.running = 1;
        core::BatchWorker(o);
        EXPECT_EQ(o.Boxes(), std::vector<OwnerEvent>{BoxEvent(Success, Notice, MB_OK)})
            << Describe(o.Events());
        const std::vector<std::string> names = FileNames(out);
        ASSERT_EQ(names.size(), 2u);
        const std::vector<std::string> plain = Suffixed(out, "same");
        // Suffixed finds two names if the clock moved on between the files and one if it did not,
        // because the "_2" name falls outside its pattern. Only the second case says anything
        // about telling the names apart.
        if (plain.size() == 1) {
            collided = true;
            // Drops the four characters of ".pdf" and puts "_2.pdf" in their place, so the counter
            // stands after the time suffix.
            const std::string second = plain[0].substr(0, plain[0].size() - 4) + "_2.pdf";
            EXPECT_EQ(names, (std::vector<std::string>{plain[0], second}));
            EXPECT_EQ(QpdfPageCount(out / plain[0]), 1);
            EXPECT_EQ(QpdfPageCount(out / second), 30);
        }
    }
    EXPECT_TRUE(collided);
}

// A source of the run is never written over, whatever the answer to the question would be: not
// by a file earlier in the list, nor through a link or a second name of the same file.
TEST_F(BatchWorkerTest, OutputIsNeverWrittenOverAnotherSourceOfTheRun)
{
    // The first item is sub/x.pdf, so its output would be s/x.pdf. In the first form that is the
    // second source itself, in the others another name for it: a hard link or a symbolic link to
    // other.pdf. Comparing path texts would catch only the first form.
    enum class Form { SameFolderLaterInTheList, HardLink, Symlink };
    for (const Form form : {Form::SameFolderLaterInTheList, Form::HardLink, Form::Symlink}) {
        SCOPED_TRACE(static_cast<int>(form));
        const fs::path root = tmp.Sub("case" + std::to_string(static_cast<int>(form)));
        const fs::path s = root / "s";
        const fs::path sub = root / "s" / "sub";
        fs::create_directories(sub);
        TestOwner o;
        o.encrypt = owner.encrypt;
        CopyCorpusFile(kPlain, sub, "x.pdf");
        o.Add(MakeItem(sub, "x.pdf"));
        CopyCorpusFile(kThirty, s, form == Form::SameFolderLaterInTheList ? "x.pdf" : "other.pdf");
        o.Add(MakeItem(s, form == Form::SameFolderLaterInTheList ? "x.pdf" : "other.pdf"));
        if (form == Form::HardLink)
            fs::create_hard_link(s / "other.pdf", s / "x.pdf");
        if (form == Form::Symlink)
            fs::create_symlink("other.pdf", s / "x.pdf");
        const fs::path later = s / (form == Form::SameFolderLaterInTheList ? "x.pdf" : "other.pdf");
        // Read through the source's real name, so that writing through either kind of link would
        // show up as changed bytes.
        const std::string sourceBytes = ReadAll(later);
        o.output.CoverSourceFile = 0;
        o.output.AddTimeToEnd = 0;
        o.output.OutputPath = U16(s.string() + "/");
        for (int i = 0; i < 4; ++i)
            o.Answer(IDOK); // every question answered "replace"
        o.running = 1;
        core::BatchWorker(o);

        EXPECT_EQ(ReadAll(later), sourceBytes) << "the 30-page source was replaced";
        const std::vector<OwnerEvent> boxes = o.Boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0], BoxEvent(OutputWouldReplaceSource, Notice, MB_OK)) << Describe(boxes);
        // The refusal must come as a plain notice. Had the worker asked, the queued IDOK would
        // have allowed the replacement.
        EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                                [](const OwnerEvent& e) { return e.a == FileExistsNamed; }),
                  0)
            << "nobody is asked about replacing a source";
        const std::vector<OwnerEvent> events = o.Events();
        EXPECT_NE(std::find(events.begin(), events.end(), PostEvent(WM_ITEM_STATE, Failed, 0)), events.end());
    }
}

// Four ways in which the plain output name can lead back to the source: the same folder text, a
// linked folder, a path with a "." segment, and another folder that holds a second name of the
// same file.
enum class SameFolderForm { ExactText, Symlink, DotSegment, HardLinkedName };

// WithParamInterface adds the parameter to the existing fixture, so Add, Run and the owner are
// shared with the plain tests.
class NoticeTest : public BatchWorkerTest, public ::testing::WithParamInterface<SameFolderForm> {};

TEST_P(NoticeTest, OutputFolderThatIsTheSourceFolderGetsNoticeAndSuffix)
{
    const fs::path src = tmp.Sub("src");
    const fs::path elsewhere = tmp.Sub("elsewhere");
    Add(kPlain, src, "one.pdf");
    Add(kThirty, elsewhere, "two.pdf");
    const std::string sourceBytes = ReadAll(src / "one.pdf");

    // outFolder is where the test looks for files, outText is the spelling given to the worker.
    // They are kept apart because "/./" has to reach the worker as written.
    fs::path outFolder;
    std::string outText;
    switch (GetParam()) {
    case SameFolderForm::ExactText:
        outFolder = src;
        outText = src.string() + "/";
        break;
    case SameFolderForm::Symlink:
        outFolder = tmp / "link";
        fs::create_directory_symlink(src, outFolder);
        outText = outFolder.string() + "/";
        break;
    case SameFolderForm::DotSegment:
        outFolder = src;
        outText = src.string() + "/./";
        break;
    case SameFolderForm::HardLinkedName:
        // Another folder, but the plain output name is the source itself.
        outFolder = tmp.Sub("out");
        fs::create_hard_link(src / "one.pdf", outFolder / "one.pdf");
        outText = outFolder.string() + "/";
        break;
    }
    owner.output.CoverSourceFile = 0;
    owner.output.AddTimeToEnd = 0;
    owner.output.OutputPath = U16(outText);
    Run();

    // One notice for the whole run, then Success. After it the threatened file gets the time
    // suffix although AddTimeToEnd is 0, so nothing is refused and both files are converted.
    EXPECT_EQ(owner.Boxes(), (std::vector<OwnerEvent>{BoxEvent(WillCoverSource, Notice, MB_OK),
                                                      BoxEvent(Success, Notice, MB_OK)}))
        << Describe(owner.Events());
    EXPECT_EQ(ReadAll(src / "one.pdf"), sourceBytes); // never written onto
    EXPECT_EQ(Suffixed(outFolder, "one").size(), 1u) << ::testing::PrintToString(FileNames(outFolder));
    EXPECT_TRUE(fs::exists(outFolder / "two.pdf")); // a file of another folder keeps its name
    EXPECT_EQ(QpdfPageCount(outFolder / "two.pdf"), 30);
    // In this form outFolder/one.pdf is a directory entry of its own. A save that replaced that
    // entry would leave the source's bytes alone, so the check above would not notice it.
    if (GetParam() == SameFolderForm::HardLinkedName) {
        EXPECT_EQ(ReadAll(outFolder / "one.pdf"), sourceBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, NoticeTest,
                         ::testing::Values(SameFolderForm::ExactText, SameFolderForm::Symlink,
                                           SameFolderForm::DotSegment, SameFolderForm::HardLinkedName),
                         [](const auto& info) {
                             // gtest requires the names of parameterized tests to be unique. A
                             // form added to the enum and to the list of values needs its own case
                             // here, since the default would name it HardLinkedName as well.
                             switch (info.param) {
                             case SameFolderForm::ExactText:
                                 return std::string("ExactText");
                             case SameFolderForm::Symlink:
                                 return std::string("Symlink");
                             case SameFolderForm::DotSegment:
                                 return std::string("DotSegment");
                             default:
                                 return std::string("HardLinkedName");
                             }
                         });

TEST_F(BatchWorkerTest, DecryptedItemIsOpenedWithItsStoredPasswordAndGetsOnlyTheNewProtection)
{
    const fs::path src = tmp.Sub("src");
    const fs::path out = tmp.Sub("out");
    FileItem unlocked;
    unlocked.EncryptState = Decrypted;
    unlocked.Password = u"5678";
    Add(kUserOwner, src, "locked.pdf", &unlocked);
    owner.encrypt.Version = 4;
    owner.encrypt.UseOpenPassword = 1;
    owner.encrypt.OpenPassword = u"fresh-open";
    owner.encrypt.UseOwnerPassword = 1;
    owner.encrypt.OwnerPassword = u"fresh-owner";
    OutputInto(out, false);
    Run();
    const fs::path file = out / "locked.pdf";
    ASSERT_TRUE(fs::exists(file)) << Describe(owner.Events());
    // Neither the source's user or owner password nor an empty one may open the copy: the new
    // protection replaces the old and is not added to it.
    for (const char* old : {"1234", "5678", ""})
        EXPECT_EQ(QpdfPageCount(file, old), -1) << old;
    EXPECT_EQ(QpdfPageCount(file, "fresh-open"), 1);
    const QpdfEncryption enc = QpdfShowEncryption(file, "fresh-owner");
    // Revision 6 comes from the chosen level 4. The source's own revision is 4, so a copy that had
    // kept its old encryption would be seen here.
    EXPECT_EQ(enc.Value("R"), "6") << enc.text;
    EXPECT_EQ(enc.Value("P"), "-4"); // the defaults allow everything: 0xFFFFFFFC
    const PdfInfo info = Pdfinfo(file, "fresh-open");
    EXPECT_EQ(info.exitCode, 0) << info.text;
    EXPECT_EQ(info.Value("Producer"), "Corvane  Tessaro");
}

TEST_F(BatchWorkerTest, ErrorOutsideTheEncryptionStageFailsOnlyThatFile)
{
    const fs::path src = tmp.Sub("src");
    FileItem wrong;
    wrong.EncryptState = Decrypted;
    wrong.Password = u"not-the-password";
    Add(kUserOwner, src, "locked.pdf", &wrong);
    Add(kPlain, src, "next.pdf");
    Run();
    // The wrong password shows up when the file is opened, before it is posted as Converting, so
    // item 0 goes straight to Failed. The box names the file, the run carries on with item 1, and
    // the closing box counts one of two.
    const std::vector<OwnerEvent> expected = {
        BoxEvent(PasswordErrorNamed, WrongCaption, MB_OK, {u"locked.pdf"}),
        PostEvent(WM_ITEM_STATE, Failed, 0),
        PostEvent(WM_REFRESH_LIST, 0, 0),
        PostEvent(WM_ITEM_STATE, Converting, 1),
        PostEvent(WM_REFRESH_LIST, 0, 0),
        PostEvent(WM_ITEM_STATE, Completed, 1),
        PostEvent(WM_REFRESH_LIST, 0, 0),
        PostEvent(WM_RUN_STATE, 0, 0),
        NotConvertedBox(u"1", u"2"),
        ResetEvent(),
        PostEvent(WM_REFRESH_LIST, 0, 0),
    };
    EXPECT_EQ(owner.Events(), expected) << Describe(owner.Events());
    EXPECT_TRUE(Suffixed(src, "locked").empty());
    EXPECT_EQ(Suffixed(src, "next").size(), 1u);
}

// The engine refuses inside encrypt() for the third file only: an unknown level keeps the key
// length and method of the loaded file, and the third file was loaded with 40-bit RC4, which
// cannot protect "all but the metadata" (1006). The first two, loaded unprotected, get 128-bit AES.
TEST_F(BatchWorkerTest, EngineErrorInTheEncryptionStageOnTheThirdOfFiveEndsTheRun)
{
    const fs::path src = tmp.Sub("src");
    const fs::path out = tmp.Sub("out");
    FileItem rc4;
    rc4.EncryptState = Decrypted;
    rc4.Password = u"master";
    Add(kPlain, src, "f1.pdf");
    Add(kPlain, src, "f2.pdf");
    // The stored password is right, so this file opens normally and the failure can only come
    // later, when its new protection is set up.
    Add("r2-rc4-40-owner-only-master.pdf", src, "f3.pdf", &rc4);
    Add(kPlain, src, "f4.pdf");
    Add(kPlain, src, "f5.pdf");
    owner.encrypt.Version = 5;
    owner.encrypt.Components = 2;
    owner.encrypt.UseOpenPassword = 1;
    owner.encrypt.OpenPassword = u"open";
    owner.encrypt.UseOwnerPassword = 1;
    owner.encrypt.OwnerPassword = u"owner";
    OutputInto(out, false);
    std::vector<std::int32_t> statesAtNotice;
    owner.onBox = [&](const OwnerEvent& e) {
        if (e.a == FilesNotConverted)
            for (const FileItem& item : owner.List())
                statesAtNotice.push_back(item.ProcessState);
    };
    Run();

    // An error in the encryption stage would meet other files with the same settings too, so it
    // ends the run. The 3 of 5 are the failed file and the two that were never started.
    EXPECT_EQ(owner.Boxes(), (std::vector<OwnerEvent>{BoxEvent(ParameterError, WrongCaption, MB_OK),
                                                      NotConvertedBox(u"3", u"5")}))
        << Describe(owner.Events());
    EXPECT_EQ(statesAtNotice, (std::vector<std::int32_t>{Completed, Completed, Failed, WaitingConversion,
                                                         WaitingConversion}));
    // The first two copies stay in place when the run ends early, and the failed third leaves no
    // partial file.
    EXPECT_EQ(FileNames(out), (std::vector<std::string>{"f1.pdf", "f2.pdf"}));
    EXPECT_EQ(QpdfShowEncryption(out / "f2.pdf", "owner").Value("R"), "4");
    const std::vector<OwnerEvent> events = owner.Events();
    // Indexes 3 and 4 belong to the two files after the failure; neither may even be posted as
    // Converting.
    for (LPARAM later : {3, 4})
        EXPECT_EQ(std::find(events.begin(), events.end(), PostEvent(WM_ITEM_STATE, Converting, later)),
                  events.end());
    EXPECT_EQ(owner.Resets(), 1);
    ExpectAllWaitingConversion();
}

// A password that PDFDocEncoding cannot express is refused at 128-bit AES (3002): the run ends
// on the first file.
TEST_F(BatchWorkerTest, UnencodablePasswordEndsTheRunOnTheFirstFile)
{
    const fs::path src = tmp.Sub("src");
    Add(kPlain, src, "a.pdf");
    Add(kPlain, src, "b.pdf");
    owner.encrypt.Version = 3;
    owner.encrypt.UseOpenPassword = 1;
    owner.encrypt.OpenPassword = U16("\xe5\xaf\x86\xe7\xa0\x81"); // two CJK characters
    Run();
    // Here the box names the file, as for a wrong source password, but it comes after the
    // Converting post and ends the run. The second file is never started, hence 2 of 2.
    const std::vector<OwnerEvent> expected = {
        PostEvent(WM_ITEM_STATE, Converting, 0),
        PostEvent(WM_REFRESH_LIST, 0, 0),
        BoxEvent(PasswordErrorNamed, WrongCaption, MB_OK, {u"a.pdf"}),
        PostEvent(WM_ITEM_STATE, Failed, 0),
        PostEvent(WM_REFRESH_LIST, 0, 0),
        PostEvent(WM_RUN_STATE, 0, 0),
        NotConvertedBox(u"2", u"2"),
        ResetEvent(),
        PostEvent(WM_REFRESH_LIST, 0, 0),
    };
    EXPECT_EQ(owner.Events(), expected) << Describe(owner.Events());
    EXPECT_EQ(FileNames(src), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

// A save that cannot be done, or a replacement that was refused, leaves every existing file as it
// was and no partial file behind; the run goes on with the next file.
TEST_F(BatchWorkerTest, RefusedOrFailedSaveLosesNothing)
{
    const fs::path src = tmp.Sub("src");
    const fs::path out = tmp.Sub("out");
    Add(kPlain, src, "taken.pdf");
    Add(kPlain, src, "kept.pdf");
    Add(kThirty, src, "fine.pdf");
    // A folder with content in place of the output passes for an existing file when the worker
    // asks, but a file cannot be renamed over it. That makes the save fail after the user has
    // agreed to replace it.
    fs::create_directory(out / "taken.pdf"); // something that no file can replace
    WriteAll(out / "taken.pdf" / "inside.txt", "precious");
    WriteAll(out / "kept.pdf", "an earlier output");
    OutputInto(out, false);
    // Every box uses up one answer, plain notices included, so the queue has to follow the order
    // of the boxes. Without the second entry IDCANCEL would go to the failure notice and kept.pdf
    // would no longer be refused.
    owner.Answer(IDOK);     // replace taken.pdf: the save fails
    owner.Answer(IDOK);     // the failure notice
    owner.Answer(IDCANCEL); // do not replace kept.pdf
    Run();

    EXPECT_EQ(owner.Boxes(),
              (std::vector<OwnerEvent>{ExistsQuestion(out / "taken.pdf"), BoxEvent(SaveFailed, Notice, MB_OK),
                                       ExistsQuestion(out / "kept.pdf"), NotConvertedBox(u"2", u"3")}))
        << Describe(owner.Events());
    EXPECT_EQ(ReadAll(out / "taken.pdf" / "inside.txt"), "precious");
    EXPECT_TRUE(ReadAll(out / "kept.pdf") == "an earlier output");
    // The exact listing also rules out a temporary file left by the failed save.
    EXPECT_EQ(FileNames(out), (std::vector<std::string>{"fine.pdf", "kept.pdf", "taken.pdf"}));
    EXPECT_EQ(QpdfPageCount(out / "fine.pdf"), 30);
    const std::vector<OwnerEvent> events = owner.Events();
    for (LPARAM failed : {0, 1})
        EXPECT_NE(std::find(events.begin(), events.end(), PostEvent(WM_ITEM_STATE, Failed, failed)),
                  events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), PostEvent(WM_ITEM_STATE, Completed, 2)), events.end());
}

// Links named like the outputs of the next seconds that point back at the source: the output
// would be the file being read, so the item fails without a question and the source stays whole.
TEST_F(BatchWorkerTest, OutputNameLinkedToTheSourceIsNeverWritten)
{
    const fs::path src = tmp.Sub("src");
    Add(kPlain, src, "one.pdf");
    const std::string sourceBytes = ReadAll(src / "one.pdf");
    const std::time_t now = std::time(nullptr);
    // The output name depends on the second in which it is chosen, so a link is laid out for each
    // of the next 30 seconds. The test holds as long as the worker picks its name within that
    // time.
    for (std::time_t t = now; t < now + 30; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char name[64];
        std::strftime(name, sizeof name, "one_%Y%m%d_%H%M%S.pdf", &local);
        // The relative target is resolved from the link's own folder, src, and so points at the
        // source beside it.
        fs::create_symlink("one.pdf", src / name);
    }
    Run();
    EXPECT_EQ(owner.Boxes(), (std::vector<OwnerEvent>{BoxEvent(OutputWouldReplaceSource, Notice, MB_OK),
                                                      NotConvertedBox(u"1", u"1")}))
        << Describe(owner.Events());
    EXPECT_TRUE(ReadAll(src / "one.pdf") == sourceBytes);
    for (const auto& entry : fs::directory_iterator(src)) {
        if (entry.path().filename() != "one.pdf") {
            // symlink_status looks at the entry and not at its target. An output renamed over a
            // link would turn up as a regular file, even though the source itself stayed whole.
            EXPECT_TRUE(fs::is_symlink(entry.symlink_status())) << entry.path();
        }
    }
    const std::vector<OwnerEvent> events = owner.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), PostEvent(WM_ITEM_STATE, Failed, 0)), events.end());
}

// The existence check and the moment the output gets its name are apart: a file that appears in
// between was never asked about, so it is never replaced.
// Four sources whose outputs exist: each answer to the first question decides what is asked
// next and which existing files are replaced.
TEST_F(BatchWorkerTest, AnswersForAllOfTheRunAndStop)
{
    // The counts are for four sources with four existing outputs. With Replace each one is asked
    // about, with ReplaceAll or SkipAll the first answer settles the rest, and Cancel stops at the
    // first question.
    struct Row {
        OverwriteAnswer first;
        std::size_t questions; // asked in all, the first included
        std::size_t replaced;  // of the four existing outputs
        bool cancelled;        // the run ended as a cancel: no end-of-run notice
    };
    const Row rows[] = {
        {OverwriteAnswer::Replace, 4, 4, false}, // the later ones answered Replace too
        {OverwriteAnswer::ReplaceAll, 1, 4, false},
        {OverwriteAnswer::SkipAll, 1, 0, false},
        {OverwriteAnswer::Cancel, 1, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.first));
        TempDir dir;
        const fs::path src = dir.Sub("src");
        const fs::path out = dir.Sub("out");
        TestOwner run;
        run.encrypt = owner.encrypt;
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) {
            CopyCorpusFile(kPlain, src, name);
            run.Add(MakeItem(src, name));
            // Three bytes that are no PDF, so qpdf reports one page only for an output that was
            // really replaced.
            std::ofstream(out / name) << "old";
        }
        run.output.CoverSourceFile = 0;
        run.output.AddTimeToEnd = 0;
        run.output.OutputPath = U16(out.string() + "/");
        std::vector<std::pair<std::size_t, std::u16string>> asked;
        // Gives the answer under test to the first question and Replace to any later one. If an
        // answer meant for the whole run were forgotten, the additional questions would show in
        // the count.
        run.onAskOverwrite = [&](std::size_t index, const std::u16string& path) {
            asked.emplace_back(index, path);
            return asked.size() == 1 ? row.first : OverwriteAnswer::Replace;
        };
        run.running = 1;
        core::BatchWorker(run);
        run.Drain();
        // Has to hold before asked[0] is read, and stops the test if no question came.
        ASSERT_EQ(asked.size(), row.questions);
        EXPECT_EQ(asked[0], (std::pair<std::size_t, std::u16string>{0, U16((out / "a.pdf").string())}));
        std::size_t replaced = 0;
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"})
            replaced += QpdfPageCount(out / name) == 1 ? 1 : 0;
        EXPECT_EQ(replaced, row.replaced);
        const std::vector<OwnerEvent> boxes = run.Boxes();
        // Questions answered through the callback are not recorded as boxes, so the list holds
        // only the closing box, and after Cancel it is empty.
        EXPECT_EQ(boxes.empty(), row.cancelled) << Describe(boxes);
        if (!row.cancelled) {
            EXPECT_EQ(boxes.back().a, row.replaced == 4 ? Success : FilesNotConverted) << Describe(boxes);
        }
        EXPECT_EQ(run.Resets(), 1);
        EXPECT_EQ(run.running.load(), 0);
    }
}

TEST_F(BatchWorkerTest, FileThatAppearsWhileTheOutputIsWrittenIsNeverReplaced)
{
    // OutputPathChosen is called once the worker has settled on a path and before the output gets
    // its name. Creating a file there reproduces another program winning that race, at the same
    // point in every run.
    struct RacingOwner : TestOwner {
        void OutputPathChosen(std::size_t, const std::u16string& outputPath) override
        {
            // The second output is left out because it already exists and the user agrees to its
            // replacement; it shows that consent still works while a file that was never asked
            // about is protected.
            if (!outputPath.ends_with(u"replaced-on-consent.pdf"))
                WriteAll(fs::path(Utf16ToNative(outputPath)), "appeared meanwhile");
        }
    };
    const fs::path src = tmp.Sub("src");
    const fs::path out = tmp.Sub("out");
    for (const char* name : {"appears.pdf", "replaced-on-consent.pdf"})
        CopyCorpusFile(kPlain, src, name);
    WriteAll(out / "replaced-on-consent.pdf", "an earlier output");
    RacingOwner racing;
    racing.encrypt = owner.encrypt;
    racing.Add(MakeItem(src, "appears.pdf"));
    racing.Add(MakeItem(src, "replaced-on-consent.pdf"));
    racing.output.CoverSourceFile = 0;
    racing.output.AddTimeToEnd = 0;
    racing.output.OutputPath = U16(out.string() + "/");
    racing.Answer(IDOK); // the box about the name that appeared
    racing.Answer(IDOK); // "replace" for the earlier output
    racing.running = 1;
    core::BatchWorker(racing);

    EXPECT_EQ(ReadAll(out / "appears.pdf"), "appeared meanwhile");
    EXPECT_EQ(QpdfPageCount(out / "replaced-on-consent.pdf"), 1) << "replaced where the user said so";
    EXPECT_EQ(FileNames(out), (std::vector<std::string>{"appears.pdf", "replaced-on-consent.pdf"}))
        << "no temporary file left";
    // The name that appeared gets a notice and no question, since by then its check for an
    // existing file is over. That file fails and the run goes on to the second, so one of two is
    // not converted.
    EXPECT_EQ(racing.Boxes(), (std::vector<OwnerEvent>{BoxEvent(OutputNameTaken, Notice, MB_OK),
                                                       ExistsQuestion(out / "replaced-on-consent.pdf"),
                                                       NotConvertedBox(u"1", u"2")}))
        << Describe(racing.Events());
    const std::vector<OwnerEvent> events = racing.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), PostEvent(WM_ITEM_STATE, Failed, 0)), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), PostEvent(WM_ITEM_STATE, Completed, 1)), events.end());
}

TEST_F(BatchWorkerTest, MissingOutputFolderFailsTheSave)
{
    const fs::path src = tmp.Sub("src");
    Add(kPlain, src, "a.pdf");
    // The folder is only named, never created. The save has to fail on it, and the check below
    // makes sure that the worker does not create it on its own.
    OutputInto(tmp / "no-such-folder", false);
    Run();
    EXPECT_EQ(owner.Boxes(),
              (std::vector<OwnerEvent>{BoxEvent(SaveFailed, Notice, MB_OK), NotConvertedBox(u"1", u"1")}));
    EXPECT_FALSE(fs::exists(tmp / "no-such-folder"));
    EXPECT_EQ(FileNames(src), std::vector<std::string>{"a.pdf"});
}

TEST_F(BatchWorkerTest, LinearizedOutputWhenAsked)
{
    const fs::path src = tmp.Sub("src");
    const fs::path out = tmp.Sub("out");
    Add(kThirty, src, "lin.pdf");
    OutputInto(out, false);
    owner.output.LineOut = 1;
    // Protection is switched on as well, so the test covers a linearized file that is also
    // encrypted. With only a permissions password it still opens without one, as pdfinfo does
    // below.
    owner.encrypt.UseOwnerPassword = 1;
    owner.encrypt.OwnerPassword = u"perm";
    Run();
    const PdfInfo info = Pdfinfo(out / "lin.pdf");
    EXPECT_EQ(info.Value("Optimized"), "yes") << info.text;
    // pdfinfo only reports that the file claims to be linearized; qpdf's check goes through the
    // structure and exits with 0 only if it holds together.
    EXPECT_EQ(RunProcess({"qpdf", "--check-linearization", (out / "lin.pdf").string()}).exitCode, 0);
}

TEST(ErrorMessageId, EveryCodeOfTheTable)
{
    // Several codes share one message: 3000, 3001, 3002 and 5002 all lead to PasswordError. The
    // last three rows, 0, -1 and 9999, show that a code without an entry of its own ends as
    // OtherError and never without a text.
    const std::pair<int, unsigned> table[] = {
        {132, PageRangeError}, {5006, PageRangeError}, {3000, PasswordError},   {3001, PasswordError},
        {3002, PasswordError}, {5002, PasswordError},  {1002, CannotRead},      {1003, CannotWrite},
        {1004, CannotClose},   {1005, CannotOpen},     {1006, ParameterError},  {5000, OutOfMemory},
        {5100, ImageError},    {4100, FontError},      {1007, PageTreeTooDeep}, {1008, NoReadablePage},
        {1001, OtherError},    {0, OtherError},        {-1, OtherError},        {9999, OtherError},
    };
    for (const auto& [code, id] : table)
        EXPECT_EQ(core::ErrorMessageId(code), id) << code;
}

} // namespace

// A copy that its check refuses is not named: the file fails with the message of the check that
// caught it, the run says it did not convert everything, and the output folder stays empty. The
// copy is spoiled after writing through the engine's test seam (one page less in /Count).
TEST_F(BatchWorkerTest, ACopyThatFailsItsCheckIsNotNamed)
{
    const fs::path src = tmp.Sub("src");
    const fs::path out = tmp.Sub("out");
    // Two pages, written by hand, so that taking one away from the count still leaves a plausible
    // number and only a comparison with the source can notice it.
    WriteAll(src / "two.pdf", PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                              "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}));
    owner.Add(MakeItem(src, "two.pdf"));
    owner.encrypt.Version = 4;
    owner.encrypt.Components = 1;
    owner.encrypt.UseOpenPassword = 1;
    owner.encrypt.OpenPassword = u"open-pw";
    OutputInto(out, false);
    // The hook is set outside the owner and would outlive this test. An ASSERT leaves the function
    // early, so a destructor clears it on every way out; otherwise later tests would have their
    // copies spoiled too.
    struct Reset {
        ~Reset() { PdfTk::detail::setCopyTamperForTests({}); }
    } reset;
    // The hook gets the written copy as an open descriptor with its size. "/Count 1" is as long as
    // "/Count 2", so no byte after it moves and the cross-reference offsets stay right. PDF
    // encryption covers strings and streams but not numbers, so the text can be found in a
    // protected copy too.
    PdfTk::detail::setCopyTamperForTests([](int fd, std::size_t size) {
        std::string bytes(size, '\0');
        ASSERT_EQ(::pread(fd, bytes.data(), size, 0), static_cast<ssize_t>(size));
        const std::size_t at = bytes.find("/Count 2");
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(::pwrite(fd, "/Count 1", 8, static_cast<off_t>(at)), 8);
    });
    Run();
    // Says only that the reset ran; the failure itself has to be read from the events below.
    EXPECT_EQ(owner.List().At(0).ProcessState, WaitingConversion); // after the reset
    const std::vector<OwnerEvent> events = owner.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), BoxEvent(CopyCheckPages, WrongCaption, MB_OK)),
              events.end())
        << Describe(events);
    EXPECT_NE(std::find(events.begin(), events.end(), PostEvent(WM_ITEM_STATE, Failed, 0)), events.end())
        << Describe(events);
    EXPECT_NE(std::find(events.begin(), events.end(), NotConvertedBox(u"1", u"1")), events.end())
        << Describe(events);
    // The refused copy must be gone altogether, under its final name and under any temporary one.
    EXPECT_TRUE(fs::is_empty(out));

    // The same run unspoiled names its copy, which opens with its password and has both pages.
    PdfTk::detail::setCopyTamperForTests({});
    Run();
    EXPECT_EQ(Pdfinfo(out / "two.pdf", "open-pw").Value("Pages"), "2");
}

// The same spoiled copy in a run without the check (tessaro-batch --no-copy-check), one file at
// a time and prepared ahead: it is named as written, its facts say it was not verified, and
// nothing else of the run changes. With the check (the default options) it fails as above.
TEST_F(BatchWorkerTest, ARunWithoutTheCopyCheckNamesTheCopyUnverified)
{
    // Collects what the worker reports about each file. The lock keeps the vector whole should
    // reports arrive from more than one thread when files are prepared ahead; the test reads it
    // only after the worker has returned.
    struct FactsOwner : TestOwner {
        std::mutex lock;
        std::vector<FileFacts> facts;
        void FileFactsKnown(std::size_t, const FileFacts& f) override
        {
            std::lock_guard<std::mutex> hold(lock);
            facts.push_back(f);
        }
    };
    struct Reset {
        ~Reset() { PdfTk::detail::setCopyTamperForTests({}); }
    } reset;
    PdfTk::detail::setCopyTamperForTests([](int fd, std::size_t size) {
        std::string bytes(size, '\0');
        ASSERT_EQ(::pread(fd, bytes.data(), size, 0), static_cast<ssize_t>(size));
        const std::size_t at = bytes.find("/Count 2");
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(::pwrite(fd, "/Count 1", 8, static_cast<off_t>(at)), 8);
    });
    const struct {
        bool check;
        // The checked row proves that the spoiled copy would be caught, so the unchecked rows mean
        // something. The last row repeats the run with two jobs, because preparing ahead must
        // honour the option as well.
        unsigned jobs;
    } table[] = {{true, 1}, {false, 1}, {false, 2}};
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.check ? "checked" : "unchecked") + ", " + std::to_string(row.jobs) +
                     " jobs");
        TempDir run;
        FactsOwner o;
        const fs::path src = run.Sub("src");
        const fs::path out = run.Sub("out");
        WriteAll(src / "two.pdf",
                 PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                 "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}));
        // A second file with the same bytes, so that with two jobs there is something to prepare
        // ahead.
        WriteAll(src / "three.pdf", ReadAll(src / "two.pdf"));
        o.Add(MakeItem(src, "two.pdf"));
        o.Add(MakeItem(src, "three.pdf"));
        o.encrypt.Version = 4;
        o.encrypt.UseOpenPassword = 1;
        o.encrypt.OpenPassword = u"open-pw";
        o.encrypt.UseOwnerPassword = 0;
        o.output.CoverSourceFile = 0;
        o.output.AddTimeToEnd = 0;
        o.output.OutputPath = U16(out.string() + "/");
        core::PipelineOptions options;
        options.jobs = row.jobs;
        // The option is only ever switched off here. The checked row leaves it untouched and so
        // also tests that checking is the default.
        if (!row.check)
            options.checkCopies = false;
        o.running = 1;
        core::BatchWorker(o, options);
        o.Drain();
        const std::vector<OwnerEvent> events = o.Events();
        const bool checkFailed = std::find(events.begin(), events.end(),
                                           BoxEvent(CopyCheckPages, WrongCaption, MB_OK)) != events.end();
        EXPECT_EQ(checkFailed, row.check) << Describe(events);
        if (row.check) {
            EXPECT_TRUE(fs::is_empty(out));
            continue;
        }
        ASSERT_EQ(o.facts.size(), 2u);
        // The index picks the item's Completed post, while the facts are merely in the order of
        // their arrival. As both must be unverified, that order does not matter.
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_FALSE(o.facts[i].verified);
            EXPECT_NE(std::find(events.begin(), events.end(), PostEvent(WM_ITEM_STATE, Completed, i)),
                      events.end())
                << Describe(events);
        }
        for (const char* name : {"two.pdf", "three.pdf"}) {
            const std::string written = ReadAll(out / name);
            EXPECT_NE(written.find("/Count 1"), std::string::npos) << name << ": the spoiled copy as written";
            EXPECT_EQ(written.find("/Count 2"), std::string::npos) << name;
        }
    }
}

// The output folder replaced by a link to another folder after the first file was prepared: the
// run writes every output into the folder it was told at its start, and the link's target gets
// nothing, one file at a time and with files prepared ahead.
TEST_F(BatchWorkerTest, AnOutputFolderReplacedDuringTheRunStillGetsEveryOutput)
{
    // One job and several take different routes to the output, so both have to keep to the folder
    // that was there at the start.
    for (unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(jobs) + " jobs");
        TempDir run;
        TestOwner o;
        const fs::path src = run.Sub("src");
        const fs::path out = run.Sub("out");
        const fs::path elsewhere = run.Sub("elsewhere");
        const fs::path moved = run.path() / "out.moved";
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
            CopyCorpusFile(kPlain, src, name);
            o.Add(MakeItem(src, name));
        }
        o.encrypt.UseOpenPassword = 0;
        o.encrypt.UseOwnerPassword = 0;
        o.output.CoverSourceFile = 0;
        o.output.AddTimeToEnd = 0;
        o.output.OutputPath = U16(out.string() + "/");
        // Atomic because the callback may run on more than one thread with three jobs. The
        // exchange lets only the first caller swap the folder; a second rename would move the link
        // away.
        std::atomic<bool> swapped{false};
        core::PipelineOptions options;
        options.jobs = jobs;
        options.onPrepare = [&](std::size_t, std::uint64_t, bool started) {
            // A false third argument marks the end of a file's preparation. By then the run has
            // begun and its first output has yet to be put in place, so the swap falls between the
            // two.
            if (!started && !swapped.exchange(true)) {
                // Renaming keeps the same directory under a new name, and the link then takes over
                // the old path. A worker that looked the path up again would write into elsewhere;
                // one that holds on to the directory reaches out.moved.
                fs::rename(out, moved);
                fs::create_directory_symlink(elsewhere, out);
            }
        };
        o.running = 1;
        core::BatchWorker(o, options);
        o.Drain();
        // If the callback had never run, the folder would not have been swapped and the checks
        // below would say nothing about it.
        ASSERT_TRUE(swapped.load());
        EXPECT_TRUE(fs::is_empty(elsewhere)) << Describe(o.Events());
        EXPECT_EQ(FileNames(moved), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}))
            << Describe(o.Events());
    }
}

// Runs with a password for each file, runs that write nothing, and the warnings before a run.
#include <gtest/gtest.h>

#include "CoreFixtures.h"
#include "TestOwner.h"
#include "core/BatchWorker.h"
#include "core/PasswordList.h"
#include "core/PdfProbe.h"
#include "core/RunWarnings.h"
#include "support/PdfFixtures.h"
#include "support/Skip.h"

namespace {

using namespace core::ids;

// Holds no attachments and no XMP, so it serves as the neutral input: the probe test expects every
// flag to stay off for it.
const char* const kPlain = "plain-simple-xetex.pdf";
const char* const kAttachments = "plain-attachments-info-xmp.pdf"; // 2 attachments, XMP

// Records what a run that writes nothing tells.
class PlanOwner : public TestOwner {
public:
    struct Planned {
        std::size_t index;
        std::u16string output;
        bool exists;
        bool ready;
    };
    // Filled in the order of the calls. The plan test reads entry i as the file at place i of the
    // list, so it also relies on the outputs being told in list order.
    std::vector<Planned> planned;
    void OutputPlanned(std::size_t index, const std::u16string& outputPath, bool exists, bool ready) override
    {
        planned.push_back({index, outputPath, exists, ready});
    }
};

// Fixture for runs whose settings already hold an open and a permissions password. A test can so
// tell a file's own passwords from the settings': a copy that opens with "settings-open" did not
// get its own.
class OwnPasswordsRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveCorpus())
            TESSARO_SKIP() << "no corpus";
        // Level 4 is 256-bit AES here; the check of carl.pdf below expects its encryption to
        // report revision 6.
        owner.encrypt.Version = 4;
        owner.encrypt.UseOpenPassword = 1;
        owner.encrypt.OpenPassword = u"settings-open";
        owner.encrypt.UseOwnerPassword = 1;
        owner.encrypt.OwnerPassword = u"settings-owner";
        // With no time added to the names and a separate output folder, the tests can look for an
        // output under a fixed path such as out / "anna.pdf".
        owner.output.CoverSourceFile = 0;
        owner.output.AddTimeToEnd = 0;
        owner.output.OutputPath = U16(out.string() + "/");
    }

    // Copies a corpus file into src under another name and returns its item without adding it to
    // the list, so that a test can still set passwords on the item before it calls Add.
    FileItem Listed(const std::string& corpusName, const std::string& as)
    {
        CopyCorpusFile(corpusName, src, as);
        return MakeItem(src, as);
    }

    // Has to stay above src and out: members are initialised in the order of their declaration,
    // and both of the others call tmp.Sub.
    TempDir tmp;
    const fs::path src = tmp.Sub("src");
    const fs::path out = tmp.Sub("out");
    PlanOwner owner;
};

// Encrypts four copies of one PDF, three with passwords of their own and one without, and then
// tries to open the outputs with pdfinfo. An exit code of 0 means that the password was taken. The
// tries with another file's password would show passwords mixed up between files.
TEST_F(OwnPasswordsRun, EachCopyOpensWithItsOwnPasswordOnly)
{
    struct Own {
        std::string name;
        std::string open, owner; // empty: none
    } own[] = {
        {"anna.pdf", "anna-open-7", "anna-perm-7"},
        {"ben.pdf", "ben-open-8", "ben-perm-8"},
        {"carl.pdf", "", "carl-perm-9"}, // an empty open cell: opens without a password
    };
    for (const Own& o : own) {
        FileItem item = Listed(kPlain, o.name);
        // Set for carl.pdf as well, whose open password is empty. The flag decides whether a file
        // has its own passwords, not the text: without it carl.pdf would get "settings-open" and
        // the check without a password would fail.
        item.OwnPasswords = true;
        item.OwnOpenPassword = U16(o.open);
        item.OwnOwnerPassword = U16(o.owner);
        owner.Add(item);
    }
    owner.Add(Listed(kPlain, "dora.pdf")); // no row: the settings' passwords
    owner.running = 1;
    core::PipelineOptions options;
    // Two jobs for four files, so that files with different passwords can be in work at the same
    // time.
    options.jobs = 2;
    EXPECT_EQ(core::BatchWorker(owner, options), 0);
    owner.Drain();

    EXPECT_EQ(Pdfinfo(out / "anna.pdf", "anna-open-7").exitCode, 0);
    EXPECT_NE(Pdfinfo(out / "anna.pdf", "ben-open-8").exitCode, 0);
    // Own passwords take the place of the settings' passwords and are not added to them.
    EXPECT_NE(Pdfinfo(out / "anna.pdf", "settings-open").exitCode, 0);
    EXPECT_NE(Pdfinfo(out / "anna.pdf").exitCode, 0);
    // The open password is left out here, so the permissions password alone has to open the copy.
    EXPECT_EQ(Pdfinfo(out / "anna.pdf", {}, "anna-perm-7").exitCode, 0);
    EXPECT_EQ(Pdfinfo(out / "ben.pdf", "ben-open-8").exitCode, 0);
    EXPECT_NE(Pdfinfo(out / "ben.pdf", "anna-open-7").exitCode, 0);
    EXPECT_EQ(Pdfinfo(out / "carl.pdf").exitCode, 0);
    // A copy that opens without a password could also be one that was never encrypted. The
    // permissions password is used to show that carl.pdf is encrypted all the same.
    const QpdfEncryption carl = QpdfShowEncryption(out / "carl.pdf", "carl-perm-9");
    EXPECT_TRUE(carl.encrypted);
    EXPECT_EQ(carl.Value("R"), "6");
    EXPECT_EQ(Pdfinfo(out / "dora.pdf", "settings-open").exitCode, 0);
    EXPECT_NE(Pdfinfo(out / "dora.pdf", "anna-open-7").exitCode, 0);
}

// Plans three files that cover a free name, a name already taken by an earlier file of the same
// plan, and a name taken on disk. Results arrive through OutputPlanned; the folder, the items and
// the earlier output must be the same afterwards.
TEST_F(OwnPasswordsRun, APlanNamesEveryOutputAsTheRunWouldAndWritesNothing)
{
    owner.Add(Listed(kPlain, "a.pdf"));
    const fs::path other = tmp.Sub("other");
    CopyCorpusFile(kPlain, other, "a.pdf");
    owner.Add(MakeItem(other, "a.pdf")); // the same name from another folder: "_2"
    owner.Add(Listed(kPlain, "b.pdf"));
    WriteAll(out / "b.pdf", "an earlier output");
    // The answer is given ahead, because the question comes up while PlanRun is still at work.
    owner.Answer(IDCANCEL); // "replace b.pdf?" no
    owner.running = 1;
    EXPECT_EQ(core::PlanRun(owner), 0);
    owner.Drain();

    ASSERT_EQ(owner.planned.size(), 3u);
    EXPECT_EQ(U8(owner.planned[0].output), (out / "a.pdf").string());
    EXPECT_TRUE(owner.planned[0].ready);
    EXPECT_FALSE(owner.planned[0].exists);
    // No a.pdf is written by a plan, so "_2" cannot come from a look at the folder: the plan has
    // to remember the names it has already given out.
    EXPECT_EQ(U8(owner.planned[1].output), (out / "a_2.pdf").string());
    EXPECT_TRUE(owner.planned[1].ready);
    EXPECT_EQ(U8(owner.planned[2].output), (out / "b.pdf").string());
    EXPECT_TRUE(owner.planned[2].exists);
    // A refused replacement is still told, with its path and exists set, but as not ready. The
    // plan therefore has three entries and not two.
    EXPECT_FALSE(owner.planned[2].ready);
    EXPECT_EQ(FileNames(out), std::vector<std::string>{"b.pdf"});
    EXPECT_EQ(ReadAll(out / "b.pdf"), "an earlier output");
    const std::vector<OwnerEvent> boxes = {
        BoxEvent(FileExistsNamed, Notice, MB_OKCANCEL, {U16((out / "b.pdf").string())})};
    EXPECT_EQ(owner.Boxes(), boxes) << Describe(owner.Boxes()); // no end-of-run notice
    // The items must still wait for conversion, so that a real run can follow the plan with the
    // same list.
    for (const FileItem& item : owner.List())
        EXPECT_EQ(item.ProcessState, WaitingConversion);
    EXPECT_EQ(owner.running.load(), 0);
}

// A one-page file whose XMP claims PDF/A-2b and holds a title and an author.
std::string PdfAFile()
{
    const std::string xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" pdfaid:part=\"2\" pdfaid:conformance=\"B\">"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Pay slip</rdf:li></rdf:Alt></dc:title>"
        "<dc:creator><rdf:Seq><rdf:li>Anna</rdf:li></rdf:Seq></dc:creator>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    // The strings become objects 1 to 4 in this order, and references such as "4 0 R" count on it:
    // a new object belongs at the end. The stream length is taken from xmp.size(), so the XMP text
    // can change freely.
    return PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                           "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
                               " >>\nstream\n" + xmp + "\nendstream"});
}

// The four files set different groups of flags, so a flag that leaks from one finding into another
// shows up. The signed file, for instance, must report its signature and nothing else.
TEST_F(OwnPasswordsRun, TheProbeFindsWhatTheWarningsNeed)
{
    WriteAll(src / "pdfa.pdf", PdfAFile());
    WriteAll(src / "signed.pdf", SignedPdf());
    CopyCorpusFile(kAttachments, src, "attached.pdf");
    CopyCorpusFile(kPlain, src, "plain.pdf");
    struct Case {
        const char* name;
        bool signedFile, pdfa, attachments, metadata, title, author;
    } cases[] = {
        {"pdfa.pdf", false, true, false, true, true, true},
        {"signed.pdf", true, false, false, false, false, false},
        {"attached.pdf", false, false, true, true, true, true},
        {"plain.pdf", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileItem item = MakeItem(src, c.name);
        ASSERT_TRUE(core::ProbePdfFile(item));
        EXPECT_EQ(item.Signed, c.signedFile);
        EXPECT_EQ(item.Content.PdfA, c.pdfa);
        EXPECT_EQ(item.Content.Attachments, c.attachments);
        EXPECT_EQ(item.Content.Metadata, c.metadata);
        EXPECT_EQ(item.Content.MetadataTitle, c.title);
        EXPECT_EQ(item.Content.MetadataAuthor, c.author);
    }
}

// The base setting earns no warning for a plain file, and the cases then change the file or the
// setting. Whole vectors are compared, so a surplus warning or another order fails as well as a
// missing one.
TEST(RunWarnings, EachKindForTheFilesAndSettingsThatEarnIt)
{
    using core::RunWarning;
    using W = std::vector<RunWarning>;
    EncryptSetting strong;
    strong.Version = 4;
    strong.UseOpenPassword = 1;
    strong.OpenPassword = u"open";
    strong.UseOwnerPassword = 1;
    strong.OwnerPassword = u"owner";
    FileItem plain;
    FileItem rich;
    rich.Signed = true;
    rich.Content.PdfA = true;
    rich.Content.Attachments = true;
    rich.Content.Metadata = true;

    struct Case {
        const char* label;
        // Only a reference: plain and rich are declared before the table and must live as long as
        // it does.
        const FileItem& item;
        std::function<void(EncryptSetting&)> change;
        W expected;
    } cases[] = {
        {"a plain file at 256-bit AES with both passwords", plain, [](EncryptSetting&) {}, {}},
        {"everything a file can bring",
         rich,
         [](EncryptSetting&) {},
         {RunWarning::Signed, RunWarning::PdfA, RunWarning::Attachments}},
        {"the metadata left out",
         rich,
         [](EncryptSetting& s) { s.Components = 2; },
         {RunWarning::Signed, RunWarning::PdfA, RunWarning::Attachments, RunWarning::MetadataClear}},
        {"unprotected copies: only the signature matters",
         rich,
         [](EncryptSetting& s) { s.UseOpenPassword = s.UseOwnerPassword = 0; },
         {RunWarning::Signed}},
        {"level 3", plain, [](EncryptSetting& s) { s.Version = 3; }, {RunWarning::WeakLevel}},
        {"level 0", plain, [](EncryptSetting& s) { s.Version = 0; }, {RunWarning::WeakLevel}},
        {"no permissions password, printing forbidden",
         plain,
         [](EncryptSetting& s) {
             s.UseOwnerPassword = 0;
             s.PrintAllowed = 0;
         },
         {RunWarning::PermissionsUnprotected}},
        {"no permissions password, everything allowed",
         plain,
         [](EncryptSetting& s) {
             // With nothing forbidden there is no restriction that a missing permissions password
             // could leave open, so no warning is due.
             s.UseOwnerPassword = 0;
             s.PrintAllowed = 2;
             s.ChangeAllowed = 5;
             s.Copy = 1;
             s.Access = 1;
         },
         {}},
        {"the same two passwords",
         plain,
         [](EncryptSetting& s) { s.OwnerPassword = u"open"; },
         {RunWarning::SamePasswords}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Copied anew for each case, so that one case's change does not reach the next.
        EncryptSetting s = strong;
        c.change(s);
        EXPECT_EQ(core::WarningsFor(c.item, s), c.expected);
    }

    // A file's own passwords count, not the settings'.
    FileItem own;
    own.OwnPasswords = true;
    own.OwnOpenPassword = u"same";
    own.OwnOwnerPassword = u"same";
    EXPECT_EQ(core::WarningsFor(own, strong), W{RunWarning::SamePasswords});
    // Only the open password "same" is left, so the two can no longer be equal. Printing is
    // forbidden below, and the settings' "owner" must not count for this file, hence the other
    // warning.
    own.OwnOwnerPassword.clear();
    EncryptSetting printNone = strong;
    printNone.PrintAllowed = 0;
    EXPECT_EQ(core::WarningsFor(own, printNone), W{RunWarning::PermissionsUnprotected});

    FileItemList items;
    items.Append(rich);
    items.Append(rich);
    items.Append(plain);
    FileItem waiting = rich;
    waiting.ProcessState = WaitingDecryption; // not part of the run
    items.Append(waiting);
    // Two rich items take part, the plain one adds nothing and the waiting one is passed over, so
    // Signed comes to 2 and not 3. The counts are indexed by the value of the enumerator.
    const core::WarningCounts counts = core::CountWarnings(items, strong);
    EXPECT_EQ(counts[static_cast<std::size_t>(RunWarning::Signed)], 2u);
    EXPECT_EQ(counts[static_cast<std::size_t>(RunWarning::Attachments)], 2u);
    EXPECT_EQ(counts[static_cast<std::size_t>(RunWarning::WeakLevel)], 0u);
}

} // namespace

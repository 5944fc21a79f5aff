// Signed documents: a signature field with a value, wherever it sits in the form's field tree.
#include "EngineTestSupport.h"

#include "support/PdfFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace enginetest;
using namespace PdfTk;

namespace {

// The signature dictionary that a signed field points to through /V. FormPdf's listed objects
// count from 4, so in the cases below, where it is the third one, fields reach it as 6 0 R.
constexpr const char* kSigValue =
    "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 1 2 3] /Contents <00> >>";

// Goes through a real file because loadDoc takes a path. The document is declared after the
// folder, so it is destroyed first.
bool SignedAfterLoad(const std::string& bytes)
{
    TempDir dir;
    WriteAll(dir / "form.pdf", bytes);
    PtlPDFDocument doc;
    loadDoc(doc, dir / "form.pdf");
    return doc.hasSignatures();
}

} // namespace

TEST(Signatures, FieldTreesWithAndWithoutASignatureValue)
{
    struct Case {
        const char* what;
        std::string pdf;
        bool signedDoc;
    };
    const Case cases[] = {
        {"a signed signature field", SignedPdf(), true},
        {"no form at all",
         PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}),
         false},
        {"an empty signature field (not signed yet)", FormPdf("4 0 R", {"<< /FT /Sig /T (S) >>"}), false},
        {"a text field with a value", FormPdf("4 0 R", {"<< /FT /Tx /T (Name) /V (Ann) >>"}), false},
        {"the type inherited from the parent field",
         FormPdf("4 0 R", {"<< /FT /Sig /T (P) /Kids [5 0 R] >>", "<< /Parent 4 0 R /V 6 0 R >>", kSigValue}),
         true},
        {"a kid that names another type",
         FormPdf("4 0 R", {"<< /FT /Sig /T (P) /Kids [5 0 R] >>", "<< /Parent 4 0 R /FT /Tx /V (x) >>"}),
         false},
        {"a signed field after unsigned ones",
         FormPdf("4 0 R 5 0 R", {"<< /FT /Tx /T (A) >>", "<< /FT /Sig /T (B) /V 6 0 R >>", kSigValue}), true},
        {"a field tree that loops back on itself",
         FormPdf("4 0 R", {"<< /FT /Tx /T (A) /Kids [5 0 R] >>", "<< /Parent 4 0 R /Kids [4 0 R 5 0 R] >>"}),
         false},
        {"fields that are no dictionaries", FormPdf("4 0 R 42 (text) null", {"[1 2 3]"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SignedAfterLoad(c.pdf), c.signedDoc);
    }
}

TEST(Signatures, NothingLoadedIsNotSigned)
{
    PtlPDFDocument doc;
    EXPECT_FALSE(doc.hasSignatures());
}

TEST(Signatures, ASignedDocumentProtectedWithAnOpenPasswordShowsItOnceOpened)
{
    TempDir dir;
    WriteAll(dir / "signed.pdf", SignedPdf());
    // For qpdf the first password is the user's and the second the owner's, 256 is the key length,
    // and the bare -- ends the encryption options.
    const ProcessResult made = RunProcess({"qpdf", "--encrypt", "open", "owner", "256", "--",
                                           (dir / "signed.pdf").string(), (dir / "locked.pdf").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    PtlPDFDocument doc;
    loadDoc(doc, dir / "locked.pdf", "open");
    EXPECT_TRUE(doc.hasSignatures());
}

namespace {

// A form of `count` text fields after `first` (objects 4, 5, ...; `first` is object 4 and the
// first of /Fields, which the search reaches last), then the objects `more`.
std::string LargeForm(int count, const std::string& first, const std::vector<std::string>& more = {})
{
    std::vector<std::string> objects = {first};
    std::string fields = "4 0 R";
    for (int i = 0; i < count; ++i) {
        objects.push_back("<< /FT /Tx /T (f" + std::to_string(i) + ") /V (text " + std::to_string(i) +
                          ") >>");
        fields += " " + std::to_string(5 + i) + " 0 R";
    }
    objects.insert(objects.end(), more.begin(), more.end());
    return FormPdf(fields, objects);
}

// A parent signature field whose `count` kids inherit its type; the first kid is signed.
std::string LargeInheritingForm(int count)
{
    std::vector<std::string> objects;
    std::string kids;
    for (int i = 0; i < count; ++i) {
        kids += " " + std::to_string(5 + i) + " 0 R";
        objects.push_back(i == 0 ? "<< /Parent 4 0 R /V " + std::to_string(5 + count) + " 0 R >>"
                                 : std::string("<< /Parent 4 0 R /T (k") + std::to_string(i) + ") >>");
    }
    objects.insert(objects.begin(), "<< /FT /Sig /T (P) /Kids [" + kids + " ] >>");
    objects.push_back(kSigValue);
    return FormPdf("4 0 R", objects);
}

struct Answer {
    int code = 0;
    bool signedDoc = false;
    int pages = 0;
    PtlContentFacts content;
    bool operator==(const Answer& o) const
    {
        return code == o.code && signedDoc == o.signedDoc && pages == o.pages &&
               content.attachments == o.content.attachments && content.pdfa == o.content.pdfa &&
               content.metadata == o.content.metadata && content.metadataTitle == o.content.metadataTitle &&
               content.metadataAuthor == o.content.metadataAuthor;
    }
};

Answer Probed(const fs::path& file)
{
    Answer a;
    try {
        const PtlProbeResult r = PtlProbeFile(PtlParamInput(PtlParamString(file.string().c_str())));
        a.signedDoc = r.hasSignatures;
        a.pages = r.pageCount;
        a.content = r.content;
    } catch (const PtlException& e) {
        a.code = e.getErrorCode();
    }
    return a;
}

// The load reads the whole field tree, field by field, as the probe did before it learnt to stop.
Answer Loaded(const fs::path& file)
{
    Answer a;
    try {
        PtlPDFDocument doc;
        loadDoc(doc, file);
        a.signedDoc = doc.hasSignatures();
        a.pages = doc.getPageCount();
        a.content = doc.getContentFacts();
    } catch (const PtlException& e) {
        a.code = e.getErrorCode();
    }
    return a;
}

} // namespace

// Large forms are answered from the file's names once many fields carry no signature: the probe's
// answer must stay the one the whole tree gives, for every way /Sig can be written or hidden, and
// for damaged copies of those files.
TEST(Signatures, TheProbeOfALargeFormAnswersAsTheWholeFieldTree)
{
    constexpr int kFields = 400;
    const std::string signedField = "<< /FT /Sig /T (S) /V " + std::to_string(5 + kFields) + " 0 R >>";
    struct Case {
        const char* what;
        std::string pdf;
        bool signedDoc;
        std::vector<std::string> qpdfArgs; // rewritten by qpdf with these first
    };
    std::vector<Case> cases = {
        {"no signature field", LargeForm(kFields, "<< /FT /Tx /T (A) >>"), false, {}},
        {"a signed field read last", LargeForm(kFields, signedField, {kSigValue}), true, {}},
        {"its type written with an escape",
         LargeForm(kFields, "<< /FT /S#69g /T (S) /V " + std::to_string(5 + kFields) + " 0 R >>",
                   {kSigValue}),
         true,
         {}},
        {"its type written all in escapes",
         LargeForm(kFields, "<< /FT /#53#69#67 /T (S) /V " + std::to_string(5 + kFields) + " 0 R >>",
                   {kSigValue}),
         true,
         {}},
        {"a signature field without a value", LargeForm(kFields, "<< /FT /Sig /T (S) >>"), false, {}},
        {"the name only in a text", LargeForm(kFields, "<< /FT /Tx /T (/Sig) /V (/Sig) >>"), false, {}},
        {"a stray # beside the name", LargeForm(kFields, "<< /FT /Si#g /T (S) /V (x) >>"), false, {}},
        {"the type inherited by many kids", LargeInheritingForm(kFields), true, {}},
        // A value that names no signature either: only the compressed field says /Sig.
        {"fields in object streams",
         LargeForm(kFields, signedField, {"<< /Contents <00> >>"}),
         true,
         {"--object-streams=generate"}},
        {"no signature, object streams",
         LargeForm(kFields, "<< /FT /Tx /T (A) >>"),
         false,
         {"--object-streams=generate"}},
        {"encrypted, escaped type",
         LargeForm(kFields, "<< /FT /S#69g /T (S) /V " + std::to_string(5 + kFields) + " 0 R >>",
                   {kSigValue}),
         true,
         {"--encrypt", "", "owner", "256", "--"}},
        {"encrypted, no signature",
         LargeForm(kFields, "<< /FT /Tx /T (A) >>"),
         false,
         {"--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"}},
    };
    TempDir dir;
    std::vector<std::string> bases;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path file = dir / ("case" + std::to_string(i) + ".pdf");
        WriteAll(dir / "in.pdf", c.pdf);
        if (c.qpdfArgs.empty()) {
            fs::copy_file(dir / "in.pdf", file);
        } else {
            std::vector<std::string> argv = {"qpdf"};
            argv.insert(argv.end(), c.qpdfArgs.begin(), c.qpdfArgs.end());
            argv.push_back((dir / "in.pdf").string());
            argv.push_back(file.string());
            const ProcessResult made = RunProcess(argv);
            ASSERT_EQ(made.exitCode, 0) << made.output;
        }
        const Answer probed = Probed(file);
        ASSERT_EQ(probed.code, 0);
        EXPECT_EQ(probed.signedDoc, c.signedDoc);
        EXPECT_EQ(Loaded(file).signedDoc, c.signedDoc);
        bases.push_back(ReadAll(file));
    }

    // Damaged copies: bytes changed to the ones names are made of, a field's type turned into a
    // signature, the cross-reference table broken, the file cut short.
    std::mt19937 random(20270104);
    const std::string alphabet = "/#S0ig XR6f9()<>\n";
    int compared = 0;
    int signedCopies = 0;
    for (int n = 0; n < 360; ++n) {
        std::string bytes = bases[static_cast<std::size_t>(n) % bases.size()];
        const auto at = [&](std::size_t size) {
            return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
        };
        switch (n / static_cast<int>(bases.size()) % 4) {
        case 0:
            for (int k = 0; k < 8; ++k)
                bytes[at(bytes.size())] = alphabet[at(alphabet.size())];
            break;
        case 1: {
            const std::size_t tx = bytes.find("/FT /Tx", at(bytes.size()));
            if (tx != std::string::npos)
                bytes.replace(tx, 7, n % 2 ? "/FT /Sig" : "/FT /S#69g");
            break;
        }
        case 2: {
            const std::size_t xref = bytes.rfind("xref");
            const std::size_t digit = xref == std::string::npos ? at(bytes.size()) : xref + 30 + at(200);
            if (digit < bytes.size())
                bytes[digit] = bytes[digit] == '1' ? '7' : '1';
            break;
        }
        default:
            bytes.resize(bytes.size() / 2 + at(bytes.size() / 2));
            break;
        }
        const fs::path file = dir / ("mutated" + std::to_string(n) + ".pdf");
        WriteAll(file, bytes);
        const Answer probed = Probed(file);
        const Answer loaded = Loaded(file);
        SCOPED_TRACE(file.filename().string());
        if (probed.code != 0 || loaded.code != 0)
            continue; // what a damaged file's open says is the probe tests' matter
        ++compared;
        signedCopies += loaded.signedDoc ? 1 : 0;
        EXPECT_EQ(probed.signedDoc, loaded.signedDoc);
        EXPECT_TRUE(probed == loaded);
    }
    // Most copies still open, and both answers occur among them.
    EXPECT_GT(compared, 200);
    EXPECT_GT(signedCopies, 40);
    EXPECT_LT(signedCopies, compared - 40);
}

// The same comparison over a folder of one's own (the benchmark's corpus is too large for every
// run), so it is off in the suite and run by hand:
//   TESSARO_PROBE_COMPARE_DIR=/path/to/pdfs pdfengine_tests --gtest_filter='*OwnFolder*'
//       --gtest_also_run_disabled_tests
TEST(Signatures, DISABLED_TheProbeAnswersAsTheWholeFieldTreeOverAnOwnFolder)
{
    const char* folder = std::getenv("TESSARO_PROBE_COMPARE_DIR");
    if (!folder || !*folder)
        FAIL() << "TESSARO_PROBE_COMPARE_DIR is not set";
    int compared = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".pdf")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Answer probed = Probed(entry.path());
        const Answer loaded = Loaded(entry.path());
        if (loaded.code == PTL_ERR_PASSWORD_NEEDED)
            continue;
        EXPECT_EQ(probed.signedDoc, loaded.signedDoc);
        EXPECT_TRUE(probed == loaded);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

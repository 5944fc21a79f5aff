// Signed documents: a signature field with a value, wherever it sits in the form's field tree.
#include "EngineTestSupport.h"

#include "support/PdfFixtures.h"

#include <gtest/gtest.h>

using namespace enginetest;
using namespace PdfTk;

namespace {

constexpr const char* kSigValue =
    "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 1 2 3] /Contents <00> >>";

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
    const ProcessResult made = RunProcess({"qpdf", "--encrypt", "open", "owner", "256", "--",
                                           (dir / "signed.pdf").string(), (dir / "locked.pdf").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    PtlPDFDocument doc;
    loadDoc(doc, dir / "locked.pdf", "open");
    EXPECT_TRUE(doc.hasSignatures());
}

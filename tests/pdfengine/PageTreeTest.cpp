// Hostile page trees: nested deeper than a recursive walk can take, with a wrong /Count deep
// down, with a loop. Each file is a chain of /Pages nodes with the pages at its end.
#include "EngineTestSupport.h"

#include "support/PdfFixtures.h"

#include <gtest/gtest.h>

using namespace PdfTk;
using namespace enginetest;

namespace {

int loadCode(PtlPDFDocument& doc, const fs::path& file)
{
    try {
        loadDoc(doc, file);
    } catch (const PtlException& e) {
        return e.getErrorCode();
    }
    return 0;
}

bool save(PtlPDFDocument& doc, const fs::path& target, bool linearize)
{
    doc.setLinearlize(linearize);
    PtlParamOutput out{PtlParamString(target.string().c_str())};
    return doc.save(out);
}

// Up to 1000 levels the file is walked, saved plain and linearized, and reads back whole; a
// deeper one is refused with its own code instead of taking the process down.
TEST(PageTree, ATreeTooDeepToWalkIsRefusedWithItsOwnCode)
{
    TempDir dir;
    for (int depth : {1000, 1001, 25000}) {
        SCOPED_TRACE(std::to_string(depth) + " levels");
        const fs::path file = dir / ("deep" + std::to_string(depth) + ".pdf");
        WriteAll(file, PageTreeChainPdf(depth, 1));
        PtlPDFDocument doc;
        const int code = loadCode(doc, file);
        if (depth > 1000) {
            EXPECT_EQ(code, PTL_ERR_TOO_DEEP);
            EXPECT_EQ(doc.getPageCount(), 0);
            EXPECT_FALSE(save(doc, dir / "refused.pdf", false));
            EXPECT_FALSE(fs::exists(dir / "refused.pdf"));
            continue;
        }
        ASSERT_EQ(code, 0);
        EXPECT_EQ(doc.getPageCount(), 1);
        for (bool linearize : {false, true}) {
            const fs::path out = dir / (linearize ? "lin.pdf" : "plain.pdf");
            ASSERT_TRUE(save(doc, out, linearize));
            EXPECT_EQ(Pdfinfo(out).Value("Pages"), "1");
            const ProcessResult check = RunProcess({"qpdf", "--check", out.string()});
            EXPECT_EQ(check.exitCode, 0) << check.output;
        }
    }
}

// A wrong root /Count is mended from the tree at any depth, never to 0 pages.
TEST(PageTree, AWrongCountIsRepairedAtAnyDepth)
{
    TempDir dir;
    for (int depth : {2, 300, 1000}) {
        SCOPED_TRACE(std::to_string(depth) + " levels");
        const fs::path file = dir / "wrong-count.pdf";
        WriteAll(file, PageTreeChainPdf(depth, 3, 99));
        PtlPDFDocument doc;
        ASSERT_EQ(loadCode(doc, file), 0);
        EXPECT_EQ(doc.getPageCount(), 3);
        const fs::path out = dir / "out.pdf";
        ASSERT_TRUE(save(doc, out, false));
        EXPECT_EQ(Pdfinfo(out).Value("Pages"), "3");
        EXPECT_EQ(RunProcess({"qpdf", "--show-npages", out.string()}).out, "3\n");
        EXPECT_EQ(RunProcess({"mutool", "show", out.string(), "trailer/Root/Pages/Count"}).out, "3\n");
    }
}

// A node that lists the root among its kids: the walks that measure and count the tree end, and
// the file is refused as damaged (qpdf finds the loop when it lists the pages).
TEST(PageTree, ALoopInTheTreeEndsInARefusal)
{
    TempDir dir;
    for (int loopAt : {1, 3}) {
        SCOPED_TRACE("loop at level " + std::to_string(loopAt));
        const fs::path file = dir / "loop.pdf";
        WriteAll(file, PageTreeChainPdf(3, 2, 5, loopAt));
        PtlPDFDocument doc;
        EXPECT_EQ(loadCode(doc, file), PTL_ERR_NOT_PDF);
        EXPECT_EQ(doc.getPageCount(), 0);
    }
}

} // namespace

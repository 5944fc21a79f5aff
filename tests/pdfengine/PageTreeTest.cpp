// Hostile page trees: nested deeper than a recursive walk can take, with a wrong /Count deep
// down, with a loop. Each file is a chain of /Pages nodes with the pages at its end.
#include "EngineTestSupport.h"

#include "support/PdfFixtures.h"
#include "support/Skip.h"

#include "pdfengine/EngineImpl.h"
#include "pdfengine/StreamingWriter.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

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

// Kids that are no pages: a number, a reference to nothing, a node whose /Kids is no array. The
// load counts what a reader can show, the /Count it writes says the same, and a tree with no page
// at all (also a file cut short, whose page tree is gone) is refused by the load, and by the probe
// where the counts do not already agree with the kids. qpdf's linearizer cannot take a number
// among the kids: that copy is refused as damaged, never written as a broken file.
TEST(PageTree, KidsThatAreNoPagesAreNotCountedAndNoPageAtAllIsRefused)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "PDF corpus not found";
    TempDir dir;
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";
    auto third = [](const std::string& corpusName) {
        const std::string whole = ReadAll(CorpusFile(corpusName));
        return whole.substr(0, whole.size() / 3);
    };
    struct Case {
        const char* what;
        std::string pdf;
        int pages;       // 0: refused with PTL_ERR_NO_PAGES
        bool probeSees;  // the probe refuses it too (its counts do not agree with the kids)
        bool linearizes; // a linearized copy is written (else the save raises PTL_ERR_NOT_PDF)
    };
    const Case cases[] = {
        {"a number as the only kid",
         PdfFromObjects({catalog, "<< /Type /Pages /Count 2 /Kids [ 3 ] >>", page}), 0, true, false},
        {"a reference to nothing",
         PdfFromObjects({catalog, "<< /Type /Pages /Count 1 /Kids [ 9 0 R ] >>", page}), 0, false, false},
        {"a page beside a number",
         PdfFromObjects({catalog, "<< /Type /Pages /Count 2 /Kids [ 3 0 R 7 ] >>", page}), 1, false, false},
        {"a page beside a node without a kids array",
         PdfFromObjects({catalog, "<< /Type /Pages /Count 5 /Kids [ 3 0 R 4 0 R ] >>", page,
                         "<< /Type /Pages /Parent 2 0 R /Count 4 /Kids 5 >>"}),
         1, false, true},
        {"two pages, one reached twice",
         PdfFromObjects({catalog, "<< /Type /Pages /Count 1 /Kids [ 3 0 R 3 0 R ] >>", page}), 2, false,
         true},
        {"a third of a 352-page file", third("plain-352-pages.pdf"), 0, true, false},
        {"a third of a 30-page file", third("plain-acrobat5-base-30p.pdf"), 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "in.pdf";
        WriteAll(file, c.pdf);
        int probeCode = 0;
        try {
            (void)PtlProbeFile(PtlParamInput(PtlParamString(file.string().c_str())));
        } catch (const PtlException& e) {
            probeCode = e.getErrorCode();
        }
        PtlPDFDocument doc;
        const int code = loadCode(doc, file);
        if (c.pages == 0) {
            EXPECT_EQ(code, PTL_ERR_NO_PAGES);
            EXPECT_EQ(probeCode, c.probeSees ? PTL_ERR_NO_PAGES : 0);
            continue;
        }
        ASSERT_EQ(code, 0);
        EXPECT_EQ(doc.getPageCount(), c.pages);
        for (bool linearize : {false, true}) {
            const fs::path out = dir / (linearize ? "lin.pdf" : "plain.pdf");
            if (linearize && !c.linearizes) {
                int saveCode = 0;
                try {
                    save(doc, out, true);
                } catch (const PtlException& e) {
                    saveCode = e.getErrorCode();
                }
                EXPECT_EQ(saveCode, PTL_ERR_NOT_PDF);
                EXPECT_FALSE(fs::exists(out));
                continue;
            }
            ASSERT_TRUE(save(doc, out, linearize));
            const PdfInfo info = Pdfinfo(out);
            EXPECT_EQ(info.exitCode, 0) << info.text;
            EXPECT_EQ(info.Value("Pages"), std::to_string(c.pages)) << info.text;
            EXPECT_EQ(info.text.find("Invalid page count"), std::string::npos) << info.text;
            EXPECT_EQ(RunProcess({"mutool", "show", out.string(), "trailer/Root/Pages/Count"}).out,
                      std::to_string(c.pages) + "\n");
        }
    }
}

// The load's count read from the bytes (readPageTreeCount) is qpdf's walk's count wherever it
// gives one, and it gives none where qpdf's walk would warn, mend or refuse: the file is then
// counted by qpdf as before. Made trees of each such kind, files whose bytes were damaged, and
// the corpus.
TEST(PageTree, TheCountReadFromTheBytesIsQpdfsOrNone)
{
    TempDir dir;
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";
    auto node = [](const std::string& kids, int count) {
        return "<< /Type /Pages /Kids [ " + kids + " ] /Count " + std::to_string(count) + " >>";
    };
    struct Case {
        std::string what;
        std::string pdf;
        bool read; // the bytes give the count
    };
    std::vector<Case> cases = {
        {"three pages", PdfFromObjects({catalog, node("3 0 R 4 0 R 5 0 R", 3), page, page, page}), true},
        {"a node between",
         PdfFromObjects({catalog, node("3 0 R 4 0 R", 3), page,
                         "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>", page, page}),
         true},
        {"an empty node beside a page",
         PdfFromObjects(
             {catalog, node("3 0 R 4 0 R", 1), page, "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>"}),
         true},
        {"1000 levels", PageTreeChainPdf(1000, 2), true},
        {"a wrong root count", PageTreeChainPdf(3, 4, 9), true},
        {"1001 levels", PageTreeChainPdf(1001, 1), false},
        {"a loop", PageTreeChainPdf(3, 2, 5, 2), false},
        {"a page without /Type", PdfFromObjects({catalog, node("3 0 R", 1), "<< /MediaBox [0 0 10 10] >>"}),
         false},
        {"a node without /Type",
         PdfFromObjects({catalog, node("3 0 R 4 0 R", 2), page, "<< /Kids [5 0 R] /Count 1 >>", page}),
         false},
        {"a root typed /Page", PdfFromObjects({catalog, "<< /Type /Page /Kids [3 0 R] /Count 1 >>", page}),
         false},
        {"a page reached twice", PdfFromObjects({catalog, node("3 0 R 3 0 R", 2), page}), false},
        {"a direct page", PdfFromObjects({catalog, node(page, 1)}), false},
        {"a number as a kid", PdfFromObjects({catalog, node("3 0 R 7", 2), page}), false},
        {"a reference to nothing", PdfFromObjects({catalog, node("3 0 R 9 0 R", 2), page}), false},
        {"a wrong generation", PdfFromObjects({catalog, node("3 1 R", 1), page}), false},
        {"a root with /Parent",
         PdfFromObjects({catalog, "<< /Type /Pages /Parent 3 0 R /Kids [3 0 R] /Count 1 >>", page}), false},
        {"kids that are no array",
         PdfFromObjects({catalog, node("3 0 R 4 0 R", 2), page, "<< /Type /Pages /Kids 5 /Count 0 >>"}),
         false},
        {"a key twice in a page",
         PdfFromObjects({catalog, node("3 0 R", 1), "<< /Type /Page /Rotate 90 /Rotate 0 >>"}), false},
        {"a key twice deeper in a page",
         PdfFromObjects({catalog, node("3 0 R", 1), "<< /Type /Page /Resources << /A 1 /A 2 >> >>"}), false},
        {"a page that is a stream",
         PdfFromObjects({catalog, node("3 0 R", 1), "<< /Type /Page /Length 0 >>\nstream\n\nendstream"}),
         false},
    };
    {
        // An object outside the tree whose entry misses it: reading it later, qpdf would rebuild
        // its cross-reference table, and might then read other pages.
        std::string pdf =
            PdfFromObjects({catalog, node("3 0 R", 1), page, "<< /Title (T) >>"}, "/Info 4 0 R");
        pdf.replace(pdf.find("4 0 obj"), 7, "4 1 obj");
        cases.push_back({"an entry that misses its object", pdf, false});
    }
    // Pages in an object stream: qpdf's to read.
    WriteAll(dir / "plain.pdf", cases[0].pdf);
    ASSERT_EQ(RunProcess({"qpdf", "--object-streams=generate", (dir / "plain.pdf").string(),
                          (dir / "objstm.pdf").string()})
                  .exitCode,
              0);
    cases.push_back({"pages in an object stream", ReadAll(dir / "objstm.pdf"), false});
    // Every byte of the first file flipped in turn: whatever is read must be qpdf's count.
    const size_t cleanCases = cases.size();
    for (size_t at = 0; at < cases[1].pdf.size(); ++at) {
        std::string damaged = cases[1].pdf;
        damaged[at] = static_cast<char>(damaged[at] ^ (at % 2 ? 0x20 : 0x01));
        cases.push_back({"byte " + std::to_string(at) + " changed", damaged, false});
    }
    if (HaveCorpus()) {
        for (const ManifestRow& row : ReadManifest()) {
            if (row.at("encryption") == "none") {
                cases.push_back({row.at("file"), ReadAll(CorpusFile(row.at("file"))), false});
            }
        }
    }
    size_t read = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "in.pdf";
        WriteAll(file, c.pdf);
        std::optional<long long> fromBytes;
        int qpdfCount = -1;
        bool qpdfWarned = false;
        try {
            detail::OpenedFile opened = detail::openFile(file.string(), u"");
            if (!opened.qpdf) {
                continue;
            }
            (void)opened.qpdf->getRoot(); // as the load has it
            (void)opened.qpdf->getWarnings();
            fromBytes = detail::readPageTreeCount(*opened.qpdf, *opened.input, detail::kMaxPageTreeDepth);
            EXPECT_FALSE(opened.qpdf->anyWarnings()); // it asked qpdf for nothing it would warn of
            qpdfCount = detail::countLoadedPages(*opened.qpdf);
            qpdfWarned = opened.qpdf->anyWarnings();
        } catch (std::exception& e) {
            // qpdf refuses the file or its tree: the bytes must not have given a count.
            EXPECT_FALSE(fromBytes) << e.what();
            continue;
        }
        if (fromBytes) {
            ++read;
            EXPECT_EQ(*fromBytes, qpdfCount);
            EXPECT_FALSE(qpdfWarned) << "qpdf's walk warned of a tree the bytes were read from";
        }
        if (i < cleanCases) {
            EXPECT_EQ(fromBytes.has_value(), c.read);
        }
    }
    EXPECT_GE(read, 5u);
}

} // namespace

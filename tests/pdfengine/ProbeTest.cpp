// The intake's probe: the answers of a load (protection, whether the empty password opens the
// file, the page count, signatures) from the file's structure and the page tree's counts.
#include "EngineTestSupport.h"

#include "support/PdfFixtures.h"

#include <gtest/gtest.h>

using namespace PdfTk;
using namespace enginetest;

namespace {

int probeCode(const fs::path& file, PtlProbeResult& result)
{
    try {
        result = PtlProbeFile(PtlParamInput(PtlParamString(file.string().c_str())));
    } catch (const PtlException& e) {
        return e.getErrorCode();
    }
    return 0;
}

// Every corpus file, and the fixture at every level with and without an open password.
TEST(Probe, AnswersAsALoadDoes)
{
    TempDir dir;
    std::vector<fs::path> files;
    if (HaveCorpus()) {
        for (const ManifestRow& row : ReadManifest()) {
            files.push_back(CorpusFile(row.at("file")));
        }
    }
    WriteAll(dir / "plain.pdf", makeFixturePdf("x"));
    files.push_back(dir / "plain.pdf");
    struct Level {
        int keyLength, method, encOpt;
    };
    int n = 0;
    for (const Level level : {Level{40, 1, 1}, Level{128, 1, 2}, Level{128, 2, 1}, Level{256, 2, 3}}) {
        for (bool user : {false, true}) {
            if (level.encOpt == 3 && !user) {
                continue;
            }
            PtlPDFDocument doc;
            loadDoc(doc, dir / "plain.pdf");
            PtlToolEncryptStandard tool(doc);
            PtlParamEncryptStandard p = tool.getParamEncypt();
            p.setKeyLength(level.keyLength);
            p.setMethod(level.method);
            p.setEncOpt(level.encOpt);
            tool.setParamEncrypt(p);
            if (user) {
                tool.setUserPasswordValue(PtlParamString("open"));
            }
            tool.setOwnerPasswordValue(PtlParamString("owner"));
            tool.encrypt();
            const fs::path file = dir / ("level" + std::to_string(n++) + ".pdf");
            PtlParamOutput out{PtlParamString(file.string().c_str())};
            ASSERT_TRUE(doc.save(out));
            files.push_back(file);
        }
    }
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        PtlProbeResult probe;
        const int code = probeCode(file, probe);
        if (code == 0) {
            // A run plans its memory with this count instead of reading the file's end again: the
            // whole file's /Size, never less than its last section claims (a linearized file's
            // first-page trailer names every object, the one at its end fewer).
            EXPECT_GT(probe.objectCount, 0u);
            EXPECT_GE(probe.objectCount,
                      PtlObjectCountHint(PtlParamInput(PtlParamString(file.string().c_str()))));
        }
        PtlPDFDocument doc;
        int loadCode = 0;
        try {
            loadDoc(doc, file);
        } catch (const PtlException& e) {
            loadCode = e.getErrorCode();
        }
        if (loadCode == PTL_ERR_PASSWORD_NEEDED) {
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(probe.encrypted);
            EXPECT_FALSE(probe.opens);
            EXPECT_TRUE(probe.hasUserPassword);
            EXPECT_EQ(probe.pageCount, 0);
            continue;
        }
        EXPECT_EQ(code, loadCode);
        if (loadCode != 0) {
            continue;
        }
        PtlToolEncryptStandard tool(doc);
        EXPECT_TRUE(probe.opens);
        EXPECT_EQ(probe.encrypted, QpdfShowEncryption(file).encrypted);
        EXPECT_EQ(probe.hasOwnerPassword, tool.hasOwnerPassword());
        EXPECT_FALSE(probe.hasUserPassword);
        EXPECT_EQ(probe.encOpt, tool.getParamEncypt().getEncOpt());
        EXPECT_EQ(probe.pageCount, doc.getPageCount());
        EXPECT_EQ(probe.hasSignatures, doc.hasSignatures());
    }
}

// The counts are believed only where they match the kids: a bogus one at the root or deep down
// is found, a loop ends, and a node that has to be looked into beyond 1000 levels is refused.
TEST(Probe, PageCountsAreCheckedAgainstTheKids)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string pdf;
        int code;
        int pages;
    };
    const Case cases[] = {
        {"bogus root count", PageTreeChainPdf(4, 3, 9999999999LL), 0, 3},
        {"counts that all disagree, 300 deep", PageTreeChainPdf(300, 2), 0, 2},
        {"a loop back to the root", PageTreeChainPdf(3, 2, 5, 3), 0, 2},
        {"counts that disagree, 25000 deep", PageTreeChainPdf(25000, 2), PTL_ERR_TOO_DEEP, 0},
        {"counts that hold, 25000 deep", PageTreeChainPdf(25000, 1), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(dir / "tree.pdf", c.pdf);
        PtlProbeResult probe;
        EXPECT_EQ(probeCode(dir / "tree.pdf", probe), c.code);
        EXPECT_EQ(probe.pageCount, c.pages);
    }
}

} // namespace

namespace {

std::uint64_t countHint(const fs::path& file)
{
    return PtlObjectCountHint(PtlParamInput(PtlParamString(file.string().c_str())));
}

} // namespace

// The object count comes from the last cross-reference section however it is written: a table,
// a stream (qpdf's object streams), an update appended to either; what names no count gives 0,
// never a guess.
TEST(ObjectCountHint, ReadsTheLastSectionsSize)
{
    TempDir dir;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] >>"};
    for (int i = 0; i < 97; ++i) {
        objects.push_back("<< /N " + std::to_string(i) + " >>");
    }
    WriteAll(dir / "table.pdf", PdfFromObjects(objects));
    const std::string table = ReadAll(dir / "table.pdf");
    // A second section of an update, which adds objects 101 and 102.
    const std::size_t firstXref = table.rfind("startxref");
    const std::string prev = table.substr(firstXref + 10, table.find('\n', firstXref + 10) - firstXref - 10);
    std::string update = table;
    const std::size_t at101 = update.size();
    update += "101 0 obj\n<< /A 1 >>\nendobj\n";
    const std::size_t at102 = update.size();
    update += "102 0 obj\n<< /A 2 >>\nendobj\n";
    char entries[64];
    std::snprintf(entries, sizeof entries, "%010zu 00000 n \n%010zu 00000 n \n", at101, at102);
    const std::size_t xref = update.size();
    update += std::string("xref\n101 2\n") + entries + "trailer\n<< /Size 103 /Root 1 0 R /Prev " + prev +
              " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    WriteAll(dir / "update.pdf", update);

    ASSERT_EQ(RunProcess({"qpdf", "--object-streams=generate", (dir / "table.pdf").string(),
                          (dir / "stream.pdf").string()})
                  .exitCode,
              0);
    ASSERT_EQ(RunProcess({"qpdf", "--object-streams=generate", (dir / "update.pdf").string(),
                          (dir / "stream-update.pdf").string()})
                  .exitCode,
              0);
    // Counts that are no counts: a /Size beyond the file's length, none at all.
    std::string huge = table;
    huge.replace(huge.rfind("/Size 101"), 9, "/Size 999999999");
    WriteAll(dir / "huge.pdf", huge);
    std::string none = table;
    none.replace(none.rfind("/Size 101"), 9, "         ");
    WriteAll(dir / "none.pdf", none);
    WriteAll(dir / "text.pdf", "no PDF at all, not even startxref");

    struct Case {
        const char* file;
        std::uint64_t count;
    };
    for (const Case c : {Case{"table.pdf", 101}, Case{"update.pdf", 103}, Case{"huge.pdf", 0},
                         Case{"none.pdf", 0}, Case{"text.pdf", 0}, Case{"missing.pdf", 0}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(countHint(dir / c.file), c.count);
    }
    // qpdf renumbers when it writes object streams: its own count of the objects is the answer.
    for (const char* name : {"stream.pdf", "stream-update.pdf"}) {
        SCOPED_TRACE(name);
        const std::string xref = RunProcess({"qpdf", "--show-xref", (dir / name).string()}).out;
        const auto entries = static_cast<std::uint64_t>(std::count(xref.begin(), xref.end(), '\n'));
        EXPECT_NE(ReadAll(dir / name).find("/Type /XRef"), std::string::npos) << "a cross-reference stream";
        EXPECT_EQ(countHint(dir / name), entries + 1); // /Size counts object 0 as well
    }
}

// The password probe says which password a text is, as the loaded handler would, without a load.
TEST(Probe, WithAPasswordTellsWhichOneItIs)
{
    TempDir dir;
    WriteAll(dir / "plain.pdf", makeFixturePdf("x"));
    const fs::path both = dir / "both.pdf";
    const fs::path ownerOnly = dir / "owner-only.pdf";
    for (const auto& [file, user] : {std::pair{both, "open"}, std::pair{ownerOnly, ""}}) {
        ASSERT_EQ(RunProcess({"qpdf", "--encrypt", user, "owner", "256", "--", (dir / "plain.pdf").string(),
                              file.string()})
                      .exitCode,
                  0);
    }
    struct Case {
        fs::path file;
        const char* password;
        bool opens, user, owner, hasUser, hasOwner;
        int pages;
    };
    for (const Case& c : {Case{both, "open", true, true, false, true, true, 1},
                          Case{both, "owner", true, false, true, true, true, 1},
                          Case{both, "wrong", false, false, false, true, true, 0},
                          Case{ownerOnly, "", true, true, false, false, true, 1},
                          Case{ownerOnly, "owner", true, false, true, false, true, 1},
                          Case{dir / "plain.pdf", "any", true, false, false, false, false, 1}}) {
        SCOPED_TRACE(c.file.filename().string() + " / " + c.password);
        const PtlPasswordProbe p = PtlProbeFileWithPassword(
            PtlParamInput(PtlParamString(c.file.string().c_str())), PtlParamString(c.password));
        EXPECT_EQ(p.probe.opens, c.opens);
        EXPECT_EQ(p.isUserPassword, c.user);
        EXPECT_EQ(p.isOwnerPassword, c.owner);
        EXPECT_EQ(p.probe.hasUserPassword, c.hasUser);
        EXPECT_EQ(p.probe.hasOwnerPassword, c.hasOwner);
        EXPECT_EQ(p.probe.pageCount, c.pages);
    }
}

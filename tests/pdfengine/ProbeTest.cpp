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

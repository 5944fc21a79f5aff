// Attachments-only files as other writers make them: the embedded file streams carry no /Crypt
// filter of their own, so the document's /EFF crypt filter alone says how they are encrypted.
// Each file is the engine's own attachments-only output with the per-stream crypt filter blanked
// out byte for byte (offsets stay valid), at every method the form allows.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace PdfTk;
using namespace enginetest;

namespace {

const char* kPassword = "attach-Pw7";
const std::string kAttachment = [] {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "line " + std::to_string(i) + " of the attachment that must come back whole\n";
    }
    return text;
}();

struct EffCase {
    const char* name;
    int keyLength;
    int method;
    bool typed; // the stream keeps its optional /Type /EmbeddedFile
};

const EffCase kCases[] = {
    {"Rc4_128", 128, 1, true},          {"Aes_128", 128, 2, true},
    {"Aes_256", 256, 2, true},          {"Rc4_128_untyped", 128, 1, false},
    {"Aes_128_untyped", 128, 2, false}, {"Aes_256_untyped", 256, 2, false},
};

void blank(std::string& bytes, size_t from, size_t to, const std::string& what)
{
    const size_t at = bytes.find(what, from);
    ASSERT_TRUE(at != std::string::npos && at < to) << "fixture: no " << what;
    bytes.replace(at, what.size(), std::string(what.size(), ' '));
}

void protect(PtlPDFDocument& doc, int keyLength, int method, int encOpt, const fs::path& target)
{
    PtlToolEncryptStandard tool(doc);
    tool.decrypt();
    PtlParamEncryptStandard p = tool.getParamEncypt();
    p.setKeyLength(keyLength);
    p.setMethod(method);
    p.setEncOpt(encOpt);
    tool.setParamEncrypt(p);
    tool.setUserPasswordValue(PtlParamString(kPassword));
    tool.encrypt();
    PtlParamOutput out{PtlParamString(target.string().c_str())};
    ASSERT_TRUE(doc.save(out));
}

// Writes the EFF-only form of the case into dir/eff.pdf.
void makeEffOnlyFile(const EffCase& c, const TempDir& dir)
{
    WriteAll(dir / "plain.pdf", makeFixturePdf(kAttachment));
    // qpdf compresses the attachment, so the blanked chain still holds a real filter.
    ASSERT_EQ(RunProcess({"qpdf", (dir / "plain.pdf").string(), (dir / "flate.pdf").string()}).exitCode, 0);
    PtlPDFDocument doc;
    loadDoc(doc, dir / "flate.pdf");
    protect(doc, c.keyLength, c.method, 3, dir / "crypt.pdf");

    std::string bytes = ReadAll(dir / "crypt.pdf");
    const size_t filter = bytes.rfind("/Filter [/Crypt /FlateDecode]");
    ASSERT_NE(filter, std::string::npos) << "fixture: the attachment is not compressed";
    const size_t dictStart = bytes.rfind("obj", filter);
    const size_t dictEnd = bytes.find("stream", filter);
    blank(bytes, filter, dictEnd, "/Crypt");
    blank(bytes, filter, dictEnd, "<< /Name /StdCF >>");
    if (!c.typed) {
        blank(bytes, dictStart, dictEnd, "/Type /EmbeddedFile");
    }
    ASSERT_EQ(bytes.find("/Crypt", dictStart), std::string::npos);
    WriteAll(dir / "eff.pdf", bytes);
}

// Equal bytes, or a short account of what came instead.
::testing::AssertionResult isTheAttachment(const std::string& bytes)
{
    if (bytes == kAttachment) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << bytes.size() << " bytes instead of " << kAttachment.size()
                                         << ", starting " << ::testing::PrintToString(bytes.substr(0, 40));
}

std::string attachmentOf(const fs::path& file, const std::string& password = "")
{
    return RunProcess({"qpdf", "--password=" + password, "--show-attachment=note.txt", file.string()}).out;
}

// poppler's pdfdetach reads the attachment of an unprotected or fully protected file.
std::string attachmentByPoppler(const fs::path& file, const TempDir& dir, const std::string& password = "")
{
    const fs::path saved = dir / "detached.txt";
    fs::remove(saved);
    std::vector<std::string> argv = {"pdfdetach", "-save", "1", "-o", saved.string()};
    if (!password.empty()) {
        argv.insert(argv.end(), {"-upw", password});
    }
    argv.push_back(file.string());
    ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return ReadAll(saved);
}

class EffOnly : public ::testing::TestWithParam<EffCase> {};

TEST_P(EffOnly, UnlockDecryptAndReprotectGiveTheAttachmentBack)
{
    const EffCase& c = GetParam();
    TempDir dir;
    makeEffOnlyFile(c, dir);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(ReadAll(dir / "eff.pdf").find("must come back whole"), std::string::npos);

    // Unlock: the password opens it and the scope reads as attachments only.
    {
        PtlPDFDocument doc;
        loadDoc(doc, dir / "eff.pdf", kPassword);
        PtlToolEncryptStandard tool(doc);
        EXPECT_TRUE(tool.isValidUserPassword(PtlParamString(kPassword)));
        EXPECT_EQ(tool.getParamEncypt().getEncOpt(), 3);
    }
    // Decrypt and save.
    {
        PtlPDFDocument doc;
        loadDoc(doc, dir / "eff.pdf", kPassword);
        PtlToolEncryptStandard tool(doc);
        tool.decrypt();
        PtlParamOutput out{PtlParamString((dir / "clear.pdf").string().c_str())};
        ASSERT_TRUE(doc.save(out));
        EXPECT_TRUE(isTheAttachment(attachmentOf(dir / "clear.pdf")));
        EXPECT_TRUE(isTheAttachment(attachmentByPoppler(dir / "clear.pdf", dir)));
    }
    // Re-protection, as a whole and as attachments only again.
    for (int encOpt : {1, 3}) {
        PtlPDFDocument doc;
        loadDoc(doc, dir / "eff.pdf", kPassword);
        const fs::path again = dir / ("again" + std::to_string(encOpt) + ".pdf");
        protect(doc, 256, 2, encOpt, again);
        EXPECT_TRUE(isTheAttachment(attachmentOf(again, kPassword))) << "EncOpt " << encOpt;
        if (encOpt == 1) {
            EXPECT_TRUE(isTheAttachment(attachmentByPoppler(again, dir, kPassword)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, EffOnly, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EffCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

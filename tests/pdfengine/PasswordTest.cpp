// Passwords as the standard security handler wants their bytes: PDFDocEncoding up to R4 (with
// 3002 for what it cannot express, and raw UTF-8 tried when checking), SASLprep at R6.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace PdfTk;
using namespace enginetest;

namespace {

void protect(const fs::path& source, const fs::path& target, int keyLength, int method,
             const std::u16string& user, const std::u16string& owner = u"")
{
    PtlPDFDocument doc;
    loadDoc(doc, source);
    PtlToolEncryptStandard tool(doc);
    PtlParamEncryptStandard p = tool.getParamEncypt();
    p.setKeyLength(keyLength);
    p.setMethod(method);
    tool.setParamEncrypt(p);
    tool.setUserPasswordValue(PtlParamString(user));
    if (!owner.empty()) {
        tool.setOwnerPasswordValue(PtlParamString(owner));
    }
    tool.encrypt();
    PtlParamOutput out{PtlParamString(target.string().c_str())};
    ASSERT_TRUE(doc.save(out));
}

TEST(Passwords, JapaneseCannotBeExpressedBelowAes256)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    for (auto [keyLength, method] : {std::pair{40, 1}, {128, 1}, {128, 2}}) {
        PtlPDFDocument doc;
        loadDoc(doc, dir / "in.pdf");
        PtlToolEncryptStandard tool(doc);
        PtlParamEncryptStandard p = tool.getParamEncypt();
        p.setKeyLength(keyLength);
        p.setMethod(method);
        tool.setParamEncrypt(p);
        tool.setUserPasswordValue(PtlParamString(u"パスワード"));
        try {
            tool.encrypt();
            FAIL() << keyLength << ": an unencodable password was accepted";
        } catch (const PtlException& e) {
            EXPECT_EQ(e.getErrorCode(), PTL_ERR_SECURITY);
        }
        PtlParamOutput out{PtlParamString((dir / "out.pdf").string().c_str())};
        ASSERT_TRUE(doc.save(out)); // without protection: the refused encrypt left nothing behind
        EXPECT_EQ(Pdfinfo(dir / "out.pdf").Value("Encrypted"), "no");
    }
    protect(dir / "in.pdf", dir / "r6.pdf", 256, 2, u"パスワード");
    EXPECT_EQ(Pdfinfo(dir / "r6.pdf", "パスワード").exitCode, 0);
    PtlPDFDocument back;
    loadDoc(back, dir / "r6.pdf", "パスワード");
    EXPECT_EQ(back.getPageCount(), 1);
}

TEST(Passwords, Latin1IsWrittenInPdfDocEncoding)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    protect(dir / "in.pdf", dir / "r3.pdf", 128, 1, u"garçon€", u"Ölmühle");
    // poppler takes the bytes as given: PDFDocEncoding (ç = 0xE7, € = 0xA0).
    EXPECT_EQ(Pdfinfo(dir / "r3.pdf", "gar\xE7on\xA0").exitCode, 0);
    ProcessResult qpdf =
        RunProcess({"qpdf", "--show-encryption", "--password=Ölmühle", (dir / "r3.pdf").string()});
    EXPECT_NE(qpdf.output.find("Supplied password is owner password"), std::string::npos) << qpdf.output;
    PtlPDFDocument back;
    loadDoc(back, dir / "r3.pdf", "garçon€");
    PtlToolEncryptStandard tool(back);
    EXPECT_TRUE(tool.isValidUserPassword(PtlParamString(u"garçon€")));
    EXPECT_TRUE(tool.isValidOwnerPassword(PtlParamString(u"Ölmühle")));
    EXPECT_FALSE(tool.isValidOwnerPassword(PtlParamString(u"garçon€")));
}

TEST(Passwords, RawUtf8BytesOfOtherWritersAreTried)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    ProcessResult made =
        RunProcess({"qpdf", "--allow-weak-crypto", "--password-mode=bytes", "--encrypt", "hôtel", "âge",
                    "128", "--", (dir / "in.pdf").string(), (dir / "utf8.pdf").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    PtlPDFDocument doc;
    loadDoc(doc, dir / "utf8.pdf", "hôtel");
    PtlToolEncryptStandard tool(doc);
    EXPECT_TRUE(tool.isValidUserPassword(PtlParamString(u"hôtel")));
    EXPECT_TRUE(tool.isValidOwnerPassword(PtlParamString(u"âge")));
    EXPECT_FALSE(tool.isValidOwnerPassword(PtlParamString(u"hôtel")));
}

TEST(Passwords, SaslPrepAtR6)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    // U+00AA maps to "a" and the soft hyphen U+00AD vanishes under SASLprep.
    protect(dir / "in.pdf", dir / "r6.pdf", 256, 2, u"S\u00AASL\u00ADprep");
    ProcessResult prepared =
        RunProcess({"qpdf", "--check", "--password=SaSLprep", (dir / "r6.pdf").string()});
    EXPECT_EQ(prepared.exitCode, 0) << prepared.output;
    if (HaveCorpus()) {
        PtlPDFDocument doc;
        loadDoc(doc, CorpusFile("r6-unicode-pw-saslprep-pdf20.pdf"), "S\u00AASL\u00ADprep");
        EXPECT_EQ(doc.getPageCount(), 1);
    }
}

TEST(Passwords, UserPasswordAloneBecomesTheOwnerPassword)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    for (int keyLength : {40, 128, 256}) {
        const fs::path out = dir / ("u" + std::to_string(keyLength) + ".pdf");
        protect(dir / "in.pdf", out, keyLength, keyLength == 256 ? 2 : 1, u"only");
        ProcessResult r = RunProcess({"qpdf", "--show-encryption", "--password=only", out.string()});
        EXPECT_NE(r.output.find("Supplied password is owner password"), std::string::npos) << r.output;
        ProcessResult empty = RunProcess({"qpdf", "--check", out.string()});
        EXPECT_EQ(empty.exitCode, 2) << "opens without a password";
    }
}

TEST(Passwords, WithoutAnyPasswordTheOwnerPasswordIsNotEmpty)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    PtlPDFDocument doc;
    loadDoc(doc, dir / "in.pdf");
    PtlToolEncryptStandard tool(doc);
    PtlParamEncryptStandard p = tool.getParamEncypt();
    p.setKeyLength(256);
    p.setPermission(static_cast<std::int32_t>(0xFFFFF0C0u));
    tool.setParamEncrypt(p);
    tool.encrypt();
    PtlParamOutput out{PtlParamString((dir / "out.pdf").string().c_str())};
    ASSERT_TRUE(doc.save(out));
    ProcessResult r = RunProcess({"qpdf", "--show-encryption", (dir / "out.pdf").string()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output.find("Supplied password is owner password"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("P = -3904"), std::string::npos) << r.output;
}

} // namespace

// The refusal answers exactly what encrypt() would do with the same password and level, so that a
// window or a script can say so before a run instead of failing with 3002 in the middle of it.
TEST(Passwords, RefusedCharactersAreThoseEncryptRefuses)
{
    struct Case {
        const char* name;
        std::u16string password;
        std::u16string belowR6; // refused at 40-bit RC4, 128-bit RC4 and 128-bit AES
        std::u16string atR6;    // refused at 256-bit AES
    };
    const Case cases[] = {
        {"ascii", u"Secret-42", u"", u""},
        {"pdfdoc letters and the euro", u"garçon€Ölmühle", u"", u""},
        {"japanese, each character once", u"パスワードパス", u"パスワード", u""},
        {"control character", u"ab\u0001cd", u"", u"\u0001"},
        {"emoji, unassigned for SASLprep", u"key\U0001F511", u"\U0001F511", u"\U0001F511"},
        {"right-to-left mixed with latin", u"abc\u05D0\u05D1", u"\u05D0\u05D1", u"\u05D0\u05D1"},
        {"right-to-left alone", u"\u05D0\u05D1", u"\u05D0\u05D1", u""},
    };
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    const std::pair<int, int> levels[] = {{40, 1}, {128, 1}, {128, 2}, {256, 2}};
    for (const Case& c : cases) {
        for (auto [keyLength, method] : levels) {
            PtlPDFDocument doc;
            loadDoc(doc, dir / "in.pdf");
            PtlToolEncryptStandard tool(doc);
            PtlParamEncryptStandard p = tool.getParamEncypt();
            p.setKeyLength(keyLength);
            p.setMethod(method);
            tool.setParamEncrypt(p);
            const std::u16string expected = keyLength == 256 ? c.atR6 : c.belowR6;
            EXPECT_EQ(RefusedPasswordCharacters(c.password, p), expected) << c.name << " at " << keyLength;
            tool.setUserPasswordValue(PtlParamString(c.password));
            bool encrypted = true;
            try {
                tool.encrypt();
            } catch (const PtlException& e) {
                EXPECT_EQ(e.getErrorCode(), PTL_ERR_SECURITY) << c.name;
                encrypted = false;
            }
            EXPECT_EQ(encrypted, expected.empty()) << c.name << " at " << keyLength;
        }
    }
}

// Two passwords that encrypt() takes but changes on the way. SASLprep maps a soft hyphen to
// nothing: a password made only of such characters is written as the empty password, which opens
// the file for anyone. A lone surrogate is no character at all and is written as another one.
TEST(Passwords, PasswordsThatEncryptWouldChangeAreRefused)
{
    PtlParamEncryptStandard r6;
    r6.setKeyLength(256);
    r6.setMethod(2);
    EXPECT_EQ(RefusedPasswordCharacters(u"\u00AD\u00AD", r6), u"\u00AD");
    EXPECT_EQ(RefusedPasswordCharacters(u"S\u00ADL", r6), u"");
    PtlParamEncryptStandard r4;
    for (const PtlParamEncryptStandard& p : {r4, r6})
        EXPECT_EQ(RefusedPasswordCharacters(u"a\xD800z\xDC00", p), u"\xD800\xDC00");

    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    protect(dir / "in.pdf", dir / "empty.pdf", 256, 2, u"\u00AD");
    ProcessResult r = RunProcess({"qpdf", "--check", (dir / "empty.pdf").string()});
    EXPECT_EQ(r.exitCode, 0) << "the written password is not empty: " << r.output;
}

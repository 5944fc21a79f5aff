// Passwords as the standard security handler wants their bytes: PDFDocEncoding up to R4 (with
// 3002 for what it cannot express, and raw UTF-8 tried when checking), SASLprep at R6.
#include "EngineTestSupport.h"

#include "pdfengine/StandardSecurity.h"
#include "support/PdfFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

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

const std::u16string kNulUser(u"ab\0cd", 5);
const std::u16string kNulOwner(u"ow\0ner", 6);

std::string hex(const std::string& bytes)
{
    std::string out = "<";
    for (unsigned char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out + ">";
}

// One blank page under the standard handler, with passwords of any bytes. Nothing in it is a
// string or a stream, so nothing needs encrypting but the handler's own values.
std::string encryptedBlankPage(int R, const std::string& user, const std::string& owner)
{
    detail::HandlerParams p;
    p.R = R;
    p.V = R == 2 ? 1 : R == 3 ? 2 : R == 4 ? 4 : 5;
    p.keyBytes = R == 2 ? 5 : R < 5 ? 16 : 32;
    p.P = -4;
    p.id0 = "0123456789abcdef";
    const detail::HandlerValues v = detail::computeHandlerValues(p, user, owner);
    std::string dict = "<< /Filter /Standard /V " + std::to_string(p.V) + " /R " + std::to_string(R) +
                       " /Length " + std::to_string(p.keyBytes * 8) + " /P -4 /O " + hex(v.O) + " /U " +
                       hex(v.U);
    if (R >= 5) {
        dict +=
            " /OE " + hex(v.OE) + " /UE " + hex(v.UE) + " /Perms " + hex(v.Perms) +
            " /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /StmF /StdCF /StrF /StdCF";
    } else if (R == 4) {
        dict += " /CF << /StdCF << /AuthEvent /DocOpen /CFM /V2 /Length 16 >> >> /StmF /StdCF /StrF /StdCF";
    }
    dict += " >>";
    return PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", dict},
                          "/Encrypt 4 0 R /ID [" + hex(p.id0) + hex(p.id0) + "]");
}

int loadCode(const fs::path& file, const std::u16string& password)
{
    PtlPDFDocument doc;
    doc.setPassword(PtlParamString(password));
    PtlParamInput in{PtlParamString(file.string().c_str())};
    try {
        doc.load(in, false);
    } catch (const PtlException& e) {
        return e.getErrorCode();
    }
    return 0;
}

// A password is all of its characters: one that holds a NUL neither opens a file whose
// password is its part before the NUL, nor is written as that part.
TEST(Passwords, ANulNeverEndsAPassword)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    struct Level {
        int keyLength, method;
    };
    for (const Level level : {Level{40, 1}, Level{128, 1}, Level{128, 2}, Level{256, 2}}) {
        SCOPED_TRACE(std::to_string(level.keyLength) + "/" + std::to_string(level.method));
        for (bool asOwner : {false, true}) {
            PtlPDFDocument doc;
            loadDoc(doc, dir / "in.pdf");
            PtlToolEncryptStandard tool(doc);
            PtlParamEncryptStandard p = tool.getParamEncypt();
            p.setKeyLength(level.keyLength);
            p.setMethod(level.method);
            tool.setParamEncrypt(p);
            tool.setUserPasswordValue(PtlParamString(asOwner ? u"user" : kNulUser));
            tool.setOwnerPasswordValue(PtlParamString(asOwner ? kNulOwner : u"owner"));
            try {
                tool.encrypt();
                ADD_FAILURE() << "a password holding a NUL was accepted";
            } catch (const PtlException& e) {
                EXPECT_EQ(e.getErrorCode(), PTL_ERR_SECURITY);
            }
        }
        // The part before the NUL is a password of its own, which the whole text does not match.
        const fs::path ab =
            dir / ("ab" + std::to_string(level.keyLength) + std::to_string(level.method) + ".pdf");
        protect(dir / "in.pdf", ab, level.keyLength, level.method, u"ab", u"ow");
        EXPECT_EQ(loadCode(ab, kNulUser), PTL_ERR_PASSWORD_WRONG);
        EXPECT_EQ(loadCode(ab, kNulOwner), PTL_ERR_PASSWORD_WRONG);
        EXPECT_EQ(loadCode(ab, u"ab"), 0);
        PtlPDFDocument doc;
        loadDoc(doc, ab, "ow");
        PtlToolEncryptStandard tool(doc);
        EXPECT_FALSE(tool.isValidUserPassword(PtlParamString(kNulUser)));
        EXPECT_FALSE(tool.isValidOwnerPassword(PtlParamString(kNulOwner)));
    }
}

// Files of other writers may hold any byte in a password; such a file opens with exactly that
// password and with no part of it.
TEST(Passwords, APasswordHoldingANulOpensOnlyWhole)
{
    TempDir dir;
    for (int R : {2, 3, 4, 6}) {
        SCOPED_TRACE("R" + std::to_string(R));
        const fs::path file = dir / ("nul-r" + std::to_string(R) + ".pdf");
        WriteAll(file, encryptedBlankPage(R, std::string("ab\0cd", 5), std::string("ow\0ner", 6)));
        EXPECT_EQ(loadCode(file, u""), PTL_ERR_PASSWORD_NEEDED);
        EXPECT_EQ(loadCode(file, u"ab"), PTL_ERR_PASSWORD_WRONG);
        EXPECT_EQ(loadCode(file, u"ow"), PTL_ERR_PASSWORD_WRONG);
        EXPECT_EQ(loadCode(file, kNulUser), 0);
        PtlPDFDocument doc;
        doc.setPassword(PtlParamString(kNulOwner));
        PtlParamInput in{PtlParamString(file.string().c_str())};
        ASSERT_TRUE(doc.load(in, false));
        EXPECT_EQ(doc.getPageCount(), 1);
        PtlToolEncryptStandard tool(doc);
        EXPECT_TRUE(tool.isValidOwnerPassword(PtlParamString(kNulOwner)));
        EXPECT_TRUE(tool.isValidUserPassword(PtlParamString(kNulUser)));
        EXPECT_FALSE(tool.isValidOwnerPassword(PtlParamString(u"ow")));
        EXPECT_FALSE(tool.isValidUserPassword(PtlParamString(u"ab")));
    }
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
        {"a nul, which would end the password early", std::u16string(u"ab\0cd", 5), std::u16string(1, u'\0'),
         std::u16string(1, u'\0')},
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

    // encrypt() refuses them as well instead of writing the changed password.
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    for (const std::u16string& password : {std::u16string(u"\u00AD"), std::u16string(u"a\xD800z")}) {
        for (int keyLength : {128, 256}) {
            if (keyLength == 128 && password == u"\u00AD") {
                continue; // a soft hyphen is a PDFDocEncoding character
            }
            PtlPDFDocument doc;
            loadDoc(doc, dir / "in.pdf");
            PtlToolEncryptStandard tool(doc);
            PtlParamEncryptStandard p = tool.getParamEncypt();
            p.setKeyLength(keyLength);
            p.setMethod(2);
            tool.setParamEncrypt(p);
            tool.setUserPasswordValue(PtlParamString(password));
            try {
                tool.encrypt();
                ADD_FAILURE() << "encrypt took a password it would change, at " << keyLength;
            } catch (const PtlException& e) {
                EXPECT_EQ(e.getErrorCode(), PTL_ERR_SECURITY);
            }
        }
    }
}

// Files protected one after another with the same passwords: each must carry a key and salts of
// its own and open with its own passwords, also when the passwords change between files.
TEST(Passwords, EveryNewRevision6HandlerHasItsOwnKeyAndSalts)
{
    const std::vector<std::pair<std::string, std::string>> asked = {
        {"u1", "o1"}, {"u1", "o1"}, {"u1", "o1"}, {"u1", "o1"}, {"u2", "o2"}, {"u1", "o1"},
        {"u2", "o2"}, {"u2", "o2"}, {"u2", "o2"}, {"", "o3"},   {"", "o3"},   {"u1", "o1"}};
    std::set<std::string> keys, users, owners;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const auto& [user, owner] = asked[i];
        detail::HandlerParams p;
        p.V = 5;
        p.R = 6;
        p.keyBytes = 32;
        p.P = -4;
        const detail::HandlerValues v = detail::computeHandlerValues(p, user, owner);
        keys.insert(v.key);
        users.insert(v.U);
        owners.insert(v.O);
        p.O = v.O;
        p.U = v.U;
        p.OE = v.OE;
        p.UE = v.UE;
        const detail::KeyMatch asUser = detail::tryPassword(p, user);
        EXPECT_TRUE(asUser.user) << i;
        EXPECT_EQ(asUser.key, v.key) << i;
        const detail::KeyMatch asOwner = detail::tryPassword(p, owner);
        EXPECT_TRUE(asOwner.owner) << i;
        EXPECT_EQ(asOwner.key, v.key) << i;
        EXPECT_FALSE(detail::tryPassword(p, user + "x").matched()) << i;
    }
    EXPECT_EQ(keys.size(), asked.size());
    EXPECT_EQ(users.size(), asked.size());
    EXPECT_EQ(owners.size(), asked.size());
}

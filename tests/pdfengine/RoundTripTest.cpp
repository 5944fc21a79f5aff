// Every protection level x scope x password set x a few P values: written by the engine, then
// read back by the engine, by qpdf and by poppler (and the attachments-only form by pdftoppm,
// pdfdetach and qpdf with the password).
#include "EngineTestSupport.h"

#include "support/Skip.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace PdfTk;
using namespace enginetest;

namespace {

enum class Passwords { User, Owner, Both, Neither };

struct Level {
    const char* name;
    int keyLength;
    int method;
};
const Level kLevels[] = {{"Rc4_40", 40, 1}, {"Rc4_128", 128, 1}, {"Aes_128", 128, 2}, {"Aes_256", 256, 2}};

const char* kUser = "user-Pw1";
const char* kOwner = "owner-Pw2";
const std::string kAttachment = "attachment secret 4711\n";

using Combo = std::tuple<int, int, Passwords, int>; // level index, EncOpt, passwords, P choice

std::int32_t permissionFor(int level, int choice)
{
    switch (choice) {
    case 0:
        return static_cast<std::int32_t>(0xFFFFF0C0u); // nothing granted
    case 1:
        return static_cast<std::int32_t>(0xFFFFFFFCu); // everything
    default:
        // Level 0: print, copy, comment and fill; others: low-resolution print and page assembly
        // only, so bit 10 (accessibility) is clear.
        return static_cast<std::int32_t>(level == 0 ? 0xFFFFFBF4u : 0xFFFFF4C4u);
    }
}

bool bit(std::int32_t p, int n)
{
    return (static_cast<std::uint32_t>(p) >> (n - 1)) & 1u;
}

std::string yesNo(bool b)
{
    return b ? "yes" : "no";
}

std::string qpdfField(const std::string& output, const std::string& key)
{
    auto pos = output.find(key + " = ");
    if (pos == std::string::npos) {
        return {};
    }
    auto end = output.find('\n', pos);
    return output.substr(pos + key.size() + 3, end - pos - key.size() - 3);
}

class RoundTrip : public ::testing::TestWithParam<Combo> {};

TEST_P(RoundTrip, WrittenProtectionReadsBackEverywhere)
{
    const auto [levelIndex, encOpt, passwords, pChoice] = GetParam();
    const Level& level = kLevels[levelIndex];
    const std::int32_t P = permissionFor(levelIndex, pChoice);
    const bool hasUser = passwords == Passwords::User || passwords == Passwords::Both;
    const bool hasOwner = passwords == Passwords::Owner || passwords == Passwords::Both;

    TempDir dir;
    const fs::path source = dir / "source.pdf";
    const fs::path output = dir / "out.pdf";
    WriteAll(source, makeFixturePdf(kAttachment));

    PtlPDFDocument doc;
    loadDoc(doc, source);
    PtlToolEncryptStandard tool(doc);
    tool.decrypt();
    PtlParamEncryptStandard param = tool.getParamEncypt();
    param.setKeyLength(level.keyLength);
    param.setMethod(level.method);
    param.setEncOpt(encOpt);
    param.setPermission(P);
    tool.setParamEncrypt(param);
    if (hasUser) {
        tool.setUserPasswordValue(PtlParamString(kUser));
    }
    if (hasOwner) {
        tool.setOwnerPasswordValue(PtlParamString(kOwner));
    }

    const bool impossible = (level.keyLength == 40 && encOpt != 1) || (encOpt == 3 && !hasUser);
    if (impossible) {
        try {
            tool.encrypt();
            FAIL() << "encrypt accepted a combination no revision can express";
        } catch (const PtlException& e) {
            EXPECT_EQ(e.getErrorCode(), PTL_ERR_PARAMETER);
        }
        EXPECT_FALSE(fs::exists(output));
        return;
    }
    tool.encrypt();
    PtlParamOutput out{PtlParamString(output.string().c_str())};
    ASSERT_TRUE(doc.save(out));

    // qpdf: the revision and the P value as written.
    const std::string openPw = hasUser ? kUser : hasOwner ? kOwner : "";
    ProcessResult enc =
        RunProcess({"qpdf", "--show-encryption", "--password=" + (hasOwner ? std::string(kOwner) : openPw),
                    output.string()});
    const int expectedR = level.keyLength == 40                ? 2
                          : level.keyLength == 256             ? 6
                          : (encOpt == 1 && level.method == 1) ? 3
                                                               : 4;
    EXPECT_EQ(qpdfField(enc.output, "R"), std::to_string(expectedR)) << enc.output;
    const std::int32_t expectedP = P;
    EXPECT_EQ(qpdfField(enc.output, "P"), std::to_string(expectedP)) << enc.output;

    // The engine reads its own output back.
    {
        PtlPDFDocument back;
        if (hasUser) {
            try {
                loadDoc(back, output);
                FAIL() << "opened without the password";
            } catch (const PtlException& e) {
                EXPECT_EQ(e.getErrorCode(), PTL_ERR_PASSWORD_NEEDED);
            }
            PtlPDFDocument wrong;
            try {
                loadDoc(wrong, output, "not-the-password");
                FAIL() << "opened with a wrong password";
            } catch (const PtlException& e) {
                EXPECT_EQ(e.getErrorCode(), PTL_ERR_PASSWORD_WRONG);
            }
        }
        loadDoc(back, output, openPw);
        EXPECT_EQ(back.getPageCount(), 1);
        PtlToolEncryptStandard check(back);
        EXPECT_EQ(check.hasUserPassword(), hasUser);
        EXPECT_TRUE(check.hasOwnerPassword()); // never an empty owner password
        EXPECT_EQ(check.getParamEncypt().getEncOpt(), encOpt);
        EXPECT_EQ(check.getParamEncypt().getKeyLength(), level.keyLength);
        EXPECT_EQ(check.getParamEncypt().getPermission(), expectedP);
        if (hasUser) {
            EXPECT_TRUE(check.isValidUserPassword(PtlParamString(kUser)));
        }
        if (hasOwner) {
            EXPECT_TRUE(check.isValidOwnerPassword(PtlParamString(kOwner)));
            EXPECT_FALSE(check.isValidUserPassword(PtlParamString(kOwner)));
        } else if (hasUser) {
            // The user password doubles as the owner password.
            EXPECT_TRUE(check.isValidOwnerPassword(PtlParamString(kUser)));
        }
        EXPECT_FALSE(check.isValidOwnerPassword(PtlParamString("")));
    }

    const std::string raw = ReadAll(output);
    if (encOpt == 3) {
        // Attachments only: poppler opens and renders without any password...
        const PdfInfo info = Pdfinfo(output);
        EXPECT_EQ(info.exitCode, 0) << info.text;
        EXPECT_EQ(info.Value("Pages"), "1");
        EXPECT_EQ(info.Value("Title"), "Fixture");
        ProcessResult render = RunProcess(
            {"pdftoppm", "-r", "10", "-png", "-singlefile", output.string(), (dir / "page").string()});
        EXPECT_EQ(render.exitCode, 0) << render.output;
        EXPECT_TRUE(fs::exists(dir / "page.png"));
        ProcessResult list = RunProcess({"pdfdetach", "-list", output.string()});
        EXPECT_NE(list.output.find("note.txt"), std::string::npos) << list.output;
        // ...and the attachment comes back byte for byte only with the user password.
        ProcessResult shown = RunProcess(
            {"qpdf", "--password=" + std::string(kUser), "--show-attachment=note.txt", output.string()});
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_EQ(shown.output, kAttachment);
        ProcessResult wrong =
            RunProcess({"qpdf", "--password=wrong", "--show-attachment=note.txt", output.string()});
        EXPECT_NE(wrong.exitCode, 0);
        EXPECT_EQ(raw.find("attachment secret"), std::string::npos);
        EXPECT_NE(raw.find("/Filter [/Crypt"), std::string::npos);
        return;
    }

    // poppler: the right password opens, a wrong one does not, the permissions match P.
    const PdfInfo info = Pdfinfo(output, hasUser ? kUser : "");
    ASSERT_EQ(info.exitCode, 0) << info.text;
    const std::string expectedFlags =
        "yes (print:" + yesNo(bit(expectedP, 3)) + " copy:" + yesNo(bit(expectedP, 5)) +
        " change:" + yesNo(bit(expectedP, 4)) + " addNotes:" + yesNo(bit(expectedP, 6));
    EXPECT_EQ(info.Value("Encrypted").rfind(expectedFlags, 0), 0u)
        << info.Value("Encrypted") << " vs " << expectedFlags;
    EXPECT_EQ(info.Value("Pages"), "1");
    if (hasUser) {
        EXPECT_NE(Pdfinfo(output, "wrong").exitCode, 0);
    }
    if (hasOwner) {
        EXPECT_EQ(Pdfinfo(output, "", kOwner).exitCode, 0);
    }
    ProcessResult shown =
        RunProcess({"qpdf", "--password=" + openPw, "--show-attachment=note.txt", output.string()});
    EXPECT_EQ(shown.output, kAttachment);

    // Metadata: in clear only for "all but metadata", and then only the catalog's.
    EXPECT_EQ(raw.find("PageXmpMarker"), std::string::npos);
    if (encOpt == 2) {
        EXPECT_NE(raw.find("CatalogXmpMarker"), std::string::npos);
    } else {
        EXPECT_EQ(raw.find("CatalogXmpMarker"), std::string::npos);
    }
    // Both XMP streams read back with the password in poppler and mupdf (mutool's paths count
    // array items from 1).
    std::vector<std::string> meta = {"pdfinfo", "-meta"};
    if (hasUser) {
        meta.insert(meta.end(), {"-upw", kUser});
    }
    meta.push_back(output.string());
    EXPECT_NE(RunProcess(meta).output.find("CatalogXmpMarker"), std::string::npos);
    ProcessResult catalogXmp =
        RunProcess({"mutool", "show", "-b", "-p", openPw, output.string(), "trailer/Root/Metadata"});
    EXPECT_NE(catalogXmp.output.find("CatalogXmpMarker"), std::string::npos) << catalogXmp.output;
    ProcessResult pageXmp = RunProcess(
        {"mutool", "show", "-b", "-p", openPw, output.string(), "trailer/Root/Pages/Kids/1/Metadata"});
    EXPECT_NE(pageXmp.output.find("PageXmpMarker"), std::string::npos) << pageXmp.output;
}

std::string comboName(const ::testing::TestParamInfo<Combo>& info)
{
    const auto [level, encOpt, passwords, p] = info.param;
    static const char* const pw[] = {"User", "Owner", "Both", "Neither"};
    return std::string(kLevels[level].name) + "_EncOpt" + std::to_string(encOpt) + "_" +
           pw[static_cast<int>(passwords)] + "_P" + std::to_string(p);
}

INSTANTIATE_TEST_SUITE_P(LevelsScopesPasswords, RoundTrip,
                         ::testing::Combine(::testing::Range(0, 4), ::testing::Values(1, 2, 3),
                                            ::testing::Values(Passwords::User, Passwords::Owner,
                                                              Passwords::Both, Passwords::Neither),
                                            ::testing::Range(0, 3)),
                         comboName);

} // namespace

namespace {

// A conforming writer with EncryptMetadata false encrypts every metadata stream but the
// catalog's; qpdf 11.3 reads all of them as clear. The engine decrypts such streams itself, so an
// unprotected copy keeps them readable.
TEST(NestedMetadata, EncryptedNestedMetadataOfOtherWritersSurvivesDecrypt)
{
    for (const Level& level : {kLevels[1], kLevels[2], kLevels[3]}) {
        TempDir dir;
        // With this /ID the RC4 ciphertext of the (compressed) page metadata begins with 0x78, as
        // a zlib stream does: it must not pass for clear metadata.
        std::string fixture = makeFixturePdf(kAttachment);
        fixture.insert(fixture.rfind(" /Root 1 0 R"),
                       " /ID [<00000000000000000000000000000089><00000000000000000000000000000089>]");
        WriteAll(dir / "in.pdf", fixture);
        {
            PtlPDFDocument doc;
            loadDoc(doc, dir / "in.pdf");
            PtlToolEncryptStandard tool(doc);
            PtlParamEncryptStandard p = tool.getParamEncypt();
            p.setKeyLength(level.keyLength);
            p.setMethod(level.method);
            p.setEncOpt(2);
            tool.setParamEncrypt(p);
            tool.setUserPasswordValue(PtlParamString(kUser));
            tool.encrypt();
            PtlParamOutput out{PtlParamString((dir / "enc.pdf").string().c_str())};
            ASSERT_TRUE(doc.save(out));
        }
        // Give the encrypted page metadata back its /Type, as other writers keep it; the
        // shifted offsets make qpdf rebuild the cross-reference table.
        std::string bytes = ReadAll(dir / "enc.pdf");
        const std::string pageDict = "<< /Subtype /XML /Length";
        auto pos = bytes.find(pageDict);
        ASSERT_NE(pos, std::string::npos) << level.name;
        bytes.replace(pos, pageDict.size(), "<< /Type /Metadata /Subtype /XML /Length");
        WriteAll(dir / "other.pdf", bytes);

        PtlPDFDocument doc;
        loadDoc(doc, dir / "other.pdf", kUser);
        PtlToolEncryptStandard tool(doc);
        EXPECT_EQ(tool.getParamEncypt().getEncOpt(), 2);
        tool.decrypt();
        PtlParamOutput out{PtlParamString((dir / "plain.pdf").string().c_str())};
        ASSERT_TRUE(doc.save(out));
        ProcessResult page = RunProcess(
            {"mutool", "show", "-b", (dir / "plain.pdf").string(), "trailer/Root/Pages/Kids/1/Metadata"});
        EXPECT_NE(page.output.find("PageXmpMarker"), std::string::npos) << level.name << ": " << page.output;
        ProcessResult catalog =
            RunProcess({"mutool", "show", "-b", (dir / "plain.pdf").string(), "trailer/Root/Metadata"});
        EXPECT_NE(catalog.output.find("CatalogXmpMarker"), std::string::npos)
            << level.name << ": " << catalog.output;
    }
}

} // namespace

namespace {

std::string writtenP(const fs::path& file, const std::string& password)
{
    ProcessResult r = RunProcess({"qpdf", "--show-encryption", "--password=" + password, file.string()});
    return qpdfField(r.output, "P");
}

// Without setPermission the P of the loaded file stays, bit for bit, also an odd positive one.
TEST(Permissions, CopiedPermissionStaysAtEveryLevel)
{
    if (!HaveCorpus()) {
        TESSARO_SKIP() << "corpus not found";
    }
    for (const Level& level : kLevels) {
        for (int encOpt : {1, 2}) {
            if (level.keyLength == 40 && encOpt == 2) {
                continue;
            }
            TempDir dir;
            PtlPDFDocument doc;
            loadDoc(doc, CorpusFile("r5-aes-256-user-owner.pdf"), "b");
            PtlToolEncryptStandard tool(doc);
            tool.decrypt();
            PtlParamEncryptStandard p = tool.getParamEncypt();
            ASSERT_EQ(p.getPermission(), 4092);
            p.setKeyLength(level.keyLength);
            p.setMethod(level.method);
            p.setEncOpt(encOpt);
            tool.setParamEncrypt(p);
            tool.setUserPasswordValue(PtlParamString(kUser));
            tool.encrypt();
            PtlParamOutput out{PtlParamString((dir / "out.pdf").string().c_str())};
            ASSERT_TRUE(doc.save(out));
            EXPECT_EQ(writtenP(dir / "out.pdf", kUser), "4092") << level.name << " EncOpt " << encOpt;
        }
    }
}

// The one inexact case: 128-bit RC4 with crypt filters and linearization has no update to carry
// the exact dictionary, so qpdf's setter keeps bits 10, 7-8 and 13-32 set.
TEST(Permissions, LinearizedRc4CryptFiltersKeepBit10)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf(kAttachment));
    PtlPDFDocument doc;
    loadDoc(doc, dir / "in.pdf");
    PtlToolEncryptStandard tool(doc);
    PtlParamEncryptStandard p = tool.getParamEncypt();
    p.setKeyLength(128);
    p.setMethod(1);
    p.setEncOpt(2);
    p.setPermission(static_cast<std::int32_t>(0xFFFFF4C4u));
    tool.setParamEncrypt(p);
    tool.setUserPasswordValue(PtlParamString(kUser));
    tool.encrypt();
    doc.setLinearlize(true);
    PtlParamOutput out{PtlParamString((dir / "out.pdf").string().c_str())};
    ASSERT_TRUE(doc.save(out));
    EXPECT_EQ(writtenP(dir / "out.pdf", kUser), std::to_string(static_cast<std::int32_t>(0xFFFFF6C4u)));
    EXPECT_EQ(RunProcess({"qpdf", "--check-linearization", "--password=" + std::string(kUser),
                          (dir / "out.pdf").string()})
                  .exitCode,
              0);
}

} // namespace

namespace {

// Saving the attachments-only form leaves the document whole: a second save of either form still
// carries the attachment.
TEST(AttachmentsOnly, DocumentCanBeSavedAgain)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf(kAttachment));
    PtlPDFDocument doc;
    loadDoc(doc, dir / "in.pdf");
    PtlToolEncryptStandard tool(doc);
    PtlParamEncryptStandard p = tool.getParamEncypt();
    p.setKeyLength(256);
    p.setMethod(2);
    p.setEncOpt(3);
    tool.setParamEncrypt(p);
    tool.setUserPasswordValue(PtlParamString(kUser));
    tool.encrypt();
    for (const char* name : {"first.pdf", "second.pdf"}) {
        PtlParamOutput out{PtlParamString((dir / name).string().c_str())};
        ASSERT_TRUE(doc.save(out));
        ProcessResult shown = RunProcess({"qpdf", "--password=" + std::string(kUser),
                                          "--show-attachment=note.txt", (dir / name).string()});
        EXPECT_EQ(shown.output, kAttachment) << name;
    }
    tool.decrypt();
    PtlParamOutput out{PtlParamString((dir / "plain.pdf").string().c_str())};
    ASSERT_TRUE(doc.save(out));
    EXPECT_EQ(RunProcess({"qpdf", "--show-attachment=note.txt", (dir / "plain.pdf").string()}).output,
              kAttachment);
}

} // namespace

namespace {

// A save without decrypt and without encrypt keeps the loaded protection: the same revision and
// P, the same passwords, the same text, whichever of its passwords opened it.
TEST(KeptProtection, SavingAsLoadedKeepsTheProtection)
{
    if (!HaveCorpus()) {
        TESSARO_SKIP() << "corpus not found";
    }
    struct Row {
        const char* file;
        const char* user;
        const char* owner;
    };
    const Row rows[] = {
        {"r2-rc4-40-user-view-owner-master.pdf", "view", "master"},
        {"r3-rc4-128-pdfbox-user-owner.pdf", "user", "owner"},
        {"r4-aes-128-user-owner.pdf", "1234", "5678"},
        {"r6-aes-256-pdfbox-user-owner.pdf", "user", "owner"},
    };
    for (const Row& row : rows) {
        const fs::path source = CorpusFile(row.file);
        const std::string text = RunProcess({"pdftotext", "-upw", row.user, source.string(), "-"}).out;
        const QpdfEncryption before = QpdfShowEncryption(source, row.owner);
        for (const char* opener : {row.user, row.owner}) {
            SCOPED_TRACE(std::string(row.file) + " opened with " + opener);
            TempDir dir;
            PtlPDFDocument doc;
            loadDoc(doc, source, opener);
            PtlParamOutput out{PtlParamString((dir / "kept.pdf").string().c_str())};
            ASSERT_TRUE(doc.save(out));
            const QpdfEncryption after = QpdfShowEncryption(dir / "kept.pdf", row.owner);
            EXPECT_EQ(after.Value("R"), before.Value("R"));
            EXPECT_EQ(after.Value("P"), before.Value("P"));
            EXPECT_NE(after.text.find("Supplied password is owner password"), std::string::npos)
                << after.text;
            EXPECT_EQ(QpdfPageCount(dir / "kept.pdf"), -1) << "opens without a password";
            EXPECT_EQ(RunProcess({"pdftotext", "-upw", row.user, (dir / "kept.pdf").string(), "-"}).out,
                      text);
        }
    }
}

} // namespace

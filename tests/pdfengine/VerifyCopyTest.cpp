// The check of every copy before it is named: a copy spoiled after writing, the way a faulty
// writer would spoil it (one permission bit, a page, a value of the security handler, an
// attachment's bytes), is refused with the code of the check that caught it and leaves nothing on
// disk; an unspoiled one passes, reads back with poppler and does not open without its password.
#include "EngineTestSupport.h"

#include "pdfengine/CopyCheckSeam.h"
#include "pdfengine/StandardSecurity.h"
#include "support/PdfFixtures.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <unistd.h>

using namespace PdfTk;
using namespace enginetest;

namespace {

// The written bytes, and a change of `from` (its first occurrence at or after `after`) to `to`,
// of the same length, written back in place.
std::string readFd(int fd, size_t size)
{
    std::string bytes(size, '\0');
    EXPECT_EQ(::pread(fd, bytes.data(), size, 0), static_cast<ssize_t>(size));
    return bytes;
}
void replaceInFd(int fd, size_t size, const std::string& from, const std::string& to,
                 const std::string& after = {})
{
    ASSERT_EQ(from.size(), to.size());
    const std::string bytes = readFd(fd, size);
    const size_t start = after.empty() ? 0 : bytes.find(after);
    ASSERT_NE(start, std::string::npos) << after;
    const size_t at = bytes.find(from, start);
    ASSERT_NE(at, std::string::npos) << from;
    ASSERT_EQ(::pwrite(fd, to.data(), to.size(), static_cast<off_t>(at)), static_cast<ssize_t>(to.size()));
}

struct Tamper {
    ~Tamper()
    {
        detail::setCopyTamperForTests({});
        detail::setHandlerTamperForTests({});
    }
};

// A spoiler that changes the first hex digit of the handler's string `key` (such as "/O"), as a
// writer would that put another value there.
std::function<void(int, size_t)> spoilHexString(const std::string& key)
{
    return [key](int fd, size_t size) {
        const std::string bytes = readFd(fd, size);
        const std::string opening = key + " <";
        const size_t at = bytes.find(opening);
        ASSERT_NE(at, std::string::npos) << key;
        const std::string digit = bytes.substr(at + opening.size(), 1);
        replaceInFd(fd, size, opening + digit, opening + (digit == "0" ? "1" : "0"));
    };
}

TEST(VerifyCopy, ACopySpoiledAfterWritingIsRefusedByTheCheckThatCatchesIt)
{
    TempDir dir;
    const std::string twoPages = PdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
    });
    struct Case {
        const char* what;
        std::string pdf;
        int encOpt;
        int bits;
        std::function<void(int, size_t)> spoil; // empty: the copy is left as written
        int code;                               // 0: the copy passes
        bool linearize = false;                 // qpdf's writer instead of the streaming one
        // Spoils the handler a save makes before its writer takes it, as a faulty hash would.
        std::function<void(std::string& U, std::string& UE)> spoilHandler = {};
    };
    auto flipFirst = [](std::string& value) { value[0] = static_cast<char>(value[0] ^ 0x01); };
    const Case cases[] = {
        {"a copy left as written", twoPages, 1, 256, {}, 0},
        {"an attachments-only copy left as written", makeFixturePdf("attached bytes"), 3, 256, {}, 0},
        {"a copy at 128-bit AES left as written", twoPages, 2, 128, {}, 0},
        {"a linearized copy left as written", twoPages, 1, 256, {}, 0, true},
        {"one permission bit flipped (print)", twoPages, 1, 256,
         [](int fd, size_t size) { replaceInFd(fd, size, "/P -3904", "/P -3900"); }, PTL_ERR_COPY_PROTECTION},
        {"a page dropped from the root's /Count", twoPages, 1, 256,
         [](int fd, size_t size) { replaceInFd(fd, size, "/Count 2", "/Count 1"); }, PTL_ERR_COPY_PAGES},
        {"the open password's hash spoiled", twoPages, 1, 256,
         [](int fd, size_t size) {
             const std::string bytes = readFd(fd, size);
             const size_t at = bytes.find("/U <");
             ASSERT_NE(at, std::string::npos);
             const std::string digit = bytes.substr(at + 4, 1);
             replaceInFd(fd, size, "/U <" + digit, std::string("/U <") + (digit == "0" ? "1" : "0"));
         },
         PTL_ERR_COPY_OPEN},
        // The open password's key, the permissions password's hash and key, the permissions'
        // encrypted copy: each spoiled alone, where a reader would take another key or owner.
        {"the open password's encrypted key spoiled", twoPages, 1, 256, spoilHexString("/UE"),
         PTL_ERR_COPY_OPEN},
        {"the permissions password's hash spoiled", twoPages, 1, 256, spoilHexString("/O"),
         PTL_ERR_COPY_OPEN},
        {"the permissions password's encrypted key spoiled", twoPages, 1, 256, spoilHexString("/OE"),
         PTL_ERR_COPY_OPEN},
        {"the encrypted permissions spoiled", twoPages, 1, 256, spoilHexString("/Perms"), PTL_ERR_COPY_OPEN},
        // Written as made, so that only qpdf's own derivation of the key can tell.
        {"the open password's hash made wrong before writing",
         twoPages,
         1,
         256,
         {},
         PTL_ERR_COPY_OPEN,
         false,
         [&](std::string& U, std::string&) { flipFirst(U); }},
        {"the open password's encrypted key made wrong before writing",
         twoPages,
         1,
         256,
         {},
         PTL_ERR_COPY_OPEN,
         false,
         [&](std::string&, std::string& UE) { flipFirst(UE); }},
        {"an attachment's bytes changed", makeFixturePdf("attached bytes"), 3, 256,
         [](int fd, size_t size) {
             // The first byte of the encrypted embedded file (its AES IV): it decrypts to other bytes.
             const std::string bytes = readFd(fd, size);
             const size_t filter = bytes.rfind("/Crypt");
             ASSERT_NE(filter, std::string::npos);
             const size_t data = bytes.find("stream", filter) + std::string("stream\n").size();
             const char flipped = static_cast<char>(bytes[data] ^ 0x01);
             ASSERT_EQ(::pwrite(fd, &flipped, 1, static_cast<off_t>(data)), 1);
         },
         PTL_ERR_COPY_ATTACHMENTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path in = dir / "in.pdf";
        WriteAll(in, c.pdf);
        const fs::path outDir = dir.Sub("out");
        fs::remove_all(outDir);
        fs::create_directories(outDir);
        PtlPDFDocument doc;
        loadDoc(doc, in);
        PtlToolEncryptStandard tool(doc);
        PtlParamEncryptStandard p;
        p.setEncOpt(c.encOpt);
        p.setKeyLength(c.bits);
        p.setMethod(2);
        p.setPermission(-3904);
        tool.setParamEncrypt(p);
        tool.setUserPasswordValue(PtlParamString("open-pw"));
        if (c.encOpt != 3)
            tool.setOwnerPasswordValue(PtlParamString("owner-pw"));
        tool.encrypt();
        doc.setLinearlize(c.linearize);
        Tamper reset;
        detail::setCopyTamperForTests(c.spoil);
        detail::setHandlerTamperForTests(c.spoilHandler);
        const fs::path target = outDir / "copy.pdf";
        PtlParamOutput out{PtlParamString(target.string().c_str())};
        PtlPreparedOutput prepared;
        int code = 0;
        try {
            ASSERT_TRUE(doc.prepareSave(out, prepared));
        } catch (const PtlException& e) {
            code = e.getErrorCode();
        }
        EXPECT_EQ(code, c.code);
        if (c.code != 0) {
            EXPECT_FALSE(prepared.isPrepared());
            EXPECT_TRUE(fs::is_empty(outDir)) << "a refused copy leaves nothing behind";
            continue;
        }
        EXPECT_TRUE(prepared.verified());
        ASSERT_EQ(prepared.commit(PtlCommitMode::NoReplace), PtlCommitResult::Committed);
        const PdfInfo info = Pdfinfo(target, "open-pw");
        EXPECT_EQ(info.exitCode, 0) << info.text;
        EXPECT_EQ(info.Value("Pages"), c.encOpt == 3 ? "1" : "2") << info.text;
        if (c.encOpt != 3) {
            EXPECT_NE(Pdfinfo(target).exitCode, 0) << "the copy opens without its open password";
        }
    }
}

// A save asked not to check its copy (PtlParamOutput::setCheckCopy) hands out and commits the
// spoiled copy as written, unverified; the next save of the same document checks again and
// refuses the same spoil: the choice belongs to one save, not to the document or the process.
TEST(VerifyCopy, ASaveWithoutTheCheckNamesTheCopyAsWrittenAndTheNextOneChecksAgain)
{
    TempDir dir;
    const fs::path in = dir / "in.pdf";
    WriteAll(in, PdfFromObjects({
                     "<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
                 }));
    const struct {
        const char* what;
        std::string from, to;
        int code;
    } cases[] = {
        {"one permission bit flipped (print)", "/P -3904", "/P -3900", PTL_ERR_COPY_PROTECTION},
        {"a page dropped from the root's /Count", "/Count 2", "/Count 1", PTL_ERR_COPY_PAGES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path outDir = dir.Sub("out");
        fs::remove_all(outDir);
        fs::create_directories(outDir);
        PtlPDFDocument doc;
        loadDoc(doc, in);
        PtlToolEncryptStandard tool(doc);
        PtlParamEncryptStandard p;
        p.setEncOpt(1);
        p.setKeyLength(256);
        p.setMethod(2);
        p.setPermission(-3904);
        tool.setParamEncrypt(p);
        tool.setUserPasswordValue(PtlParamString("open-pw"));
        tool.setOwnerPasswordValue(PtlParamString("owner-pw"));
        tool.encrypt();
        Tamper reset;
        detail::setCopyTamperForTests([&](int fd, size_t size) { replaceInFd(fd, size, c.from, c.to); });

        const fs::path unchecked = outDir / "unchecked.pdf";
        PtlParamOutput out{PtlParamString(unchecked.string().c_str())};
        EXPECT_TRUE(out.checksCopy());
        out.setCheckCopy(false);
        PtlPreparedOutput prepared;
        ASSERT_TRUE(doc.prepareSave(out, prepared));
        EXPECT_FALSE(prepared.verified());
        ASSERT_EQ(prepared.commit(PtlCommitMode::NoReplace), PtlCommitResult::Committed);
        const std::string written = ReadAll(unchecked);
        EXPECT_NE(written.find(c.to), std::string::npos) << "the copy as it was spoiled";
        EXPECT_EQ(Pdfinfo(unchecked, "open-pw").exitCode, 0);

        PtlParamOutput again{PtlParamString((outDir / "checked.pdf").string().c_str())};
        PtlPreparedOutput refused;
        int code = 0;
        try {
            doc.prepareSave(again, refused);
        } catch (const PtlException& e) {
            code = e.getErrorCode();
        }
        EXPECT_EQ(code, c.code);
        EXPECT_FALSE(refused.isPrepared());
        EXPECT_FALSE(fs::exists(outDir / "checked.pdf"));
    }
}

// The check takes the permissions password's /O and /OE as the engine made them, and decides the
// refusal of no password from them: they must be what qpdf's own code takes, for every kind of
// password. qpdf's key derivation tries the owner's role first, then the user's.
TEST(VerifyCopy, TheHandlerValuesAreTakenByQpdfsOwnCode)
{
    const std::string longer(140, 'p'); // beyond the 127 bytes the hash takes
    struct Case {
        const char* what;
        std::string user, owner;
    };
    const Case cases[] = {
        {"plain passwords", "open-pw", "owner-pw"},
        {"UTF-8 passwords", "\xe9\x96\x8b\xe3\x81\x8f", "\xe6\xa8\xa9\xe9\x99\x90"},
        {"passwords holding a NUL", std::string("op\0en", 5), std::string("ow\0ner", 6)},
        {"passwords longer than the hash takes", longer + "a", longer + "b"},
        {"one byte each", "u", "o"},
        {"no permissions password (the open one stands in)", "open-pw", ""},
        {"no open password", "", "owner-pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int R : {5, 6}) {
            SCOPED_TRACE(R);
            detail::HandlerParams p;
            p.V = 5;
            p.R = R;
            p.keyBytes = 32;
            p.P = -3904;
            p.id0 = "0123456789abcdef";
            const detail::HandlerValues v = detail::computeHandlerValues(p, c.user, c.owner);
            const QPDF::EncryptionData data(5, R, 32, p.P, v.O, v.U, v.OE, v.UE, v.Perms, p.id0, true);
            auto qpdfKey = [&](const std::string& password) {
                try {
                    return QPDF::compute_encryption_key(password, data);
                } catch (std::exception&) {
                    return std::string(); // qpdf takes it for neither role
                }
            };
            EXPECT_EQ(qpdfKey(c.user), v.key);
            EXPECT_EQ(qpdfKey(c.owner.empty() ? c.user : c.owner), v.key);
            if (!c.user.empty()) {
                EXPECT_NE(qpdfKey(std::string()), v.key);
            }
            EXPECT_NE(qpdfKey("another password"), v.key);
        }
    }
}

} // namespace

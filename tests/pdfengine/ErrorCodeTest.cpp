// Error codes of load, and a save that writes a whole file or nothing: missing folder, read-only
// folder, full disk, the source itself; linearized output; file names in Japanese and Chinese.
#include "EngineTestSupport.h"
#include "support/Disks.h"
#include "support/Skip.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PdfTk;
using namespace enginetest;

namespace {

// loadError() opens a file in a fresh document and turns the outcome into a number: the
// exception's code, or 0 when the load succeeds. save() and entries() serve the tests of failed
// saves, which compare the target's bytes and the folder's contents afterwards, so that a
// forgotten temporary file shows. Later tests cover refused save modes, linearized output and file
// names, and the last one sends damaged files through the whole chain from load to save. Cases
// that need root, a mounted disk or the corpus skip themselves where these cannot be had.
int loadError(const fs::path& file, const std::string& password = "")
{
    PtlPDFDocument doc;
    try {
        loadDoc(doc, file, password);
    } catch (const PtlException& e) {
        EXPECT_EQ(doc.getPageCount(), 0);
        return e.getErrorCode();
    }
    return 0;
}

// False means that the file could not be written. A combination of settings the engine refuses
// arrives as a PtlException instead, which passes through here to the caller.
bool save(PtlPDFDocument& doc, const fs::path& target)
{
    PtlParamOutput out{PtlParamString(target.string().c_str())};
    return doc.save(out);
}

std::vector<fs::path> entries(const fs::path& dir)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        out.push_back(e.path().filename());
    }
    // A directory iterator has no defined order, so the names are sorted to make them comparable
    // with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LoadErrors, FilesThatAreNoPdf)
{
    TempDir dir;
    WriteAll(dir / "text.pdf", "This is a plain text file.\nNothing in it is a PDF.\n");
    WriteAll(dir / "empty.pdf", "");
    const std::string whole = makeFixturePdf("x");
    // The first third lacks the end of the file, where the cross-reference table and the trailer
    // stand.
    WriteAll(dir / "truncated.pdf", whole.substr(0, whole.size() / 3));
    EXPECT_EQ(loadError(dir / "text.pdf"), PTL_ERR_NOT_PDF);
    EXPECT_EQ(loadError(dir / "empty.pdf"), PTL_ERR_NOT_PDF);
    EXPECT_EQ(loadError(dir / "truncated.pdf"), PTL_ERR_NOT_PDF);
    EXPECT_EQ(loadError(dir / "missing.pdf"), PTL_ERR_OPEN);
    // A folder can be opened for reading on Linux, and only the read fails, hence another code
    // than for the missing file.
    EXPECT_EQ(loadError(dir.path()), PTL_ERR_READ);
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and none comes here. The load has to
    // answer with an error and not hang.
    EXPECT_EQ(loadError(dir / "pipe.pdf"), PTL_ERR_READ);
    EXPECT_EQ(loadError(""), PTL_ERR_OPEN);
}

TEST(LoadErrors, UnreadableFileCannotBeOpened)
{
    TempDir dir;
    WriteAll(dir / "locked.pdf", makeFixturePdf("x"));
    fs::permissions(dir / "locked.pdf", fs::perms::none);
    if (::geteuid() != 0) {
        EXPECT_EQ(loadError(dir / "locked.pdf"), PTL_ERR_OPEN);
        return;
    }
    // Root reads every file: the load runs in a child that gives up root first.
    pid_t pid = ::fork();
    // The child leaves through _exit on each path: a normal return would run the remaining tests a
    // second time and destroy the parent's temporary folder. Its exit status carries the result, 0
    // for the expected code and 100 when the user could not be switched.
    if (pid == 0) {
        // The group goes first, since a process that has given up root may no longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(100);
        }
        PtlPDFDocument doc;
        try {
            loadDoc(doc, dir / "locked.pdf");
        } catch (const PtlException& e) {
            ::_exit(e.getErrorCode() == PTL_ERR_OPEN ? 0 : 1);
        }
        ::_exit(2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status to read, so a crash in the load fails here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100) {
        TESSARO_SKIP() << "cannot switch to an unprivileged user here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 = another code, 2 = it loaded";
}

TEST(LoadErrors, RepairableDamageLoadsQuietly)
{
    TempDir dir;
    std::string pdf = makeFixturePdf("x");
    // A wrong startxref offset: qpdf rebuilds the cross-reference table.
    auto pos = pdf.rfind("startxref\n");
    // Everything from the last startxref on is replaced, and offset 12 does not lead to the table.
    pdf = pdf.substr(0, pos) + "startxref\n12\n%%EOF\n";
    WriteAll(dir / "badxref.pdf", pdf);
    // qpdf's own tool says what it repaired; the engine keeps both standard streams quiet.
    const ProcessResult check = RunProcess({"qpdf", "--check", (dir / "badxref.pdf").string()});
    // This guards the fixture: if qpdf saw nothing to repair, the silence checked below would
    // prove nothing.
    ASSERT_NE(check.output.find("WARNING"), std::string::npos) << check.output;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int pages = -1;
    try {
        PtlPDFDocument doc;
        loadDoc(doc, dir / "badxref.pdf");
        pages = doc.getPageCount();
    } catch (const PtlException& e) {
        // The exception is caught here so that both captures are still ended below; pages then
        // stays at -1 and the test fails with its code.
        ADD_FAILURE() << "load raised " << e.getErrorCode();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

// A stream /Length that no file offset can reach: the position arithmetic must not overflow
// (UBSan reported 257 + 9223372036854775807 in the file input's seek), and qpdf then finds the
// stream's end by itself, as for any wrong length.
TEST(LoadErrors, StreamLengthsBeyondAnyOffsetAreRepaired)
{
    TempDir dir;
    // The first value is the largest signed 64-bit number, so adding any position overflows. The
    // second is 807 less: at position 257 the sum still fits, as 9223372036854775257, but lies far
    // beyond the file. The third tries the negative side.
    for (const char* length : {"9223372036854775807", "9223372036854775000", "-9223372036854775807"}) {
        SCOPED_TRACE(length);
        std::string pdf = makeFixturePdf("attachment data");
        // "attachment data" has 15 bytes, hence the 15 to look for. The longer number also moves
        // everything behind it, so later offsets in the file no longer fit either.
        const std::string stated = "/Type /EmbeddedFile /Length 15";
        const size_t at = pdf.find(stated);
        ASSERT_NE(at, std::string::npos);
        pdf.replace(at, stated.size(), "/Type /EmbeddedFile /Length " + std::string(length));
        WriteAll(dir / "long.pdf", pdf);
        PtlPDFDocument doc;
        loadDoc(doc, dir / "long.pdf");
        EXPECT_EQ(doc.getPageCount(), 1);
        PtlParamOutput out{PtlParamString((dir / "out.pdf").string().c_str())};
        ASSERT_TRUE(doc.save(out));
        // The recovered length runs to "endstream", so the line end before it comes along.
        const std::string recovered =
            RunProcess({"qpdf", "--show-attachment=note.txt", (dir / "out.pdf").string()}).out;
        EXPECT_EQ(recovered.rfind("attachment data", 0), 0u) << recovered;
    }
}

TEST(SaveFailures, MissingFolderAndReadOnlyFolderLeaveNothing)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    PtlPDFDocument doc;
    loadDoc(doc, dir / "in.pdf");
    EXPECT_FALSE(save(doc, dir / "no-such-folder" / "out.pdf"));
    // The save must not create the folder it misses.
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));

    const fs::path ro = dir / "ro";
    const std::string oldTarget = "old target bytes";
    // The callback puts the old target in place, which is no longer possible once the folder
    // refuses writes.
    const ReadOnlyFolder folder(ro, [&](const fs::path& where) { WriteAll(where / "out.pdf", oldTarget); });
    if (!folder.Made()) {
        TESSARO_SKIP() << "root ignores folder permissions and no tmpfs could be mounted";
    }
    EXPECT_FALSE(save(doc, ro / "out.pdf"));
    EXPECT_EQ(ReadAll(ro / "out.pdf"), oldTarget);
    EXPECT_EQ(entries(ro), std::vector<fs::path>{"out.pdf"});
}

TEST(SaveFailures, FullDiskReturnsFalseAndKeepsTheOldTarget)
{
    if (!HaveCorpus()) {
        TESSARO_SKIP() << "corpus not found";
    }
    TempDir dir;
    // Declared after the temporary folder, so it is destroyed before it: the disk object is gone
    // by the time the folder around it is removed.
    SmallDisk disk(dir / "small", "size=1m");
    if (!disk.Mounted()) {
        TESSARO_SKIP() << "cannot mount a tmpfs here (needs root): the full-disk case is not proven";
    }
    const fs::path target = dir / "small" / "out.pdf";
    const std::string oldTarget = "previous output, must survive";
    WriteAll(target, oldTarget);

    // 2.6 MB of pages into a 1 MB disk, plain and protected.
    for (bool protect : {false, true}) {
        // A fresh document for each pass keeps the plain and the protected save independent of
        // each other.
        PtlPDFDocument doc;
        loadDoc(doc, CorpusFile("plain-352-pages.pdf"));
        if (protect) {
            PtlToolEncryptStandard tool(doc);
            PtlParamEncryptStandard p = tool.getParamEncypt();
            p.setKeyLength(256);
            p.setMethod(2);
            tool.setParamEncrypt(p);
            tool.setUserPasswordValue(PtlParamString("pw"));
            tool.encrypt();
        }
        EXPECT_FALSE(save(doc, target)) << "a full disk was reported as success";
        EXPECT_EQ(ReadAll(target), oldTarget);
        // The list must hold the old target alone: a partial file under another name would fail
        // here even though the target is intact.
        EXPECT_EQ(entries(dir / "small"), std::vector<fs::path>{"out.pdf"}) << "a temporary file was left";
    }
    // The same disk takes a small file whole.
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    PtlPDFDocument small;
    loadDoc(small, dir / "in.pdf");
    // This also shows that the failed attempts gave their space back, as a disk still full could
    // not take even this file.
    EXPECT_TRUE(save(small, target));
    EXPECT_EQ(Pdfinfo(target).Value("Pages"), "1");
}

TEST(SaveFailures, TheSourceIsNeverWritten)
{
    TempDir dir;
    const std::string original = makeFixturePdf("x");
    WriteAll(dir / "in.pdf", original);
    PtlPDFDocument doc;
    loadDoc(doc, dir / "in.pdf");
    EXPECT_FALSE(save(doc, dir / "in.pdf"));
    // The same file under another spelling: comparing the path texts would not notice that the
    // target is the source.
    EXPECT_FALSE(save(doc, dir / "." / "in.pdf"));
    EXPECT_EQ(ReadAll(dir / "in.pdf"), original);
}

TEST(SaveModes, IncrementAndLinearizedAttachmentsOnlyAreRefused)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    PtlPDFDocument doc;
    loadDoc(doc, dir / "in.pdf");
    try {
        doc.setIncrement(true);
        FAIL() << "incremental save accepted";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), PTL_ERR_PARAMETER);
    }
    // Switching the increment off is accepted, and the document goes on being usable after the
    // refusal.
    doc.setIncrement(false);
    PtlToolEncryptStandard tool(doc);
    PtlParamEncryptStandard p = tool.getParamEncypt();
    p.setEncOpt(3);
    p.setKeyLength(256);
    p.setMethod(2);
    tool.setParamEncrypt(p);
    tool.setUserPasswordValue(PtlParamString("att"));
    tool.encrypt();
    doc.setLinearlize(true);
    try {
        // The combination is refused at save and not by setLinearlize(), because only then are
        // both the scope and the output form settled.
        save(doc, dir / "out.pdf");
        FAIL() << "a linearized attachments-only file was claimed";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), PTL_ERR_PARAMETER);
    }
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    doc.setLinearlize(false);
    // The same document saves once the conflict is gone, so the refused attempt has left it
    // intact.
    EXPECT_TRUE(save(doc, dir / "out.pdf"));
}

TEST(SaveModes, LinearizedOutputPassesQpdfCheck)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    // 257 stands for AES-256 with "all but metadata", which keeps qpdf's form when linearized.
    for (int keyLength : {0, 40, 128, 256, 257}) {
        PtlPDFDocument doc;
        loadDoc(doc, dir / "in.pdf");
        std::string pwArg;
        if (keyLength) {
            PtlToolEncryptStandard tool(doc);
            PtlParamEncryptStandard p = tool.getParamEncypt();
            // The loop value is split into three settings: 257 becomes key length 256, method 2,
            // EncOpt 2, while 128 becomes 128, method 1, EncOpt 1. With 0 the whole block is
            // skipped and the file stays unprotected.
            p.setKeyLength(std::min(keyLength, 256));
            p.setMethod(keyLength >= 256 ? 2 : 1);
            p.setEncOpt(keyLength == 257 ? 2 : 1);
            tool.setParamEncrypt(p);
            tool.setUserPasswordValue(PtlParamString("u"));
            tool.setOwnerPasswordValue(PtlParamString("o"));
            tool.encrypt();
            pwArg = "--password=o";
        }
        doc.setLinearlize(true);
        const fs::path out = dir / ("lin" + std::to_string(keyLength) + ".pdf");
        ASSERT_TRUE(save(doc, out));
        std::vector<std::string> argv = {"qpdf", "--check-linearization"};
        if (!pwArg.empty()) {
            argv.push_back(pwArg);
        }
        argv.push_back(out.string());
        ProcessResult check = RunProcess(argv);
        EXPECT_EQ(check.exitCode, 0) << keyLength << ": " << check.output;
        // The exit code alone is not enough here; qpdf must also say in words that it found no
        // linearization errors.
        EXPECT_NE(check.output.find("no linearization errors"), std::string::npos) << check.output;
        if (keyLength == 257) {
            // Only the document's own metadata stays readable. The XMP stream on the page is
            // encrypted like the rest, so its marker must not be found.
            EXPECT_NE(ReadAll(out).find("CatalogXmpMarker"), std::string::npos);
            EXPECT_EQ(ReadAll(out).find("PageXmpMarker"), std::string::npos);
        }
    }
}

TEST(FileNames, JapaneseAndChineseNamesWork)
{
    TempDir dir;
    const fs::path folder = dir.path() / u8"中文目录";
    fs::create_directories(folder);
    const fs::path source = folder / u8"文書テスト.pdf";
    WriteAll(source, makeFixturePdf("x"));
    const std::u16string wide = u"中文目录/文書テスト.pdf";
    // The path has to come out as UTF-8 bytes. The cast is for C++20, where u8 literals are made
    // of char8_t.
    EXPECT_EQ(ToAnsiPath(wide), std::string(reinterpret_cast<const char*>(u8"中文目录/文書テスト.pdf")));

    PtlPDFDocument doc;
    // The load goes through ToAnsiPath() and PtlParamInput, not loadDoc(), so that the conversion
    // from UTF-16 is part of what is tested.
    PtlParamInput in{PtlParamString(ToAnsiPath((dir.path().u16string() + u"/" + wide)).c_str())};
    ASSERT_TRUE(doc.load(in, false));
    EXPECT_EQ(doc.getPageCount(), 1);
    const std::u16string outName = dir.path().u16string() + u"/中文目录/出力_保護.pdf";
    PtlParamOutput out{PtlParamString(ToAnsiPath(outName).c_str())};
    ASSERT_TRUE(doc.save(out));
    EXPECT_EQ(Pdfinfo(folder / u8"出力_保護.pdf").Value("Pages"), "1");
}

} // namespace

namespace {

// Damaged copies of real files: every outcome is a load, a PtlException or a false save, never
// a crash or another exception. A save that says true wrote a file qpdf checks clean; one that
// says false left nothing behind.
TEST(Robustness, DamagedFilesNeverCrash)
{
    TempDir dir;
    // The output has a folder of its own, apart from the damaged inputs, so that its listing shows
    // exactly what a save left.
    const fs::path work = dir.Sub("work");
    std::vector<std::string> sources = {makeFixturePdf("attachment data")};
    if (HaveCorpus()) {
        sources.push_back(ReadAll(CorpusFile("plain-attachments-info-xmp.pdf")));
        sources.push_back(ReadAll(CorpusFile("r6-aes-256-pdfbox-user-owner.pdf")));
        sources.push_back(ReadAll(CorpusFile("r6-eff-attachments-only-acrobat-xi.pdf")));
    }
    // A fixed seed gives the same damage on each run with the same sources, so a variant named in
    // a failure can be made again.
    std::mt19937 random(4711);
    int variant = 0;
    int refusedLoads = 0;
    int checkedSaves = 0;
    for (const std::string& source : sources) {
        for (int i = 0; i < 24; ++i) {
            std::string damaged = source;
            if (i < 8) {
                // The first eight variants are cut short, from one ninth to eight ninths: 9000
                // bytes become 1000, 2000 and so on up to 8000.
                damaged.resize(damaged.size() * static_cast<size_t>(i + 1) / 9);
            } else {
                for (int k = 0; k < 16; ++k) {
                    // The other sixteen keep their length and get up to 16 random bytes at random
                    // places; two may hit the same one.
                    damaged[random() % damaged.size()] = static_cast<char>(random());
                }
            }
            const std::string name = "damaged" + std::to_string(variant++) + ".pdf";
            const fs::path file = dir / name;
            WriteAll(file, damaged);
            for (const char* password : {"", "user", "owner", "attachment"}) {
                SCOPED_TRACE(name + " with password \"" + password + "\"");
                const fs::path output = work / "out.pdf";
                // Declared outside the try, so the folder is also checked after an exception, with
                // saved still false.
                bool saved = false;
                try {
                    PtlPDFDocument doc;
                    loadDoc(doc, file, password);
                    PtlToolEncryptStandard tool(doc);
                    // The answers are dropped on purpose: on damaged data any answer will do, as
                    // long as the call returns or raises a PtlException.
                    tool.hasUserPassword();
                    tool.hasOwnerPassword();
                    PtlToolDocInfo(doc).getDocInfo();
                    tool.decrypt();
                    PtlParamEncryptStandard p = tool.getParamEncypt();
                    p.setKeyLength(256);
                    p.setMethod(2);
                    tool.setParamEncrypt(p);
                    // Whatever protected the source, the output gets the user password "u", which
                    // is why the check below always uses it.
                    tool.setUserPasswordValue(PtlParamString("u"));
                    tool.encrypt();
                    PtlParamOutput out{PtlParamString(output.string().c_str())};
                    saved = doc.save(out);
                } catch (const PtlException&) {
                    // This counts a PtlException from anywhere in the chain, a refused save
                    // included, not from the load alone. Another type of exception is not caught
                    // and fails the test.
                    ++refusedLoads;
                }
                if (saved) {
                    const ProcessResult check =
                        RunProcess({"qpdf", "--check", "--password=u", output.string()});
                    const ProcessResult before =
                        RunProcess({"qpdf", "--check", std::string("--password=") + password, file.string()});
                    // The output is judged by its input. If the damaged file itself checks out,
                    // the output must as well; otherwise exit code 3 is also accepted, which qpdf
                    // uses for warnings without errors.
                    if (before.exitCode == 0)
                        EXPECT_EQ(check.exitCode, 0) << check.output;
                    else
                        EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 3) << check.output;
                    ++checkedSaves;
                }
                // A false save or a refused load leaves the folder empty; a true one leaves the output.
                EXPECT_EQ(FileNames(work),
                          saved ? std::vector<std::string>{"out.pdf"} : std::vector<std::string>{});
                // The next password must find an empty folder. Removing a file that is not there
                // is no error.
                fs::remove(output);
            }
        }
    }
    // Both ways were taken: some damage is repaired and saved, some is refused.
    EXPECT_GT(checkedSaves, 0);
    // Without these two counts the test would also pass if each variant were refused, or none.
    EXPECT_GT(refusedLoads, 0);
}

} // namespace

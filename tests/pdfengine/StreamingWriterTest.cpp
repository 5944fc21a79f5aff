// The streaming writer against qpdf's: every file is written twice with the same settings, once as
// the engine chooses and once with the streaming writer switched off, and both copies are read by
// independent readers (qpdf --check, pdftoppm pixels per page, pdftotext, pdfdetach, pdfinfo and
// its XMP, the /Encrypt values) that must see the same document. Inputs: the corpus at every level
// and scope, and files this test makes and damages. Copies the streaming writer declines are
// counted and printed.
#include "EngineTestSupport.h"

#include "support/Skip.h"

#include "pdfengine/StreamingWriter.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace PdfTk;
using namespace enginetest;

namespace {

struct Setting {
    const char* name;
    int bits;
    int method;
    int encOpt;
    bool clear; // an unprotected copy
};
const Setting kSettings[] = {
    {"rc4-40", 40, 1, 1, false},
    {"rc4-128", 128, 1, 1, false},
    {"rc4-128-no-metadata", 128, 1, 2, false},
    {"rc4-128-attachments", 128, 1, 3, false},
    {"aes-128", 128, 2, 1, false},
    {"aes-128-no-metadata", 128, 2, 2, false},
    {"aes-128-attachments", 128, 2, 3, false},
    {"aes-256", 256, 2, 1, false},
    {"aes-256-no-metadata", 256, 2, 2, false},
    {"aes-256-attachments", 256, 2, 3, false},
    {"unprotected", 0, 0, 0, true},
};
constexpr size_t kSettingCount = sizeof kSettings / sizeof kSettings[0];

const char* kUser = "Str3am-user";
const char* kOwner = "Str3am-owner";

struct Case {
    std::string name;
    fs::path input;
    std::string password; // opens the input
    size_t setting = 0;
    std::vector<std::string> markers;    // texts no encrypted copy may show in its bytes
    std::vector<std::string> xmpMarkers; // the same, except where the metadata stays clear
};

struct Copy {
    bool written = false;
    PtlWriter writer = PtlWriter::None;
    std::string error;
};

Copy makeCopy(const Case& c, const fs::path& out, bool streamingAllowed, std::int32_t P)
{
    Copy copy;
    detail::setStreamingWriterAllowed(streamingAllowed);
    try {
        PtlPDFDocument doc;
        loadDoc(doc, c.input, c.password);
        // As the worker does: the Producer is always written.
        PtlToolDocInfo infoTool(doc);
        PtlDocInfo info = infoTool.getDocInfo();
        info.setProducer(PtlParamString("Differential producer"));
        infoTool.setDocInfo(info);
        PtlToolEncryptStandard tool(doc);
        const Setting& s = kSettings[c.setting];
        if (s.clear) {
            tool.decrypt();
        } else {
            PtlParamEncryptStandard p;
            p.setKeyLength(s.bits);
            p.setMethod(s.method);
            p.setEncOpt(s.encOpt);
            p.setPermission(P);
            tool.setParamEncrypt(p);
            tool.setUserPasswordValue(PtlParamString(kUser));
            if (s.encOpt != 3) {
                tool.setOwnerPasswordValue(PtlParamString(kOwner));
            }
            tool.encrypt();
        }
        PtlParamOutput o{PtlParamString(out.string().c_str())};
        PtlPreparedOutput prepared;
        copy.written = doc.prepareSave(o, prepared) && (copy.writer = prepared.writer(), true) &&
                       prepared.commit(PtlCommitMode::Replace) == PtlCommitResult::Committed;
    } catch (const PtlException& e) {
        copy.error = "engine error " + std::to_string(e.getErrorCode());
    }
    detail::setStreamingWriterAllowed(true);
    return copy;
}

std::string run(const std::vector<std::string>& argv, int* exitCode = nullptr)
{
    ProcessResult r = RunProcess(argv);
    if (exitCode) {
        *exitCode = r.exitCode;
    }
    return r.out;
}

// The pages as pdftoppm draws them at a low resolution, one entry per page.
std::vector<std::string> pixels(const fs::path& file, const std::string& pw, const fs::path& dir)
{
    fs::create_directories(dir);
    run({"pdftoppm", "-r", "9", "-gray", "-upw", pw, file.string(), (dir / "p").string()});
    std::vector<std::string> pages;
    for (const std::string& name : FileNames(dir)) {
        pages.push_back(ReadAll(dir / name));
    }
    return pages;
}

std::map<std::string, std::string> attachments(const fs::path& file, const std::string& pw,
                                               const fs::path& dir)
{
    fs::create_directories(dir);
    run({"pdfdetach", "-upw", pw, "-saveall", "-o", dir.string(), file.string()});
    std::map<std::string, std::string> out;
    for (const std::string& name : FileNames(dir)) {
        out[name] = ReadAll(dir / name);
    }
    return out;
}

std::string withoutLine(std::string text, const std::string& key)
{
    for (size_t pos; (pos = text.find(key)) != std::string::npos;) {
        const size_t end = text.find('\n', pos);
        text.erase(pos, end == std::string::npos ? std::string::npos : end - pos + 1);
    }
    return text;
}

// The /Encrypt dictionary's entries; the salted and random values only by their length.
std::map<std::string, std::string> encryptValues(const fs::path& file, const std::string& pw)
{
    std::map<std::string, std::string> out;
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processFile(file.string().c_str(), pw.c_str());
        QPDFObjectHandle e = q.getTrailer().getKey("/Encrypt");
        if (!e.isDictionary()) {
            return out;
        }
        for (const std::string& key : e.getKeys()) {
            QPDFObjectHandle v = e.getKey(key);
            const bool salted = key == "/O" || key == "/U" || key == "/OE" || key == "/UE" || key == "/Perms";
            out[key] = salted && v.isString() ? "string of " + std::to_string(v.getStringValue().size())
                                              : v.unparseResolved();
        }
    } catch (std::exception& ex) {
        out["error"] = ex.what();
    }
    return out;
}

// Every string and every stream's decoded data of the objects reachable from the trailer (not
// /Encrypt, not /ID), in an order that does not depend on object numbers: the whole document, as
// far as the file's numbering is not part of it.
std::vector<std::string> documentContent(const fs::path& file, const std::string& pw)
{
    std::vector<std::string> out;
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processFile(file.string().c_str(), pw.c_str());
        std::vector<QPDFObjectHandle> pending;
        QPDFObjectHandle trailer = q.getTrailer();
        for (const std::string& key : trailer.getKeys()) {
            if (key != "/Encrypt" && key != "/ID") {
                pending.push_back(trailer.getKey(key));
            }
        }
        std::set<QPDFObjGen> seen;
        while (!pending.empty()) {
            QPDFObjectHandle o = pending.back();
            pending.pop_back();
            if (o.isIndirect() && !seen.insert(o.getObjGen()).second) {
                continue;
            }
            if (o.isString()) {
                out.push_back("string " + o.getStringValue());
            } else if (o.isArray()) {
                for (auto& item : o.aitems()) {
                    pending.push_back(item);
                }
            } else if (o.isDictionary()) {
                for (auto& [k, v] : o.ditems()) {
                    pending.push_back(v);
                }
            } else if (o.isStream()) {
                pending.push_back(o.getDict());
                std::string data;
                if (o.getDict().getKey("/Filter").isOrHasName("/Crypt")) {
                    // qpdf 11.3 takes an Identity crypt filter without /Type /Metadata for the
                    // default one and decrypts with a key of the object's number, which differs
                    // between the copies; poppler's XMP above compares such a stream.
                    out.push_back("crypt-filtered stream");
                    continue;
                }
                try {
                    auto buf = o.getStreamData(qpdf_dl_generalized);
                    data.assign(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
                } catch (std::exception&) {
                    // Data that does not decode (what qpdf then hands out may depend on the
                    // object's number, which differs between the copies).
                    data = "undecodable";
                }
                out.push_back("data " + std::to_string(std::hash<std::string>()(data)) + " of " +
                              std::to_string(data.size()));
            }
        }
    } catch (std::exception& ex) {
        out.push_back(std::string("error ") + ex.what());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What the independent readers see of one copy that differs from the other: empty when none.
std::vector<std::string> differences(const Case& c, const fs::path& a, const fs::path& b,
                                     const fs::path& work)
{
    std::vector<std::string> diffs;
    const Setting& s = kSettings[c.setting];
    const std::string pw = s.clear ? "" : kUser;
    int checkA = -1, checkB = -1;
    const std::string checkTextA = run({"qpdf", "--password=" + pw, "--check", a.string()}, &checkA);
    run({"qpdf", "--password=" + pw, "--check", b.string()}, &checkB);
    if (checkA != 0 && checkA != checkB) {
        diffs.push_back("qpdf --check: " + std::to_string(checkA) + " against " + std::to_string(checkB) +
                        "\n" + checkTextA.substr(0, 400));
    }
    if (pixels(a, pw, work / "pa") != pixels(b, pw, work / "pb")) {
        diffs.push_back("pdftoppm draws other pages");
    }
    if (run({"pdftotext", "-upw", pw, a.string(), "-"}) != run({"pdftotext", "-upw", pw, b.string(), "-"})) {
        diffs.push_back("pdftotext reads other text");
    }
    if (attachments(a, pw, work / "aa") != attachments(b, pw, work / "ab")) {
        diffs.push_back("pdfdetach saves other attachments");
    }
    const std::string infoA = withoutLine(run({"pdfinfo", "-upw", pw, a.string()}), "File size:");
    const std::string infoB = withoutLine(run({"pdfinfo", "-upw", pw, b.string()}), "File size:");
    if (infoA != infoB) {
        diffs.push_back("pdfinfo:\n" + infoA + "against\n" + infoB);
    }
    if (run({"pdfinfo", "-meta", "-upw", pw, a.string()}) !=
        run({"pdfinfo", "-meta", "-upw", pw, b.string()})) {
        diffs.push_back("pdfinfo -meta reads other XMP");
    }
    if (run({"qpdf", "--password=" + pw, "--show-encryption", a.string()}) !=
        run({"qpdf", "--password=" + pw, "--show-encryption", b.string()})) {
        diffs.push_back("qpdf --show-encryption differs");
    }
    if (documentContent(a, pw) != documentContent(b, pw)) {
        diffs.push_back("other strings or stream data in the objects");
    }
    if (encryptValues(a, pw) != encryptValues(b, pw)) {
        diffs.push_back("other /Encrypt values");
    }
    if (!s.clear) {
        int plain = 0;
        run({"pdfinfo", a.string()}, &plain);
        if (plain == 0 && s.encOpt != 3) {
            diffs.push_back("pdfinfo opens the copy without its password");
        }
        if (!c.password.empty() && c.password != kUser && c.password != kOwner) {
            run({"pdfinfo", "-upw", c.password, a.string()}, &plain);
            if (plain == 0) {
                diffs.push_back("the input's old password opens the copy");
            }
        }
        const std::string bytes = ReadAll(a);
        std::vector<std::string> hidden = c.markers;
        if (s.encOpt == 1) {
            hidden.insert(hidden.end(), c.xmpMarkers.begin(), c.xmpMarkers.end());
        }
        for (const std::string& m : s.encOpt == 3 ? std::vector<std::string>() : hidden) {
            if (bytes.find(m) != std::string::npos) {
                diffs.push_back("\"" + m + "\" stands readable in the encrypted copy");
            }
        }
    }
    return diffs;
}

struct Outcome {
    std::string name;
    bool compared = false;
    bool fellBack = false;
    std::string why;
    std::vector<std::string> diffs;
};

Outcome runCase(const Case& c, size_t index)
{
    Outcome o;
    o.name = c.name + " [" + kSettings[c.setting].name + "]";
    TempDir dir;
    // Permissions alternate between nothing granted, everything, and Acrobat's open-only choice.
    static const std::int32_t kP[] = {static_cast<std::int32_t>(0xFFFFF0C0u), -4, -1028};
    const std::int32_t P = kP[index % 3];
    const Copy a = makeCopy(c, dir.path() / "stream.pdf", true, P);
    const Copy b = makeCopy(c, dir.path() / "qpdf.pdf", false, P);
    if (a.written != b.written || a.error != b.error) {
        o.diffs.push_back("one copy written and the other not: " + a.error + " / " + b.error);
        return o;
    }
    if (!a.written) {
        o.why = a.error.empty() ? "not written" : a.error;
        return o; // neither writer makes this copy: nothing to compare
    }
    if (b.writer != PtlWriter::Qpdf) {
        o.diffs.push_back("the streaming writer was chosen while switched off");
    }
    o.compared = true;
    if (a.writer != PtlWriter::Stream) {
        o.fellBack = true;
        return o;
    }
    o.diffs = differences(c, dir.path() / "stream.pdf", dir.path() / "qpdf.pdf", dir.path());
    return o;
}

// Runs the cases on a few threads (each document on its own thread, as the engine allows) and
// reports every difference; prints how many copies the streaming writer declined.
void runAll(const std::vector<Case>& cases, const char* what)
{
    std::vector<Outcome> outcomes(cases.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < cases.size();) {
                outcomes[i] = runCase(cases[i], i);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    size_t compared = 0, fellBack = 0, streamed = 0;
    std::map<std::string, int> notWritten;
    for (const Outcome& o : outcomes) {
        for (const std::string& d : o.diffs) {
            ADD_FAILURE() << o.name << ": " << d;
        }
        if (!o.compared) {
            ++notWritten[o.why];
            continue;
        }
        ++compared;
        (o.fellBack ? fellBack : streamed)++;
        if (o.fellBack && o.name.find("attachments]") == std::string::npos) {
            std::printf("[ streaming ]   fell back: %s\n", o.name.c_str());
        }
    }
    std::printf(
        "[ streaming ] %s: %zu cases, %zu copies written by both writers' choice: %zu by the streaming "
        "writer, %zu fell back to qpdf's\n",
        what, cases.size(), compared, streamed, fellBack);
    for (auto& [why, n] : notWritten) {
        std::printf("[ streaming ]   %d not written at all (%s)\n", n, why.c_str());
    }
    EXPECT_GT(streamed, 0u) << "the streaming writer wrote nothing";
}

bool known(const std::string& pw)
{
    return !pw.empty() && pw != "?" && pw != "-";
}

// A title the source shows, as a marker that no fully encrypted copy may show in its bytes.
std::string titleOf(const fs::path& file, const std::string& pw)
{
    PdfInfo info = Pdfinfo(file, pw);
    std::string title = info.Value("Title");
    for (char ch : title) {
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F || ch == '\\' ||
            ch == '(' || ch == ')') {
            return {};
        }
    }
    return title.size() >= 8 ? title : std::string();
}

// The corpus at every setting, or at the settings given.
std::vector<Case> corpusCases(const std::vector<size_t>& settings = {})
{
    std::vector<Case> cases;
    for (const ManifestRow& row : ReadManifest()) {
        const std::string encryption = row.at("encryption");
        if (encryption.rfind("n/a", 0) == 0 || encryption.rfind("pubkey", 0) == 0) {
            continue;
        }
        const std::string owner = row.at("owner_password"), user = row.at("user_password");
        Case c;
        c.name = row.at("file");
        c.input = CorpusFile(c.name);
        c.password = known(owner) ? owner : known(user) ? user : "";
        const std::string title = titleOf(c.input, c.password);
        if (!title.empty()) {
            c.xmpMarkers.push_back(title); // the title is often in the XMP as well
        }
        for (size_t s = 0; s < kSettingCount; ++s) {
            if (settings.empty() || std::find(settings.begin(), settings.end(), s) != settings.end()) {
                c.setting = s;
                cases.push_back(c);
            }
        }
    }
    return cases;
}

// Every streaming copy made in parts of three objects on helper threads, as a file of many
// objects is copied: the parts must come out as one copy would.
class SplitIntoParts {
public:
    SplitIntoParts() : m_before(detail::setSplitLimitsForTests({2, 0, 3})) { detail::setWriterThreads(1024); }
    ~SplitIntoParts()
    {
        detail::setWriterThreads(0);
        detail::setSplitLimitsForTests(m_before);
    }
    SplitIntoParts(const SplitIntoParts&) = delete;
    SplitIntoParts& operator=(const SplitIntoParts&) = delete;

private:
    detail::SplitLimits m_before;
};

TEST(StreamingWriterDifferential, CorpusAtEveryLevelAndScope)
{
    if (!HaveCorpus()) {
        TESSARO_SKIP() << "no corpus";
    }
    const std::vector<Case> cases = corpusCases();
    ASSERT_FALSE(cases.empty());
    runAll(cases, "corpus");
}

TEST(StreamingWriterDifferential, CorpusCopiedInParts)
{
    if (!HaveCorpus()) {
        TESSARO_SKIP() << "no corpus";
    }
    // The parts do not depend on the protection: one setting of each cipher, clear metadata, none.
    const std::vector<Case> cases = corpusCases({1, 4, 7, 8, 10});
    ASSERT_FALSE(cases.empty());
    SplitIntoParts split;
    const size_t before = detail::filesCopiedInPartsForTests();
    runAll(cases, "corpus in parts");
    EXPECT_GT(detail::filesCopiedInPartsForTests(), before + 100);
}

// --- Files made and damaged here ------------------------------------------------------------

const std::string kAttachment = "streamed attachment 0815\n";

std::string fixtureWith(const std::string& info)
{
    return makeFixturePdf(kAttachment, info);
}

// An incremental update that changes the page's content and the title.
std::string withUpdate(const std::string& base)
{
    std::string out = base;
    const size_t prev = std::stoul(out.substr(out.rfind("startxref") + 10));
    const std::string content = "BT /F1 18 Tf 72 600 Td (UpdatedPageMarker) Tj ET";
    const size_t at4 = out.size();
    out += "4 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream\nendobj\n";
    const size_t at10 = out.size();
    out += "10 0 obj\n<< /Title (UpdatedTitleMarker) /Author (Someone) >>\nendobj\n";
    const size_t xref = out.size();
    char line[64];
    out += "xref\n4 1\n";
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at4);
    out += line;
    out += "10 1\n";
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at10);
    out += line;
    out += "trailer\n<< /Size 11 /Root 1 0 R /Info 10 0 R /Prev " + std::to_string(prev) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The fixture's cross-reference table made right after an edit moved its objects.
std::string withFreshXref(std::string pdf)
{
    const size_t xref = pdf.rfind("\nxref\n") + 1;
    std::string table = "xref\n0 11\n0000000000 65535 f \n";
    for (int i = 1; i <= 10; ++i) {
        const size_t at = pdf.find("\n" + std::to_string(i) + " 0 obj\n");
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at + 1);
        table += line;
    }
    const size_t trailer = pdf.find("trailer", xref);
    std::string tail = pdf.substr(trailer);
    tail.replace(tail.find("startxref\n") + 10, tail.find("\n%%EOF") - tail.find("startxref\n") - 10,
                 std::to_string(xref));
    return pdf.substr(0, xref) + table + tail;
}

struct Base {
    std::string name;
    fs::path file;
    std::string password;
    std::vector<std::string> markers, xmpMarkers;
};

std::vector<Case> madeAndDamagedCases(const fs::path& dir)
{
    std::vector<Base> bases;
    const std::vector<std::string> markers = {"Fixture page", "streamed attachment", "InfoTitleMarker",
                                              "PageXmpMarker"};
    {
        // A string of every escape kind and a nested one, in the document information.
        std::string plain =
            fixtureWith("<< /Title (InfoTitleMarker \\(nested\\) \\101\\n\\\r\nline) /Author <FEFF00C400F8> "
                        "/Subject (CR\rLF\nTAB\t) >>");
        // The same kinds in an object that is copied rather than written anew.
        plain.insert(plain.find("/EF <<"), "/Desc (Desc \\(x\\) \\101\\\r\nCR\rLF\nend <hex>) ");
        WriteAll(dir / "plain.pdf", withFreshXref(plain));
        bases.push_back({"plain", dir / "plain.pdf", "", markers, {"CatalogXmpMarker"}});
    }
    {
        WriteAll(dir / "updated.pdf", withUpdate(ReadAll(dir / "plain.pdf")));
        auto m = markers;
        m.push_back("UpdatedPageMarker");
        m.push_back("UpdatedTitleMarker");
        bases.push_back({"incremental", dir / "updated.pdf", "", m, {"CatalogXmpMarker"}});
    }
    // Object streams and a cross-reference stream, as qpdf writes them.
    EXPECT_EQ(RunProcess({"qpdf", "--object-streams=generate", (dir / "plain.pdf").string(),
                          (dir / "objstm.pdf").string()})
                  .exitCode,
              0);
    bases.push_back({"object-streams",
                     dir / "objstm.pdf",
                     "",
                     {"streamed attachment", "PageXmpMarker"},
                     {"CatalogXmpMarker"}});
    // Protected inputs of every level, re-protected and unprotected by both writers.
    const std::vector<std::vector<std::string>> protections = {
        {"40"}, {"128", "--use-aes=n"}, {"128", "--use-aes=y"}, {"256"}};
    for (size_t i = 0; i < protections.size(); ++i) {
        const fs::path out = dir / ("protected-" + protections[i][0] + "-" + std::to_string(i) + ".pdf");
        std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto", "--encrypt", "in-Pw", "in-Owner"};
        argv.insert(argv.end(), protections[i].begin(), protections[i].end());
        argv.insert(argv.end(), {"--", (dir / (i % 2 ? "objstm.pdf" : "plain.pdf")).string(), out.string()});
        EXPECT_EQ(RunProcess(argv).exitCode, 0) << protections[i][0];
        bases.push_back({out.stem().string(), out, "in-Pw", {"streamed attachment", "PageXmpMarker"}, {}});
    }

    {
        // A key twice in the document information, which qpdf reads as its last occurrence.
        WriteAll(dir / "twice.pdf", fixtureWith("<< /Title (FirstTitle) /Title (InfoTitleMarker) >>"));
        bases.push_back({"duplicated-info-key", dir / "twice.pdf", "", markers, {"CatalogXmpMarker"}});
    }

    std::vector<Case> cases;
    size_t settingTurn = 0;
    auto add = [&](const Base& base, const std::string& name, const fs::path& file, bool damaged) {
        Case c;
        c.name = name;
        c.input = file;
        c.password = base.password;
        // A damaged file may show its markers where the damage left them readable to no one.
        if (!damaged) {
            c.markers = base.markers;
            c.xmpMarkers = base.xmpMarkers;
        }
        c.setting = settingTurn++ % kSettingCount;
        cases.push_back(c);
    };
    std::mt19937 random(20240917);
    for (const Base& base : bases) {
        // Every setting on the undamaged file.
        for (size_t s = 0; s < kSettingCount; ++s) {
            Case c;
            c.name = base.name;
            c.input = base.file;
            c.password = base.password;
            c.markers = base.markers;
            c.xmpMarkers = base.xmpMarkers;
            c.setting = s;
            cases.push_back(c);
        }
        const std::string bytes = ReadAll(base.file);
        for (int k = 0; k < 24; ++k) {
            std::string damaged = bytes;
            const size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random);
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << (k % 8)));
            const fs::path file = dir / (base.name + "-flip" + std::to_string(k) + ".pdf");
            WriteAll(file, damaged);
            add(base, base.name + " with a flipped bit at " + std::to_string(at), file, true);
        }
        for (int k = 1; k <= 6; ++k) {
            const size_t keep = bytes.size() * static_cast<size_t>(k) / 7;
            const fs::path file = dir / (base.name + "-cut" + std::to_string(k) + ".pdf");
            WriteAll(file, bytes.substr(0, keep));
            add(base, base.name + " cut after " + std::to_string(keep) + " bytes", file, true);
        }
        // Cross-reference entries a few bytes off, and a startxref that misses.
        for (int shift : {-2, -1, 1, 3}) {
            std::string damaged = bytes;
            const size_t entry = damaged.find(" 00000 n ");
            if (entry != std::string::npos && entry >= 10) {
                const long off = std::stol(damaged.substr(entry - 10, 10)) + shift;
                char field[32];
                std::snprintf(field, sizeof field, "%010ld", std::max(off, 0L));
                damaged.replace(entry - 10, 10, field);
            }
            const fs::path file = dir / (base.name + "-xref" + std::to_string(shift) + ".pdf");
            WriteAll(file, damaged);
            add(base, base.name + " with an xref entry off by " + std::to_string(shift), file, true);
        }
        {
            std::string damaged = bytes;
            const size_t sx = damaged.rfind("startxref\n");
            damaged.replace(sx + 10, 1, "9");
            const fs::path file = dir / (base.name + "-startxref.pdf");
            WriteAll(file, damaged);
            add(base, base.name + " with a wrong startxref", file, true);
        }
    }
    // An attachment larger than the pieces the writer copies a large stream in, clear and under
    // RC4 (whose clear length is known before the data is read), and under AES (which is not).
    {
        std::mt19937 bytes(7);
        std::string big(9 * 1024 * 1024 + 13, '\0');
        for (char& ch : big) {
            ch = static_cast<char>(bytes() & 0xFF);
        }
        WriteAll(dir / "large.pdf", makeFixturePdf(big));
        std::vector<Base> large = {{"large-attachment", dir / "large.pdf", "", {"Fixture page"}, {}}};
        for (const char* aes : {"--use-aes=n", "--use-aes=y"}) {
            const fs::path out = dir / (std::string("large-protected") + aes + ".pdf");
            EXPECT_EQ(RunProcess({"qpdf", "--allow-weak-crypto", "--encrypt", "in-Pw", "in-Owner", "128", aes,
                                  "--", (dir / "large.pdf").string(), out.string()})
                          .exitCode,
                      0);
            large.push_back({out.stem().string(), out, "in-Pw", {}, {}});
        }
        for (const Base& base : large) {
            for (size_t s = 0; s < kSettingCount; ++s) {
                Case c;
                c.name = base.name;
                c.input = base.file;
                c.password = base.password;
                c.markers = base.markers;
                c.setting = s;
                cases.push_back(c);
            }
        }
    }
    return cases;
}

TEST(StreamingWriterDifferential, MadeAndDamagedFiles)
{
    TempDir dir;
    runAll(madeAndDamagedCases(dir.path()), "made and damaged files");
}

TEST(StreamingWriterDifferential, MadeAndDamagedFilesCopiedInParts)
{
    TempDir dir;
    const std::vector<Case> cases = madeAndDamagedCases(dir.path());
    SplitIntoParts split;
    const size_t before = detail::filesCopiedInPartsForTests();
    runAll(cases, "made and damaged files in parts");
    EXPECT_GT(detail::filesCopiedInPartsForTests(), before + 100);
}

// Which writer the engine chooses: the streaming writer where it can be sure, qpdf's otherwise.
TEST(StreamingWriterChoice, DeclinesWhatItCannotBeSureOf)
{
    TempDir dir;
    const std::string plain = fixtureWith("<< /Title (T) >>");
    std::string pageTwice = plain;
    pageTwice.replace(pageTwice.find("/MediaBox [0 0 612 792]"), 23,
                      "/MediaBox [0 0 612 792] /MediaBox [0 0 300 300]");
    std::string offByOne = plain;
    {
        const size_t entry = offByOne.find(" 00000 n ", offByOne.find("0000000000 65535 f"));
        offByOne.replace(entry - 10, 10, "0000000016"); // object 1 is at 15
    }
    struct Row {
        const char* name;
        std::string bytes;
        bool linearize;
        int encOpt;
        PtlWriter expected;
    } rows[] = {
        {"a clean file", plain, false, 1, PtlWriter::Stream},
        {"a clean file, linearized", plain, true, 1, PtlWriter::Qpdf},
        {"attachments only", plain, false, 3, PtlWriter::Qpdf},
        {"a key twice in the document information", fixtureWith("<< /Title (A) /Title (B) >>"), false, 1,
         PtlWriter::Stream},
        {"a key twice in a page", withFreshXref(pageTwice), false, 1, PtlWriter::Qpdf},
        {"an xref entry one byte off", offByOne, false, 1, PtlWriter::Qpdf},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteAll(dir.path() / "in.pdf", row.bytes);
        PtlPDFDocument doc;
        loadDoc(doc, dir.path() / "in.pdf");
        PtlToolEncryptStandard tool(doc);
        PtlParamEncryptStandard p;
        p.setKeyLength(256);
        p.setEncOpt(row.encOpt);
        tool.setParamEncrypt(p);
        tool.setUserPasswordValue(PtlParamString(kUser));
        tool.encrypt();
        doc.setLinearlize(row.linearize);
        PtlParamOutput out{PtlParamString((dir.path() / "out.pdf").string().c_str())};
        PtlPreparedOutput prepared;
        ASSERT_TRUE(doc.prepareSave(out, prepared));
        EXPECT_EQ(prepared.writer(), row.expected);
        ASSERT_EQ(prepared.commit(PtlCommitMode::Replace), PtlCommitResult::Committed);
        EXPECT_EQ(Pdfinfo(dir.path() / "out.pdf", kUser).Value("Pages"), "1");
    }
}

} // namespace

// tessaro-batch for batches of many files: lists of paths from a file or standard input, the JSON
// lines read back with jq (an independent JSON parser), and the sharding recipe of the README run
// with GNU parallel on this machine.
#include <gtest/gtest.h>

#include <cstdlib>

#include <map>
#include <set>
#include <sstream>

#include "core/StringIds.h"
#include "support/Corpus.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/Readers.h"
#include "support/Skip.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace tessaro::test;

namespace {

const std::string kExe = TESSARO_BATCH_EXE;

std::vector<std::string> Split(const std::string& text, char end)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, end))
        parts.push_back(part);
    return parts;
}

// Each JSON line of `json` through jq, which fails on anything that is not JSON: per line the
// values of `fields` (jq expressions) as raw text, missing ones and nulls as "null".
std::vector<std::vector<std::string>> Parsed(const std::string& json, const std::vector<std::string>& fields)
{
    std::string program;
    for (const std::string& field : fields)
        program += (program.empty() ? "" : ", ") + std::string("((") + field +
                   ") | if type == \"string\" then . else tojson end), \"\\u0000\"";
    const ProcessResult r = RunProcess({"jq", "-j", program}, json);
    EXPECT_EQ(r.exitCode, 0) << r.err << json;
    const std::vector<std::string> values = Split(r.out, '\0');
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i + fields.size() <= values.size(); i += fields.size())
        rows.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(i),
                          values.begin() + static_cast<std::ptrdiff_t>(i + fields.size()));
    EXPECT_EQ(values.size() % fields.size(), 0u);
    return rows;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

std::size_t LineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class BatchList : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveCorpus())
            TESSARO_SKIP() << "PDF corpus not found";
        fs::create_directories(m_dir / "in");
        fs::create_directories(m_dir / "out");
        WriteAll(m_dir / "setting.ini", "");
        WriteAll(m_dir / "owner.pw", "list-owner\n");
    }

    std::vector<std::string> Command(std::vector<std::string> extra, const std::string& lang = "en")
    {
        std::vector<std::string> args = {kExe,
                                         "--settings",
                                         (m_dir / "setting.ini").string(),
                                         "--lang",
                                         lang,
                                         "--level",
                                         "4",
                                         "--owner-password-file",
                                         (m_dir / "owner.pw").string(),
                                         "--output",
                                         (m_dir / "out").string(),
                                         "--time-suffix",
                                         "no"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    TempDir m_temp;
    const fs::path m_dir = m_temp.path();
};

// Names with a space, a newline, a tab and a quote reach their files from a list on standard
// input, one per line or NUL-separated, and come back whole through JSON.
TEST_F(BatchList, PathsFromStandardInputReachTheirFilesWhateverTheirNames)
{
    struct Case {
        const char* label;
        bool nul;
        std::vector<std::string> names;
    } cases[] = {
        {"one per line", false, {"a b.pdf", "tab\there.pdf", "quote\".pdf"}},
        {"NUL-separated", true, {"a b.pdf", "new\nline.pdf", "back\\slash.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        std::string list;
        for (const std::string& name : c.names) {
            CopyCorpusFile("plain-acrobat5-base-30p.pdf", m_dir / "in", name);
            list += (m_dir / "in" / name).string() + (c.nul ? '\0' : '\n');
        }
        list += c.nul ? std::string("\0", 1) : "\n"; // an empty entry is skipped
        std::vector<std::string> extra = {"--files-from", "-", "--json", "--jobs", "3"};
        if (c.nul)
            extra.push_back("--null");
        const ProcessResult r = RunProcess(Command(extra), list);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(LineCount(r.out), c.names.size()) << r.out;
        const auto rows = Parsed(r.out, {".state", ".source", ".output", ".pages"});
        ASSERT_EQ(rows.size(), c.names.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const fs::path output = m_dir / "out" / c.names[i];
            EXPECT_EQ(rows[i], (std::vector<std::string>{"completed", (m_dir / "in" / c.names[i]).string(),
                                                         output.string(), "30"}));
            EXPECT_EQ(QpdfPageCount(output, "list-owner"), 30);
        }
    }
    // A list that cannot be read is a usage error, before anything is written.
    const ProcessResult missing = RunProcess(Command({"--files-from", (m_dir / "no-list").string()}));
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("the list of paths " + (m_dir / "no-list").string() + " cannot be read"),
              std::string::npos)
        << missing.err;
}

// An endless source of paths ends as a usage error with its bound, in bounded time: it neither
// aborts for want of memory nor reads for ever.
TEST_F(BatchList, AnEndlessListIsAUsageErrorThatSaysWhichBound)
{
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const Case cases[] = {
        {{"--files-from", "/dev/zero"},
         "the list of paths /dev/zero holds a path longer than 4095 bytes (entry 1)"},
        {{"--files-from", "/dev/zero", "--null"},
         "the list of paths /dev/zero holds more than 1000000 paths or more than 256 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        std::vector<std::string> args = Command(c.options);
        args.insert(args.begin(), {"timeout", "-s", "KILL", "60"});
        const ProcessResult r = RunProcess(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("tessaro-batch: " + c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(FileNames(m_dir / "out").empty());
    }
}

// Memory that runs out ends the program with a message and a status no script takes for success,
// not with an abort. The limit lets the program itself run: a list within it is only too large
// for the memory the limit leaves.
TEST_F(BatchList, MemoryThatRunsOutEndsWithAMessage)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#endif
    if (std::system("command -v prlimit >/dev/null 2>&1") != 0)
        TESSARO_SKIP() << "prlimit is not installed";
    const std::string limit = "prlimit --as=" + std::to_string(60 << 20) + " ";
    const std::string args = "--settings '" + (m_dir / "setting.ini").string() + "' --lang en";
    const ProcessResult small =
        RunProcess({"bash", "-c", limit + "\"$0\" " + args + " --show-settings", kExe});
    ASSERT_EQ(small.exitCode, 0) << "the limit leaves too little to start: " << small.err;
    // 80 MB of 4000-byte paths.
    const std::string list = "yes \"$(head -c 4000 /dev/zero | tr '\\0' p)\" | head -n 20000 | ";
    const ProcessResult r =
        RunProcess({"bash", "-c", list + limit + "\"$0\" " + args + " --files-from -", kExe});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("tessaro-batch: Not enough memory."), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// Every input gets its object, in input order, with the message that explains its state in
// English whatever the language of standard error, and the protection the engine found and
// planned, which the output's own encryption dictionary confirms.
TEST_F(BatchList, JsonLinesSayWhatHappenedToEachInputInEveryLanguage)
{
    CopyCorpusFile("plain-simple-xetex.pdf", m_dir / "in", "plain.pdf");
    CopyCorpusFile("r4-aes-128-user-owner.pdf", m_dir / "in", "aes128.pdf"); // owner 5678
    CopyCorpusFile("plain-simple-xetex.pdf", m_dir / "in", "taken.pdf");
    CopyCorpusFile("damaged-truncated.pdf", m_dir / "in", "damaged.pdf");
    WriteAll(m_dir / "unlock.pw", "5678\n");
    const std::vector<std::string> inputs = {
        (m_dir / "in/plain.pdf").string(), (m_dir / "in/aes128.pdf").string(),
        (m_dir / "in/taken.pdf").string(), (m_dir / "in/damaged.pdf").string(),
        (m_dir / "in/missing.pdf").string()};
    std::map<std::string, std::string> outputs; // by language
    for (const std::string lang : {"en", "ja"}) {
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        WriteAll(m_dir / "out/taken.pdf", "an earlier output");
        std::vector<std::string> extra = {"--json", "--unlock-password-file", (m_dir / "unlock.pw").string()};
        extra.insert(extra.end(), inputs.begin(), inputs.end());
        const ProcessResult r = RunProcess(Command(extra, lang));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        outputs[lang] = r.out;
    }
    EXPECT_EQ(outputs["ja"], outputs["en"]);

    const auto rows =
        Parsed(outputs["en"], {".state", ".source", ".output", ".pages", ".message_id", ".message", ".before",
                               ".after.cipher", ".after.bits", ".after.permissions", ".verified"});
    ASSERT_EQ(rows.size(), 5u) << outputs["en"];
    const std::string out = (m_dir / "out").string();
    const std::string after256[] = {"AES", "256", "-3904"}; // the per-key defaults grant nothing
    EXPECT_EQ(rows[0], (std::vector<std::string>{"completed", inputs[0], out + "/plain.pdf", "1", "null",
                                                 "null", "{\"encrypted\":false}", after256[0], after256[1],
                                                 after256[2], "true"}));
    EXPECT_EQ(
        rows[1],
        (std::vector<std::string>{
            "completed", inputs[1], out + "/aes128.pdf", "1", "null", "null",
            "{\"encrypted\":true,\"cipher\":\"AES\",\"bits\":128,\"scope\":\"all\",\"open_password\":true,"
            "\"owner_password\":true,\"permissions\":-3392}",
            after256[0], after256[1], after256[2], "true"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{
                           "failed", inputs[2], "null", "1", std::to_string(core::ids::CliOutputExists),
                           out + "/taken.pdf exists; use --overwrite yes to replace it.",
                           "{\"encrypted\":false}", "null", "null", "null", "null"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"refused", inputs[3], "null", "null",
                                                 std::to_string(core::ids::CliDamagedPdf),
                                                 inputs[3] + " is damaged or not a PDF file.", "null", "null",
                                                 "null", "null", "null"}));
    EXPECT_EQ(rows[4], (std::vector<std::string>{
                           "refused", inputs[4], "null", "null", std::to_string(core::ids::CliNotFound),
                           inputs[4] + " does not exist.", "null", "null", "null", "null", "null"}));
    for (const char* name : {"plain.pdf", "aes128.pdf"}) {
        const QpdfEncryption enc = QpdfShowEncryption(m_dir / "out" / name, "list-owner");
        EXPECT_EQ(enc.Value("R"), "6") << enc.text;
        EXPECT_EQ(enc.Value("P"), after256[2]) << enc.text;
    }
    EXPECT_EQ(ReadAll(m_dir / "out/taken.pdf"), "an earlier output");
}

// The writer key names the engine's writer of each copy: the streaming writer for a file it can
// copy, qpdf's for a linearized copy and for a file qpdf had to repair, none for a refused input.
TEST_F(BatchList, JsonNamesTheWriterOfEachCopy)
{
    CopyCorpusFile("plain-simple-xetex.pdf", m_dir / "in", "plain.pdf");
    CopyCorpusFile("damaged-bad-xref-offset.pdf", m_dir / "in", "repaired.pdf");
    CopyCorpusFile("damaged-truncated.pdf", m_dir / "in", "damaged.pdf");
    const std::vector<std::string> inputs = {(m_dir / "in/plain.pdf").string(),
                                             (m_dir / "in/repaired.pdf").string(),
                                             (m_dir / "in/damaged.pdf").string()};
    struct Run {
        const char* linearize;
        std::vector<std::string> writers;
    } runs[] = {{"no", {"stream", "qpdf", "null"}}, {"yes", {"qpdf", "qpdf", "null"}}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.linearize);
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        std::vector<std::string> extra = {"--json", "--linearize", run.linearize};
        extra.insert(extra.end(), inputs.begin(), inputs.end());
        const ProcessResult r = RunProcess(Command(extra));
        const auto rows = Parsed(r.out, {".writer"});
        ASSERT_EQ(rows.size(), 3u) << r.out;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i], std::vector<std::string>{run.writers[i]}) << inputs[i];
        }
        EXPECT_EQ(QpdfPageCount(m_dir / "out/plain.pdf", "list-owner"), 1);
    }
}

// --no-copy-check names the copies without their check: the JSON lines are those of a checked
// run but for "verified":false, standard error says so once at the end (in each language), and
// the copies read back with poppler. A dry run with it writes nothing and says nothing of it.
TEST_F(BatchList, CopiesNamedWithoutTheCheckSayNotVerified)
{
    CopyCorpusFile("plain-simple-xetex.pdf", m_dir / "in", "plain.pdf");
    CopyCorpusFile("plain-acrobat5-base-30p.pdf", m_dir / "in", "thirty.pdf");
    CopyCorpusFile("damaged-truncated.pdf", m_dir / "in", "damaged.pdf");
    const std::vector<std::string> inputs = {(m_dir / "in/plain.pdf").string(),
                                             (m_dir / "in/thirty.pdf").string(),
                                             (m_dir / "in/damaged.pdf").string()};
    const auto run = [&](std::vector<std::string> extra, const std::string& lang) {
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        extra.push_back("--json");
        extra.insert(extra.end(), inputs.begin(), inputs.end());
        return RunProcess(Command(extra, lang));
    };
    const ProcessResult checked = run({}, "en");
    EXPECT_EQ(checked.exitCode, 1) << checked.err;
    EXPECT_EQ(Count(checked.err, "--no-copy-check"), 0u) << checked.err;
    const auto checkedRows = Parsed(checked.out, {".state", ".verified"});
    EXPECT_EQ(checkedRows, (std::vector<std::vector<std::string>>{
                               {"completed", "true"}, {"completed", "true"}, {"refused", "null"}}));

    std::string expected = checked.out;
    for (std::size_t at = expected.find("\"verified\":true"); at != std::string::npos;
         at = expected.find("\"verified\":true", at))
        expected.replace(at, 15, "\"verified\":false");
    for (const std::string lang : {"en", "ja", "zh"}) {
        SCOPED_TRACE(lang);
        const ProcessResult r = run({"--no-copy-check"}, lang);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, expected);
        // Once, at the end, with the number of copies named unchecked.
        EXPECT_EQ(Count(r.err, "--no-copy-check"), 1u) << r.err;
        const std::vector<std::string> lines = Split(r.err, '\n');
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("--no-copy-check"), std::string::npos) << r.err;
        EXPECT_NE(lines.back().find('2'), std::string::npos) << lines.back();
        EXPECT_EQ(Pdfinfo(m_dir / "out/plain.pdf").Value("Pages"), "1");
        EXPECT_EQ(Pdfinfo(m_dir / "out/thirty.pdf").Value("Pages"), "30");
    }

    const ProcessResult dry = run({"--no-copy-check", "--dry-run"}, "en");
    EXPECT_EQ(Count(dry.err, "--no-copy-check"), 0u) << dry.err;
    EXPECT_EQ(Parsed(dry.out, {".state"}),
              (std::vector<std::vector<std::string>>{{"ready"}, {"ready"}, {"refused"}}))
        << dry.out;
    EXPECT_TRUE(fs::is_empty(m_dir / "out"));
}

// The README's recipe for more files than one machine, with both shards on this machine: GNU
// parallel cuts the NUL-separated list into shards, each shard is one tessaro-batch run, and the
// JSON lines of all runs together name every file exactly once.
TEST_F(BatchList, TheShardingRecipeDoesEveryFileExactlyOnce)
{
    std::string list;
    std::set<std::string> sources;
    for (int i = 0; i < 9; ++i) {
        const std::string name =
            i == 4 ? "new\nline " + std::to_string(i) + ".pdf" : "f" + std::to_string(i) + ".pdf";
        CopyCorpusFile(i % 2 ? "plain-simple-xetex.pdf" : "plain-linearized-info-xmp.pdf", m_dir / "in",
                       name);
        list += (m_dir / "in" / name).string() + '\0';
        sources.insert((m_dir / "in" / name).string());
    }
    WriteAll(m_dir / "list", list);
    // As in the README, with the local machine twice for the hosts and shards of five.
    const std::string recipe =
        "cd \"$DIR\" && parallel --will-cite --pipe --recend '\\0' -N 5 --sshlogin 2/: "
        "--basefile owner.pw --cleanup "
        "\"$TESSARO_BATCH\" --settings setting.ini --files-from - --null --json --level 4 "
        "--owner-password-file owner.pw --output \"$DIR/out\" --time-suffix no <list >results.jsonl";
    const ProcessResult r =
        RunProcess({"/usr/bin/env", "DIR=" + m_dir.string(), "TESSARO_BATCH=" + kExe, "bash", "-c", recipe});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string results = ReadAll(m_dir / "results.jsonl");
    EXPECT_EQ(Count(r.err, "Success!"), 2u) << "two shards: " << r.err;

    const auto rows = Parsed(results, {".state", ".source", ".output"});
    ASSERT_EQ(rows.size(), sources.size()) << results;
    std::multiset<std::string> seen;
    for (const auto& row : rows) {
        EXPECT_EQ(row[0], "completed") << row[1];
        seen.insert(row[1]);
        EXPECT_EQ(QpdfPageCount(row[2], "list-owner"), QpdfPageCount(row[1])) << row[2];
    }
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), sources);
    EXPECT_EQ(seen.size(), sources.size()) << "a file was done twice";
    EXPECT_EQ(FileNames(m_dir / "out").size(), sources.size());
}

} // namespace

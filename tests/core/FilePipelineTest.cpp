// Runs that prepare several files at once against the same runs one file at a time: the owner
// must see exactly the same, and the outputs must carry exactly the same protection.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "CoreFixtures.h"
#include "TestOwner.h"
#include "core/BatchWorker.h"
#include "core/CoreMessages.h"
#include "pdfengine/AtomicFile.h"
#include "support/PdfFixtures.h"
#include "support/Skip.h"

namespace {

using namespace core::ids;

const char* const kPlain = "plain-simple-xetex.pdf";       // 1 page, 11 KB
const char* const kThirty = "plain-acrobat5-base-30p.pdf"; // 30 pages
const char* const kMany = "plain-352-pages.pdf";           // 352 pages, 2.6 MB
const char* const kAttachments = "plain-attachments-info-xmp.pdf";
const char* const kUserOwner = "r4-aes-128-user-owner.pdf"; // user 1234, owner 5678
const char* const kRc4Master = "r2-rc4-40-owner-only-master.pdf";

// The preparations that have ended, by index, for a test that waits for the pool to run ahead.
class Prepared {
public:
    void Note(std::size_t index, bool started)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        (started ? m_started : m_ended).insert(index);
        m_changed.notify_all();
    }
    // True when item `index` has been prepared, waiting for it up to a generous time.
    bool WaitEnded(std::size_t index)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_ended.count(index) > 0; });
    }
    std::set<std::size_t> Started()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_started;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<std::size_t> m_started, m_ended;
};

struct File {
    const char* corpus;
    const char* name;
    const char16_t* password = nullptr; // listed as Decrypted with this password
};

// One batch: the files, the settings, and what happens during the run.
struct Scenario {
    const char* label;
    std::vector<File> files;
    std::function<void(EncryptSetting&, OutputSetting&)> settings;
    std::vector<const char*> existingOutputs; // made in the output folder before the run
    std::vector<int> answers;                 // the boxes' answers, in order
    // Called on the worker's thread for every post and box of the run (the owner and the record
    // of preparations at hand), to cancel or to wait for the pool.
    std::function<void(const OwnerEvent&, TestOwner&, Prepared&, unsigned jobs)> during;
};

// What a run left: every event the owner saw, the output folder's entries, and per output its
// protection and pages as qpdf reads them with the owner password.
struct Record {
    std::vector<OwnerEvent> events;
    std::vector<std::string> outputNames;
    std::map<std::string, std::string> protection;
    std::set<std::size_t> started;
    int descriptorsIntoOutput = 0;
};

// qpdf's view of an output's protection: the JSON "parameters" object (R, V, P, bits, methods)
// and the page count.
std::string ProtectionOf(const fs::path& file, const std::string& password)
{
    const ProcessResult r =
        RunProcess({"qpdf", "--json", "--json-key=encrypt", "--password=" + password, file.string()});
    const std::size_t at = r.out.find("\"parameters\": {", r.out.find("\"encrypt\""));
    const std::string parameters =
        at == std::string::npos ? "no parameters: " + r.output : r.out.substr(at, r.out.find('}', at) - at);
    return parameters + " pages " + std::to_string(QpdfPageCount(file, password));
}

// Open descriptors of this process on files in `folder`: an output without a name that was
// neither committed nor discarded.
int DescriptorsInto(const fs::path& folder)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (!ec && target.string().rfind(folder.string() + "/", 0) == 0)
            ++count;
    }
    return count;
}

Record RunScenario(const Scenario& s, const fs::path& root, unsigned jobs)
{
    fs::remove_all(root);
    const fs::path src = root / "src";
    const fs::path out = root / "out";
    fs::create_directories(src);
    fs::create_directories(out);
    auto owner = std::make_unique<TestOwner>();
    for (const File& f : s.files) {
        CopyCorpusFile(f.corpus, src, f.name);
        FileItem item = MakeItem(src, f.name);
        if (f.password) {
            item.EncryptState = Decrypted;
            item.Password = f.password;
        }
        owner->Add(item);
    }
    for (const char* name : s.existingOutputs)
        WriteAll(out / name, "an earlier output");
    owner->encrypt.Version = 4;
    owner->encrypt.UseOpenPassword = 1;
    owner->encrypt.OpenPassword = u"open";
    owner->encrypt.UseOwnerPassword = 1;
    owner->encrypt.OwnerPassword = u"owner";
    owner->encrypt.PrintAllowed = 1;
    owner->encrypt.ChangeAllowed = 2;
    owner->output.CoverSourceFile = 0;
    owner->output.AddTimeToEnd = 0;
    owner->output.OutputPath = U16(out.string() + "/");
    if (s.settings)
        s.settings(owner->encrypt, owner->output);
    for (int answer : s.answers)
        owner->Answer(answer);

    Prepared prepared;
    TestOwner& o = *owner;
    if (s.during) {
        o.onPost = [&](const OwnerEvent& e) { s.during(e, o, prepared, jobs); };
        o.onBox = [&](const OwnerEvent& e) { s.during(e, o, prepared, jobs); };
    }
    core::PipelineOptions options;
    options.jobs = jobs;
    options.onPrepare = [&](std::size_t index, std::uint64_t, bool started) {
        prepared.Note(index, started);
    };
    o.running = 1;
    EXPECT_EQ(core::BatchWorker(o, options), 0);

    Record r;
    r.events = o.Events();
    r.outputNames = FileNames(out);
    for (const std::string& name : r.outputNames)
        if (name.ends_with(".pdf") && ReadAll(out / name) != "an earlier output")
            r.protection[name] = ProtectionOf(out / name, "owner");
    r.started = prepared.Started();
    r.descriptorsIntoOutput = DescriptorsInto(out);
    owner.reset();
    return r;
}

std::vector<Scenario> Scenarios()
{
    const std::vector<File> mixed = {
        {kPlain, "f1.pdf"},
        {kThirty, "f2.pdf"},
        {kUserOwner, "f3.pdf", u"wrong"},
        {kAttachments, "f4.pdf"},
        {kUserOwner, "f5.pdf", u"5678"},
        {kMany, "f6.pdf"},
        {kPlain, "f7.pdf"},
    };
    return {
        // A load that fails (a wrong stored password), an existing output whose replacement is
        // refused in the middle, and a linearized run at another level.
        {"LoadErrorAndRefusedOverwrite", mixed, nullptr, {"f4.pdf"}, {IDOK, IDCANCEL}, nullptr},
        {"LinearizedRc4AllButMetadata",
         mixed,
         [](EncryptSetting& e, OutputSetting& o) {
             e.Version = 1;
             e.Components = 2;
             o.LineOut = 1;
         },
         {"f4.pdf"},
         {IDOK, IDOK},
         nullptr},
        // The engine refuses in encrypt() on the third file only: an unknown level keeps the loaded
        // file's 40-bit RC4, which cannot protect all but the metadata. The pool has prepared
        // the files after it by the time the message shows.
        {"EncryptionErrorOnTheThird",
         {{kPlain, "f1.pdf"},
          {kThirty, "f2.pdf"},
          {kRc4Master, "f3.pdf", u"master"},
          {kPlain, "f4.pdf"},
          {kAttachments, "f5.pdf"}},
         [](EncryptSetting& e, OutputSetting&) {
             e.Version = 5;
             e.Components = 2;
         },
         {},
         {},
         [](const OwnerEvent& e, TestOwner&, Prepared& prepared, unsigned jobs) {
             if (jobs > 1 && e == BoxEvent(ParameterError, WrongCaption, MB_OK)) {
                 EXPECT_TRUE(prepared.WaitEnded(4));
             }
         }},
        // Cancel once the second file is written, while the pool has the next ones ready.
        {"CancelAfterTwoFiles",
         mixed,
         nullptr,
         {},
         {},
         [](const OwnerEvent& e, TestOwner& owner, Prepared& prepared, unsigned jobs) {
             if (e == PostEvent(WM_ITEM_STATE, Completed, 1)) {
                 owner.running = 0;
                 if (jobs > 1) {
                     EXPECT_TRUE(prepared.WaitEnded(5));
                 }
             }
         }},
    };
}

class FilePipelineTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!HaveCorpus())
            TESSARO_SKIP() << "no corpus";
        // Outputs without a name until commit, or hidden temporary files where a file system
        // offers no such thing (both forms must leave nothing behind).
        PdfTk::detail::setUnnamedOutputsAllowed(GetParam());
    }
    void TearDown() override { PdfTk::detail::setUnnamedOutputsAllowed(true); }

    TempDir tmp;
};

TEST_P(FilePipelineTest, FourJobsShowAndWriteExactlyWhatOneJobDoes)
{
    for (const Scenario& s : Scenarios()) {
        SCOPED_TRACE(s.label);
        const Record one = RunScenario(s, tmp / "run", 1);
        const Record four = RunScenario(s, tmp / "run", 4);
        EXPECT_EQ(four.events, one.events)
            << "one job:   " << Describe(one.events) << "\nfour jobs: " << Describe(four.events);
        EXPECT_EQ(four.outputNames, one.outputNames);
        EXPECT_EQ(four.protection, one.protection);
        EXPECT_EQ(one.descriptorsIntoOutput, 0);
        EXPECT_EQ(four.descriptorsIntoOutput, 0);
    }
}

// What each scenario must have done, whatever the number of jobs (the comparison above would
// let two runs that both went wrong pass).
TEST_P(FilePipelineTest, TheRunsDoWhatOneFileAtATimeMeans)
{
    const std::vector<Scenario> all = Scenarios();
    {
        const Record r = RunScenario(all[0], tmp / "run", 4);
        EXPECT_EQ(r.outputNames,
                  (std::vector<std::string>{"f1.pdf", "f2.pdf", "f4.pdf", "f5.pdf", "f6.pdf", "f7.pdf"}));
        EXPECT_EQ(r.protection.size(), 5u) << "f4.pdf is the earlier output, kept";
        const std::string many = r.protection.count("f6.pdf") ? r.protection.at("f6.pdf") : "";
        EXPECT_NE(many.find("\"R\": 6"), std::string::npos) << many;
        EXPECT_NE(many.find("pages 352"), std::string::npos) << many;
        const PdfInfo info = Pdfinfo(tmp / "run" / "out" / "f5.pdf", "open");
        EXPECT_EQ(info.Value("Pages"), "1") << info.text;
        EXPECT_NE(info.Value("Encrypted").find("AES-256"), std::string::npos) << info.text;
        EXPECT_NE(std::find(r.events.begin(), r.events.end(),
                            BoxEvent(FileExistsNamed, Notice, MB_OKCANCEL,
                                     {U16((tmp / "run/out/f4.pdf").string())})),
                  r.events.end());
    }
    {
        const Record r = RunScenario(all[2], tmp / "run", 4);
        EXPECT_EQ(r.outputNames, (std::vector<std::string>{"f1.pdf", "f2.pdf"}));
        EXPECT_TRUE(r.started.count(4)) << "the pool ran ahead of the failing file";
    }
    {
        const Record r = RunScenario(all[3], tmp / "run", 4);
        EXPECT_EQ(r.outputNames, (std::vector<std::string>{"f1.pdf", "f2.pdf"}));
        EXPECT_TRUE(r.started.count(5)) << "the pool ran ahead of the cancel";
        const std::vector<OwnerEvent> tail(r.events.end() - 3, r.events.end());
        EXPECT_EQ(tail, (std::vector<OwnerEvent>{PostEvent(WM_RUN_STATE, 0, 0), ResetEvent(),
                                                 PostEvent(WM_REFRESH_LIST, 0, 0)}))
            << Describe(r.events);
        for (LPARAM later = 2; later < 7; ++later)
            EXPECT_EQ(
                std::find(r.events.begin(), r.events.end(), PostEvent(WM_ITEM_STATE, Converting, later)),
                r.events.end());
    }
}

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, FilePipelineTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Unnamed" : "Named";
                         });

// A budget below the cost of one 2.6 MB file among small ones: the small ones are prepared side
// by side within the budget, the large one alone, and first, although it stands in the middle.
TEST(FilePipelineBudget, AFileCostlierThanTheBudgetIsPreparedAloneAndFirst)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    TempDir tmp;
    const fs::path src = tmp.Sub("src");
    const fs::path out = tmp.Sub("out");
    TestOwner owner;
    std::vector<std::string> names;
    std::uint64_t costliestSmall = 0;
    for (int i = 0; i < 9; ++i) {
        names.push_back("f" + std::to_string(i) + ".pdf");
        CopyCorpusFile(i == 4 ? kMany : i % 2 ? kPlain : kThirty, src, names.back());
        owner.Add(MakeItem(src, names.back()));
        if (i != 4)
            costliestSmall =
                std::max(costliestSmall, core::PreparationCost(U16((src / names.back()).string())));
    }
    owner.encrypt.UseOpenPassword = 0;
    owner.encrypt.UseOwnerPassword = 1;
    owner.encrypt.OwnerPassword = u"owner";
    owner.output.CoverSourceFile = 0;
    owner.output.AddTimeToEnd = 0;
    owner.output.OutputPath = U16(out.string() + "/");

    const std::uint64_t budget = core::PreparationCost(U16((src / "f4.pdf").string())) - 1;
    ASSERT_GE(budget, 3 * costliestSmall) << "the small files must fit side by side";
    std::mutex m;
    std::condition_variable cv;
    std::map<std::size_t, std::uint64_t> running;
    std::vector<std::string> violations;
    std::vector<std::size_t> startOrder;
    std::size_t mostAtOnce = 0;
    core::PipelineOptions options;
    options.jobs = 4;
    options.budget = budget;
    options.onPrepare = [&](std::size_t index, std::uint64_t cost, bool started) {
        std::unique_lock<std::mutex> lock(m);
        if (!started) {
            running.erase(index);
            return;
        }
        startOrder.push_back(index);
        std::uint64_t total = cost;
        for (const auto& [other, weight] : running)
            total += weight;
        if (!running.empty() && total > budget)
            violations.push_back(std::to_string(index) + " started beside " + std::to_string(running.size()) +
                                 " others, " + std::to_string(total) + " of the budget");
        running[index] = cost;
        mostAtOnce = std::max(mostAtOnce, running.size());
        cv.notify_all();
        // The first file waits for a second one beside it: a pool that never runs two at once
        // fails here instead of passing by chance.
        if (index == 0)
            cv.wait_for(lock, std::chrono::seconds(30), [&] { return running.size() > 1; });
    };
    owner.running = 1;
    core::BatchWorker(owner, options);

    EXPECT_TRUE(violations.empty()) << ::testing::PrintToString(violations);
    EXPECT_GE(mostAtOnce, 2u);
    ASSERT_EQ(startOrder.size(), 9u);
    EXPECT_EQ(startOrder.front(), 4u) << ::testing::PrintToString(startOrder);
    EXPECT_EQ(FileNames(out), names);
    EXPECT_EQ(QpdfPageCount(out / "f4.pdf"), 352);
    EXPECT_EQ(owner.Boxes(), std::vector<OwnerEvent>{BoxEvent(Success, Notice, MB_OK)})
        << Describe(owner.Events());
    // The commits kept the list's order although the preparations did not.
    std::vector<LPARAM> completed;
    for (const OwnerEvent& e : owner.Events())
        if (e == PostEvent(WM_ITEM_STATE, Completed, e.c))
            completed.push_back(e.c);
    EXPECT_EQ(completed, (std::vector<LPARAM>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// The cost of a file follows its objects, not only its bytes: a file of many small objects
// costs many times one of the same size made of one large stream.
TEST(FilePipelineBudget, CostFollowsTheObjectsOfTheCrossReferenceData)
{
    TempDir tmp;
    const int kObjects = 20000;
    std::string objects;
    std::string refs;
    for (int n = 4; n < 4 + kObjects; ++n)
        refs += std::to_string(n) + " 0 R ";
    std::vector<std::string> many = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /X [ " + refs + "] >>"};
    for (int n = 0; n < kObjects; ++n)
        many.push_back("<< /N 1 >>");
    WriteAll(tmp / "many.pdf", PdfFromObjects(many));
    const std::uint64_t size = fs::file_size(tmp / "many.pdf");
    const std::string data(static_cast<std::size_t>(size), 'x');
    WriteAll(tmp / "stream.pdf",
             PdfFromObjects(
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /X 4 0 R >>",
                  "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"}));
    const std::uint64_t manyCost = core::PreparationCost(U16((tmp / "many.pdf").string()));
    const std::uint64_t streamCost = core::PreparationCost(U16((tmp / "stream.pdf").string()));
    EXPECT_GE(manyCost, std::uint64_t{kObjects} * 1000) << "about a kibibyte per object";
    EXPECT_GE(manyCost, 5 * streamCost);
    EXPECT_GE(streamCost, size) << "the bytes count too";
    EXPECT_EQ(core::PreparationCost(U16((tmp / "missing.pdf").string())), 0u);
}

// The descriptors bound the files ahead: none beside the worker when there are too few for two
// preparations, more as the limit grows, never more than the threads asked for.
TEST(FilePipelineBudget, FilesAheadFollowTheDescriptorLimit)
{
    struct Case {
        unsigned jobs;
        std::size_t limit, inUse;
        unsigned threads;
        std::size_t ahead;
    };
    for (const Case c :
         {Case{7, 16, 5, 1, 0}, Case{7, 24, 6, 2, 2}, Case{7, 32, 6, 3, 6}, Case{7, 64, 6, 7, 22},
          Case{2, 1024, 10, 2, 998}, Case{1, 1024, 10, 1, 0}, Case{7, 5, 10, 1, 0}}) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        const core::AheadPlan plan = core::PlanAhead(c.jobs, c.limit, c.inUse);
        EXPECT_EQ(plan.threads, c.threads);
        EXPECT_EQ(plan.ahead, c.ahead);
    }
}

// A preparation ahead that finds no descriptor left (the ones beside it took them) is prepared
// again at its turn, alone, and the rest of the run goes one file at a time: the run shows and
// writes what a run of one file at a time does. Where the file lacks descriptors alone as well,
// the message says so instead of "File can't be read.".
TEST(FilePipelineResources, APreparationWithoutDescriptorsIsPreparedAgainAlone)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};

    struct Case {
        const char* label;
        bool alsoAlone; // the descriptors are gone also when the file is prepared alone
    };
    for (const Case c : {Case{"BesideOthers", false}, Case{"AloneToo", true}}) {
        SCOPED_TRACE(c.label);
        std::map<unsigned, std::vector<OwnerEvent>> events;
        std::map<unsigned, std::vector<std::string>> names;
        std::map<unsigned, int> startsOfTheThird;
        for (unsigned jobs : {1u, 4u}) {
            TempDir tmp;
            const fs::path src = tmp.Sub("src");
            const fs::path out = tmp.Sub("out");
            TestOwner owner;
            for (int i = 0; i < 6; ++i) {
                const std::string name = "f" + std::to_string(i) + ".pdf";
                CopyCorpusFile(i % 2 ? kPlain : kThirty, src, name);
                owner.Add(MakeItem(src, name));
            }
            owner.encrypt.UseOpenPassword = 0;
            owner.encrypt.UseOwnerPassword = 1;
            owner.encrypt.OwnerPassword = u"owner";
            owner.output.CoverSourceFile = 0;
            owner.output.AddTimeToEnd = 0;
            owner.output.OutputPath = U16(out.string() + "/");

            const std::thread::id worker = std::this_thread::get_id();
            std::mutex m;
            std::vector<int> taken;
            core::PipelineOptions options;
            options.jobs = jobs;
            options.onPrepare = [&](std::size_t index, std::uint64_t, bool started) {
                if (index != 2)
                    return;
                std::lock_guard<std::mutex> lock(m);
                if (!started) {
                    for (int fd : taken)
                        ::close(fd);
                    taken.clear();
                    return;
                }
                ++startsOfTheThird[jobs];
                if (!c.alsoAlone && std::this_thread::get_id() == worker)
                    return;
                for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                    taken.push_back(fd);
            };
            owner.running = 1;
            core::BatchWorker(owner, options);
            events[jobs] = owner.Events();
            names[jobs] = FileNames(out);
        }
        EXPECT_EQ(events[4], events[1])
            << "one job:   " << Describe(events[1]) << "\nfour jobs: " << Describe(events[4]);
        EXPECT_EQ(names[4], names[1]);
        EXPECT_EQ(startsOfTheThird[1], 1);
        EXPECT_GE(startsOfTheThird[4], 2) << "prepared ahead, then again alone";
        const bool failed = std::find(events[1].begin(), events[1].end(),
                                      BoxEvent(TooManyOpenFiles, WrongCaption, MB_OK)) != events[1].end();
        EXPECT_EQ(failed, c.alsoAlone) << Describe(events[1]);
        EXPECT_EQ(names[1].size(), c.alsoAlone ? 5u : 6u);
    }
}

} // namespace

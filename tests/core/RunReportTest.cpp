// A run's progress figures and its report as CSV and JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RunProgress.h"
#include "core/RunReport.h"

namespace {

// Each row pairs the counts and the time with the figures they must yield. For 50 of 200 files in
// 10 seconds, 50/200 is 0.25, 50/10 is 5 files per second, and the 150 left take 150/5 = 30
// seconds. The zero rows pin what comes out where a plain division would have a zero divisor.
TEST(RunProgress, FiguresFollowFromFilesDoneAndTime)
{
    const struct {
        std::size_t done, total;
        double elapsed;
        double fraction;
        double perSecond;
        std::optional<double> remaining;
    } cases[] = {
        {0, 200, 0.0, 0.0, 0.0, std::nullopt}, // nothing done yet: no time left to tell
        {0, 200, 3.0, 0.0, 0.0, std::nullopt}, // a slow first file
        {50, 200, 10.0, 0.25, 5.0, 30.0},      // at the pace so far
        {199, 200, 19.9, 0.995, 10.0, 0.1},
        {200, 200, 20.0, 1.0, 10.0, 0.0}, // done
        {0, 0, 0.0, 1.0, 0.0, 0.0},       // a run without files
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        const core::RunProgress p{c.done, c.total, c.elapsed};
        EXPECT_DOUBLE_EQ(p.Fraction(), c.fraction);
        EXPECT_DOUBLE_EQ(p.FilesPerSecond(), c.perSecond);
        // A missing estimate and one of 0.0 are different answers: no pace yet, or nothing left to
        // do. Stopping here on a mismatch also keeps the dereference below off an empty optional.
        ASSERT_EQ(p.RemainingSeconds().has_value(), c.remaining.has_value());
        if (c.remaining) {
            EXPECT_NEAR(*p.RemainingSeconds(), *c.remaining, 1e-9);
        }
    }
}

// Part seconds round up, so 0.2 reads 0:01 and 59.5 carries into 1:00, while a negative time reads
// as zero. Hours appear only from 3600 seconds on: 3723 = 3600 + 2*60 + 3 gives 1:02:03.
TEST(RunProgress, DurationsReadAsClockTimes)
{
    const struct {
        double seconds;
        const char16_t* text;
    } cases[] = {
        {0, u"0:00"},     {0.2, u"0:01"},     {7, u"0:07"},  {59.5, u"1:00"},      {754, u"12:34"},
        {3599, u"59:59"}, {3723, u"1:02:03"}, {-1, u"0:00"}, {36000, u"10:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::DurationText(c.seconds), c.text) << c.seconds;
}

// Each source name needs another kind of escaping: comma and quotes, a line break, characters
// outside ASCII. Both report tests use these records, so a change here must be carried into both
// expected texts.
std::vector<core::RunRecord> Records()
{
    core::RunRecord done;
    done.source = u"/in/a, \"quoted\".pdf";
    done.output = u"/out/a, \"quoted\".pdf";
    done.result = core::RunResult::Completed;
    done.protection.known = true;
    done.protection.encrypted = true;
    done.protection.method = 2;
    done.protection.keyLength = 256;
    done.protection.encOpt = 1;
    done.protection.openPassword = true;
    done.protection.ownerPassword = true;
    done.protection.permission = -3904;
    core::RunRecord failed;
    failed.source = u"/in/b\nnewline.pdf";
    failed.result = core::RunResult::Failed;
    failed.message = u"The file cannot be read.";
    // Only the source is set; the defaults must come out as not-converted with unknown protection.
    core::RunRecord left;
    left.source = u"/in/日本.pdf";
    return {done, failed, left};
}

TEST(RunReport, CsvQuotesWhatNeedsItAndSaysTheProtectionInWords)
{
    const std::string csv = core::ReportCsv(Records());
    // Quotes inside a quoted field are doubled, and a line break stays raw within its quotes, so
    // one record may span two lines.
    EXPECT_EQ(csv, "source,output,state,message,protection\r\n"
                   "\"/in/a, \"\"quoted\"\".pdf\",\"/out/a, \"\"quoted\"\".pdf\",completed,,"
                   "AES-256 all; open password; permissions password; P=-3904\r\n"
                   "\"/in/b\nnewline.pdf\",,failed,The file cannot be read.,unknown\r\n"
                   "/in/\xE6\x97\xA5\xE6\x9C\xAC.pdf,,not-converted,,unknown\r\n");
}

TEST(RunReport, JsonHoldsOneObjectPerFile)
{
    const std::string json = core::ReportJson(Records());
    // Where the CSV leaves a field empty the JSON writes null, and the line break in the name
    // becomes an escape.
    EXPECT_EQ(json,
              "{\"files\":[\n"
              "{\"source\":\"/in/a, \\\"quoted\\\".pdf\",\"output\":\"/out/a, \\\"quoted\\\".pdf\","
              "\"state\":\"completed\",\"message\":null,\"protection\":{\"encrypted\":true,\"cipher\":"
              "\"AES\",\"bits\":256,\"scope\":\"all\",\"open_password\":true,\"owner_password\":true,"
              "\"permissions\":-3904}},\n"
              "{\"source\":\"/in/b\\nnewline.pdf\",\"output\":null,\"state\":\"failed\",\"message\":"
              "\"The file cannot be read.\",\"protection\":null},\n"
              "{\"source\":\"/in/\xE6\x97\xA5\xE6\x9C\xAC.pdf\",\"output\":null,\"state\":\"not-converted\","
              "\"message\":null,\"protection\":null}\n]}\n");
    EXPECT_EQ(core::ReportJson({}), "{\"files\":[]}\n");
}

TEST(RunReport, ProtectionWordsForEachKind)
{
    ProtectionFacts p;
    EXPECT_EQ(core::ProtectionWords(p), "unknown");
    p.known = true;
    EXPECT_EQ(core::ProtectionWords(p), "none");
    p.encrypted = true;
    p.method = 1;
    p.keyLength = 40;
    // With this value the open password is worded as the attachments password.
    p.encOpt = 3;
    p.openPassword = true;
    p.permission = -44;
    EXPECT_EQ(core::ProtectionWords(p), "RC4-40 attachments; attachments password; P=-44");
}

} // namespace

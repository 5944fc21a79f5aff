#include "cli/CommandLine.h"

#include <gtest/gtest.h>

using cli::CommandLine;
using cli::ParseCommandLine;

namespace {

CommandLine Parsed(const std::vector<std::string>& args)
{
    cli::ParseResult r = ParseCommandLine(args);
    EXPECT_EQ(r.Error, "") << "for " << ::testing::PrintToString(args);
    return r.Options;
}

} // namespace

TEST(CommandLine, ValuesReachTheirFields)
{
    CommandLine c = Parsed({"--level",
                            "4",
                            "--encrypt=attachments",
                            "--print",
                            "0",
                            "--change",
                            "5",
                            "--copy",
                            "0",
                            "--access=1",
                            "--output",
                            "out",
                            "--time-suffix",
                            "0",
                            "--linearize",
                            "1",
                            "--overwrite",
                            "yes",
                            "--lang",
                            "ja",
                            "a.pdf",
                            "--open-password-file",
                            "pw",
                            "folder"});
    EXPECT_EQ(c.Level, 4);
    EXPECT_EQ(c.Components, 3);
    EXPECT_EQ(c.Print, 0);
    EXPECT_EQ(c.Change, 5);
    EXPECT_EQ(c.Copy, 0);
    EXPECT_EQ(c.Access, 1);
    EXPECT_EQ(c.OutputDir, "out");
    EXPECT_EQ(c.TimeSuffix, 0);
    EXPECT_EQ(c.Linearize, 1);
    EXPECT_TRUE(c.Overwrite);
    EXPECT_EQ(c.Lang, "ja");
    EXPECT_EQ(c.OpenPasswordFile, "pw");
    EXPECT_EQ(c.Paths, (std::vector<std::string>{"a.pdf", "folder"}));

    EXPECT_EQ(Parsed({"--encrypt", "all"}).Components, 1);
    EXPECT_EQ(Parsed({"--encrypt", "no-metadata"}).Components, 2);
    EXPECT_FALSE(Parsed({"--overwrite", "no"}).Overwrite);
    EXPECT_FALSE(Parsed({}).Overwrite); // the default answer is no
    EXPECT_EQ(Parsed({"--", "--level", "-"}).Paths, (std::vector<std::string>{"--level", "-"}));
}

TEST(CommandLine, RefusesWhatItCannotMean)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--level", "5"},
        {"--level", "-1"},
        {"--level", "3x"},
        {"--level", ""},
        {"--level"},
        {"--print", "3"},
        {"--change", "6"},
        {"--copy", "2"},
        {"--access", "yes"},
        {"--time-suffix", "2"},
        {"--linearize", "+1"},
        {"--encrypt", "none"},
        {"--overwrite", "maybe"},
        {"--lang", "de"},
        {"--frobnicate"},
        {"--help=1"},
        {"--password", "secret"},
        {"--output", ""},
        {"--settings"},
        {"--open-password-file", "pw", "--no-open-password"},
        {"--owner-password-file", "pw", "--no-owner-password"},
        {"--output", "dir", "--beside-source"},
        {"--open-password-file", "-", "--owner-password-file", "-"},
        {"--owner-password-file", "-", "--unlock-password-file", "-"},
    };
    for (const auto& args : bad)
        EXPECT_NE(ParseCommandLine(args).Error, "") << ::testing::PrintToString(args);
}

TEST(CommandLine, ErrorsNeverEchoAPasswordFileContent)
{
    // The parser sees file names only; an unknown option's value is not repeated back.
    cli::ParseResult r = ParseCommandLine({"--password=hunter2"});
    EXPECT_EQ(r.Error.find("hunter2"), std::string::npos) << r.Error;
}

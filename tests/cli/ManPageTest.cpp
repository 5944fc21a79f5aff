// The man page is made at build time from the table --help prints; groff reads it without a
// warning and shows every option.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/CommandLine.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/Skip.h"

using namespace tessaro::test;

TEST(ManPage, BuiltFromTheHelpTableAndReadWithoutWarnings)
{
    const std::string built = ReadAll(TESSARO_BATCH_MANPAGE);
    ASSERT_FALSE(built.empty()) << TESSARO_BATCH_MANPAGE;
    EXPECT_EQ(built, cli::ManPage(TESSARO_VERSION)); // the build's file is the current table's

    const std::string groff = TESSARO_GROFF;
    if (groff.empty() || !std::filesystem::exists(groff))
        TESSARO_SKIP() << "groff not installed";
    const ProcessResult check = RunProcess({groff, "-man", "-ww", "-z", TESSARO_BATCH_MANPAGE});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.err, "");

    // Rendered as a terminal shows it, without bold and underline escapes.
    const ProcessResult shown =
        RunProcess({groff, "-man", "-Tutf8", "-P-cbou", "-rLL=100n", TESSARO_BATCH_MANPAGE});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    for (const std::string& name : cli::OptionNames())
        EXPECT_NE(shown.out.find(name), std::string::npos) << name;
    for (const char* words : {"TESSARO-BATCH(1)", "EXIT STATUS", "STANDARD OUTPUT", "left-out", "--decrypt"})
        EXPECT_NE(shown.out.find(words), std::string::npos) << words;
}

// The man page is made at build time from the table --help prints; groff reads it without a
// warning and shows every option.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli/CommandLine.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/Skip.h"

using namespace tessaro::test;

TEST(ManPage, BuiltFromTheHelpTableAndReadWithoutWarnings)
{
    const std::string built = ReadAll(TESSARO_BATCH_MANPAGE);
    ASSERT_FALSE(built.empty()) << TESSARO_BATCH_MANPAGE;
    EXPECT_EQ(built, cli::ManPage(TESSARO_VERSION)); // the build's file is the current table's
    // English, whatever language the program speaks: the texts of the English table.
    for (LANGID language : {LANGID_JAPANESE, LANGID_CHINESE_SIMPLIFIED}) {
        SetCurrentLangId(language);
        EXPECT_EQ(cli::ManPage(TESSARO_VERSION), built) << language;
    }
    SetCurrentLangId(LANGID_ENGLISH_US);
    EXPECT_TRUE(
        std::all_of(built.begin(), built.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    const std::string english = Utf16ToUtf8(LangStringIn(LANGID_ENGLISH_US, core::ids::BatchHelpDescription));
    EXPECT_NE(built.find(english.substr(0, english.find(' ', 40))), std::string::npos);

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

#include "cli/OutputText.h"

#include <gtest/gtest.h>

#include "settings/LangString.h"

TEST(EscapeName, KeepsEveryLineOneLineAndEveryControlCharacterVisible)
{
    const std::pair<std::string, std::string> rows[] = {
        {"/home/me/report.pdf", "/home/me/report.pdf"},
        {"a\tb.pdf", "a\\tb.pdf"},
        {"a\nb.pdf", "a\\nb.pdf"},
        {"a\r\nb", "a\\r\\nb"},
        {"back\\slash", "back\\\\slash"}, // so that "\t" in a name cannot pass for a tab
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x1b[31mred", "\\x1b[31mred"}, // a terminal colour sequence
        {"del\x7f", "del\\x7f"},
        {"c1\xc2\x9b"
         "2J",
         "c1\\xc2\\x9b2J"},                         // U+009B, the one-byte CSI
        {"bad\xff.pdf", "bad\\xff.pdf"},            // not UTF-8
        {"cut\xe6\x97", "cut\\xe6\\x97"},           // a sequence that ends too soon
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},        // an encoded surrogate
        {"日本語\u00a0é.pdf", "日本語\u00a0é.pdf"}, // text, and U+00A0 just past the C1 range
    };
    for (const auto& [name, escaped] : rows)
        EXPECT_EQ(cli::EscapeName(name), escaped) << ::testing::PrintToString(name);
    EXPECT_EQ(cli::EscapeName(std::u16string(u"x\ty")), "x\\ty");
}

TEST(StateWord, FixedEnglishWords)
{
    EXPECT_STREQ(cli::StateWord(cli::LineState::Completed), "completed");
    EXPECT_STREQ(cli::StateWord(cli::LineState::Failed), "failed");
    EXPECT_STREQ(cli::StateWord(cli::LineState::Refused), "refused");
    EXPECT_STREQ(cli::StateWord(cli::LineState::LeftOut), "left-out");
    EXPECT_STREQ(cli::StateWord(cli::LineState::Cancelled), "cancelled");
    // Not the list's texts, in any language.
    SetCurrentLangId(LANGID_JAPANESE);
    EXPECT_STREQ(cli::StateWord(cli::LineState::Completed), "completed");
    SetCurrentLangId(LANGID_ENGLISH_US);
}

/*
 * Pins the exact text of JSON strings and result lines. One test feeds UTF-16 names to the string
 * writer, the other fills a fields struct, renders it and compares the complete line, so key
 * order, null for an unset field and the closing newline all count.
 */
#include "cli/JsonText.h"

#include <gtest/gtest.h>

#include <string>

#include "core/StringIds.h"

namespace {

TEST(JsonText, NamesAreEscapedByJsonAndKeepEveryByte)
{
    // Printable text beyond ASCII leaves as UTF-8, while DEL, C1 controls and U+2028 become
    // escapes. The pair D83D DE00 joins into the four bytes F0 9F 98 80. The row with an embedded
    // NUL gives its length, 9, because the literal alone would stop at the NUL.
    const std::pair<std::u16string, std::string> table[] = {
        {u"plain name.pdf", "\"plain name.pdf\""},
        {u"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
        {u"new\nline\ttab\rcr\bbs\ffeed", "\"new\\nline\\ttab\\rcr\\bbs\\ffeed\""},
        {std::u16string(u"nul\0bell\a", 9), "\"nul\\u0000bell\\u0007\""},
        {u"del\x7F c1\x85 ls\x2028", "\"del\\u007f c1\\u0085 ls\\u2028\""},
        {u"\x65E5\x672C\x8A9E \xD83D\xDE00", "\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80\""},
        // A byte that is no UTF-8 travels as U+DC00 + byte, and stays that escape.
        {u"caf\xDCE9.pdf", "\"caf\\udce9.pdf\""},
        {u"\xD83D", "\"\\ud83d\""}, // a high surrogate without its pair
    };
    for (const auto& [text, json] : table)
        EXPECT_EQ(cli::JsonString(text), json);
}

TEST(JsonText, ALineHasEveryKeyInItsOrder)
{
    cli::JsonLineFields f;
    f.state = cli::LineState::Completed;
    f.source = u"/in/a.pdf";
    f.output = u"/out/a.pdf";
    f.pages = 3;
    f.before.known = true;
    // These values are positional, so reordering the struct's members would change their meaning:
    // 40 is printed as the bits, -3904 as the permissions, the last two as the open and owner
    // password flags.
    f.after = {true, true, 40, 1, 1, -3904, true, false};
    f.passwords = "list";
    f.verified = true;
    f.writer = "stream";
    EXPECT_EQ(cli::JsonLine(f),
              "{\"state\":\"completed\",\"source\":\"/in/a.pdf\",\"output\":\"/out/a.pdf\","
              "\"pages\":3,\"message_id\":null,\"message\":null,\"before\":{\"encrypted\":false},"
              "\"after\":{\"encrypted\":true,\"cipher\":\"RC4\",\"bits\":40,\"scope\":\"all\","
              "\"open_password\":true,\"owner_password\":false,\"permissions\":-3904},"
              "\"passwords\":\"list\",\"verified\":true,\"writer\":\"stream\"}\n");
    cli::JsonLineFields refused;
    refused.state = cli::LineState::Refused;
    refused.source = u"/in/b.pdf";
    refused.messageId = core::ids::CliNotFound;
    refused.message = u"/in/b.pdf does not exist.";
    EXPECT_EQ(
        cli::JsonLine(refused),
        "{\"state\":\"refused\",\"source\":\"/in/b.pdf\",\"output\":null,\"pages\":null,\"message_id\":" +
            std::to_string(core::ids::CliNotFound) +
            ","
            "\"message\":\"/in/b.pdf does not "
            "exist.\",\"before\":null,\"after\":null,\"passwords\":null,\"verified\":null,\"writer\":null}"
            "\n");
    // A dry run's line lists its warnings last, an empty list too.
    cli::JsonLineFields ready;
    ready.state = cli::LineState::Ready;
    ready.source = u"/in/c.pdf";
    ready.output = u"/out/c.pdf";
    ready.passwords = "settings";
    ready.warnings = std::vector<std::string>{"signed", "output-exists"};
    EXPECT_EQ(
        cli::JsonLine(ready),
        "{\"state\":\"ready\",\"source\":\"/in/c.pdf\",\"output\":\"/out/c.pdf\",\"pages\":null,"
        "\"message_id\":null,\"message\":null,\"before\":null,\"after\":null,\"passwords\":\"settings\","
        "\"verified\":null,\"writer\":null,\"warnings\":[\"signed\",\"output-exists\"]}\n");
    // A list that is set but empty still prints as [], unlike the unset list of the first two
    // lines, where the key is absent.
    ready.warnings = std::vector<std::string>{};
    EXPECT_NE(cli::JsonLine(ready).find(",\"warnings\":[]}"), std::string::npos);
}

} // namespace

// The help documents: what the RTF writer makes of a small source, how it fails, and the three
// documents of the build as an independent RTF reader (unrtf) sees them.
#include "support/Files.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

using tessaro::test::ReadAll;
using tessaro::test::RunProcess;
using tessaro::test::TempDir;
using tessaro::test::WriteAll;

// Runs the help document writer as a process of its own on a small source, then judges the result
// with foreign readers: unrtf for the .doc output, xmllint for the .html output. The built
// documents go through the same readers and are searched for known phrases and for the options the
// command line lists. For RTF, the raw text is checked for escapes and balanced groups first, then
// ReadBack reduces unrtf's HTML to plain text; this function supplies the UTF-8 bytes for the
// character references found there. Failed runs must give an exit code and a message and leave no
// file behind.
std::string Utf8(char32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The text of a document as unrtf reads it: its HTML with the tags taken out and the character
// references turned back into UTF-8 (line breaks become blanks, so phrases can be searched).
std::string ReadBack(const std::string& document)
{
    const auto result = RunProcess({TESSARO_UNRTF, "--html", document});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::string text;
    const std::string& html = result.out;
    // The loop has no step of its own: each branch must move i past what it has read.
    for (size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const size_t end = html.find('>', i);
            const std::string tag = html.substr(i, end - i);
            // These tags part words, so they leave a blank; without it the texts of neighbouring
            // cells or paragraphs would run together. Other tags vanish without a trace, so a word
            // that is partly bold stays whole.
            if (tag.rfind("<br", 0) == 0 || tag.rfind("<p", 0) == 0 || tag.rfind("</td", 0) == 0)
                text += ' ';
            // A tag that is never closed swallows the rest of the text instead of sending i back
            // to the start.
            i = end == std::string::npos ? html.size() : end + 1;
        } else if (html[i] == '&') {
            const size_t end = html.find(';', i);
            const std::string ref = html.substr(i + 1, end - i - 1);
            if (!ref.empty() && ref[0] == '#') {
                char32_t cp = static_cast<char32_t>(std::stoul(ref.substr(1)));
                // unrtf hands the two halves of a surrogate pair over one by one.
                if (cp >= 0xD800 && cp < 0xDC00 && html.compare(end + 1, 2, "&#") == 0) {
                    const size_t next = html.find(';', end + 1);
                    // end stands on the first reference's semicolon, so the digits of the second
                    // begin three further on, after ";&#". For 55357 and 56832 (0xD83D and 0xDE00)
                    // the sum is 0x10000 + 0xF400 + 0x200, which is U+1F600.
                    const auto low = static_cast<char32_t>(std::stoul(html.substr(end + 3, next - end - 3)));
                    if (low >= 0xDC00 && low < 0xE000) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        i = next + 1;
                        text += Utf8(cp);
                        // i already stands behind the second reference; going on to the common end
                        // of this branch would set it back and read the low half again.
                        continue;
                    }
                }
                text += Utf8(cp);
            } else if (ref == "amp")
                text += '&';
            else if (ref == "lt")
                text += '<';
            else if (ref == "gt")
                text += '>';
            else if (ref == "quot")
                text += '"';
            else if (ref == "nbsp")
                text += ' ';
            // A named reference that is not in the list above is skipped and adds nothing to the
            // text.
            i = end + 1;
        } else if (html[i] == '\n') {
            text += ' ';
            ++i;
        } else {
            text += html[i++];
        }
    }
    return text;
}

// RTF groups: every unescaped brace closes what it opened.
bool BracesBalance(const std::string& rtf)
{
    // The depth may not fall below zero on the way, so "}{" fails although its braces are equal in
    // number.
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        if (rtf[i] == '{')
            ++depth;
        else if (rtf[i] == '}' && --depth < 0)
            return false;
    }
    return depth == 0;
}

// Goes on one character after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(HelpDocumentTest, TheWriterEncodesEveryCharacterAndEveryKindOfBlock)
{
    TempDir dir;
    // Each piece is here for a check below: the title has RTF's three special characters, the
    // paragraph and the bullet run over two lines, and the bar inside the code span must not split
    // its table cell.
    WriteAll(dir / "in.md", "# Title {of} the \\guide\\\n"
                            "\n"
                            "## Chapter\n"
                            "\n"
                            "Some **bold** and `code` text, 日本語 and an emoji \xF0\x9F\x98\x80 in it,\n"
                            "continued on a second line.\n"
                            "\n"
                            "- a bullet\n"
                            "  that goes on\n"
                            "1. a numbered item\n"
                            "\n"
                            "| Option | Meaning |\n"
                            "| --- | --- |\n"
                            "| `--x a|b` | choose **one** |\n"
                            "\n"
                            "    tessaro-batch {x}\n");
    // This run and the one for the web page differ in the output's ending, .doc or .html; the
    // arguments are otherwise of the same form.
    const auto run =
        RunProcess({TESSARO_HELPDOC_EXE, "ja", (dir / "in.md").string(), (dir / "out.doc").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string rtf = ReadAll(dir / "out.doc");
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_TRUE(BracesBalance(rtf));
    EXPECT_NE(rtf.find("\\{of\\} the \\\\guide\\\\"), std::string::npos) << "RTF's own characters escaped";
    // RTF writes a unit above 32767 as a negative number: 語 is U+8A9E, 35486, and 35486 - 65536 =
    // -30050. The question mark is what a reader without Unicode shows instead.
    EXPECT_NE(rtf.find("\\u26085?\\u26412?\\u-30050?"), std::string::npos) << "日本語 as signed 16-bit units";
    // The halves 0xD83D and 0xDE00 are 55357 and 56832; less 65536 each, they become -10179 and
    // -8704.
    EXPECT_NE(rtf.find("\\u-10179?\\u-8704?"), std::string::npos) << "U+1F600 as a surrogate pair";
    EXPECT_NE(rtf.find("{\\b bold}"), std::string::npos);
    EXPECT_NE(rtf.find("Noto Sans CJK JP"), std::string::npos) << "the Japanese face";
    EXPECT_NE(rtf.find("\\lang1041"), std::string::npos);
    EXPECT_EQ(Count(rtf, "\\trowd"), 2u) << "a header row and one row; the dashes are no row";
    // Two rows of two cells. The line break in the pattern keeps \cellx, which sets a cell's edge,
    // from being counted.
    EXPECT_EQ(Count(rtf, "\\cell\n"), 4u);
    EXPECT_EQ(rtf.find(".part"), std::string::npos);

    const std::string text = ReadBack((dir / "out.doc").string());
    for (const char* phrase :
         {"Title {of} the \\guide\\",
          "Some bold and code text, 日本語 and an emoji \xF0\x9F\x98\x80 in it, continued on",
          "a bullet that goes on", "a numbered item", "--x a|b", "choose one", "tessaro-batch {x}"})
        EXPECT_NE(text.find(phrase), std::string::npos) << phrase << "\nin: " << text;
    EXPECT_EQ(text.find("---"), std::string::npos) << "the table's rule line is not text";
}

// The web page of the same source, as an independent HTML reader (xmllint) sees it.
TEST(HelpDocumentTest, ThePageHasEveryKindOfBlockAndEscapesMarkup)
{
    TempDir dir;
    // Angle brackets, an ampersand and quotes take the place of the emoji, since these are what
    // HTML would misread; the second bullet and the second code line show that neighbours are
    // joined into one block.
    WriteAll(dir / "in.md", "# Title {of} the \\guide\\\n"
                            "\n"
                            "## Chapter\n"
                            "\n"
                            "Some **bold** and `code` text, 日本語, <b>not markup</b> & \"quotes\".\n"
                            "\n"
                            "- a bullet\n"
                            "  that goes on\n"
                            "- a second bullet\n"
                            "1. a numbered item\n"
                            "\n"
                            "| Option | Meaning |\n"
                            "| --- | --- |\n"
                            "| `--x a|b` | choose **one** |\n"
                            "\n"
                            "    tessaro-batch <x>\n"
                            "    a second line\n");
    const auto run =
        RunProcess({TESSARO_HELPDOC_EXE, "ja", (dir / "in.md").string(), (dir / "out.html").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string page = (dir / "out.html").string();
    const auto check = RunProcess({TESSARO_XMLLINT, "--html", "--noout", page});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    // The HTML parser repairs much of what it finds wrong and goes on, so its messages have to be
    // empty as well as its exit code zero.
    EXPECT_EQ(check.err, "") << "the reader found faults";
    auto xpath = [&](const std::string& path) {
        std::string out = RunProcess({TESSARO_XMLLINT, "--html", "--xpath", path, page}).out;
        // Only one line break is taken off, the one the reader adds. The code block ends in a line
        // break of its own, which has to survive for the check of //pre.
        if (!out.empty() && out.back() == '\n')
            out.pop_back(); // the reader ends what it prints with a line break
        return out;
    };
    EXPECT_EQ(xpath("string(/html/@lang)"), "ja");
    EXPECT_EQ(xpath("string(//title)"), "Title {of} the \\guide\\");
    EXPECT_EQ(xpath("string(//h1)"), "Title {of} the \\guide\\");
    EXPECT_EQ(xpath("string(//h2)"), "Chapter");
    // string() takes the first matching node and joins all the text within it, so the words inside
    // strong and code are part of the sentence.
    EXPECT_EQ(xpath("string(//p)"), "Some bold and code text, 日本語, <b>not markup</b> & \"quotes\".");
    EXPECT_EQ(xpath("count(//p/b)"), "0") << "text is never markup";
    EXPECT_EQ(xpath("string(//p/strong)"), "bold");
    EXPECT_EQ(xpath("string(//p/code)"), "code");
    EXPECT_EQ(xpath("count(//ul/li)"), "2") << "one list of two bullets";
    EXPECT_EQ(xpath("string(//ul/li[1])"), "a bullet that goes on");
    EXPECT_EQ(xpath("string(//ol/li)"), "a numbered item");
    EXPECT_EQ(xpath("count(//table//tr)"), "2") << "a header row and one row; the dashes are no row";
    // The header is the first row, hence tr[2]. The whole "--x a|b" in one cell shows that the bar
    // in a code span does not divide it.
    EXPECT_EQ(xpath("string(//table//tr[2]/td[1])"), "--x a|b");
    EXPECT_EQ(xpath("string(//pre)"), "tessaro-batch <x>\na second line\n");
    EXPECT_NE(ReadAll(dir / "out.html").find("Noto Sans CJK JP"), std::string::npos) << "the Japanese face";

    // The three pages of the build read without a fault, each with its title.
    for (const char* name : {"Tessaro_Help_EN.html", "Tessaro_Help_JP.html", "Tessaro_Help_CN.html"}) {
        const std::string built = std::string(TESSARO_DOC_DIR) + "/" + name;
        const auto r = RunProcess({TESSARO_XMLLINT, "--html", "--noout", built});
        EXPECT_EQ(r.exitCode, 0) << name << r.err;
        EXPECT_EQ(r.err, "") << name;
        // This output is not trimmed: a page with an empty heading would print a bare line break.
        EXPECT_NE(RunProcess({TESSARO_XMLLINT, "--html", "--xpath", "string(//h1)", built}).out, "\n")
            << name;
    }
}

TEST(HelpDocumentTest, AFailedRunSaysSoAndLeavesNoDocument)
{
    TempDir dir;
    WriteAll(dir / "in.md", "# Title\n");
    // output names the file that must not be there afterwards. It is kept apart from argv because
    // the last case passes no output at all.
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        int exitCode;
        std::string output;
    };
    // Exit code 1 stands for files that cannot be read or written, 2 for a wrong call. With too
    // few arguments there is no output name, so the test looks for one formed from the source's
    // name.
    const Case cases[] = {
        {"a source that cannot be read",
         {"en", (dir / "missing.md").string(), (dir / "a.doc").string()},
         1,
         (dir / "a.doc").string()},
        {"an output folder that does not exist",
         {"en", (dir / "in.md").string(), (dir / "no/b.doc").string()},
         1,
         (dir / "no/b.doc").string()},
        {"an unknown language",
         {"fr", (dir / "in.md").string(), (dir / "c.doc").string()},
         2,
         (dir / "c.doc").string()},
        {"too few arguments", {"en", (dir / "in.md").string()}, 2, (dir / "in.md.doc").string()},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{TESSARO_HELPDOC_EXE};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        const auto run = RunProcess(argv);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        EXPECT_FALSE(run.err.empty()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.output)) << c.what;
        // A ".part" file beside the output would be a half-written document left behind.
        EXPECT_FALSE(std::filesystem::exists(c.output + ".part")) << c.what;
    }
}

// The documents beside the program, read back: each in its language, with its chapters, and
// with every option that tessaro-batch --help lists.
TEST(HelpDocumentTest, EachDocumentReadsBackInItsLanguageWithEveryOptionOfTheCommandLine)
{
    // Without TESSARO_BATCH_EXE this stays empty, and the documents are checked for their phrases
    // only.
    std::set<std::string> options;
#ifdef TESSARO_BATCH_EXE
    const auto help = RunProcess({TESSARO_BATCH_EXE, "--help"});
    ASSERT_EQ(help.exitCode, 0);
    // Takes the name and stops at the first character that is neither a small letter nor a dash,
    // so a value shown after "=" or a blank is not part of it. The set keeps an option named
    // several times only once.
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
         it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    // Guards the loop at the end: if the help text changed so that the pattern found next to
    // nothing, that loop would pass without checking much.
    ASSERT_GT(options.size(), 5u);
#endif
    struct Case {
        const char* file;
        std::vector<std::string> phrases;
    };
    const Case cases[] = {
        {"Tessaro_Help_EN.doc",
         {"Tessaro User Guide", "Adding files", "Protection settings", "256-bit AES",
          "Unlocking protected files", "Output folder and file names", "The settings file",
          "tessaro-batch: the command line", "A password for each file", "Generate passwords"}},
        {"Tessaro_Help_JP.doc",
         {"Tessaro ユーザーガイド", "ファイルの追加", "保護の設定", "256-bit AES", "保護されたファイルの解除",
          "出力先フォルダーとファイル名", "設定ファイル", "tessaro-batch: コマンドライン",
          "ファイルごとのパスワード", "パスワードを生成"}},
        {"Tessaro_Help_CN.doc",
         {"Tessaro 用户指南", "添加文件", "保护设置", "256-bit AES", "解除受保护的文件", "输出文件夹和文件名",
          "设置文件", "tessaro-batch：命令行", "每个文件使用各自的密码", "生成密码"}},
    };
    for (const Case& c : cases) {
        const std::string path = std::string(TESSARO_DOC_DIR) + "/" + c.file;
        const std::string rtf = ReadAll(path);
        // Stops the whole test if the file is missing or is no RTF, before unrtf is run on it.
        ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << c.file;
        EXPECT_TRUE(BracesBalance(rtf)) << c.file;
        // Phrases and options are searched in the text as read back, not in the RTF, where
        // Japanese and Chinese characters stand as numbers and formatting can divide a phrase.
        const std::string text = ReadBack(path);
        for (const std::string& phrase : c.phrases)
            EXPECT_NE(text.find(phrase), std::string::npos) << c.file << ": " << phrase;
        for (const std::string& o : options)
            EXPECT_NE(text.find(o), std::string::npos)
                << c.file << " does not describe " << o << " (doc/Tessaro_Help_*.md)";
    }
}

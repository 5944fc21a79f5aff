// Turns a help source into the help documents the program offers: an HTML page (OUTPUT ending in
// ".html") that the user's browser opens, and RTF, which word processors read whatever the file is
// called ("Tessaro_Help_XX.doc").
//
// The source is UTF-8 text in a small part of Markdown:
//   "# Title", "## Chapter", "### Section"   headings
//   "- text"                                  a bullet item (continued by indented lines)
//   "1. text"                                 a numbered item
//   four spaces, then text                    an example line (command lines, file contents)
//   "| a | b |" lines                         a table; its first row is the header, a row of
//                                             dashes under it is skipped
//   anything else                             paragraph text; a blank line ends the paragraph
//   **bold** and `code` inside any text
//
// Usage: tessaro_helpdoc en|ja|zh SOURCE OUTPUT (HTML when OUTPUT ends in ".html", else RTF)
// The output is written to a temporary file beside it and renamed, so a failed run leaves no
// half document. Exit status 0 on success, 1 when the source cannot be read or the output not
// written, 2 for a usage error.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Language {
    const char* code;
    const char* bodyFont; // the face for all text but examples
    int charset;          // \fcharset of that face
    int langId;           // \lang of the text
};

const Language kLanguages[] = {
    {"en", "Noto Sans", 0, 1033},
    {"ja", "Noto Sans CJK JP", 128, 1041},
    {"zh", "Noto Sans CJK SC", 134, 2052},
};

// Decodes UTF-8 into code points; a malformed sequence becomes U+FFFD.
std::u32string DecodeUtf8(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= text.size())) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((d >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += cp;
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// One UTF-16 unit as RTF's signed \u control word, with '?' for readers without Unicode.
void AppendUnit(std::string& out, unsigned unit)
{
    out += "\\u" + std::to_string(unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit)) +
           "?";
}

// Plain text as RTF: the three special characters escaped, everything beyond ASCII as \u.
std::string Escape(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c == U'\\' || c == U'{' || c == U'}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == U'\t') {
            out += "\\tab ";
        } else if (c >= 0x20 && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            continue; // other control characters have no place in a document
        } else if (c <= 0xFFFF) {
            AppendUnit(out, static_cast<unsigned>(c));
        } else {
            const char32_t v = c - 0x10000;
            AppendUnit(out, static_cast<unsigned>(0xD800 + (v >> 10)));
            AppendUnit(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

// Text with **bold** and `code` spans.
std::string Inline(const std::string& utf8)
{
    const std::u32string text = DecodeUtf8(utf8);
    std::string out;
    std::u32string run;
    bool bold = false, code = false;
    auto flush = [&] {
        out += Escape(run);
        run.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (!code && text[i] == U'*' && i + 1 < text.size() && text[i + 1] == U'*') {
            flush();
            out += bold ? "}" : "{\\b ";
            bold = !bold;
            ++i;
        } else if (text[i] == U'`') {
            flush();
            out += code ? "}" : "{\\f1\\fs20 ";
            code = !code;
        } else {
            run += text[i];
        }
    }
    flush();
    if (code)
        out += "}";
    if (bold)
        out += "}";
    return out;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::vector<std::string> Cells(const std::string& row)
{
    std::vector<std::string> cells;
    std::string t = Trim(row);
    if (!t.empty() && t.front() == '|')
        t.erase(0, 1);
    if (!t.empty() && t.back() == '|')
        t.pop_back();
    // A bar inside `code` belongs to the cell's text ("all|no-metadata").
    std::string cell;
    bool code = false;
    for (char c : t) {
        if (c == '`')
            code = !code;
        if (c == '|' && !code) {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(Trim(cell));
    return cells;
}

// What a document is written as: RTF (the ".doc" the program has always offered) or HTML (a
// page for the user's browser). The parser below calls these in document order.
class Format {
public:
    virtual ~Format() = default;
    virtual void Title(const std::string& text) = 0;
    virtual void Heading(const std::string& text, int level) = 0; // 2 chapter, 3 section
    virtual void Example(const std::string& text) = 0;            // one line of an example
    virtual void Paragraph(const std::string& text) = 0;
    virtual void Item(const std::string& text, int number) = 0; // 0: a bullet
    virtual void Table(const std::vector<std::vector<std::string>>& rows, size_t columns) = 0;
    // The end of a run of example lines or list items, before anything else.
    virtual void EndRun() = 0;
    virtual std::string Finish() = 0;
};

class RtfFormat : public Format {
public:
    explicit RtfFormat(const Language& lang) : m_lang(lang)
    {
        m_out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\\deflang" + std::to_string(m_lang.langId) + "\n";
        m_out += "{\\fonttbl{\\f0\\fswiss\\fcharset" + std::to_string(m_lang.charset) + " " +
                 m_lang.bodyFont + ";}{\\f1\\fmodern\\fcharset0 DejaVu Sans Mono{\\*\\falt Courier New};}}\n";
        // 1 the accent (deep blue), 2 the text, 3 the grey of table rules, 4 the tint of table headers.
        m_out += "{\\colortbl;\\red29\\green78\\blue158;\\red31\\green36\\blue48;\\red185\\green193\\blue204;"
                 "\\red238\\green241\\blue245;}\n";
        m_out += "\\paperw11906\\paperh16838\\margl1418\\margr1418\\margt1418\\margb1418\n";
        m_out += "\\stshfdbch0\\stshfloch0\\stshfhich0\\widowctrl\\f0\\fs21\\cf2\\lang" +
                 std::to_string(m_lang.langId) + "\n";
    }

    void Title(const std::string& text) override
    {
        m_out += "{\\info{\\title " + Inline(text) + "}{\\author Tessaro}}\n";
        m_out += Pard() + "\\sa360\\fs44\\b\\cf1 " + Inline(text) + "\\par\n";
    }

    void Heading(const std::string& text, int level) override
    {
        const int halfPoints = level == 2 ? 30 : 24, before = level == 2 ? 400 : 280,
                  after = level == 2 ? 140 : 100;
        m_out += Pard() + "\\keepn\\sb" + std::to_string(before) + "\\sa" + std::to_string(after) + "\\fs" +
                 std::to_string(halfPoints) + "\\b\\cf1 " + Inline(text) + "\\par\n";
    }

    void Example(const std::string& text) override
    {
        m_out += Pard() + "\\li567\\sa0\\f1\\fs20 " + Escape(DecodeUtf8(text)) + "\\par\n";
        m_afterExample = true;
    }

    void Paragraph(const std::string& text) override
    {
        m_out += Pard() + "\\sa140\\sl300\\slmult1 " + Inline(text) + "\\par\n";
    }

    void Item(const std::string& text, int number) override
    {
        const std::string marker = number > 0 ? std::to_string(number) + "." : "\\bullet";
        m_out += Pard() + "\\fi-284\\li567\\tx567\\sa80\\sl280\\slmult1 " + marker + "\\tab " + Inline(text) +
                 "\\par\n";
    }

    void EndRun() override
    {
        if (m_afterExample) {
            m_out += Pard() + "\\sa80\\fs8\\par\n"; // a little air under example lines
            m_afterExample = false;
        }
    }

    void Table(const std::vector<std::vector<std::string>>& rows, size_t columns) override
    {
        const int width = 9070; // the text width of the page, in twips
        const int first = columns > 1 ? width * 2 / 5 : width;
        for (size_t r = 0; r < rows.size(); ++r) {
            std::string row = "\\trowd\\trgaph108\\trleft0";
            int right = 0;
            for (size_t c = 0; c < columns; ++c) {
                right = c == 0 ? first : first + static_cast<int>((width - first) * (c) / (columns - 1));
                if (c + 1 == columns)
                    right = width;
                row += "\\clbrdrb\\brdrs\\brdrw10\\brdrcf3";
                if (r == 0)
                    row += "\\clcbpat4";
                row += "\\cellx" + std::to_string(right);
            }
            m_out += row + "\n";
            for (size_t c = 0; c < columns; ++c) {
                const std::string text = c < rows[r].size() ? rows[r][c] : std::string();
                m_out += Pard() + "\\intbl\\sa60" + (r == 0 ? "\\b" : "") + " " + Inline(text) + "\\cell\n";
            }
            m_out += "\\row\n";
        }
        m_out += Pard() + "\\sa140\\fs8\\par\n";
    }

    std::string Finish() override { return m_out + "}\n"; }

private:
    // Every paragraph starts from the body face, for Latin and for East Asian text alike (a reader
    // otherwise takes its own default face for the latter).
    std::string Pard() const
    {
        return "\\pard\\plain\\hich\\af0\\dbch\\af0\\loch\\f0\\fs21\\cf2\\lang" +
               std::to_string(m_lang.langId) + "\\langfe" + std::to_string(m_lang.langId);
    }

    const Language& m_lang;
    std::string m_out;
    bool m_afterExample = false;
};

// Plain text as HTML: the characters that mean markup escaped, UTF-8 kept as it is.
std::string HtmlEscape(const std::string& utf8)
{
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

// Text with **bold** and `code` spans as HTML.
std::string HtmlInline(const std::string& utf8)
{
    std::string out, run;
    bool bold = false, code = false;
    auto flush = [&] {
        out += HtmlEscape(run);
        run.clear();
    };
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (!code && utf8[i] == '*' && i + 1 < utf8.size() && utf8[i + 1] == '*') {
            flush();
            out += bold ? "</strong>" : "<strong>";
            bold = !bold;
            ++i;
        } else if (utf8[i] == '`') {
            flush();
            out += code ? "</code>" : "<code>";
            code = !code;
        } else {
            run += utf8[i];
        }
    }
    flush();
    if (code)
        out += "</code>";
    if (bold)
        out += "</strong>";
    return out;
}

// A page in the house look: Noto Sans, headings in the accent, tables with light rules.
class HtmlFormat : public Format {
public:
    explicit HtmlFormat(const Language& lang) : m_lang(lang) {}

    void Title(const std::string& text) override
    {
        m_title = HtmlEscape(text);
        m_body += "<h1>" + HtmlInline(text) + "</h1>\n";
    }

    void Heading(const std::string& text, int level) override
    {
        const std::string tag = level == 2 ? "h2" : "h3";
        m_body += "<" + tag + ">" + HtmlInline(text) + "</" + tag + ">\n";
    }

    void Example(const std::string& text) override
    {
        if (m_open != "pre") {
            EndRun();
            m_body += "<pre>";
            m_open = "pre";
        }
        m_body += HtmlEscape(text) + "\n";
    }

    void Paragraph(const std::string& text) override
    {
        EndRun();
        m_body += "<p>" + HtmlInline(text) + "</p>\n";
    }

    void Item(const std::string& text, int number) override
    {
        const std::string list = number > 0 ? "ol" : "ul";
        if (m_open != list) {
            EndRun();
            m_body += number > 0 && number != 1 ? "<ol start=\"" + std::to_string(number) + "\">\n"
                                                : "<" + list + ">\n";
            m_open = list;
        }
        m_body += "<li>" + HtmlInline(text) + "</li>\n";
    }

    void Table(const std::vector<std::vector<std::string>>& rows, size_t columns) override
    {
        EndRun();
        m_body += "<table>\n";
        for (size_t r = 0; r < rows.size(); ++r) {
            const std::string cell = r == 0 ? "th" : "td";
            m_body += "<tr>";
            for (size_t c = 0; c < columns; ++c)
                m_body += "<" + cell + ">" + HtmlInline(c < rows[r].size() ? rows[r][c] : std::string()) +
                          "</" + cell + ">";
            m_body += "</tr>\n";
        }
        m_body += "</table>\n";
    }

    void EndRun() override
    {
        if (m_open == "pre")
            m_body += "</pre>\n";
        else if (!m_open.empty())
            m_body += "</" + m_open + ">\n";
        m_open.clear();
    }

    std::string Finish() override
    {
        EndRun();
        const std::string html = std::string(m_lang.code) == "ja"   ? "ja"
                                 : std::string(m_lang.code) == "zh" ? "zh-Hans"
                                                                    : "en";
        return "<!DOCTYPE html>\n<html lang=\"" + html +
               "\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
               m_title +
               "</title>\n<style>\n"
               "body { font-family: \"" +
               std::string(m_lang.bodyFont) +
               "\", \"Noto Sans\", sans-serif; color: #1F2430; background: #F4F5F7; margin: 0; "
               "line-height: 1.6; font-size: 15px; }\n"
               ".page { max-width: 820px; margin: 32px auto; padding: 32px 48px; background: #FFFFFF; "
               "border: 1px solid #D5D9E0; border-radius: 8px; }\n"
               "h1 { color: #1D4E9E; font-size: 28px; margin: 0 0 24px; }\n"
               "h2 { color: #1D4E9E; font-size: 20px; margin: 32px 0 8px; }\n"
               "h3 { color: #1D4E9E; font-size: 16px; margin: 24px 0 8px; }\n"
               "code, pre { font-family: \"DejaVu Sans Mono\", monospace; font-size: 13px; }\n"
               "pre { background: #EEF1F5; border: 1px solid #D5D9E0; border-radius: 6px; padding: 8px 16px; "
               "overflow-x: auto; }\n"
               "table { border-collapse: collapse; width: 100%; margin: 8px 0 16px; }\n"
               "th, td { text-align: left; vertical-align: top; padding: 6px 8px; border-bottom: 1px solid "
               "#B9C1CC; }\n"
               "th { background: #EEF1F5; }\n"
               "</style>\n</head>\n<body>\n<div class=\"page\">\n" +
               m_body + "</div>\n</body>\n</html>\n";
    }

private:
    const Language& m_lang;
    std::string m_title;
    std::string m_body;
    std::string m_open; // "ul", "ol", "pre" or nothing
};

class Writer {
public:
    explicit Writer(Format& format) : m_format(format) {}

    std::string Convert(const std::vector<std::string>& lines)
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (StartsWith(line, "    ") && m_paragraph.empty() && m_item.empty()) {
                EndTable();
                m_format.Example(line.substr(4));
                continue;
            }
            const std::string t = Trim(line);
            if (t.empty()) {
                EndBlock();
                continue;
            }
            if (StartsWith(t, "|")) {
                EndText();
                m_table.push_back(t);
                continue;
            }
            EndTable();
            if (StartsWith(t, "### ")) {
                EndText();
                m_format.EndRun();
                m_format.Heading(t.substr(4), 3);
            } else if (StartsWith(t, "## ")) {
                EndText();
                m_format.EndRun();
                m_format.Heading(t.substr(3), 2);
            } else if (StartsWith(t, "# ")) {
                EndText();
                m_format.EndRun();
                m_format.Title(t.substr(2));
            } else if (StartsWith(t, "- ")) {
                EndText();
                m_item = t.substr(2);
                m_number = 0;
            } else if (NumberedItem(t)) {
                // m_item set by NumberedItem
            } else if (!m_item.empty() && StartsWith(line, "  ")) {
                m_item += " " + t;
            } else {
                EndItem();
                m_paragraph += (m_paragraph.empty() ? "" : " ") + t;
            }
        }
        EndBlock();
        m_format.EndRun();
        return m_format.Finish();
    }

private:
    bool NumberedItem(const std::string& t)
    {
        size_t digits = 0;
        while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9')
            ++digits;
        if (digits == 0 || digits + 1 >= t.size() || t[digits] != '.' || t[digits + 1] != ' ')
            return false;
        EndText();
        m_number = std::stoi(t.substr(0, digits));
        m_item = t.substr(digits + 2);
        return true;
    }

    void EndParagraph()
    {
        if (m_paragraph.empty())
            return;
        m_format.Paragraph(m_paragraph);
        m_paragraph.clear();
    }

    void EndItem()
    {
        if (m_item.empty())
            return;
        m_format.Item(m_item, m_number);
        m_item.clear();
    }

    // A paragraph or an item ends; a run of examples ends with anything that is not an item.
    void EndText()
    {
        EndParagraph();
        EndItem();
    }

    void EndTable()
    {
        if (m_table.empty())
            return;
        std::vector<std::vector<std::string>> rows;
        for (const std::string& r : m_table) {
            std::vector<std::string> cells = Cells(r);
            const bool rule = !cells.empty() && cells[0].find_first_not_of("-: ") == std::string::npos;
            if (!rule)
                rows.push_back(cells);
        }
        m_table.clear();
        size_t columns = 0;
        for (auto& r : rows)
            columns = std::max(columns, r.size());
        if (columns == 0)
            return;
        m_format.EndRun();
        m_format.Table(rows, columns);
    }

    // A blank line ends every block, a run of examples or list items too.
    void EndBlock()
    {
        EndText();
        EndTable();
        m_format.EndRun();
    }

    Format& m_format;
    std::string m_paragraph;
    std::string m_item;
    int m_number = 0;
    std::vector<std::string> m_table;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: tessaro_helpdoc en|ja|zh SOURCE OUTPUT\n";
        return 2;
    }
    const Language* lang = nullptr;
    for (const Language& l : kLanguages)
        if (std::string(argv[1]) == l.code)
            lang = &l;
    if (!lang) {
        std::cerr << "tessaro_helpdoc: unknown language '" << argv[1] << "'\n";
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::cerr << "tessaro_helpdoc: cannot read " << argv[2] << "\n";
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    if (!lines.empty() && StartsWith(lines[0], "\xEF\xBB\xBF"))
        lines[0].erase(0, 3);
    const std::string output = argv[3];
    const bool html = output.size() >= 5 && output.compare(output.size() - 5, 5, ".html") == 0;
    RtfFormat rtfFormat(*lang);
    HtmlFormat htmlFormat(*lang);
    const std::string rtf = Writer(html ? static_cast<Format&>(htmlFormat) : rtfFormat).Convert(lines);

    const std::string temporary = output + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << rtf;
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            std::cerr << "tessaro_helpdoc: cannot write " << output << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::cerr << "tessaro_helpdoc: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}

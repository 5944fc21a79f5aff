/*
 * Reads resource-script STRINGTABLE text into a map from id to UTF-16 string, then packs such a
 * map into blocks of sixteen counted strings. ParseStringTable hands the text to a one-shot
 * Parser, a recursive-descent reader whose methods all advance one shared position and line count.
 * MakeBlocks is independent of the parser and needs only its map. Bad input in either half throws
 * StringTableError, so a caller gets a complete result or none.
 */
#include "StringTableScript.h"

#include <cctype>
#include <cstdint>

namespace stringtable {

namespace {

// Holds one pass over one text: nothing resets the position, so a second Parse() on the same
// object would start at the end and return an empty map.
class Parser {
public:
    Parser(std::string path, std::string text) : m_path(std::move(path)), m_text(std::move(text)) {}

    // Accepts any number of STRINGTABLE blocks, including none, and merges them into one map. Ids
    // must therefore be unique across the whole text, not just within a block.
    std::map<unsigned, std::u16string> Parse()
    {
        std::map<unsigned, std::u16string> strings;
        for (;;) {
            SkipSpace();
            if (AtEnd())
                break;
            const std::string word = Word();
            if (word != "STRINGTABLE")
                Fail("expected STRINGTABLE, found '" + word + "'");
            SkipSpace();
            // Memory attributes are accepted and ignored, as the resource compiler does.
            while (!AtEnd() && IsWordChar(Peek())) {
                // BEGIN is made of word characters too, so it is read here as if it were an
                // attribute. Going back leaves it for OpenBlock to consume.
                const std::size_t at = m_pos;
                const std::string attribute = Word();
                if (attribute == "BEGIN") {
                    m_pos = at;
                    break;
                }
                if (attribute != "DISCARDABLE" && attribute != "PRELOAD" && attribute != "LOADONCALL" &&
                    attribute != "MOVEABLE" && attribute != "FIXED" && attribute != "PURE" &&
                    attribute != "IMPURE")
                    Fail("unexpected '" + attribute + "' after STRINGTABLE");
                SkipSpace();
            }
            if (!OpenBlock())
                Fail("expected BEGIN or {");
            for (;;) {
                SkipSpace();
                if (AtEnd())
                    Fail("STRINGTABLE without END");
                if (CloseBlock())
                    break;
                // Kept before the entry is read, because the text may stand on a later line than
                // its id; a duplicate is then reported where its entry starts.
                const int line = m_line;
                const unsigned id = Number();
                SkipSpace();
                // The comma is optional: both 101, "Open" and 101 "Open" are accepted.
                if (!AtEnd() && Peek() == ',') {
                    ++m_pos;
                    SkipSpace();
                }
                std::u16string text = Quoted();
                // emplace leaves an existing entry alone and reports false, which is how a
                // repeated id is noticed.
                if (!strings.emplace(id, std::move(text)).second)
                    Fail("string id " + std::to_string(id) + " defined twice", line);
            }
        }
        return strings;
    }

private:
    [[noreturn]] void Fail(const std::string& what, int line = 0) const
    {
        throw StringTableError(m_path + ":" + std::to_string(line ? line : m_line) + ": " + what);
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return m_text[m_pos]; }
    static bool IsWordChar(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }

    // Skips blanks, comments and whole lines that start with #, so preprocessor directives are
    // ignored, not evaluated. A # counts only when nothing but blanks precedes it on its line;
    // after a token or a comment it is left for the caller, which rejects it.
    void SkipSpace()
    {
        bool lineStart = m_pos == 0 || m_text[m_pos - 1] == '\n';
        while (!AtEnd()) {
            const char c = Peek();
            if (c == '\n') {
                ++m_line;
                ++m_pos;
                lineStart = true;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++m_pos;
            } else if (c == '#' && lineStart) {
                while (!AtEnd() && Peek() != '\n')
                    ++m_pos;
            } else if (m_text.compare(m_pos, 2, "//") == 0) {
                while (!AtEnd() && Peek() != '\n')
                    ++m_pos;
            } else if (m_text.compare(m_pos, 2, "/*") == 0) {
                const std::size_t end = m_text.find("*/", m_pos + 2);
                if (end == std::string::npos)
                    Fail("unterminated comment");
                // The jump to the comment's end bypasses the newline branch above, so its line
                // ends are counted here to keep later error lines right.
                for (std::size_t i = m_pos; i < end; ++i)
                    m_line += m_text[i] == '\n';
                m_pos = end + 2;
            } else {
                break;
            }
            if (c != '\n' && c != ' ' && c != '\t' && c != '\r')
                lineStart = false;
        }
    }

    // Returns an empty string, without moving, when the next character is not a word character;
    // callers treat that as a mismatch.
    std::string Word()
    {
        const std::size_t start = m_pos;
        while (!AtEnd() && IsWordChar(Peek()))
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    bool OpenBlock()
    {
        if (!AtEnd() && Peek() == '{') {
            ++m_pos;
            return true;
        }
        const std::size_t at = m_pos;
        if (Word() == "BEGIN")
            return true;
        m_pos = at;
        return false;
    }

    // The caller must have ruled out the end of the text, since Peek is used unchecked. A word
    // other than END, normally the next id, is put back for Number.
    bool CloseBlock()
    {
        if (Peek() == '}') {
            ++m_pos;
            return true;
        }
        const std::size_t at = m_pos;
        if (Word() == "END")
            return true;
        m_pos = at;
        return false;
    }

    unsigned Number()
    {
        const std::string word = Word();
        if (word.empty())
            Fail("expected a string id");
        std::size_t used = 0;
        unsigned long value = 0;
        try {
            // Base 0 takes C prefixes: 0x10 is 16 and 010 is 8. A symbolic name throws and ends up
            // with used at 0, while 12ab stops with used at 2; both then differ from the word's
            // length and are refused.
            value = std::stoul(word, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != word.size() || value > 0xFFFF)
            Fail("bad string id '" + word + "'");
        return static_cast<unsigned>(value);
    }

    void Append(std::u16string& out, char32_t c)
    {
        // Beyond 16 bits a surrogate pair is needed. U+1F600 leaves 0xF600, whose upper bits 0x3D
        // give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }

    // One UTF-8 sequence, strictly: no overlong forms, no surrogates, nothing above U+10FFFF.
    char32_t Utf8()
    {
        // Plain char may be signed, which would break the range comparisons below for bytes from
        // 0x80 up.
        const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(m_text[i]); };
        const unsigned char lead = byte(m_pos);
        int extra = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            ++m_pos;
            // Leads 0xC0 and 0xC1 could only begin overlong forms, so two-byte sequences start at
            // 0xC2 and need no later check.
            return lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            c = lead & 0x07;
        } else {
            Fail("invalid UTF-8");
        }
        if (m_pos + extra >= m_text.size())
            Fail("invalid UTF-8");
        for (int i = 1; i <= extra; ++i) {
            const unsigned char next = byte(m_pos + i);
            if ((next & 0xC0) != 0x80)
                Fail("invalid UTF-8");
            // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 0xE9.
            c = (c << 6) | (next & 0x3F);
        }
        if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF))
            Fail("invalid UTF-8");
        m_pos += extra + 1;
        return c;
    }

    // Reads one literal up to its closing quote. Since a raw line break is refused, m_line needs
    // no update here.
    std::u16string Quoted()
    {
        if (AtEnd() || Peek() != '"')
            Fail("expected a quoted string");
        ++m_pos;
        std::u16string out;
        for (;;) {
            if (AtEnd())
                Fail("unterminated string");
            const char c = Peek();
            if (c == '\n' || c == '\r')
                Fail("line break inside a string (write \\n)");
            if (c == '"') {
                ++m_pos;
                // A doubled quote is one literal quote, so "a""b" yields a"b.
                if (!AtEnd() && Peek() == '"') {
                    out += u'"';
                    ++m_pos;
                    continue;
                }
                return out;
            }
            if (c == '\\') {
                ++m_pos;
                if (AtEnd())
                    Fail("unterminated string");
                const char e = Peek();
                ++m_pos;
                switch (e) {
                case 'n':
                    out += u'\n';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 'a':
                    out += u'\a';
                    break;
                case '\\':
                    out += u'\\';
                    break;
                case '"':
                    out += u'"';
                    break;
                case 'x':
                case 'X': {
                    char32_t value = 0;
                    int digits = 0;
                    // At most four digits are taken, so the value fits one UTF-16 unit: \x41BCD is
                    // 0x41BC followed by the letter D.
                    while (digits < 4 && !AtEnd() && std::isxdigit(static_cast<unsigned char>(Peek()))) {
                        const char h = Peek();
                        // Setting bit 0x20 lowercases a letter, so B and b both give 11.
                        value =
                            value * 16 + static_cast<char32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                        ++digits;
                        ++m_pos;
                    }
                    if (digits == 0)
                        Fail("\\x without hex digits");
                    out += static_cast<char16_t>(value);
                    break;
                }
                default:
                    Fail(std::string("unknown escape \\") + e);
                }
                continue;
            }
            Append(out, Utf8());
        }
    }

    std::string m_path;
    std::string m_text;
    // Byte offset into m_text. Callers may restore it alone after Word, which never crosses a line
    // end.
    std::size_t m_pos = 0;
    int m_line = 1;
};

} // namespace

std::map<unsigned, std::u16string> ParseStringTable(const std::string& path, std::string text)
{
    return Parser(path, std::move(text)).Parse();
}

// Id 35 lands in block 3, entry 3. The inner map holds pointers into the argument, which stays
// alive for the whole call, so no text is copied before packing.
std::map<unsigned, std::vector<char16_t>> MakeBlocks(const std::map<unsigned, std::u16string>& strings)
{
    std::map<unsigned, std::vector<char16_t>> blocks;
    std::map<unsigned, std::map<unsigned, const std::u16string*>> byBlock;
    for (const auto& [id, text] : strings) {
        // The length is stored in a single 16-bit unit, and it counts UTF-16 units, so a surrogate
        // pair counts as two.
        if (text.size() > 0xFFFF)
            throw StringTableError("string " + std::to_string(id) + " is longer than 65535 characters");
        byBlock[id / 16 + 1][id % 16] = &text;
    }
    for (const auto& [block, entries] : byBlock) {
        std::vector<char16_t>& data = blocks[block];
        for (unsigned entry = 0; entry < 16; ++entry) {
            const auto found = entries.find(entry);
            if (found == entries.end()) {
                // A missing entry still takes a zero count, because entries are found by position.
                // A block with only "Hi" at entry 3 is 0, 0, 0, 2, H, i and twelve more zeros: 18
                // units, with no terminators.
                data.push_back(0);
                continue;
            }
            data.push_back(static_cast<char16_t>(found->second->size()));
            data.insert(data.end(), found->second->begin(), found->second->end());
        }
    }
    return blocks;
}

} // namespace stringtable

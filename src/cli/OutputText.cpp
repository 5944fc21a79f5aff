/*
 * Turns states, names and message ids into the text the command line prints. EscapeName walks a
 * name one UTF-8 sequence at a time: SequenceLength says how many bytes belong together, and
 * AppendHex spells out those that cannot be shown. Messages pass through UTF-16, the form in which
 * LangString gets its arguments, and return to UTF-8 before Tell writes them. Nothing here keeps
 * state between calls.
 */
#include "cli/OutputText.h"

#include "platform/Utf8.h"
#include "settings/LangString.h"

namespace cli {

const char* StateWord(LineState state)
{
    switch (state) {
    case LineState::Completed:
        return "completed";
    case LineState::Failed:
        return "failed";
    case LineState::Refused:
        return "refused";
    case LineState::LeftOut:
        return "left-out";
    case LineState::Cancelled:
        return "cancelled";
    case LineState::Ready:
        return "ready"; // a dry run's: the run would write it
    }
    // With no default label, a compiler can point out a state that was added without a word; a
    // value outside the enumerators ends here.
    return "failed";
}

namespace {

void AppendHex(std::string& out, unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
std::size_t SequenceLength(std::string_view text, std::size_t at)
{
    const auto c = static_cast<unsigned char>(text[at]);
    std::size_t length = c < 0x80             ? 1
                         : (c & 0xE0) == 0xC0 ? 2
                         : (c & 0xF0) == 0xE0 ? 3
                         : (c & 0xF8) == 0xF0 ? 4
                                              : 0;
    // The lead byte only announces a length: 0xE2 promises three bytes, so with two left in the
    // text the result is 0.
    if (length == 0 || at + length > text.size())
        return 0;
    return IsValidUtf8(text.substr(at, length)) ? length : 0;
}

} // namespace

std::string EscapeName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        const std::size_t length = SequenceLength(name, i);
        // A stray byte is spelled out alone and the scan moves on by one, so it picks up again at
        // the next good sequence: 61 FF 62 becomes a\xffb.
        if (length == 0) {
            AppendHex(out, c);
            ++i;
            continue;
        }
        if (length == 1) {
            if (c == '\t')
                out += "\\t";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\\')
                out += "\\\\";
            else if (c < 0x20 || c == 0x7F)
                AppendHex(out, c);
            else
                out += static_cast<char>(c);
        } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
            // U+0080 to U+009F: C1 controls, which terminals obey like escape sequences.
            AppendHex(out, c);
            // U+0085, bytes C2 85, becomes \xc2\x85, while U+00A0, bytes C2 A0, is copied
            // unchanged.
            AppendHex(out, static_cast<unsigned char>(name[i + 1]));
        } else {
            out.append(name.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string EscapeName(const std::u16string& name)
{
    return EscapeName(Utf16ToNative(name)); // the bytes of a name that is not UTF-8 show as \xHH
}

std::string MessageText(UINT textId, const std::vector<std::string>& arguments)
{
    std::vector<std::u16string> wide;
    wide.reserve(arguments.size());
    for (const std::string& argument : arguments)
        wide.push_back(Utf8ToUtf16(argument));
    return Utf16ToUtf8(LangString(textId, wide));
}

void Tell(std::FILE* stream, UINT textId, const std::vector<std::string>& arguments)
{
    // Arguments go in as they are, so a newline in one would split the line.
    const std::string line = "tessaro-batch: " + MessageText(textId, arguments) + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

} // namespace cli

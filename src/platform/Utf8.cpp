/*
 * Converts text between UTF-8 and UTF-16, one code point at a time. Decoding and the validity
 * check share DecodeUtf8, so they agree on what is well-formed. Decode and Encode hold the loops,
 * and the public conversions differ in what becomes of malformed input: the plain pair replaces it
 * with U+FFFD, while the native pair carries a bad byte through as a lone surrogate and restores
 * it.
 */
#include "platform/Utf8.h"

#include <cstdint>

namespace {

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC gives E2 82 AC: the top 4 bits, then two groups of 6.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // U+1F600 leaves 0xF600, whose upper and lower ten bits give D83D DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes one sequence at text[pos]; returns its length, or 0 when it is not well-formed.
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& cp)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Must precede the loop, which reads up to length - 1 bytes past the lead; a sequence cut off
    // by the end of the text counts as malformed.
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // The minimum refuses overlong forms: C0 AF would decode to 0x2F, below 0x80. cp has been
    // overwritten by now, so callers must test the length before using it.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// UTF-8 to UTF-16; a byte that is not part of a well-formed sequence becomes `stray(byte)`.
template <typename Stray> std::u16string Decode(std::string_view text, Stray stray)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp;
        const std::size_t length = DecodeUtf8(text, pos, cp);
        if (length == 0) {
            out.push_back(stray(static_cast<unsigned char>(text[pos])));
            // Skipping a single byte lets decoding resume inside a broken sequence: E2 82 41 gives
            // two strays, then "A".
            ++pos;
        } else {
            AppendUtf16(out, cp);
            pos += length;
        }
    }
    return out;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD, but one of U+DC80 to U+DCFF gives back the
// byte it stands for when `keepBytes` is set.
std::string Encode(std::u16string_view text, bool keepBytes)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Pairs must be tested first, or the low half of D83D DC80 (U+1F480) would be taken for a
        // kept byte.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (keepBytes && cp >= 0xDC80 && cp <= 0xDCFF) {
            out.push_back(static_cast<char>(cp - 0xDC00)); // a byte kept from the file system
            continue;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view text)
{
    return Encode(text, false);
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    return Decode(text, [](unsigned char) { return u'\uFFFD'; });
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp;
        const std::size_t length = DecodeUtf8(text, pos, cp);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

std::u16string NativeToUtf16(std::string_view bytes)
{
    // Bytes below 0x80 always decode, so a stray is 0x80 to 0xFF and lands in U+DC80 to U+DCFF,
    // the range Encode turns back.
    return Decode(bytes, [](unsigned char byte) { return static_cast<char16_t>(0xDC00 + byte); });
}

std::string Utf16ToNative(std::u16string_view text)
{
    return Encode(text, true);
}

std::u16string DecimalText(std::size_t n)
{
    const std::string digits = std::to_string(n);
    // The digits are ASCII, so widening each char gives the right UTF-16 unit.
    return std::u16string(digits.begin(), digits.end());
}

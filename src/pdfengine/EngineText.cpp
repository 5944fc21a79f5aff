#include "pdfengine/EngineText.h"

#include <qpdf/QUtil.hh>
#include <stringprep.h>

#include <cctype>
#include <cstdlib>
#include <memory>

namespace PdfTk::detail {

namespace {

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

std::string utf16BytesToUtf8(const std::string& bytes, bool bigEndian)
{
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        units += static_cast<char16_t>((hi << 8) | lo);
    }
    return utf16ToUtf8(units);
}

} // namespace

std::string utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // a lone surrogate
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        char32_t c = 0xFFFD;
        size_t extra = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            appendUtf16(out, 0xFFFD);
            ++i;
            continue;
        }
        bool ok = i + extra < text.size() + (extra ? 0 : 1);
        for (size_t k = 1; ok && k <= extra; ++k) {
            auto cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80) {
                ok = false;
            } else {
                c = (c << 6) | (cb & 0x3F);
            }
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            appendUtf16(out, 0xFFFD);
            ++i;
            continue;
        }
        appendUtf16(out, c);
        i += extra + 1;
    }
    return out;
}

std::string pdfTextToUtf8(const std::string& bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        return utf16BytesToUtf8(bytes, true);
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return utf16BytesToUtf8(bytes, false);
    }
    if (QUtil::is_explicit_utf8(bytes)) {
        return bytes.substr(3);
    }
    return QUtil::pdf_doc_to_utf8(bytes);
}

std::optional<std::string> passwordPdfDoc(const std::u16string& password)
{
    std::string out;
    if (!QUtil::utf8_to_pdf_doc(utf16ToUtf8(password), out, '?')) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> passwordSaslPrep(const std::u16string& password, bool forStoring)
{
    std::string utf8 = utf16ToUtf8(password);
    char* prepared = nullptr;
    int rc =
        stringprep_profile(utf8.c_str(), &prepared, "SASLprep",
                           forStoring ? STRINGPREP_NO_UNASSIGNED : static_cast<Stringprep_profile_flags>(0));
    if (rc != STRINGPREP_OK || prepared == nullptr) {
        std::free(prepared);
        return std::nullopt;
    }
    std::string out(prepared);
    std::free(prepared);
    return out;
}

std::string readablePdfDate(const std::string& pdfDate)
{
    std::string s = pdfDate;
    if (s.rfind("D:", 0) == 0) {
        s = s.substr(2);
    }
    size_t digits = 0;
    while (digits < s.size() && digits < 14 && std::isdigit(static_cast<unsigned char>(s[digits]))) {
        ++digits;
    }
    if (digits < 4 || digits % 2 != 0) {
        return pdfDate;
    }
    std::string out = s.substr(0, 4);
    static const char* const separators[] = {"-", "-", " ", ":", ":"};
    for (size_t pos = 4, k = 0; pos + 2 <= digits; pos += 2, ++k) {
        out += separators[k];
        out += s.substr(pos, 2);
    }
    std::string zone = s.substr(digits);
    if (digits == 14 && !zone.empty()) {
        if (zone[0] == 'Z') {
            out += "Z";
        } else if (zone[0] == '+' || zone[0] == '-') {
            std::string hh, mm;
            size_t i = 1;
            while (i < zone.size() && std::isdigit(static_cast<unsigned char>(zone[i])) && hh.size() < 2) {
                hh += zone[i++];
            }
            while (i < zone.size() && !std::isdigit(static_cast<unsigned char>(zone[i]))) {
                ++i;
            }
            while (i < zone.size() && std::isdigit(static_cast<unsigned char>(zone[i])) && mm.size() < 2) {
                mm += zone[i++];
            }
            if (hh.size() == 2) {
                out += zone[0] + hh + ":" + (mm.size() == 2 ? mm : std::string("00"));
            }
        }
    }
    return out;
}

} // namespace PdfTk::detail

#include "pdfengine/EngineText.h"

#include "platform/Utf8.h"

#include <qpdf/QUtil.hh>
#include <stringprep.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace PdfTk::detail {

namespace {

// qpdf's PDFDocEncoding conversions write to a table of the library without a lock (ThreadSanitizer
// saw it with two loads at once): files loaded side by side (--jobs) convert one at a time.
std::mutex& PdfDocTableMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

namespace {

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

// The program has one UTF-8 <-> UTF-16 conversion; the engine uses it too.
std::string utf16ToUtf8(const std::u16string& text)
{
    return Utf16ToUtf8(text);
}

std::u16string utf8ToUtf16(const std::string& text)
{
    return Utf8ToUtf16(text);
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
    std::lock_guard<std::mutex> lock(PdfDocTableMutex());
    return QUtil::pdf_doc_to_utf8(bytes);
}

std::optional<std::string> passwordPdfDoc(const std::u16string& password)
{
    std::string out;
    std::lock_guard<std::mutex> lock(PdfDocTableMutex());
    if (!QUtil::utf8_to_pdf_doc(utf16ToUtf8(password), out, '?')) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> passwordSaslPrep(const std::u16string& password, bool forStoring)
{
    std::string utf8 = utf16ToUtf8(password);
    if (utf8.find('\0') != std::string::npos) {
        // SASLprep prohibits U+0000 (libidn would stop reading there and prepare the rest away).
        return std::nullopt;
    }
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

namespace {

int saslPrepResult(const std::u16string& text)
{
    char* prepared = nullptr;
    const int rc =
        stringprep_profile(utf16ToUtf8(text).c_str(), &prepared, "SASLprep", STRINGPREP_NO_UNASSIGNED);
    std::free(prepared);
    return rc;
}

bool isSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

} // namespace

std::u16string passwordRefusedCharacters(const std::u16string& password, bool saslPrep)
{
    // One code point at a time, so that the answer names the characters themselves; a lone
    // surrogate stands for no character at all and is refused at every level.
    std::vector<std::u16string> points;
    for (size_t i = 0; i < password.size();) {
        const bool pair = i + 1 < password.size() && password[i] >= 0xD800 && password[i] <= 0xDBFF &&
                          password[i + 1] >= 0xDC00 && password[i + 1] <= 0xDFFF;
        points.push_back(password.substr(i, pair ? 2 : 1));
        i += pair ? 2 : 1;
    }
    std::u16string refused;
    auto refuse = [&refused](const std::u16string& point) {
        if (refused.find(point) == std::u16string::npos)
            refused += point;
    };
    for (const std::u16string& point : points) {
        // Neither encoding has a character 0 (and libidn would read no further than a NUL).
        if (point.size() == 1 && (isSurrogate(point[0]) || point[0] == u'\0'))
            refuse(point);
        else if (saslPrep ? saslPrepResult(point) != STRINGPREP_OK : !passwordPdfDoc(point))
            refuse(point);
    }
    if (!saslPrep || !refused.empty())
        return refused;
    if (saslPrepResult(password) == STRINGPREP_OK) {
        // Characters that SASLprep maps to nothing, and nothing else: the password would be empty.
        if (!password.empty() && passwordSaslPrep(password, true).value_or(std::string("?")).empty())
            for (const std::u16string& point : points)
                refuse(point);
        return refused;
    }
    // Every character passes alone, so SASLprep refuses the mix of directions: right-to-left
    // letters beside left-to-right ones, or not at both ends. The right-to-left letters are
    // those that an "a" in front of them makes refused.
    for (const std::u16string& point : points)
        if (saslPrepResult(u"a" + point) == STRINGPREP_BIDI_BOTH_L_AND_RAL)
            refuse(point);
    return refused;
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

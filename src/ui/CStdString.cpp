/*
 * Implements a UTF-16 string whose positions and lengths count char16_t units, so a character
 * outside the basic plane counts as two. Bad input is tolerated: null text assigns or compares as
 * empty, and out-of-range positions are clamped or answered with a neutral result. Format and
 * SmallFormat share FormatV, a small printf-style parser that builds its pieces with Digits and
 * Pad. Case handling covers ASCII letters only, and UTF-8 conversion goes through QString.
 */
#include "ui/CStdString.h"

#include <QString>

#include <cstdarg>

namespace {

char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}
char16_t AsciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

std::u16string Pad(std::u16string body, int width, bool left, char16_t fill)
{
    // Width is a minimum, so longer text is returned uncut. This check also keeps the unsigned
    // subtraction below from wrapping.
    if (static_cast<int>(body.size()) >= width)
        return body;
    std::u16string pad(width - body.size(), fill);
    if (left)
        return body + std::u16string(width - body.size(), u' ');
    // Zeros go between the sign and the digits: -42 in width 5 gives "-0042", not "00-42".
    if (fill == u'0' && !body.empty() && body[0] == u'-')
        return u"-" + pad + body.substr(1);
    return pad + body;
}

std::u16string Digits(unsigned long long v, unsigned base, bool upper)
{
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string out;
    // Digits come out lowest first, so each goes in at the front: 255 in base 16 gives f, then ff.
    // The loop runs at least once so that 0 yields "0".
    do {
        out.insert(out.begin(), static_cast<char16_t>(set[v % base]));
        v /= base;
    } while (v);
    return out;
}

std::u16string FormatV(const char16_t* format, va_list args)
{
    std::u16string out;
    if (!format)
        return out;
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == u'%') {
            out += u'%';
            continue;
        }
        bool left = false, zero = false;
        // Flags may come in either order and repeat. A 0 here is a flag, while a later one belongs
        // to the width: "%010d" means zero fill and width 10.
        for (; *p == u'-' || *p == u'0'; ++p)
            (*p == u'-' ? left : zero) = true;
        int width = 0;
        for (; *p >= u'0' && *p <= u'9'; ++p)
            width = width * 10 + (*p - u'0');
        // -1 means no precision was given, while "%.s" gives 0 and so an empty text. Only %s uses
        // the value.
        int precision = -1;
        if (*p == u'.') {
            precision = 0;
            for (++p; *p >= u'0' && *p <= u'9'; ++p)
                precision = precision * 10 + (*p - u'0');
        }
        bool isLong = false;
        // An h changes nothing, since short arguments reach a variadic call as int. An l selects
        // the long types, which must match what the caller passed.
        for (; *p == u'l' || *p == u'h'; ++p)
            isLong = isLong || *p == u'l';
        // Left alignment overrides zero fill, as in printf, because zeros after a number would
        // change its value.
        char16_t fill = (zero && !left) ? u'0' : u' ';
        switch (*p) {
        case u'd':
        case u'i': {
            long long v = isLong ? va_arg(args, long) : va_arg(args, int);
            // Negation is done in unsigned arithmetic because the lowest long long has no positive
            // counterpart.
            std::u16string body = Digits(v < 0 ? 0ULL - static_cast<unsigned long long>(v) : v, 10, false);
            if (v < 0)
                body.insert(body.begin(), u'-');
            out += Pad(body, width, left, fill);
            break;
        }
        case u'u':
        case u'x':
        case u'X': {
            unsigned long long v = isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            out += Pad(Digits(v, *p == u'u' ? 10 : 16, *p == u'X'), width, left, fill);
            break;
        }
        case u'c':
            out += Pad(std::u16string(1, static_cast<char16_t>(va_arg(args, int))), width, left, u' ');
            break;
        case u's': {
            const char16_t* s = va_arg(args, const char16_t*);
            std::u16string body = s ? s : u"(null)";
            if (precision >= 0 && static_cast<int>(body.size()) > precision)
                body.resize(precision);
            out += Pad(body, width, left, u' ');
            break;
        }
        // The format ended inside a conversion, so "50%" yields "50". Returning here keeps the
        // loop's increment from stepping past the terminator.
        case 0:
            return out;
        default: // unknown conversion: shown as written
            out += u'%';
            out += *p;
            break;
        }
    }
    return out;
}

} // namespace

CStdString::CStdString(const char16_t* text)
{
    if (text)
        m_str = text;
}

CStdString::CStdString(const char16_t* text, int length)
{
    Assign(text, length);
}

CStdString CStdString::FromUtf8(std::string_view text)
{
    // Malformed UTF-8 does not fail; QString puts replacement characters in its place.
    QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return CStdString(std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), q.size()));
}

std::string CStdString::ToUtf8() const
{
    return QString::fromUtf16(m_str.data(), static_cast<qsizetype>(m_str.size())).toStdString();
}

char16_t CStdString::GetAt(int index) const
{
    // An index outside the text reads as a terminator, so a scan can look one past the end without
    // a check.
    return (index >= 0 && index < GetLength()) ? m_str[index] : u'\0';
}

void CStdString::SetAt(int index, char16_t ch)
{
    if (index >= 0 && index < GetLength())
        m_str[index] = ch;
}

void CStdString::Assign(const char16_t* text, int length)
{
    if (!text) {
        m_str.clear();
        return;
    }
    if (length < 0)
        m_str = text;
    else {
        // Stop at a terminator inside the given length, as a C string would.
        int n = 0;
        // Tests the length before reading, so the text needs no terminator when it has at least
        // length characters.
        while (n < length && text[n])
            ++n;
        m_str.assign(text, n);
    }
}

void CStdString::Append(const char16_t* text)
{
    if (text)
        m_str += text;
}

CStdString& CStdString::operator=(const char16_t* text)
{
    Assign(text);
    return *this;
}

CStdString& CStdString::operator+=(const CStdString& other)
{
    m_str += other.m_str;
    return *this;
}

CStdString& CStdString::operator+=(const char16_t* text)
{
    Append(text);
    return *this;
}

CStdString& CStdString::operator+=(char16_t ch)
{
    m_str += ch;
    return *this;
}

CStdString operator+(const CStdString& a, const CStdString& b)
{
    return CStdString(a.m_str + b.m_str);
}
CStdString operator+(const CStdString& a, const char16_t* b)
{
    CStdString r(a);
    r.Append(b);
    return r;
}
CStdString operator+(const char16_t* a, const CStdString& b)
{
    CStdString r(a);
    r += b;
    return r;
}

int CStdString::Compare(const char16_t* text) const
{
    std::u16string_view other = text ? text : u"";
    int r = std::u16string_view(m_str).compare(other);
    // Reduced to -1, 0 or 1. The order is that of the code units, not of any language.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CStdString::CompareNoCase(const char16_t* text) const
{
    std::u16string_view other = text ? text : u"";
    size_t n = std::min(m_str.size(), other.size());
    for (size_t i = 0; i < n; ++i) {
        // Only A to Z are folded, so accented letters in different case compare as different.
        char16_t a = AsciiLower(m_str[i]), b = AsciiLower(other[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // With an equal common part the shorter text comes first: "ab" before "ABC".
    if (m_str.size() == other.size())
        return 0;
    return m_str.size() < other.size() ? -1 : 1;
}

void CStdString::MakeUpper()
{
    for (auto& c : m_str)
        c = AsciiUpper(c);
}

void CStdString::MakeLower()
{
    for (auto& c : m_str)
        c = AsciiLower(c);
}

CStdString CStdString::Left(int length) const
{
    if (length < 0)
        length = 0;
    return CStdString(m_str.substr(0, static_cast<size_t>(length)));
}

CStdString CStdString::Mid(int pos, int length) const
{
    if (pos < 0)
        pos = 0;
    // substr would throw for a start beyond the end. A negative length takes the rest: Mid(2, -1)
    // of "abcde" is "cde".
    if (pos >= GetLength())
        return {};
    if (length < 0)
        return CStdString(m_str.substr(pos));
    return CStdString(m_str.substr(pos, static_cast<size_t>(length)));
}

CStdString CStdString::Right(int length) const
{
    if (length <= 0)
        return {};
    if (length >= GetLength())
        return *this;
    return CStdString(m_str.substr(m_str.size() - length));
}

int CStdString::Find(char16_t ch, int pos) const
{
    // A start equal to the length is allowed: a character is then not found, but an empty text is
    // found at that position.
    if (pos < 0 || pos > GetLength())
        return -1;
    auto r = m_str.find(ch, pos);
    return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int CStdString::Find(const char16_t* text, int pos) const
{
    if (!text || pos < 0 || pos > GetLength())
        return -1;
    auto r = m_str.find(text, pos);
    return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int CStdString::ReverseFind(char16_t ch) const
{
    auto r = m_str.rfind(ch);
    return r == std::u16string::npos ? -1 : static_cast<int>(r);
}

int CStdString::Replace(const char16_t* from, const char16_t* to)
{
    // An empty search text matches everywhere, so the loop below would never end.
    if (!from || !*from)
        return 0;
    std::u16string f = from, t = to ? to : u"";
    int count = 0;
    // The search resumes after the inserted text, so replacements are not searched again: "a" to
    // "aa" turns "aa" into "aaaa" with a count of 2.
    for (size_t pos = m_str.find(f); pos != std::u16string::npos; pos = m_str.find(f, pos + t.size())) {
        m_str.replace(pos, f.size(), t);
        ++count;
    }
    return count;
}

int CStdString::Format(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // The result is built apart and assigned at the end, so an argument may point into this
    // string's own text.
    m_str = FormatV(format, args);
    va_end(args);
    return GetLength();
}

int CStdString::SmallFormat(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    m_str = FormatV(format, args);
    va_end(args);
    return GetLength();
}

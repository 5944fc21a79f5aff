// The toolkit's wide string: UTF-16 code units, as every text of the program is.
#pragma once

#include <string>
#include <string_view>

class CStdString {
public:
    CStdString() = default;
    CStdString(const char16_t* text);
    CStdString(const char16_t* text, int length); // length -1: up to the terminator
    CStdString(const std::u16string& text) : m_str(text) {}
    CStdString(std::u16string&& text) : m_str(std::move(text)) {}
    CStdString(std::u16string_view text) : m_str(text) {}
    CStdString(char16_t ch) : m_str(1, ch) {}
    // UTF-8 input (skin files, literals in tests).
    static CStdString FromUtf8(std::string_view text);
    std::string ToUtf8() const;

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    const char16_t* GetData() const { return m_str.c_str(); }
    operator const char16_t*() const { return m_str.c_str(); }
    const std::u16string& GetStdString() const { return m_str; }
    std::u16string& GetStdString() { return m_str; }

    char16_t GetAt(int index) const; // 0 outside the string
    void SetAt(int index, char16_t ch);
    char16_t operator[](int index) const { return GetAt(index); }

    void Assign(const char16_t* text, int length = -1);
    void Append(const char16_t* text);
    CStdString& operator=(const char16_t* text);
    CStdString& operator+=(const CStdString& other);
    CStdString& operator+=(const char16_t* text);
    CStdString& operator+=(char16_t ch);
    friend CStdString operator+(const CStdString& a, const CStdString& b);
    friend CStdString operator+(const CStdString& a, const char16_t* b);
    friend CStdString operator+(const char16_t* a, const CStdString& b);

    friend bool operator==(const CStdString& a, const CStdString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CStdString& a, const char16_t* b) { return a.m_str == (b ? b : u""); }
    friend bool operator!=(const CStdString& a, const CStdString& b) { return !(a == b); }
    friend bool operator!=(const CStdString& a, const char16_t* b) { return !(a == b); }
    friend bool operator<(const CStdString& a, const CStdString& b) { return a.m_str < b.m_str; }

    // Ordinal comparison by code unit; the NoCase form folds only the ASCII letters A-Z.
    int Compare(const char16_t* text) const;
    int CompareNoCase(const char16_t* text) const;

    void MakeUpper(); // ASCII letters only
    void MakeLower();

    CStdString Left(int length) const;
    CStdString Mid(int pos, int length = -1) const;
    CStdString Right(int length) const;

    int Find(char16_t ch, int pos = 0) const; // -1 when absent
    int Find(const char16_t* text, int pos = 0) const;
    int ReverseFind(char16_t ch) const;
    int Replace(const char16_t* from, const char16_t* to); // number of replacements

    // printf-style formatting for the program's own patterns: %d %i %u %x %X %c %s %%, with
    // flags '-' '0', a width and, for %s, a precision. %s takes a const char16_t*.
    int Format(const char16_t* format, ...);
    int SmallFormat(const char16_t* format, ...);

private:
    std::u16string m_str;
};

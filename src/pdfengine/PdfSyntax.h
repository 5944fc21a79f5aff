#pragma once

// The character classes of PDF syntax, as qpdf's tokenizer sees them: the streaming writer's
// lexer and the signature probe's byte search read names and tokens alike.

namespace PdfTk::detail {

inline bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}

inline bool isDelimiter(char c)
{
    return isSpace(c) || c == '/' || c == '(' || c == ')' || c == '{' || c == '}' || c == '<' || c == '>' ||
           c == '[' || c == ']' || c == '%';
}

// The value of a hex digit, or -1.
inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace PdfTk::detail

// Conversions between the program's UTF-16 strings and the UTF-8 of file names and file contents.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD, so the result is always valid UTF-8.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. Every byte that is not part of a well-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The decimal digits of `n`, for a count in a message.
std::u16string DecimalText(std::size_t n);

// File names. The file system and the command line give bytes, which are UTF-8 only by
// convention: a name may hold any byte but "/" and NUL. NativeToUtf16 keeps every byte: UTF-8
// becomes its UTF-16, and each byte of a sequence that is not well-formed becomes the lone
// surrogate U+DC00 + byte (U+DC80 to U+DCFF), which no well-formed text holds. Utf16ToNative
// gives those bytes back, so that a name read from a folder or an argument opens that very file
// and never another. Utf16ToUtf8 (for showing a name) turns such a surrogate into U+FFFD.
std::u16string NativeToUtf16(std::string_view bytes);
std::string Utf16ToNative(std::u16string_view text);

// Private-profile (INI) files with the rules of the Windows functions of the same names, so that a
// file written here reads the same under Windows and the other way round.
//
// Reading: the file may be UTF-16LE with a byte-order mark, UTF-8 with or without one, or any other
// bytes (taken one byte per character, so that nothing is lost when the file is written again).
// Lines end with CR LF, LF or CR. A line "[name]" opens a section; a line "key=value" inside a
// section is a key; a line starting with ";" is a comment; every other line is kept but means
// nothing. Section and key names are matched without regard to ASCII letter case, blanks (spaces
// and tabs) around names and values are dropped, and a value in matching single or double quotes
// loses them. When a key occurs more than once, in one section or in repeated sections of the same
// name, the first occurrence is the one read and the one written.
//
// Writing: the file is written whole as UTF-16LE with a byte-order mark and CR LF line ends, with
// every other line kept as it was, through a temporary file in the same folder that then replaces
// the old one, so a failed write leaves the old file untouched. A new file gets mode 0600; an
// existing file keeps its mode. A file without the owner's write permission (read-only) is not
// written. Every call reads the file afresh: there is no cache and no locking.
#pragma once

#include "platform/WinDefs.h"

// Reads an integer as Windows converts it: blanks, an optional sign, then decimal digits or
// hexadecimal digits after "0x"; whatever follows is ignored, and a value without digits reads as 0.
// A negative number is returned as it is (as its two's complement), so a caller's unsigned range
// test refuses it. A missing file, section or key, or an empty value, gives defaultValue.
UINT GetPrivateProfileIntW(const char16_t* appName, const char16_t* keyName, int defaultValue,
                           const char16_t* fileName);

// Copies the value of the key, or defaultValue (null meaning empty, trailing blanks dropped) when
// the key is missing, into buffer, cut to size - 1 characters and always terminated. Returns the
// number of characters copied, without the terminator; size - 1 therefore means it may have been
// cut. appName and keyName must both be given (the listing forms of Windows are not provided).
DWORD GetPrivateProfileStringW(const char16_t* appName, const char16_t* keyName, const char16_t* defaultValue,
                               char16_t* buffer, DWORD size, const char16_t* fileName);

// Sets the key to value, creating the file, the section or the key when they are missing and
// keeping everything else in place; an existing key keeps its place in the file. A null value
// removes the key, a null keyName removes the whole section. Returns FALSE, leaving the file as it
// was, when the file cannot be read or written, or when a name or the value cannot be stored in
// the format (a line break or NUL anywhere, an empty name, "=" in a key, "]" in a section name).
BOOL WritePrivateProfileStringW(const char16_t* appName, const char16_t* keyName, const char16_t* value,
                                const char16_t* fileName);

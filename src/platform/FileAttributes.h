// File attributes with the Windows functions' meaning, mapped onto POSIX permissions.
//
// "Read-only" is the owner's write permission: a file without it is read-only, and clearing the
// attribute gives the owner write permission again. "Hidden" has no equivalent and is accepted and
// ignored when set; a name starting with "." is reported as hidden. Nothing else is stored.
#pragma once

#include "platform/WinDefs.h"

#include <string>

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// The attributes of the file or folder at path (symbolic links followed), or
// INVALID_FILE_ATTRIBUTES when it does not exist or cannot be examined. A plain file with no other
// attribute reports FILE_ATTRIBUTE_NORMAL.
DWORD GetFileAttributesW(const std::u16string& path);

// Sets the attributes of an existing file: FILE_ATTRIBUTE_READONLY takes away every write
// permission, its absence gives the owner write permission; FILE_ATTRIBUTE_HIDDEN and
// FILE_ATTRIBUTE_NORMAL change nothing. Returns FALSE (changing nothing) when the file does not
// exist or its permissions cannot be changed.
BOOL SetFileAttributesW(const std::u16string& path, DWORD attributes);

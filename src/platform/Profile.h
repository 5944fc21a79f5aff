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
// written. Every call reads the file afresh: there is no cache and no locking. A reader of many
// keys takes a ProfileSnapshot instead, which reads the file once.
//
// Only regular files are read (a named pipe or a device reads as a missing file instead of
// blocking or filling memory), and only up to kMaxProfileFileBytes: a longer file reads as missing
// and is never rewritten.
#pragma once

#include "platform/WinDefs.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

constexpr std::size_t kMaxProfileFileBytes = 4u << 20;

enum class ProfileFileState {
    Readable,
    Missing,        // no such file (or a folder on its path is missing)
    NotRegularFile, // a folder, a named pipe, a device (symbolic links followed)
    TooLarge,       // more than kMaxProfileFileBytes
    CannotRead,     // open or read failed; SystemError says why
    NotText,        // a UTF-16 big-endian byte-order mark, or a NUL character
};

struct ProfileFileCheck {
    ProfileFileState State = ProfileFileState::Missing;
    int SystemError = 0;                  // errno of the failed open or read
    std::vector<std::u16string> Sections; // section names in file order (Readable and NotText)
    bool HasContent = false;              // a line that is neither blank nor a comment
};

// What the reading functions would find in the file: whether it can be read at all, and the
// sections it has. Reads the file once; never blocks on a pipe.
ProfileFileCheck ExamineProfileFile(const char16_t* fileName);

// The file read once, for many lookups: Check, GetInt and GetString give what
// ExamineProfileFile, GetPrivateProfileIntW and GetPrivateProfileStringW give for the file as it
// was when the snapshot was taken, whatever happens to the file afterwards (so a load sees one
// version of a file that is being saved, never a mix of two). The functions of the same names are
// a snapshot each. What was read is wiped when the snapshot goes: a settings file holds passwords.
class ProfileSnapshot {
public:
    explicit ProfileSnapshot(const char16_t* fileName);
    ~ProfileSnapshot();
    ProfileSnapshot(const ProfileSnapshot&) = delete;
    ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;

    const ProfileFileCheck& Check() const;
    UINT GetInt(const char16_t* appName, const char16_t* keyName, int defaultValue) const;
    DWORD GetString(const char16_t* appName, const char16_t* keyName, const char16_t* defaultValue,
                    char16_t* buffer, DWORD size) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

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

// Several writes in one step: the file is read once when the edit starts, every Write changes the
// copy in memory exactly as WritePrivateProfileStringW would change the file, and Commit writes
// the result whole, once, through a temporary file and a rename. Nothing reaches the file before
// Commit, and a failed Commit leaves the old file as it was.
// Replaces the file at `path` with `bytes` in one step, whole or not at all: a temporary file in
// the same folder, synced, then renamed over the old one. 0, or the errno of the step that failed.
int ReplaceFileWhole(const std::string& path, const std::string& bytes, unsigned mode = 0644);

class ProfileEdit {
public:
    explicit ProfileEdit(const char16_t* fileName);
    ~ProfileEdit();
    ProfileEdit(const ProfileEdit&) = delete;
    ProfileEdit& operator=(const ProfileEdit&) = delete;

    // WritePrivateProfileStringW's change, in memory. FALSE when a name or the value cannot be
    // stored in the format, or when the file could not be read for writing (see Commit).
    BOOL Write(const char16_t* appName, const char16_t* keyName, const char16_t* value);

    // Writes the file. 0 when it is written, or when no Write changed anything; otherwise the errno
    // of the step that failed: reading the old file, or creating, writing, syncing or renaming
    // the new one. A file that is read-only gives EACCES, one that is no regular file EISDIR
    // (a folder) or EINVAL, one over the size limit EFBIG.
    int Commit();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

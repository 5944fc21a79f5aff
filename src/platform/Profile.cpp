/*
 * Reads and edits INI files in the manner of the Windows profile calls, on top of POSIX file
 * access. A snapshot loads the whole file, decodes it, splits it into lines and interprets each
 * line once, so that lookups only walk the results. An edit loads the file through the same steps,
 * changes the lines in memory and replaces the file on disk only at Commit. The Windows-style
 * functions build a short-lived snapshot or edit for one call, so a series of them reads the file
 * again each time.
 */
#include "platform/Profile.h"

#include "platform/DataProtection.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Text = std::u16string;
using TextView = std::u16string_view;

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

TextView Trim(TextView text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char16_t FoldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// Only ASCII letters are folded: "Key" equals "KEY", while "Ä" and "ä" stay different names.
bool SameName(TextView a, TextView b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

// The text must be non-null and end in a NUL; the callers test for null first.
std::size_t Length(const char16_t* text)
{
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// One line of the file as the lookup sees it.
struct LineMeaning {
    enum Kind { Other, Section, Key } kind = Other;
    // Both views point into the interpreted line, so a meaning holds only while that line is
    // neither changed nor moved.
    TextView name;  // section or key name, trimmed
    TextView value; // key value, trimmed, quotes removed
};

// The first equals sign splits a key line, so "a=b=c" is key "a" with value "b=c". Blank lines,
// comments and lines without an equals sign stay Other, which lookups pass over.
LineMeaning Interpret(TextView line)
{
    LineMeaning meaning;
    const TextView text = Trim(line);
    if (text.empty() || text.front() == u';')
        return meaning;
    if (text.front() == u'[') {
        const std::size_t close = text.find(u']');
        meaning.kind = LineMeaning::Section;
        // For "[ab]" close is 3, so two characters from index 1 are taken. A header without "]"
        // takes the rest of the line as its name.
        meaning.name = Trim(text.substr(1, close == TextView::npos ? TextView::npos : close - 1));
        return meaning;
    }
    const std::size_t equals = text.find(u'=');
    if (equals == TextView::npos)
        return meaning;
    meaning.kind = LineMeaning::Key;
    meaning.name = Trim(text.substr(0, equals));
    TextView value = Trim(text.substr(equals + 1));
    // One matching pair of quotes goes after the trimming, so blanks inside the quotes survive.
    // The length test keeps a lone quote as a value instead of counting it as both ends of a pair.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    meaning.value = value;
    return meaning;
}

// The file as lines, without their line ends.
struct ProfileLines {
    std::vector<Text> lines;
    // Tells "a\n" from "a", which split into the same lines, so that Encode can give the last line
    // its break back.
    bool endsWithLineBreak = false;
};

// Tries three forms in order: UTF-16 little-endian when its byte order mark is there, then UTF-8
// with or without a mark, then single bytes.
Text Decode(const std::string& bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        Text text;
        text.reserve(bytes.size() / 2);
        // The low byte comes first, so 0x41 0x00 becomes 0x0041. Testing i + 1 keeps the loop from
        // reading past the end when the byte count is odd.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return text;
    }
    std::string_view body(bytes);
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    if (IsValidUtf8(body))
        return Utf8ToUtf16(body);
    // Not UTF-8: one character per byte keeps every byte through a later rewrite.
    Text text;
    text.reserve(body.size());
    for (const char c : body)
        text.push_back(static_cast<unsigned char>(c));
    return text;
}

// CR LF, a lone CR and a lone LF each end one line. "a\r\n\nb" gives "a", an empty line and "b",
// with endsWithLineBreak false because text follows the last break.
ProfileLines SplitLines(const Text& text)
{
    ProfileLines result;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        result.lines.emplace_back(text, start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        result.lines.emplace_back(text, start);
    result.endsWithLineBreak = !text.empty() && start == text.size();
    return result;
}

// The result is UTF-16 little-endian with CR LF whatever form was read, so the first committed
// change to a UTF-8 file converts all of it.
std::string Encode(const ProfileLines& profile)
{
    std::string bytes = "\xFF\xFE";
    const auto put = [&bytes](char16_t c) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    };
    for (std::size_t i = 0; i < profile.lines.size(); ++i) {
        for (const char16_t c : profile.lines[i])
            put(c);
        if (i + 1 < profile.lines.size() || profile.endsWithLineBreak) {
            put(u'\r');
            put(u'\n');
        }
    }
    return bytes;
}

struct FileRead {
    ProfileFileState state = ProfileFileState::Missing;
    int error = 0;
};

// The whole file, if it is a regular file of at most kMaxProfileFileBytes. Opened without
// blocking, so that a named pipe is refused instead of waiting for a writer.
FileRead ReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {ProfileFileState::Missing, errno};
        return {ProfileFileState::CannotRead, errno};
    }
    // The callers pass errno as an argument, so it is read before close runs and could overwrite
    // it.
    const auto finish = [fd](ProfileFileState state, int error) {
        close(fd);
        return FileRead{state, error};
    };
    struct stat st {};
    // The open descriptor is examined, not the path, so type and size belong to the very file that
    // is read even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0)
        return finish(ProfileFileState::CannotRead, errno);
    if (!S_ISREG(st.st_mode))
        return finish(ProfileFileState::NotRegularFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxProfileFileBytes)
        return finish(ProfileFileState::TooLarge, EFBIG);
    char chunk[16384];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return finish(ProfileFileState::CannotRead, errno);
        if (n == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxProfileFileBytes) { // grew while it was read
            bytes.clear();
            return finish(ProfileFileState::TooLarge, EFBIG);
        }
    }
    return finish(ProfileFileState::Readable, 0);
}

// 0, or the errno of the write that failed (ENOSPC for a write that makes no progress).
int WriteAll(int fd, const std::string& bytes)
{
    // write may accept fewer bytes than offered, so done advances by what was taken and the next
    // round offers the rest. An interrupted call repeats with the same rest.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// A line break inside a name or value would come back as further lines at the next read, and these
// could be taken for keys or headers. A NUL would make a snapshot report the file as NotText.
bool Storable(TextView text)
{
    for (const char16_t c : text)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return false;
    return true;
}

// The file a write goes to, as it was read: where the lines are written back (a symbolic link is
// followed, so that the link stays), the mode to keep, and why it cannot be written.
struct WriteTarget {
    std::string path;
    mode_t mode = S_IRUSR | S_IWUSR;
    int error = 0;
    ProfileLines profile;
};

// A missing file is no error: the profile stays empty, the mode stays owner read and write, and
// Commit creates the file. Any other failure is kept in error, which makes Write return FALSE and
// Commit return the code.
WriteTarget OpenForWriting(const char16_t* fileName)
{
    WriteTarget target;
    if (!fileName || !fileName[0]) {
        target.error = ENOENT;
        return target;
    }
    target.path = Utf16ToNative(fileName);
    std::string bytes;
    struct stat st {};
    if (lstat(target.path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char* resolved = realpath(target.path.c_str(), nullptr);
            if (!resolved) {
                target.error = errno;
                return target;
            }
            target.path = resolved;
            std::free(resolved);
            // st still describes the link itself, so it is filled again for the type and mode
            // checks below.
            if (stat(target.path.c_str(), &st) != 0) {
                target.error = errno;
                return target;
            }
        }
        if (!S_ISREG(st.st_mode)) {
            target.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return target;
        }
        // A rename needs write permission on the folder, not on the file it replaces, so without
        // this test a read-only file would be overwritten.
        if (!(st.st_mode & S_IWUSR)) {
            target.error = EACCES;
            return target;
        }
        target.mode = st.st_mode & 07777;
        const FileRead read = ReadWholeFile(target.path, bytes);
        if (read.state != ProfileFileState::Readable) {
            // A failed read must never leave error at 0: the empty profile would pass for the
            // file's content and a Commit would replace the file with it.
            target.error = read.error != 0 ? read.error : EIO;
            return target;
        }
    } else if (errno != ENOENT) {
        target.error = errno;
        return target;
    }
    target.profile = SplitLines(Decode(bytes));
    return target;
}

// Unchanged is a success with nothing to save, such as deleting a key that is not there.
enum class Change { Refused, Unchanged, Changed };

// WritePrivateProfileStringW's change to the lines in memory.
Change ApplyWrite(ProfileLines& profile, const char16_t* appName, const char16_t* keyName,
                  const char16_t* value)
{
    // A null keyName removes the section, a null value removes the key, and otherwise the key is
    // set. The checks all come before the first change, so a refused write leaves the lines as
    // they were.
    if (!appName)
        return Change::Refused;
    const TextView section = Trim(appName);
    const TextView key = keyName ? Trim(keyName) : TextView();
    const TextView newValue = value ? TextView(value, Length(value)) : TextView();
    // Names that Interpret would read back differently are refused here and below. A section "a]b"
    // would return as "a", a key "a=b" would return as "a", and a key starting with "[" or ";"
    // would become a header or a comment.
    if (section.empty() || !Storable(section) || section.find(u']') != TextView::npos)
        return Change::Refused;
    if (keyName && (key.empty() || !Storable(key) || key.find(u'=') != TextView::npos ||
                    key.front() == u'[' || key.front() == u';'))
        return Change::Refused;
    if (!Storable(newValue))
        return Change::Refused;

    std::vector<Text>& lines = profile.lines;
    const auto erase = [&lines](std::size_t from, std::size_t to) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from),
                    lines.begin() + static_cast<std::ptrdiff_t>(to));
    };

    bool changed = false;
    bool inSection = false;
    std::optional<std::size_t> firstHeader;
    // The index advances only past a line that stays. After an erase the following line has slid
    // into position i and is examined there.
    for (std::size_t i = 0; i < lines.size();) {
        const LineMeaning meaning = Interpret(lines[i]);
        if (meaning.kind == LineMeaning::Section) {
            // A later header of the same name opens the section again, so keys in a second "[A]"
            // are reached too, as they are by the lookup in Find.
            inSection = SameName(meaning.name, section);
            if (inSection && !keyName) {
                // The whole section goes: its header and every line up to the next section.
                std::size_t end = i + 1;
                while (end < lines.size() && Interpret(lines[end]).kind != LineMeaning::Section)
                    ++end;
                erase(i, end);
                changed = true;
                inSection = false;
                continue;
            }
            if (inSection && !firstHeader)
                firstHeader = i;
        } else if (inSection && keyName && meaning.kind == LineMeaning::Key && SameName(meaning.name, key)) {
            if (!value) {
                erase(i, i + 1); // every occurrence, so that no later duplicate surfaces
                changed = true;
                continue;
            }
            // The key keeps its place and the spelling of its name.
            Text replaced = Text(meaning.name) + u"=" + Text(newValue);
            // meaning.name points into this line, so the new text had to be complete before the
            // line is overwritten. Returning at the first match changes the occurrence that Find
            // reports; later duplicates stay as they are.
            lines[i] = std::move(replaced);
            return Change::Changed;
        }
        ++i;
    }
    // Deletions end here, since they add nothing. Below, a value is being set whose key was found
    // in no section of that name.
    if (!keyName || !value)
        return changed ? Change::Changed : Change::Unchanged;

    Text newLine = Text(key) + u"=" + Text(newValue);
    if (firstHeader) {
        // After the last key of the section, so that comments and blank lines before the next
        // section stay where they are.
        std::size_t at = *firstHeader;
        // With "[A]", "x=1", an empty line and "[B]", at ends as 1 and the new key goes in at
        // index 2, before the empty line. A section without keys gets it right after its header.
        for (std::size_t i = at + 1; i < lines.size(); ++i) {
            const LineMeaning::Kind kind = Interpret(lines[i]).kind;
            if (kind == LineMeaning::Section)
                break;
            if (kind == LineMeaning::Key)
                at = i;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::move(newLine));
        // True when the new line, at index at + 1, is the last one: a file of only "[A]" has at 0
        // and now two lines. It then gets a break of its own even if the old last line had none.
        if (at + 2 == lines.size())
            profile.endsWithLineBreak = true;
    } else {
        lines.push_back(u"[" + Text(section) + u"]");
        lines.push_back(std::move(newLine));
        profile.endsWithLineBreak = true;
    }
    return Change::Changed;
}

// A missing or empty value gives the default, but text without leading digits gives 0. Reading
// stops at the first character that does not fit: "12ab" gives 12, "0x1F" gives 31, and "-5" wraps
// to 4294967291.
UINT IntegerValue(const std::optional<Text>& value, int defaultValue)
{
    if (!value || value->empty())
        return static_cast<UINT>(defaultValue);

    TextView text = Trim(*value);
    bool negative = false;
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    // Unsigned arithmetic wraps on overflow, as a 32-bit conversion does.
    UINT number = 0;
    const auto hexDigit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    // The prefix counts only with a hex digit behind it. "0x" or "0xg" takes the decimal branch,
    // which stops at the "x" and gives 0.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') &&
        hexDigit(text[2]) >= 0) {
        for (std::size_t i = 2; i < text.size() && hexDigit(text[i]) >= 0; ++i)
            number = number * 16u + static_cast<UINT>(hexDigit(text[i]));
    } else {
        for (std::size_t i = 0; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            number = number * 10u + static_cast<UINT>(text[i] - u'0');
    }
    return negative ? 0u - number : number;
}

} // namespace

// Replaces the file at path with bytes in one step: the content goes to a temporary file in the
// same folder, which is flushed and then renamed over the old file. 0, or the errno of the step
// that failed.
int ReplaceFileWhole(const std::string& path, const std::string& bytes, unsigned mode)
{
    const std::size_t slash = path.rfind('/');
    // For "/a.ini" the slash is at 0 and the folder must be "/", not an empty string. A bare
    // "a.ini" uses ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." + name + ".XXXXXX";
    // mkostemp fills in the X characters in place, so temp holds the real name for the rename and
    // unlink below. Sharing the target's folder matters because rename cannot cross file systems.
    const int fd = mkostemp(temp.data(), O_CLOEXEC); // created with mode 0600
    if (fd < 0)
        return errno;
    int error = WriteAll(fd, bytes);
    // Each step runs only while error is 0, so the first failure is the one reported, while close
    // runs in any case. The final mode is set after the content, so until then only the owner can
    // open the file.
    if (error == 0 && fchmod(fd, static_cast<mode_t>(mode)) != 0)
        error = errno;
    // Without this flush before the rename, a crash could leave the final name on a file whose
    // content never reached the disk.
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        return error;
    }
    // Flushing the folder makes the rename itself last through a crash. A failure here is not
    // reported, because the new file is already in place.
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return 0;
}

struct ProfileSnapshot::State {
    ProfileFileCheck check;
    bool readable = false; // the lookups see the file (also one that Check calls NotText)
    ProfileLines profile;
    // These hold views into profile.lines, so the lines must not be changed, added to or
    // reallocated once the constructor has filled this.
    std::vector<LineMeaning> meanings; // of profile.lines, one each, interpreted once

    ~State()
    {
        for (Text& line : profile.lines)
            WipeMemory(line.data(), line.size() * sizeof(char16_t));
    }

    // The first occurrence of the key in any section of that name.
    std::optional<Text> Find(const char16_t* appName, const char16_t* keyName) const
    {
        if (!appName || !keyName || !readable)
            return std::nullopt;
        const TextView section = Trim(appName);
        const TextView key = Trim(keyName);
        // Keys above the first header belong to no section and are never found.
        bool inSection = false;
        for (const LineMeaning& meaning : meanings) {
            if (meaning.kind == LineMeaning::Section)
                inSection = SameName(meaning.name, section);
            else if (inSection && meaning.kind == LineMeaning::Key && SameName(meaning.name, key))
                return Text(meaning.value);
        }
        return std::nullopt;
    }
};

// A null or empty name, or a failed read, leaves readable false, so every lookup on the snapshot
// yields its default.
ProfileSnapshot::ProfileSnapshot(const char16_t* fileName) : m_state(std::make_unique<State>())
{
    ProfileFileCheck& check = m_state->check;
    if (!fileName || !fileName[0])
        return;
    std::string bytes;
    const FileRead read = ReadWholeFile(Utf16ToNative(fileName), bytes);
    check.State = read.state;
    check.SystemError = read.error;
    if (read.state != ProfileFileState::Readable) {
        WipeMemory(bytes.data(), bytes.size());
        return;
    }
    m_state->readable = true;
    // This mark changes only the reported state; readable stays true and the lookups run on
    // whatever Decode makes of the bytes.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF)
        check.State = ProfileFileState::NotText; // UTF-16 big-endian: Windows does not read it either
    Text text = Decode(bytes);
    WipeMemory(bytes.data(), bytes.size());
    m_state->profile = SplitLines(text);
    WipeMemory(text.data(), text.size() * sizeof(char16_t));
    m_state->meanings.reserve(m_state->profile.lines.size());
    for (const Text& line : m_state->profile.lines) {
        if (line.find(u'\0') != Text::npos)
            check.State = ProfileFileState::NotText;
        const LineMeaning meaning = Interpret(line);
        if (meaning.kind == LineMeaning::Section)
            check.Sections.emplace_back(meaning.name);
        const TextView trimmed = Trim(line);
        // Section headers and stray text count as content; a file of blank lines and comments has
        // none.
        check.HasContent = check.HasContent || (!trimmed.empty() && trimmed.front() != u';');
        m_state->meanings.push_back(meaning);
    }
}

ProfileSnapshot::~ProfileSnapshot() = default;

const ProfileFileCheck& ProfileSnapshot::Check() const
{
    return m_state->check;
}

UINT ProfileSnapshot::GetInt(const char16_t* appName, const char16_t* keyName, int defaultValue) const
{
    std::optional<Text> value = m_state->Find(appName, keyName);
    const UINT number = IntegerValue(value, defaultValue);
    if (value)
        WipeMemory(value->data(), value->size() * sizeof(char16_t));
    return number;
}

DWORD ProfileSnapshot::GetString(const char16_t* appName, const char16_t* keyName,
                                 const char16_t* defaultValue, char16_t* buffer, DWORD size) const
{
    if (!buffer || size == 0)
        return 0;
    std::optional<Text> value = m_state->Find(appName, keyName);
    if (!value) {
        TextView fallback = defaultValue ? TextView(defaultValue, Length(defaultValue)) : TextView();
        // The default loses only its trailing blanks and keeps leading ones, unlike a value from
        // the file, which was trimmed at both ends before its quotes were removed.
        while (!fallback.empty() && IsBlank(fallback.back()))
            fallback.remove_suffix(1);
        value = Text(fallback);
    }
    // size includes the closing NUL. With size 4 and "hello", count is 3, the buffer holds "hel"
    // and 3 is returned; size 0 has already returned, so the subtraction cannot wrap.
    const std::size_t count = std::min<std::size_t>(value->size(), size - 1);
    value->copy(buffer, count);
    buffer[count] = u'\0';
    WipeMemory(value->data(), value->size() * sizeof(char16_t)); // it may be a password
    return static_cast<DWORD>(count);
}

UINT GetPrivateProfileIntW(const char16_t* appName, const char16_t* keyName, int defaultValue,
                           const char16_t* fileName)
{
    return ProfileSnapshot(fileName).GetInt(appName, keyName, defaultValue);
}

DWORD GetPrivateProfileStringW(const char16_t* appName, const char16_t* keyName, const char16_t* defaultValue,
                               char16_t* buffer, DWORD size, const char16_t* fileName)
{
    if (!buffer || size == 0)
        return 0;
    return ProfileSnapshot(fileName).GetString(appName, keyName, defaultValue, buffer, size);
}

BOOL WritePrivateProfileStringW(const char16_t* appName, const char16_t* keyName, const char16_t* value,
                                const char16_t* fileName)
{
    ProfileEdit edit(fileName);
    // Commit runs only when Write accepted the change. Deleting something absent also gives TRUE,
    // without touching the file.
    return edit.Write(appName, keyName, value) && edit.Commit() == 0 ? TRUE : FALSE;
}

struct ProfileEdit::State {
    WriteTarget target;
    bool changed = false;
};

ProfileEdit::ProfileEdit(const char16_t* fileName) : m_state(std::make_unique<State>())
{
    m_state->target = OpenForWriting(fileName);
}

// Nothing is saved here: changes without a successful Commit are dropped with the state.
ProfileEdit::~ProfileEdit() = default;

BOOL ProfileEdit::Write(const char16_t* appName, const char16_t* keyName, const char16_t* value)
{
    if (m_state->target.error != 0)
        return FALSE;
    switch (ApplyWrite(m_state->target.profile, appName, keyName, value)) {
    case Change::Refused:
        return FALSE;
    case Change::Changed:
        m_state->changed = true;
        return TRUE;
    case Change::Unchanged:
        return TRUE;
    }
    return FALSE;
}

int ProfileEdit::Commit()
{
    const WriteTarget& target = m_state->target;
    if (target.error != 0)
        return target.error;
    if (!m_state->changed)
        return 0;
    const int error = ReplaceFileWhole(target.path, Encode(target.profile), target.mode);
    // The flag is cleared only on success, so after a failure another Commit tries again with the
    // same lines.
    if (error == 0)
        m_state->changed = false;
    return error;
}

ProfileFileCheck ExamineProfileFile(const char16_t* fileName)
{
    return ProfileSnapshot(fileName).Check();
}

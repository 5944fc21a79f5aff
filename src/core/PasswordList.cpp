/*
 * Turns CSV text into rows of per-file passwords, matches those rows to queued files, and writes
 * lists of generated passwords back to disk. ReadPasswordList loads the bytes and hands them to
 * ParsePasswordList, which pulls records from a CsvReader and stores a device and inode with each
 * row whose file it finds. RowForItem looks rows up by that identity, GiveOwnPasswords copies the
 * chosen one into an item, and SettingForItem later lays it over the run's setting. In the other
 * direction FormatPasswordList builds the text that GeneratedListFile creates, then rewrites.
 * Buffers are sized ahead because a reallocation would leave password bytes in freed memory.
 */
#include "core/PasswordList.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/PasswordRules.h"
#include "core/PathIdentity.h"
#include "core/SecretWipe.h"
#include "core/StringIds.h"
#include "platform/DataProtection.h"
#include "platform/Utf8.h"

namespace core {

namespace {

// Covers the capacity and not just the size, since bytes of earlier, longer contents can remain
// past the current end. The wipe has to come before clear(), which only resets the length.
void WipeBytes(std::string& bytes)
{
    WipeMemory(bytes.data(), bytes.capacity());
    bytes.clear();
}

// Wipes the cells of a record, which may hold passwords.
struct Record {
    std::vector<std::string> cells;
    std::size_t line = 0;
    Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record()
    {
        for (std::string& cell : cells)
            WipeBytes(cell);
    }
};

// Folds ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97). Bytes of 128 and above
// pass unchanged, so UTF-8 sequences in a header cell stay intact.
std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    // Text of blanks alone has to leave here, because substr would throw on npos.
    if (begin == std::string::npos)
        return {};
    const std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Also makes each cell start out on the heap, so that moving it into a record hands over the
// buffer instead of copying its characters.
constexpr std::size_t kCellRoom = 256;

// RFC 4180 records, with a lone LF taken as a line end too (lists saved on Linux and macOS).
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : m_text(text) {}

    // The next record into `record`; false at the end. On a malformed record `error` is set.
    bool Next(Record& record, PasswordListError& error, std::size_t& errorLine)
    {
        record.cells.clear();
        if (m_pos >= m_text.size())
            return false;
        // Kept apart from m_line, which moves on when a quoted field spans lines; the record is
        // reported by the line it began on.
        record.line = m_line;
        // Room ahead, so that no growing buffer leaves a copy of a password behind unwiped.
        record.cells.reserve(64);
        std::string cell;
        cell.reserve(kCellRoom);
        bool quoted = false;    // inside a quoted field
        bool wasQuoted = false; // the field began with a quote and it is closed
        while (true) {
            if (m_pos >= m_text.size()) {
                // The missing quote could belong anywhere after the opening one, so the error
                // points to the start of the record and not to the end of the text.
                if (quoted) {
                    error = PasswordListError::Malformed;
                    errorLine = record.line;
                    WipeBytes(cell);
                    return true;
                }
                // The last record may lack a line end. After a final comma this adds an empty
                // cell, so `x,` counts as two cells.
                record.cells.push_back(std::move(cell));
                return true;
            }
            const char c = m_text[m_pos++];
            if (quoted) {
                if (c == '"') {
                    // Looks one byte ahead: two quotes inside a quoted field stand for one literal
                    // quote, and the second is skipped here so that it cannot close the field.
                    if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                        cell += '"';
                        ++m_pos;
                    } else {
                        quoted = false;
                        wasQuoted = true;
                    }
                } else {
                    // Line ends inside quotes belong to the cell, but they still count, or later
                    // error lines would be too low.
                    if (c == '\n')
                        ++m_line;
                    cell += c;
                }
                continue;
            }
            if (c == ',') {
                record.cells.push_back(std::move(cell));
                // The moved-from string has given its buffer away, so the next cell needs a new
                // one with its own room.
                cell = std::string();
                cell.reserve(kCellRoom);
                wasQuoted = false;
                continue;
            }
            // Only a CR directly before an LF is dropped. A lone CR in an unquoted field is kept
            // as part of the cell.
            if (c == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n')
                continue; // the LF ends the record
            if (c == '\n') {
                ++m_line;
                record.cells.push_back(std::move(cell));
                return true;
            }
            if (wasQuoted || c == '"') {
                // Text after a closing quote, or a quote inside an unquoted field.
                if (c == '"' && cell.empty() && !wasQuoted) {
                    quoted = true;
                    continue;
                }
                error = PasswordListError::Malformed;
                errorLine = m_line;
                WipeBytes(cell);
                return true;
            }
            cell += c;
        }
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
};

// An empty line, or a row of empty cells as spreadsheets save below their data.
bool BlankRecord(const Record& record)
{
    return std::all_of(record.cells.begin(), record.cells.end(),
                       [](const std::string& c) { return c.empty(); });
}

// Joins by plain concatenation, so `folder` must end with a slash: "/lists/" and "a.pdf" give
// "/lists/a.pdf". Parts such as ".." stay in the path; rows are matched by device and inode, so
// the spelling does not matter there.
std::u16string AbsoluteAgainst(const std::u16string& folder, const std::u16string& path)
{
    if (!path.empty() && path[0] == u'/')
        return path;
    return folder + path;
}

bool NeedsQuotes(std::string_view cell)
{
    // Spaces at either end are quoted as well, although the CSV syntax does not need it, so that a
    // reader that trims bare cells keeps them.
    return cell.find_first_of(",\"\r\n") != std::string_view::npos ||
           (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
}

// Takes the cell by value so that this copy of a possible password can be wiped here. `out` must
// already have room for the result, as FormatPasswordList arranges.
void AppendCell(std::string& out, std::string cell)
{
    if (!NeedsQuotes(cell)) {
        out += cell;
    } else {
        out += '"';
        for (char c : cell) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    WipeBytes(cell);
}

// Used for the path columns. ParsePasswordList reads the file cell with NativeToUtf16, while
// passwords go through the UTF-8 conversions in both directions.
std::string Narrow(const std::u16string& text)
{
    return Utf16ToNative(text);
}

// Returns 0 or an errno value. write may take only part of the bytes, so `done` marks where the
// next call resumes, and a call interrupted by a signal is repeated. The fsync makes success mean
// that the data was flushed, not merely handed to the kernel.
int WriteWhole(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Syncing a file does not by itself make its name in the folder durable, so the folder is synced
// too. "a.csv" leads to ".", "/a.csv" to "/", and "/x/a.csv" to "/x".
int SyncFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace

PasswordListRow::~PasswordListRow()
{
    WipeSecret(open);
    WipeSecret(owner);
}

GeneratedRow::~GeneratedRow()
{
    WipeSecret(open);
    WipeSecret(owner);
}

// The identity of `path` is looked up now, that of the rows was taken when the list was parsed.
// Hard links to one file therefore match each other, and a path without an identity matches
// nothing. The pointers refer into m_rows and hold only until the list is changed, moved from or
// destroyed.
std::vector<const PasswordListRow*> PasswordList::RowsFor(const std::u16string& path) const
{
    std::vector<const PasswordListRow*> found;
    const std::optional<FileIdentity> id = IdentityOf(path);
    if (!id)
        return found;
    // `exists` is tested first because a row whose file was not found still has device and inode
    // 0, which are no identity.
    for (const PasswordListRow& row : m_rows)
        if (row.exists && row.device == id->device && row.inode == id->inode)
            found.push_back(&row);
    return found;
}

// On failure the result carries the error and its line with an empty list, so a caller never gets
// part of one. A listed file that does not exist is no failure: its row is kept with `exists`
// false.
PasswordListLoad ParsePasswordList(std::string_view bytes, const std::u16string& folder)
{
    PasswordListLoad result;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    if (!IsValidUtf8(bytes)) {
        // No character of UTF-8 spans a line end, so the first line that is not UTF-8 holds it.
        std::size_t line = 1;
        // `<=` lets the last line be examined even when it is empty; for that line `end` is the
        // size, so `start` then passes it and the loop stops.
        for (std::size_t start = 0; start <= bytes.size(); ++line) {
            std::size_t end = bytes.find('\n', start);
            if (end == std::string_view::npos)
                end = bytes.size();
            if (!IsValidUtf8(bytes.substr(start, end - start)))
                break;
            start = end + 1;
        }
        result.error = PasswordListError::NotUtf8;
        result.line = line;
        return result;
    }

    CsvReader reader(bytes);
    Record header;
    std::size_t errorLine = 0;
    PasswordListError error = PasswordListError::None;
    // Blank lines before the header are skipped like any other.
    bool haveHeader = false;
    while (!haveHeader) {
        if (!reader.Next(header, error, errorLine)) {
            result.error = PasswordListError::NoFileColumn;
            result.line = 1;
            return result;
        }
        if (error != PasswordListError::None) {
            result.error = error;
            result.line = errorLine;
            return result;
        }
        haveHeader = !BlankRecord(header);
    }
    std::optional<std::size_t> fileColumn, openColumn, ownerColumn;
    for (std::size_t i = 0; i < header.cells.size(); ++i) {
        // Trimming and lowering apply to header names only, so " File " is accepted. Data cells
        // are taken exactly as written, because spaces can be part of a password or a file name.
        const std::string name = Lower(Trimmed(header.cells[i]));
        // Pointing at the column's slot lets one test below catch a repeated name for all three
        // columns. The "output" column of lists written here has no slot and is passed over, so
        // such a list can be read back.
        std::optional<std::size_t>* slot = name == kFileColumn                  ? &fileColumn
                                           : name == kOpenPasswordColumn        ? &openColumn
                                           : name == kPermissionsPasswordColumn ? &ownerColumn
                                                                                : nullptr;
        if (slot == nullptr)
            continue; // other columns are the spreadsheet's own
        if (*slot) {
            result.error = PasswordListError::DoubleColumn;
            result.line = header.line;
            return result;
        }
        *slot = i;
    }
    if (!fileColumn) {
        // A spreadsheet set to a language that writes decimal commas saves its CSV with
        // semicolons: the whole header is one cell then, and the user needs to know why.
        const bool semicolons = header.cells.size() == 1 && header.cells[0].find(';') != std::string::npos &&
                                Lower(header.cells[0]).find(kFileColumn) != std::string::npos;
        result.error = semicolons ? PasswordListError::Semicolons : PasswordListError::NoFileColumn;
        result.line = header.line;
        return result;
    }
    // Without either column every listed file would be written unprotected: a header spelled
    // "Open password" says what the user meant, not that the files need no password.
    if (!openColumn && !ownerColumn) {
        result.error = PasswordListError::NoPasswordColumn;
        result.line = header.line;
        return result;
    }

    std::size_t rowNumber = 1; // the header
    // Each record ends at an LF or at the end of the text, so the number of LFs plus one is an
    // upper bound. The vector then never has to move rows that hold passwords.
    result.list.Rows().reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    while (true) {
        Record record;
        if (!reader.Next(record, error, errorLine))
            break;
        if (error != PasswordListError::None) {
            result.error = error;
            result.line = errorLine;
            result.list.Clear();
            return result;
        }
        ++rowNumber;
        if (BlankRecord(record))
            continue;
        // A row of another width may come from an unquoted comma, which would shift a password
        // into the wrong column, so the whole list is refused. Blank rows have already been
        // skipped and may have any width.
        if (record.cells.size() != header.cells.size()) {
            result.error = PasswordListError::Malformed;
            result.line = record.line;
            result.list.Clear();
            return result;
        }
        PasswordListRow row;
        row.row = rowNumber;
        row.line = record.line;
        const std::string& file = record.cells[*fileColumn];
        if (file.empty()) {
            result.error = PasswordListError::EmptyFile;
            result.line = record.line;
            result.list.Clear();
            return result;
        }
        row.path = AbsoluteAgainst(folder, NativeToUtf16(file));
        // Recorded once, here; a file that appears or is replaced later will not match this row.
        if (const std::optional<FileIdentity> id = IdentityOf(row.path)) {
            row.exists = true;
            row.device = id->device;
            row.inode = id->inode;
        }
        if (openColumn)
            row.open = Utf8ToUtf16(record.cells[*openColumn]);
        if (ownerColumn)
            row.owner = Utf8ToUtf16(record.cells[*ownerColumn]);
        result.list.Rows().push_back(std::move(row));
    }
    return result;
}

PasswordListLoad ReadPasswordList(const std::u16string& path)
{
    PasswordListLoad result;
    const std::string native = Utf16ToNative(path);
    // O_NONBLOCK keeps the open from waiting for a writer when the path names a pipe, which the
    // S_ISREG test then turns away. Reads of a regular file are unaffected.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.error = PasswordListError::Unreadable;
        result.systemError = errno;
        return result;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks about the open descriptor and not the path, so type, size and mode belong to the very
    // file that is read below.
    if (::fstat(fd, &st) != 0) {
        result.error = PasswordListError::Unreadable;
        result.systemError = errno;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = PasswordListError::NotRegular;
        return result;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxPasswordListBytes) {
        result.error = PasswordListError::TooLarge;
        return result;
    }
    std::string bytes;
    // With the whole size reserved, the appends do not reallocate as long as the file keeps that
    // size.
    bytes.reserve(static_cast<std::size_t>(st.st_size) + 1);
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = PasswordListError::Unreadable;
            result.systemError = errno;
            WipeMemory(buffer, sizeof buffer);
            WipeBytes(bytes);
            return result;
        }
        if (n == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxPasswordListBytes) {
            // It grew while it was read.
            result.error = PasswordListError::TooLarge;
            WipeMemory(buffer, sizeof buffer);
            WipeBytes(bytes);
            return result;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    WipeMemory(buffer, sizeof buffer);
    const std::size_t slash = path.rfind(u'/');
    // Keeps the slash that AbsoluteAgainst relies on: "/a/b.csv" gives "/a/", and a bare "b.csv"
    // gives "./".
    const std::u16string folder = slash == std::u16string::npos ? u"./" : path.substr(0, slash + 1);
    const bool others = (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
    // This replaces the whole result, so `readableByOthers` can only be set afterwards. The rows
    // own their strings, which is why `bytes` can be wiped once parsing returns.
    result = ParsePasswordList(bytes, folder);
    result.readableByOthers = others;
    WipeBytes(bytes);
    return result;
}

// The open password is tested first, so when both are refused only its column is named.
std::optional<std::string_view> RefusedColumn(const PasswordListRow& row, const EncryptSetting& setting)
{
    if (!RefusedPasswordCharacters(row.open, setting.Version).empty())
        return kOpenPasswordColumn;
    if (setting.Components != kEncryptAttachmentsOnly &&
        !RefusedPasswordCharacters(row.owner, setting.Version).empty())
        return kPermissionsPasswordColumn;
    return std::nullopt;
}

UINT PasswordListErrorId(PasswordListError error)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when one is added. The return after the switch serves values outside the enumeration.
    switch (error) {
    case PasswordListError::None:
        return 0;
    case PasswordListError::Unreadable:
        return ids::ListUnreadable;
    case PasswordListError::NotRegular:
        return ids::ListNotRegular;
    case PasswordListError::TooLarge:
        return ids::ListTooLarge;
    case PasswordListError::NotUtf8:
        return ids::ListNotUtf8;
    case PasswordListError::Malformed:
        return ids::ListMalformed;
    case PasswordListError::NoFileColumn:
        return ids::ListNoFileColumn;
    case PasswordListError::DoubleColumn:
        return ids::ListDoubleColumn;
    case PasswordListError::EmptyFile:
        return ids::ListEmptyFile;
    case PasswordListError::NoPasswordColumn:
        return ids::ListNoPasswordColumn;
    case PasswordListError::Semicolons:
        return ids::ListSemicolons;
    }
    return 0;
}

void DropOwnPasswords(FileItem& item)
{
    WipeSecret(item.OwnOpenPassword);
    WipeSecret(item.OwnOwnerPassword);
    item.OwnPasswords = false;
    // 0 can stand for "no row" because the header is row 1 and data rows start at 2.
    item.ListRow = 0;
}

// A null result has two meanings, told apart by `conflict`: {0, 0} when no row names the file, or
// two row numbers when rows disagree. If rows 3 and 7 name one file with different passwords, it
// receives {3, 7}. Repeated rows with equal passwords are accepted and the first is returned, as a
// pointer into `list`.
const PasswordListRow* RowForItem(const PasswordList& list, const FileItem& item,
                                  std::pair<std::size_t, std::size_t>& conflict)
{
    conflict = {0, 0};
    const std::vector<const PasswordListRow*> rows = list.RowsFor(item.FullPath());
    if (rows.empty())
        return nullptr;
    for (const PasswordListRow* row : rows)
        if (row->open != rows.front()->open || row->owner != rows.front()->owner) {
            conflict = {rows.front()->row, row->row};
            return nullptr;
        }
    return rows.front();
}

// Empty passwords are taken over too. An item given a row with both cells empty still has
// OwnPasswords set, and SettingForItem then turns both passwords off instead of falling back to
// the run's.
void GiveOwnPasswords(FileItem& item, const PasswordListRow& row)
{
    item.OwnPasswords = true;
    item.ListRow = row.row;
    AssignSecret(item.OwnOpenPassword, row.open);
    AssignSecret(item.OwnOwnerPassword, row.owner);
}

EncryptSetting SettingForItem(const EncryptSetting& setting, const FileItem& item)
{
    EncryptSetting out = setting;
    if (!item.OwnPasswords)
        return out;
    // The copy still holds the run's passwords at this point; they are cleared first so that none
    // of them remains in use beside the item's own.
    WipePasswords(out);
    out.UseOpenPassword = item.OwnOpenPassword.empty() ? 0 : 1;
    out.UseOwnerPassword = item.OwnOwnerPassword.empty() ? 0 : 1;
    // At "attachments only" the open password is the one that opens the attachments.
    AssignSecret(out.OpenPassword, item.OwnOpenPassword);
    AssignSecret(out.AttachPassword, item.OwnOpenPassword);
    AssignSecret(out.OwnerPassword, item.OwnOwnerPassword);
    return out;
}

std::u16string GeneratePassword()
{
    // With the 55 characters of the alphabet `limit` is 220. Byte 219 gives index 219 % 55 = 54,
    // the last one, and bytes 220 to 255 are dropped. Without that, the first 36 characters would
    // have 5 chances in 256 and the others 4.
    constexpr std::size_t n = kPasswordAlphabet.size();
    // Bytes at or above the largest multiple of n are drawn again, so that every character is
    // equally likely.
    constexpr unsigned limit = 256 - 256 % n;
    std::u16string password;
    password.reserve(kGeneratedPasswordLength);
    unsigned char pool[64];
    // Goes round again when dropped bytes or a short read leave the password incomplete. The inner
    // loop trusts only the `got` bytes just delivered.
    while (password.size() < kGeneratedPasswordLength) {
        const ssize_t got = ::getrandom(pool, sizeof pool, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Saved before the wipe, as a later call may change errno.
            const int error = errno;
            WipeSecret(password);
            throw std::system_error(error, std::generic_category(), "getrandom");
        }
        for (ssize_t i = 0; i < got && password.size() < kGeneratedPasswordLength; ++i)
            if (pool[i] < limit)
                password += static_cast<char16_t>(kPasswordAlphabet[pool[i] % n]);
    }
    // The drawn bytes determine the password, so they are as secret as the password itself.
    WipeMemory(pool, sizeof pool);
    return password;
}

std::string FormatPasswordList(const std::vector<GeneratedRow>& rows)
{
    // Room for the longest form (three UTF-8 bytes per UTF-16 unit, every quote doubled), so that
    // the text never moves and leaves a copy of a password behind.
    std::size_t room = 128;
    // The 16 covers what a row adds around its text: four pairs of quotes, three commas and CRLF
    // make 13. The 128 covers the header line of 48 bytes. Any column added here needs its share
    // in this sum.
    for (const GeneratedRow& row : rows)
        room += 6 * (row.file.size() + row.open.size() + row.owner.size() + row.output.size()) + 16;
    std::string out;
    out.reserve(room);
    out += std::string(kFileColumn) + "," + std::string(kOpenPasswordColumn) + "," +
           std::string(kPermissionsPasswordColumn) + "," + std::string(kOutputColumn) + "\r\n";
    for (const GeneratedRow& row : rows) {
        AppendCell(out, Narrow(row.file));
        out += ',';
        AppendCell(out, Utf16ToUtf8(row.open));
        out += ',';
        AppendCell(out, Utf16ToUtf8(row.owner));
        out += ',';
        AppendCell(out, Narrow(row.output));
        out += "\r\n";
    }
    return out;
}

int GeneratedListFile::Create(const std::u16string& path, const std::vector<GeneratedRow>& rows)
{
    const std::string native = Utf16ToNative(path);
    // O_EXCL makes the open fail if anything has this name, so every later step, the unlink
    // included, deals with a file created by this call.
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    // The umask may only take bits away; 0600 is asked whatever it is.
    ::fchmod(fd, 0600);
    std::string text = FormatPasswordList(rows);
    int error = WriteWhole(fd, text);
    WipeBytes(text);
    // A close error counts only when nothing failed before it, so the first cause is the one
    // returned.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = SyncFolderOf(native);
    if (error != 0) {
        ::unlink(native.c_str());
        return error;
    }
    // Set only after full success, so a failed Create leaves the object pointing at whatever it
    // named before.
    m_path = path;
    return 0;
}

// Needs a path from the constructor or from a successful Create. A nonzero result does not always
// mean that the old list is still there: if only the final folder sync fails, the new one has
// already taken its place.
int GeneratedListFile::Rewrite(const std::vector<GeneratedRow>& rows) const
{
    const std::string native = Utf16ToNative(m_path);
    const std::size_t slash = native.rfind('/');
    // The temporary file goes into the list's own folder because rename cannot cross file systems.
    // A path without a slash gives an empty prefix, meaning the current folder.
    const std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
    std::string temporary = folder + ".tessaro-list-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return errno;
    std::string text = FormatPasswordList(rows);
    int error = WriteWhole(fd, text);
    WipeBytes(text);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // Renamed only after WriteWhole has synced the contents; in the other order a crash could
    // leave the list's name on a file with missing data.
    if (error == 0 && ::rename(temporary.c_str(), native.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    return SyncFolderOf(native);
}

} // namespace core

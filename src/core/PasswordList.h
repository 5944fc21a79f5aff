// A password for each file: a CSV list (RFC 4180, UTF-8, an optional byte-order mark, a header row)
// whose rows give files their own open and permissions passwords, and the lists this program
// writes for passwords it made itself. Passwords read or made here live in memory only and are
// wiped when their row goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/JobModel.h"
#include "platform/WinDefs.h"

namespace core {

// The largest password list read, in bytes.
constexpr std::uint64_t kMaxPasswordListBytes = 64ull * 1024 * 1024;

// The column names of a list, as the header row spells them.
inline constexpr std::string_view kFileColumn = "file";
inline constexpr std::string_view kOpenPasswordColumn = "open_password";
inline constexpr std::string_view kPermissionsPasswordColumn = "permissions_password";
inline constexpr std::string_view kOutputColumn = "output";

// One row of a list. `row` is the row number as a spreadsheet shows it (the header is row 1).
struct PasswordListRow {
    std::size_t row = 0;
    std::size_t line = 0; // the line of the file where the row begins
    std::u16string path;  // the file as named, made absolute against the list's folder
    bool exists = false;  // the file exists: device and inode say which it is
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::u16string open;  // empty: no open password
    std::u16string owner; // empty: no permissions password

    PasswordListRow() = default;
    PasswordListRow(const PasswordListRow&) = delete;
    PasswordListRow& operator=(const PasswordListRow&) = delete;
    PasswordListRow(PasswordListRow&&) = default;
    PasswordListRow& operator=(PasswordListRow&&) = default;
    ~PasswordListRow();
};

enum class PasswordListError {
    None,
    Unreadable,   // cannot be opened or read: `systemError`
    NotRegular,   // a folder, a pipe, a device
    TooLarge,     // larger than kMaxPasswordListBytes
    NotUtf8,      // at `line`
    Malformed,    // a quote out of place, an unterminated quoted field, or a row of another width, at `line`
    NoFileColumn, // the header row has no "file" column
    DoubleColumn, // the header row names a column twice, at `line` 1
    EmptyFile,    // a row's file cell is empty, at `line`
    NoPasswordColumn, // the header row names neither password column, at `line`
    Semicolons,       // the header row is one cell of names separated by semicolons, at `line`
};

class PasswordList {
public:
    PasswordList() = default;
    PasswordList(PasswordList&&) = default;
    PasswordList& operator=(PasswordList&&) = default;
    PasswordList(const PasswordList&) = delete;
    PasswordList& operator=(const PasswordList&) = delete;

    const std::vector<PasswordListRow>& Rows() const { return m_rows; }
    std::vector<PasswordListRow>& Rows() { return m_rows; }
    bool Empty() const { return m_rows.empty(); }
    // Every row that names the file at `path` (same device and inode), in list order.
    std::vector<const PasswordListRow*> RowsFor(const std::u16string& path) const;
    // Wipes every password and forgets the rows.
    void Clear() { m_rows.clear(); }

private:
    std::vector<PasswordListRow> m_rows;
};

struct PasswordListLoad {
    PasswordListError error = PasswordListError::None;
    std::size_t line = 0;
    int systemError = 0;
    bool readableByOthers = false; // the file's mode lets users other than its owner read it
    PasswordList list;
    explicit operator bool() const { return error == PasswordListError::None; }
};

// Parses the bytes of a list; relative paths are taken against `folder` (absolute, ending with '/').
PasswordListLoad ParsePasswordList(std::string_view bytes, const std::u16string& folder);

// The string-table text that tells `error`: "%1" the list, "%2" the line (or, for Unreadable, the
// system's error text). 0 for None.
UINT PasswordListErrorId(PasswordListError error);

// Reads and parses the list at `path` (a regular file of at most kMaxPasswordListBytes; symbolic
// links followed). The bytes read are wiped once parsed.
PasswordListLoad ReadPasswordList(const std::u16string& path);

// The column of `row` whose password the level of `setting` cannot carry
// (RefusedPasswordCharacters), or nothing. With Components 3 only the open password is used (it
// opens the attachments) and only it is checked.
std::optional<std::string_view> RefusedColumn(const PasswordListRow& row, const EncryptSetting& setting);

// Gives `item` the passwords of `row` (copies), which then replace the settings' passwords for it.
void GiveOwnPasswords(FileItem& item, const PasswordListRow& row);

// Wipes the passwords `item` had from a list and forgets that it had them; its unlock password stays.
void DropOwnPasswords(FileItem& item);

// The passwords a list gives `item`: the row that names its file, when every row that does gives
// the same passwords. `conflict` receives the row numbers of two that disagree (else 0, 0).
const PasswordListRow* RowForItem(const PasswordList& list, const FileItem& item,
                                  std::pair<std::size_t, std::size_t>& conflict);

// The protection setting that the run with `setting` applies to `item`: the item's own passwords
// where it has them, each on when it is not empty, and otherwise `setting` itself. The
// permissions, the level and the scope are always the run's. The caller wipes the copy.
EncryptSetting SettingForItem(const EncryptSetting& setting, const FileItem& item);

// The characters generated passwords are made of: letters and digits without those easily
// taken for another (0 O o, 1 I l i, and no others).
inline constexpr std::string_view kPasswordAlphabet =
    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789";
constexpr std::size_t kGeneratedPasswordLength = 20;

// A fresh password of kGeneratedPasswordLength characters of kPasswordAlphabet, each drawn
// uniformly from the system's random source (getrandom). Raises std::system_error when the
// source cannot be read.
std::u16string GeneratePassword();

// One row of a list this program writes.
struct GeneratedRow {
    std::u16string file;
    std::u16string open;
    std::u16string owner;
    std::u16string output; // empty until the copy is named
    GeneratedRow() = default;
    GeneratedRow(const GeneratedRow&) = delete;
    GeneratedRow& operator=(const GeneratedRow&) = delete;
    GeneratedRow(GeneratedRow&&) = default;
    GeneratedRow& operator=(GeneratedRow&&) = default;
    ~GeneratedRow();
};

// The CSV text of a list: the header row file,open_password,permissions_password,output and one
// row per entry, CRLF line ends, fields quoted where RFC 4180 needs it. The caller wipes it.
std::string FormatPasswordList(const std::vector<GeneratedRow>& rows);

// A list file this program creates: mode 0600, never over an existing file.
class GeneratedListFile {
public:
    GeneratedListFile() = default;
    // The list this program created at `path` earlier, for Rewrite.
    explicit GeneratedListFile(std::u16string path) : m_path(std::move(path)) {}
    // Creates `path` (O_EXCL, mode 0600) and writes `rows` whole, then syncs the file and its
    // folder, so that the passwords are on disk before any copy that needs them exists. 0 on
    // success, else the errno (EEXIST when the file exists; a file begun is removed).
    int Create(const std::u16string& path, const std::vector<GeneratedRow>& rows);
    // Writes `rows` again (with their outputs) into a temporary file beside the list, syncs it and
    // renames it over the list, so that the list is whole at every moment. 0 or the errno.
    int Rewrite(const std::vector<GeneratedRow>& rows) const;
    const std::u16string& Path() const { return m_path; }

private:
    std::u16string m_path;
};

} // namespace core

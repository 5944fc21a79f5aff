// A password for each file in the main window: "Password list…", "Generate passwords…" and "Clear
// password list" of the menus, the rows given to the listed files, and what Start checks and
// tells before a run. The list and its passwords live in memory only.
#include "mainwnd/CTessaroForm.h"

#include <cerrno>

#include "core/RunWarnings.h"
#include "core/SecretWipe.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "platform/qt/Shell.h"
#include "settings/LangString.h"

namespace ids = core::ids;

namespace {

const std::vector<std::pair<std::u16string, std::u16string>> kListFilter = {{u"CSV", u"*.csv;*.CSV"}};

} // namespace

void CTessaroForm::LoadPasswordListByDialog()
{
    if (IsRunActive())
        return;
    const std::vector<std::u16string> chosen =
        GetOpenFileNames(m_hWnd, LangString(ids::OpenPasswordListTitle), kListFilter, false);
    if (!chosen.empty())
        UsePasswordList(chosen.front(), true);
}

// Reads the file into a separate result first, so a list that fails to load changes neither the
// current one nor any item. On success every item is matched anew. True means the list is in use,
// not that every file has a row: files without one are only counted, and told when tellMissing is
// set.
bool CTessaroForm::UsePasswordList(const std::u16string& path, bool tellMissing)
{
    core::PasswordListLoad load = core::ReadPasswordList(path);
    if (!load) {
        // The message's second value depends on the error: the system's reason when the file could
        // not be read, otherwise the line at which the list is wrong.
        const std::u16string second = load.error == core::PasswordListError::Unreadable
                                          ? SystemErrorText(load.systemError)
                                          : DecimalText(load.line);
        ShowLangMessageFormatted(core::PasswordListErrorId(load.error), ids::WrongCaption, MB_OK,
                                 {path, second});
        return false; // the list in use, if any, stays
    }
    if (load.readableByOthers)
        ShowLangMessageFormatted(ids::ListReadableByOthers, ids::Warning, MB_OK, {path});
    m_passwordList = std::move(load.list);
    m_passwordListPath = path;
    // A list counts as one the user supplied until GeneratePasswordsByDialog says otherwise after
    // this call. Without this reset, NoteOutputsInGeneratedList could rewrite a file the program
    // did not create.
    m_passwordListGenerated = false;
    for (FileItem& item : m_items)
        MatchPasswordRow(item);
    if (m_filelist)
        m_filelist->Invalidate();
    const std::size_t missing = FilesWithoutRow();
    if (tellMissing && missing > 0)
        ShowLangMessageFormatted(ids::ListFilesWithoutRow, ids::Notice, MB_OK, {DecimalText(missing), path});
    return true;
}

// An empty path is the sign that no list is in use. Passwords from an earlier list are dropped
// when no row is found, so an item never keeps those of a replaced list. A conflict between rows
// is not told here; CheckPasswordListForStart looks again and names both rows.
void CTessaroForm::MatchPasswordRow(FileItem& item)
{
    if (m_passwordListPath.empty()) {
        core::DropOwnPasswords(item);
        return;
    }
    std::pair<std::size_t, std::size_t> conflict;
    if (const core::PasswordListRow* row = core::RowForItem(m_passwordList, item, conflict))
        core::GiveOwnPasswords(item, *row);
    else
        core::DropOwnPasswords(item);
}

// Relies on OwnPasswords, so the count is right only after the items have been matched against the
// current list.
std::size_t CTessaroForm::FilesWithoutRow() const
{
    std::size_t missing = 0;
    for (const FileItem& item : m_items)
        if (!item.OwnPasswords)
            ++missing;
    return missing;
}

// Builds one row for each listed file, writes them to a new file, then loads that file through
// UsePasswordList. Items get their passwords only from the list read back, so a failed write
// leaves them and the current list unchanged.
void CTessaroForm::GeneratePasswordsByDialog()
{
    if (IsRunActive())
        return;
    if (m_items.Empty()) {
        ShowLangMessage(ids::EmptyList, ids::Notice, MB_OK);
        return;
    }
    const std::u16string path = GetSaveFileName(m_hWnd, LangString(ids::SavePasswordListTitle), kListFilter,
                                                u"passwords.csv", nullptr,
                                                false); // an existing file is refused below, never replaced
    if (path.empty())
        return;
    std::vector<core::GeneratedRow> rows;
    for (const FileItem& item : m_items) {
        core::GeneratedRow row;
        row.file = item.FullPath();
        // Generates the kinds that are switched on, or both when neither is. For instance, with
        // only the owner password in use, open stays empty; with both switches at 0, both
        // conditions hold.
        if (m_encrypt.UseOpenPassword != 0 || m_encrypt.UseOwnerPassword == 0)
            row.open = core::GeneratePassword();
        // When only attachments are encrypted, the owner column stays empty whatever the switches
        // say.
        if (m_encrypt.Components != core::kEncryptAttachmentsOnly &&
            (m_encrypt.UseOwnerPassword != 0 || m_encrypt.UseOpenPassword == 0))
            row.owner = core::GeneratePassword();
        rows.push_back(std::move(row));
    }
    // On disk and synced before any copy that needs its passwords can exist.
    core::GeneratedListFile file;
    // An existing file gets its own message, as the user can solve that by choosing another name;
    // other errors show the system's reason.
    if (const int error = file.Create(path, rows); error != 0) {
        if (error == EEXIST)
            ShowLangMessageFormatted(ids::GeneratedListExists, ids::WrongCaption, MB_OK, {path});
        else
            ShowLangMessageFormatted(ids::GeneratedListNotWritten, ids::WrongCaption, MB_OK,
                                     {path, SystemErrorText(error)});
        return;
    }
    // From here the list is the one in use, read back as any other list is.
    if (UsePasswordList(path, true)) {
        // Must follow UsePasswordList, which resets this flag on every successful load.
        m_passwordListGenerated = true;
        ShowLangMessageFormatted(ids::GeneratedListSaved, ids::Notice, MB_OK,
                                 {DecimalText(rows.size()), path});
    }
}

// Clearing the path is what makes the other methods treat the list as absent, so list, path and
// flag go together. The items are visited too because each holds passwords given to it earlier.
void CTessaroForm::ClearPasswordList()
{
    if (IsRunActive())
        return;
    m_passwordList.Clear();
    m_passwordListPath.clear();
    m_passwordListGenerated = false;
    for (FileItem& item : m_items)
        core::DropOwnPasswords(item);
    if (m_filelist)
        m_filelist->Invalidate();
}

// Matches every item again instead of relying on the load, because both the items and the
// encryption settings may have changed since. A conflict or a refused row stops at the first one
// found, while files without a row are counted to the end and told as one number. Items already
// passed keep their refreshed passwords even when the start is refused.
bool CTessaroForm::CheckPasswordListForStart()
{
    if (m_passwordListPath.empty())
        return true;
    std::size_t missing = 0;
    for (FileItem& item : m_items) {
        std::pair<std::size_t, std::size_t> conflict;
        const core::PasswordListRow* row = core::RowForItem(m_passwordList, item, conflict);
        // The pair holds the numbers of two rows that disagree about this file; a first number of
        // 0 means there is no conflict.
        if (conflict.first != 0) {
            ShowLangMessageFormatted(ids::ListRowsDisagreeStart, ids::Notice, MB_OK,
                                     {DecimalText(conflict.first), DecimalText(conflict.second)});
            return false;
        }
        if (row == nullptr) {
            core::DropOwnPasswords(item);
            ++missing;
            continue;
        }
        if (const std::optional<std::string_view> column = core::RefusedColumn(*row, m_encrypt)) {
            ShowLangMessageFormatted(ids::ListRowRefusedStart, ids::Notice, MB_OK,
                                     {DecimalText(row->row), Utf8ToUtf16(std::string(*column))});
            return false;
        }
        core::GiveOwnPasswords(item, *row); // the row as the list holds it now
    }
    if (missing > 0) {
        // Dropped passwords remove the key sign from the state cells, so the rows have to be
        // repainted.
        if (m_filelist)
            m_filelist->Invalidate();
        ShowLangMessageFormatted(ids::ListStartRefused, ids::Notice, MB_OK, {DecimalText(missing)});
        return false;
    }
    return true;
}

// Without warnings the run goes on unasked. Otherwise each kind with a count above 0 adds one
// line, and only OK lets the run start. For example, 3 signed files alone bring up the notice for
// signed files with the number 3; 2 signed files plus another kind bring up the combined message
// with two lines.
bool CTessaroForm::ConfirmRunWarnings()
{
    const core::WarningCounts counts = core::CountWarnings(m_items, m_encrypt);
    std::u16string lines;
    std::size_t kinds = 0;
    for (std::size_t kind = 0; kind < counts.size(); ++kind) {
        if (counts[kind] == 0)
            continue;
        // The position in the counts is the value of the RunWarning, so the two must keep the same
        // order.
        const auto warning = static_cast<core::RunWarning>(kind);
        if (!lines.empty())
            lines += u"\n";
        lines += LangString(core::WarningTextId(warning, m_encrypt), {DecimalText(counts[kind])});
        ++kinds;
    }
    if (kinds == 0)
        return true;
    const std::size_t signedFiles = counts[static_cast<std::size_t>(core::RunWarning::Signed)];
    if (kinds == 1 && signedFiles > 0) // the notice it has always been
        return ShowLangMessageFormatted(ids::SignedInputsStart, ids::Warning, MB_OKCANCEL | MB_ICONWARNING,
                                        {DecimalText(signedFiles)}) == IDOK;
    return ShowLangMessageFormatted(ids::WarningsStartAnyway, ids::Warning, MB_OKCANCEL | MB_ICONWARNING,
                                    {lines}) == IDOK;
}

// Adds the output names of the last run to a list this program generated; a list the user loaded
// is never rewritten. Rows are rebuilt from the loaded list, not from the items, so a row stays
// even when its file has left the window.
void CTessaroForm::NoteOutputsInGeneratedList()
{
    if (!m_passwordListGenerated || m_passwordListPath.empty() || m_run.Records().empty())
        return;
    std::vector<core::GeneratedRow> rows;
    for (const core::PasswordListRow& row : m_passwordList.Rows()) {
        // The output stays empty unless a completed record has this row's path as its source. The
        // search does not stop at a match, so if one source was completed twice, the later
        // record's output is kept.
        core::GeneratedRow out;
        out.file = row.path;
        core::AssignSecret(out.open, row.open);
        core::AssignSecret(out.owner, row.owner);
        // The list was written from the items' own paths, which the run's records carry too.
        for (const core::RunRecord& record : m_run.Records())
            if (record.result == core::RunResult::Completed && record.source == row.path)
                out.output = record.output;
        rows.push_back(std::move(out));
    }
    // The passwords are on disk already; only the names are new.
    if (const int error = core::GeneratedListFile(m_passwordListPath).Rewrite(rows); error != 0)
        ShowLangMessageFormatted(ids::GeneratedListOutputsMissing, ids::Warning, MB_OK,
                                 {m_passwordListPath, SystemErrorText(error)});
}

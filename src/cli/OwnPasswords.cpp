/*
 * Ties passwords to the inputs held in the owner's FileList, either from a list that was read or
 * freshly generated, and reports what the user should know about them. A loaded list goes to
 * ApplyPasswordList, which matches rows to inputs, stores the passwords in the items and refuses
 * the inputs it cannot serve. GeneratePasswordsFor fills the same items and also returns the rows.
 * TellWarnings only reads the items, so it must come after whatever sets their passwords if the
 * warnings are to reflect them.
 */
#include "cli/OwnPasswords.h"

#include <algorithm>
#include <set>

#include "cli/OutputText.h"
#include "cli/PathText.h"
#include "core/RunWarnings.h"
#include "core/SecretWipe.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"

namespace cli {

namespace ids = core::ids;

namespace {

// Unlike Tell, this takes UTF-16 arguments and puts the localized word for a warning before the
// text. It escapes nothing, so callers pass names through EscapeName first.
void Warn(std::FILE* err, UINT textId, const std::vector<std::u16string>& arguments)
{
    const std::string line = "tessaro-batch: " + Utf16ToUtf8(LangString(ids::Warning)) + ": " +
                             Utf16ToUtf8(LangString(textId, arguments)) + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

} // namespace

std::optional<core::PasswordList> LoadPasswordListOption(const std::string& path, std::FILE* err)
{
    // The absolute path serves only for reading; messages show the path as it was given, escaped.
    const std::string absolute = AbsolutePath(path);
    core::PasswordListLoad load = core::ReadPasswordList(NativeToUtf16(absolute));
    const std::string name = EscapeName(path);
    const std::string line = std::to_string(load.line);
    if (!load) {
        const std::string second = load.error == core::PasswordListError::Unreadable
                                       ? Utf16ToUtf8(SystemErrorText(load.systemError))
                                       : line;
        Tell(err, core::PasswordListErrorId(load.error), {name, second});
        return std::nullopt;
    }
    if (load.readableByOthers)
        Warn(err, ids::ListReadableByOthers, {Utf8ToUtf16(name)});
    // The list is a member of a local, which a plain return would copy; the move avoids that.
    return std::move(load.list);
}

void ApplyPasswordList(CliOwner& owner, const core::PasswordList& list, const std::string& listPath,
                       const EncryptSetting& encrypt, std::FILE* err)
{
    // Filled with every row that names an input, before one is chosen. Rows that disagree or are
    // refused therefore count as used and are not reported a second time as unused.
    std::set<std::size_t> used; // row numbers
    FileItemList& items = owner.FileList();
    const std::u16string listName = NativeToUtf16(listPath);
    // The index advances only after an input is accepted. After a refusal the loop relies on
    // RefuseItem taking the input out of the list, so that the next one stands at the same index.
    for (std::size_t i = 0; i < items.Count();) {
        FileItem& item = items.At(i);
        const std::u16string path = item.FullPath();
        for (const core::PasswordListRow* row : list.RowsFor(path))
            used.insert(row->row);
        std::pair<std::size_t, std::size_t> conflict;
        const core::PasswordListRow* row = core::RowForItem(list, item, conflict);
        std::optional<std::string_view> column;
        if (row != nullptr)
            column = core::RefusedColumn(*row, encrypt);
        UINT refusal = 0;
        std::vector<std::u16string> arguments;
        // A conflict is tested before a missing row, so two rows that disagree, say 4 and 9, are
        // reported by number whatever RowForItem returned. Zero in conflict.first means no
        // conflict.
        if (conflict.first != 0) {
            refusal = ids::ListRowsDisagree;
            arguments = {DecimalText(conflict.first), DecimalText(conflict.second)};
        } else if (row == nullptr) {
            refusal = ids::ListNoRow;
            arguments = {listName};
        } else if (column) {
            refusal = ids::ListRowRefused;
            arguments = {DecimalText(row->row), Utf8ToUtf16(std::string(*column))};
        }
        if (refusal != 0) {
            std::vector<std::string> told;
            // Only the list's name can hold characters that need escaping; the other arguments are
            // decimal numbers and a column name. RefuseItem below gets the unescaped arguments.
            for (const std::u16string& argument : arguments)
                told.push_back(refusal == ids::ListNoRow ? EscapeName(argument) : Utf16ToUtf8(argument));
            const std::string text =
                "tessaro-batch: " + EscapeName(path) + ": " + MessageText(refusal, told) + "\n";
            std::fwrite(text.data(), 1, text.size(), err);
            std::fflush(err);
            // This has to come before RefuseItem, while the index still stands for this input.
            owner.SetOwnPasswordsWord(i, "");
            owner.RefuseItem(i, refusal, arguments);
            continue;
        }
        // The row cannot be null here, since a null row has set a refusal above.
        core::GiveOwnPasswords(item, *row);
        ++i;
    }
    for (const core::PasswordListRow& row : list.Rows())
        if (!used.count(row.row))
            Warn(err, ids::ListRowUnused, {DecimalText(row.row), Utf8ToUtf16(EscapeName(row.path))});
}

std::vector<core::GeneratedRow> GeneratePasswordsFor(CliOwner& owner, const EncryptSetting& encrypt,
                                                     bool noOpen, bool noOwner)
{
    std::vector<core::GeneratedRow> rows;
    std::size_t rowNumber = 1;
    for (FileItem& item : owner.FileList()) {
        core::GeneratedRow row;
        row.file = item.FullPath();
        if (!noOpen)
            row.open = core::GeneratePassword();
        if (!noOwner && encrypt.Components !=
                            core::kEncryptAttachmentsOnly) // attachments only set no permissions password
            row.owner = core::GeneratePassword();
        item.OwnPasswords = true;
        // The increment comes first, so the first input gets row 2, the second row 3.
        item.ListRow = ++rowNumber;
        // The item takes its passwords before the row is moved into the result, as a moved-from
        // row can no longer be relied on for its contents.
        core::AssignSecret(item.OwnOpenPassword, row.open);
        core::AssignSecret(item.OwnOwnerPassword, row.owner);
        rows.push_back(std::move(row));
    }
    return rows;
}

void TellWarnings(CliOwner& owner, const EncryptSetting& encrypt, bool perItem, std::FILE* err)
{
    const FileItemList& items = owner.FileList();
    if (perItem) {
        for (std::size_t i = 0; i < items.Count(); ++i) {
            std::vector<std::string> words;
            for (core::RunWarning warning : core::WarningsFor(items.At(i), encrypt))
                words.emplace_back(core::WarningName(warning));
            owner.SetWarnings(i, std::move(words));
        }
    }
    // Counts are indexed by the numeric value of the warning kind, which is why the loop can cast
    // the index back to a RunWarning.
    const core::WarningCounts counts = core::CountWarnings(items, encrypt);
    for (std::size_t kind = 0; kind < counts.size(); ++kind) {
        const auto warning = static_cast<core::RunWarning>(kind);
        // Signed is left out of these totals only; the words set for each input above still
        // include it.
        if (counts[kind] == 0 || warning == core::RunWarning::Signed)
            continue;
        // With three inputs, a count of two is followed by two names in a dry run, but a count of
        // three by none.
        Warn(err, core::WarningTextId(warning, encrypt), {DecimalText(counts[kind])});
        // A dry run is read to find the files concerned: below the count, one line for each
        // (unless every input is one, as for a level that all share).
        if (!perItem || counts[kind] >= items.Count())
            continue;
        for (std::size_t i = 0; i < items.Count(); ++i) {
            const std::vector<core::RunWarning> of = core::WarningsFor(items.At(i), encrypt);
            if (std::find(of.begin(), of.end(), warning) == of.end())
                continue;
            const std::string line = "tessaro-batch:   " + EscapeName(items.At(i).FullPath()) + "\n";
            std::fwrite(line.data(), 1, line.size(), err);
        }
        std::fflush(err);
    }
}

} // namespace cli

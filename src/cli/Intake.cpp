#include "cli/Intake.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "cli/PathText.h"
#include "core/CoreMessages.h"
#include "core/PasswordUnlock.h"
#include "core/PdfProbe.h"
#include "platform/FileAttributes.h"
#include "platform/Utf8.h"

namespace cli {

namespace {

constexpr UINT kFolderAddsNothing = 120;
constexpr UINT kInvalidPdf = 128;
constexpr UINT kNotPdf = 139;
constexpr UINT kDecryptFirst = 153;
constexpr UINT kInvalidPath = 154;

// Read-only, hidden, system or directory: what the folder search leaves alone.
constexpr DWORD kSkippedAttributes = 0x17;

void Report(CliOwner& owner, const std::string& path, UINT textId)
{
    owner.SetMessageContext(Utf8ToUtf16(path));
    owner.ShowLangMessage(textId, core::ids::Notice, MB_OK);
    owner.SetMessageContext({});
}

enum class AddResult { Added, Listed, Refused };

AddResult AddOne(CliOwner& owner, const std::string& folder, const std::string& name)
{
    FileItem item;
    item.FolderPath = Utf8ToUtf16(folder);
    item.FileName = Utf8ToUtf16(name);
    if (owner.ContainsFile(item.FolderPath, item.FileName))
        return AddResult::Listed;
    return core::AddFileItem(owner, std::move(item)) ? AddResult::Added : AddResult::Refused;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ScanFolder(CliOwner& owner, const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    // The file system's order differs between machines; a script wants the same order every time.
    std::sort(names.begin(), names.end());

    bool allTaken = true;
    int added = 0;
    for (const std::string& name : names) {
        const std::string path = folder + name;
        const DWORD attributes = GetFileAttributesW(Utf8ToUtf16(path));
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kSkippedAttributes) != 0)
            continue;
        if (name.size() < 4 || LowerExtension(name.substr(name.size() - 4)) != ".pdf")
            continue;
        if (!IsRegularFile(path))
            continue; // a pipe or a device would block the probe
        switch (AddOne(owner, folder, name)) {
        case AddResult::Added:
            ++added;
            break;
        case AddResult::Listed:
            break;
        case AddResult::Refused:
            Report(owner, path, kInvalidPdf);
            allTaken = false;
            break;
        }
    }
    if (added == 0)
        Report(owner, folder, kFolderAddsNothing);
    return allTaken;
}

} // namespace

bool TakeInPath(CliOwner& owner, const std::string& argument)
{
    const std::string path = AbsolutePath(argument);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        Report(owner, argument, kInvalidPath);
        return false;
    }
    if (S_ISDIR(st.st_mode))
        return ScanFolder(owner, WithTrailingSeparator(path));
    if (!S_ISREG(st.st_mode)) {
        Report(owner, argument, kInvalidPath);
        return false;
    }
    if (LowerExtension(path) != ".pdf") {
        Report(owner, argument, kNotPdf);
        return false;
    }
    const std::size_t slash = path.rfind('/');
    if (AddOne(owner, path.substr(0, slash + 1), path.substr(slash + 1)) == AddResult::Refused) {
        Report(owner, path, kInvalidPdf);
        return false;
    }
    return true;
}

bool UnlockProtectedItems(CliOwner& owner, const std::u16string& password)
{
    bool allUnlocked = true;
    FileItemList& items = owner.FileList();
    for (std::size_t i = 0; i < items.Count();) {
        if (items.At(i).EncryptState != Encrypted) {
            ++i;
            continue;
        }
        const std::u16string path = items.At(i).FullPath();
        owner.SetMessageContext(path);
        owner.SelectRow(static_cast<std::ptrdiff_t>(i));
        core::UnlockSelectedFile(owner, password); // shows 104 itself when the password is refused
        owner.SelectRow(-1);
        owner.SetMessageContext({});
        if (items.At(i).EncryptState == Decrypted) {
            ++i;
            continue;
        }
        if (items.At(i).ProcessState == WaitingConversion)
            Report(owner, Utf16ToUtf8(path), kDecryptFirst); // the check gave no verdict: no box was shown
        owner.RemoveItem(i);
        allUnlocked = false;
    }
    return allUnlocked;
}

} // namespace cli

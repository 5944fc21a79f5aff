// The data a batch run works on: one FileItem per listed PDF file, the ordered list of them, the
// two settings records and the run flag. The UI thread owns all of it; the worker takes copies.
#pragma once

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace core {

// A file as the file system knows it (device and inode), whatever name reaches it: a symlink, a
// "..", a doubled separator or a hard link.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

} // namespace core

// Protection state of a source file (FileItem::EncryptState).
enum EncryptStateValue : std::int32_t {
    Unencrypted = 0,
    Encrypted = 1, // protected, not unlocked yet
    Decrypted = 2, // unlocked; Password holds the accepted password
};

// Processing state of an item (FileItem::ProcessState).
enum ProcessStateValue : std::int32_t {
    WaitingDecryption = 0,
    WaitingConversion = 1,
    Converting = 2,
    Completed = 3,
    InvalidFile = 4, // reserved: nothing sets it
    Failed = 5,
};

// What a source holds that a protected copy changes or leaves readable; known, as Signed, once
// the file opens. Only the warnings before a run read it.
struct ContentFacts {
    bool Attachments = false;    // embedded files
    bool PdfA = false;           // claims PDF/A conformance, which forbids encryption
    bool Metadata = false;       // XMP metadata
    bool MetadataTitle = false;  // the XMP holds a title
    bool MetadataAuthor = false; // the XMP holds an author
};

struct FileItem {
    std::u16string FileName;   // name with extension, no folder
    std::int32_t PageFrom = 1; // always 1
    std::int32_t PageTo = 1;   // page count as the engine reports it; 0 when it reports none
    std::int32_t EncryptState = Unencrypted;
    std::int32_t ProcessState = WaitingConversion;
    std::u16string FolderPath; // ends with the path separator: full path = FolderPath + FileName
    std::u16string Password;   // the password the file was unlocked with; empty otherwise
    bool Signed = false;       // carries a digital signature that a new file cannot keep; known
                               // once the file opens (at intake, or at its unlock)
    ContentFacts Content;
    // The objects of its cross-reference data as the intake's probe read them (the memory its
    // preparation takes, see core::PreparationCost); 0 when not known.
    std::uint64_t ObjectCount = 0;
    // Passwords of its own, from a password list: they replace the settings' passwords for this
    // file only (core::SettingForItem). In memory only; wiped with the item (core::WipeItemSecrets).
    bool OwnPasswords = false;
    std::size_t ListRow = 0;         // the list's row that gave them (1 is the header)
    std::u16string OwnOpenPassword;  // empty: no open password
    std::u16string OwnOwnerPassword; // empty: no permissions password
    // The file its path reaches, taken at intake (core::TakeIdentity); nothing when the path
    // reached no file then.
    std::optional<core::FileIdentity> Identity;

    std::u16string FullPath() const { return FolderPath + FileName; }
};

namespace core {

// Sets item.Identity from the file its path reaches now. Touches only the file system (one stat):
// an intake thread calls it before the duplicate test, so that the owner's thread does not wait.
void TakeIdentity(FileItem& item);

} // namespace core

// The inputs taken so far, by name and by identity: two items are the same input when they have
// the same FolderPath and FileName, or when both have an Identity and it is the same. The job
// list keeps one; tessaro-batch keeps one for the candidates of a command line.
class FileItemIndex {
public:
    bool Contains(const FileItem& item) const
    {
        return m_names.count({item.FolderPath, item.FileName}) != 0 ||
               (item.Identity && m_identities.count(*item.Identity) != 0);
    }
    void Add(const FileItem& item)
    {
        m_names.insert({item.FolderPath, item.FileName});
        if (item.Identity)
            m_identities.insert(*item.Identity);
    }
    // Takes out an item that Add took in (an index never holds two items of one identity).
    void Remove(const FileItem& item)
    {
        m_names.erase({item.FolderPath, item.FileName});
        if (item.Identity)
            m_identities.erase(*item.Identity);
    }
    void Clear()
    {
        m_names.clear();
        m_identities.clear();
    }

private:
    std::set<std::pair<std::u16string, std::u16string>> m_names;
    std::set<core::FileIdentity> m_identities;
};

// Ordered list of items; position i is row i of the file list. The list never holds the same
// input twice (FileItemIndex: the same names, or the same file); its index follows every change
// but one made to an item's names or Identity through At() or an iterator, which nobody makes.
class FileItemList {
public:
    std::size_t Count() const { return m_items.size(); }
    bool Empty() const { return m_items.empty(); }
    bool ValidIndex(std::ptrdiff_t index) const
    {
        return index >= 0 && static_cast<std::size_t>(index) < m_items.size();
    }

    FileItem& At(std::size_t index) { return m_items.at(index); }
    const FileItem& At(std::size_t index) const { return m_items.at(index); }

    // Appends the item as it is (callers test Contains first); an item without an Identity gets
    // one first.
    void Append(FileItem item)
    {
        if (!item.Identity)
            core::TakeIdentity(item);
        m_index.Add(item);
        m_items.push_back(std::move(item));
    }
    // Appends the item unless the list holds the same input already; true when it was appended.
    // `admit` is given the item once it is known to be new, before it joins the list (the window
    // matches its password-list row there).
    bool AppendNew(FileItem item, const std::function<void(FileItem&)>& admit = {})
    {
        if (!item.Identity)
            core::TakeIdentity(item);
        if (Contains(item))
            return false;
        if (admit)
            admit(item);
        Append(std::move(item));
        return true;
    }
    void RemoveAt(std::size_t index)
    {
        m_index.Remove(m_items.at(index));
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void RemoveAll()
    {
        m_items.clear();
        m_index.Clear();
    }
    // Exchanges the item at index with the one after it.
    void SwapWithNext(std::size_t index) { std::swap(m_items.at(index), m_items.at(index + 1)); }
    void Sort(const std::function<bool(const FileItem&, const FileItem&)>& less)
    {
        std::stable_sort(m_items.begin(), m_items.end(), less);
    }

    // True when the list holds the same input (the item's Identity is used as it is: take it
    // first, off the owner's thread).
    bool Contains(const FileItem& item) const { return m_index.Contains(item); }

    // A deep copy of the whole sequence (the worker's snapshot).
    FileItemList Copy() const { return *this; }

    // After a run: every item that does not wait for its password waits to be converted again,
    // whatever became of it (IBatchOwner::ResetRunStates).
    void ResetRunStates()
    {
        for (FileItem& item : m_items)
            if (item.ProcessState != WaitingDecryption)
                item.ProcessState = WaitingConversion;
    }

    std::vector<FileItem>::iterator begin() { return m_items.begin(); }
    std::vector<FileItem>::iterator end() { return m_items.end(); }
    std::vector<FileItem>::const_iterator begin() const { return m_items.begin(); }
    std::vector<FileItem>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<FileItem> m_items;
    FileItemIndex m_index;
};

// The values of EncryptSetting::Version (the level) and EncryptSetting::Components (the scope),
// as the settings file stores them.
namespace core {
constexpr std::int32_t kLevelRc4_40 = 0;
constexpr std::int32_t kLevelRc4_128 = 1;
constexpr std::int32_t kLevelRc4_128CryptFilters = 2; // PDF 1.5 and later
constexpr std::int32_t kLevelAes128 = 3;
constexpr std::int32_t kLevelAes256 = 4;
constexpr std::int32_t kEncryptEverything = 1;
constexpr std::int32_t kEncryptAllButMetadata = 2;
constexpr std::int32_t kEncryptAttachmentsOnly = 3;
} // namespace core

// How output files are protected. Field order is the key order of the settings file.
struct EncryptSetting {
    std::int32_t Version = 3;    // level: 0 40-bit RC4, 1 and 2 128-bit RC4, 3 128-bit AES, 4 256-bit AES
    std::int32_t Components = 1; // 1 everything, 2 all but metadata, 3 attachments only
    std::int32_t UseOpenPassword = 0;
    std::u16string OpenPassword;
    std::u16string AttachPassword; // replaces OpenPassword when Components is 3
    std::int32_t UseOwnerPassword = 0;
    std::u16string OwnerPassword;
    std::int32_t PrintAllowed = 2;
    std::int32_t ChangeAllowed = 5;
    std::int32_t Copy = 1;
    std::int32_t Access = 1;

    bool operator==(const EncryptSetting&) const = default;
};

// Where and how output files are written. Field order is the key order of the settings file.
struct OutputSetting {
    std::int32_t AddTimeToEnd = 1;
    std::int32_t CoverSourceFile = 1; // 1: beside each source file; 0: into OutputPath
    std::u16string OutputPath;        // ends with the path separator; empty when none is set
    std::int32_t LineOut = 0;         // 1: linearized output

    bool operator==(const OutputSetting&) const = default;
};

// 1 while a run is active; shared between the UI thread and the worker without a lock.
using RunningFlag = std::atomic<std::int32_t>;

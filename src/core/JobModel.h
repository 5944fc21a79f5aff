// The data a batch run works on: one FileItem per listed PDF file, the ordered list of them, the
// two settings records and the run flag. The UI thread owns all of it; the worker takes copies.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
    // Passwords of its own, from a password list: they replace the settings' passwords for this
    // file only (core::SettingForItem). In memory only; wiped with the item (core::WipeItemSecrets).
    bool OwnPasswords = false;
    std::size_t ListRow = 0;         // the list's row that gave them (1 is the header)
    std::u16string OwnOpenPassword;  // empty: no open password
    std::u16string OwnOwnerPassword; // empty: no permissions password

    std::u16string FullPath() const { return FolderPath + FileName; }
};

// Ordered list of items; position i is row i of the file list. Identity is the exact
// (FolderPath, FileName) pair, and the list never holds two items with the same identity.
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

    void Append(FileItem item) { m_items.push_back(std::move(item)); }
    void RemoveAt(std::size_t index) { m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index)); }
    void RemoveAll() { m_items.clear(); }
    // Exchanges the item at index with the one after it.
    void SwapWithNext(std::size_t index) { std::swap(m_items.at(index), m_items.at(index + 1)); }
    void Sort(const std::function<bool(const FileItem&, const FileItem&)>& less)
    {
        std::stable_sort(m_items.begin(), m_items.end(), less);
    }

    bool Contains(const std::u16string& folderPath, const std::u16string& fileName) const
    {
        for (const FileItem& item : m_items)
            if (item.FolderPath == folderPath && item.FileName == fileName)
                return true;
        return false;
    }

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
};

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

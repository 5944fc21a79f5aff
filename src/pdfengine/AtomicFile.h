// An output file that appears whole or not at all. It is written into the target's folder as a
// file without a name (O_TMPFILE) where the file system offers that, so that a process that dies
// leaves nothing behind, and otherwise as a hidden temporary file ".tessaro-XXXXXX". finish()
// syncs it; commit() gives it the target's name, replacing an existing file or never doing so.
// Until commit the target is untouched.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace PdfTk::detail {

// A folder held by its descriptor: whatever later happens to its name (replaced by a link to
// elsewhere, or by another folder), files made and named through it land in this very folder.
class FolderDescriptor {
public:
    // Opens `path` as a folder; throws std::system_error when it is none or cannot be opened.
    explicit FolderDescriptor(const std::string& path);
    ~FolderDescriptor();
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;
    int fd() const { return m_fd; }
    // The path it was opened by, without a trailing '/' (except "/" itself).
    const std::string& path() const { return m_path; }

    // Makes the names given in the folder so far durable, soon: a thread of the folder's own
    // syncs it, and one sync covers every name given before it started, so that a run of commits
    // waits for no folder sync. At once where no thread can be had. A failed sync is not
    // reported: the files themselves are complete and synced either way.
    void syncSoon() const;
    // Returns when every name given before syncSoon was last called is durable.
    void waitSynced() const;
    // The syncs the folder's thread has made (for tests).
    unsigned long long syncsMade() const;

private:
    struct Syncer;
    int m_fd = -1;
    std::string m_path;
    mutable std::mutex m_syncLock;
    mutable std::unique_ptr<Syncer> m_syncer; // made by the first syncSoon
};

// The folder part of a path as FolderDescriptor::path() gives it ("." for a bare name).
std::string folderOf(const std::string& path);

class AtomicFile {
public:
    // Throws std::system_error when the file cannot be made. Every step goes through `folder`
    // when it is the target's folder (by its path), else through a descriptor of the target's
    // folder opened here: from now on the output can only land in the folder this was made in.
    explicit AtomicFile(const std::string& target, std::shared_ptr<const FolderDescriptor> folder = nullptr);
    ~AtomicFile(); // discards the file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::string& target() const { return m_target; }
    // A new name for the commit, in the same folder (the caller checks that).
    void setTarget(std::string target) { m_target = std::move(target); }
    // True when the file has no name until commit.
    bool unnamed() const { return m_unnamed; }
    int fd() const { return m_fd; }
    // Writes everything or throws std::system_error.
    void writeAll(const char* data, size_t size);
    size_t size() const { return m_written; }
    void recordFailure(int error)
    {
        if (!m_failure)
            m_failure = error;
    }
    bool failed() const { return m_failure != 0; }
    int failure() const { return m_failure; } // the errno of the first failure, 0 when none
    void throwIfFailed() const
    {
        if (m_failure) {
            throw std::system_error(m_failure, std::generic_category(), "write failed");
        }
    }

    // Starts writing what was written out to the disk, without waiting for it: the sync at finish
    // then has less left to wait for. Harmless where the system does not offer it.
    void startWriteback() noexcept;
    // Syncs the complete output to the disk; throws std::system_error on any failure, including
    // one that a pipeline recorded earlier. Nothing can be written afterwards.
    void finish();
    // Gives the finished file the target's name. With replace false an existing entry of that
    // name is never replaced: the answer is then false and the file stays ready for another
    // commit or a discard. True when the file has its name; throws std::system_error when the
    // file cannot be named (it is then discarded).
    bool commit(bool replace);
    // Removes the file; harmless when committed or discarded already.
    void discard() noexcept;

private:
    bool commitUnnamed(bool replace);
    bool commitNamed(bool replace);
    void syncFolder() const noexcept;

    // The target's name within the folder.
    std::string name() const;

    std::string m_target;
    std::shared_ptr<const FolderDescriptor> m_folder;
    bool m_ownFolder = false; // opened for this file alone: synced at its commit, not later
    std::string m_tempPath;   // the hidden name in the folder, when the file has one before commit
    int m_fd = -1;
    bool m_unnamed = false;
    bool m_finished = false;
    bool m_done = false; // committed or discarded
    size_t m_written = 0;
    size_t m_writebackFrom = 0; // what was written before this is on its way to the disk
    int m_failure = 0;
};

// Whether outputs may be files without a name until commit (the default). Tests turn it off to
// run the named form on file systems that offer both.
void setUnnamedOutputsAllowed(bool allowed);

} // namespace PdfTk::detail

// tessaro_outside_run <source folder> <output folder> <open password> <permissions password>
// Lists every .pdf of the source folder, protects each with 256-bit AES and the two passwords,
// and writes the outputs under their own names into the output folder. Prints one line per
// message box and per item; exits 0 when every listed file was completed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/BatchRunner.h"
#include "core/CoreMessages.h"
#include "core/IBatchOwner.h"
#include "core/PdfProbe.h"
#include "core/StringIds.h"
#include "pdfengine/PdfTk.h"

namespace {

// Leaves the conversion from UTF-8 to the PDF library's own string type, for paths and passwords
// alike.
std::u16string Wide(const std::string& utf8)
{
    return PdfTk::PtlParamString(utf8.c_str()).str();
}

// No window here: the owner's "thread" is a lock, which every list access takes, so that
// ResetRunStates has run to its end when it returns to the worker.
class FolderOwner : public IBatchOwner {
public:
    // Filled by main before the worker starts and only read after that, which is why the getters
    // take no lock.
    EncryptSetting encrypt;
    OutputSetting output;
    std::atomic<std::int32_t> running{0};

    void GetEncryptSetting(EncryptSetting& out) override { out = encrypt; }
    void GetOutputSetting(OutputSetting& out) override { out = output; }
    bool IsRunning() override { return running.load() != 0; }
    void ResetRunStates() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_list.ResetRunStates();
        // Cleared under the same lock, after the list, so a run that reads as finished has its
        // list reset already.
        running.store(0);
    }
    bool ContainsFile(const FileItem& item) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_list.Contains(item);
    }
    FileItemList CopyFileList() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_list.Copy();
    }
    bool AppendFileItem(FileItem item) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_list.AppendNew(std::move(item));
    }
    // Applied at once on the calling thread, with no queue in between, so every reported state is
    // in place when the run ends.
    void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (message == WM_ITEM_STATE && m_list.ValidIndex(lParam)) {
            m_list.At(static_cast<std::size_t>(lParam)).ProcessState = static_cast<std::int32_t>(wParam);
            // Kept apart from the list because ResetRunStates touches only the list; the outcomes
            // can still be read after the run. A later state for the same row replaces the earlier
            // one.
            m_final[static_cast<std::size_t>(lParam)] = static_cast<std::int32_t>(wParam);
        }
    }
    // Nobody is there to answer, so each box becomes a printed line and is confirmed at once, and
    // the run never waits on it.
    int ShowLangMessage(UINT textId, UINT captionId, UINT flags) override
    {
        std::printf("box %u caption %u flags %u\n", textId, captionId, flags);
        if (textId == core::ids::Success && captionId == core::ids::Notice && flags == MB_OK)
            std::printf("end-of-run notice\n");
        return IDOK;
    }
    int ShowLangMessageFormatted(UINT textId, UINT captionId, UINT flags,
                                 const std::vector<std::u16string>& arguments) override
    {
        std::printf("box %u caption %u flags %u arguments %zu\n", textId, captionId, flags, arguments.size());
        return IDOK;
    }
    std::ptrdiff_t GetSelectedRow() override { return -1; }
    FileItemList& FileList() override { return m_list; }

    // The last state each item was reported in during the run.
    std::map<std::size_t, std::int32_t> FinalStates()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_final;
    }

private:
    std::mutex m_mutex;
    FileItemList m_list;
    std::map<std::size_t, std::int32_t> m_final;
};

} // namespace

int main(int argc, char** argv)
{
    // The program name and four arguments make five. Wrong usage exits with 2, to tell it from a
    // run that failed, which exits with 1.
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: %s <source folder> <output folder> <open password> <permissions password>\n",
                     argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const std::string source = fs::absolute(argv[1]).string() + "/";
    const std::string target = fs::absolute(argv[2]).string() + "/";

    FolderOwner owner;
    owner.encrypt.Version = 4;
    owner.encrypt.Components = 1;
    owner.encrypt.UseOpenPassword = 1;
    owner.encrypt.OpenPassword = Wide(argv[3]);
    owner.encrypt.UseOwnerPassword = 1;
    owner.encrypt.OwnerPassword = Wide(argv[4]);
    owner.output.AddTimeToEnd = 0;
    owner.output.CoverSourceFile = 0;
    owner.output.OutputPath = Wide(target);

    std::vector<std::string> names;
    // The extension is compared exactly, so a file ending in .PDF is passed over.
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.is_regular_file() && entry.path().extension() == ".pdf")
            names.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting makes the rows and the printed lines the same
    // from run to run.
    std::sort(names.begin(), names.end());
    // Holds only the accepted names, so that position i here is row i of the owner's list. If b of
    // a, b, c is refused, c stands at 1 in both, and the lookup of its state by index still fits.
    std::vector<std::string> listed;
    for (const std::string& name : names) {
        FileItem item;
        item.FolderPath = Wide(source);
        item.FileName = Wide(name);
        if (core::AddFileItem(owner, item)) {
            listed.push_back(name);
        } else {
            std::printf("refused %s\n", name.c_str());
        }
    }

    core::BatchRunner runner;
    // Set before the start, since the worker's reset clears it; set afterwards, it could overwrite
    // that 0 and the final check would fail.
    owner.running = 1;
    if (!runner.Start(owner)) {
        std::fprintf(stderr, "the worker did not start\n");
        return 1;
    }
    // The states are complete only once the worker has ended.
    runner.Wait();

    const auto states = owner.FinalStates();
    // Starts as false for an empty list, so a folder from which nothing was accepted does not
    // count as success.
    bool allCompleted = !listed.empty();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto it = states.find(i);
        // A row that was never reported is printed as -1.
        const std::int32_t state = it == states.end() ? -1 : it->second;
        std::printf("item %s state %d\n", listed[i].c_str(), state);
        allCompleted = allCompleted && state == Completed;
    }
    std::printf("running %d\n", owner.running.load());
    // Success also needs the running flag back at 0, which shows that the run reached its reset.
    return allCompleted && owner.running.load() == 0 ? 0 : 1;
}

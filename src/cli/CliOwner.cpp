#include "cli/CliOwner.h"

#include "core/CoreMessages.h"
#include "core/SecretWipe.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"

namespace cli {

std::u16string ProcessStateText(std::int32_t state)
{
    switch (state) {
    case WaitingDecryption:
        return LangString(core::ids::StateWaitingDecryption);
    case WaitingConversion:
        return LangString(core::ids::StateWaitingConversion);
    case Converting:
        return LangString(core::ids::StateConverting);
    case Completed:
        return LangString(core::ids::StateCompleted);
    case InvalidFile:
        return LangString(core::ids::StateInvalidFile);
    case Failed:
        return LangString(core::ids::StateFailed);
    default:
        return {};
    }
}

CliOwner::CliOwner(EncryptSetting encrypt, OutputSetting output, bool overwrite, std::FILE* out,
                   std::FILE* err)
    : m_encrypt(std::move(encrypt)), m_output(std::move(output)), m_overwrite(overwrite), m_out(out),
      m_err(err)
{
    m_previousHandler =
        SetMessageBoxHandler([this](HWND, const std::u16string& text, const std::u16string& caption,
                                    UINT flags) { return OnMessageBox(text, caption, flags); });
}

CliOwner::~CliOwner()
{
    FlushMessages();
    SetMessageBoxHandler(std::move(m_previousHandler));
    core::WipeSecret(m_encrypt.OpenPassword);
    core::WipeSecret(m_encrypt.AttachPassword);
    core::WipeSecret(m_encrypt.OwnerPassword);
    for (FileItem& item : m_items)
        core::WipeSecret(item.Password);
}

void CliOwner::GetEncryptSetting(EncryptSetting& out)
{
    out = m_encrypt;
}

void CliOwner::GetOutputSetting(OutputSetting& out)
{
    out = m_output;
}

bool CliOwner::IsRunning()
{
    return m_running.load() != 0;
}

void CliOwner::SetRunning(bool running)
{
    m_running.store(running ? 1 : 0);
}

void CliOwner::ResetRunStates()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (FileItem& item : m_items)
            if (item.ProcessState != WaitingDecryption)
                item.ProcessState = WaitingConversion;
    }
    PostMessage(WM_REFRESH_LIST, 0, 0);
    m_running.store(0);
}

bool CliOwner::ContainsFile(const std::u16string& folderPath, const std::u16string& fileName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.Contains(folderPath, fileName);
}

FileItemList CliOwner::CopyFileList()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.Copy();
}

bool CliOwner::AppendFileItem(FileItem item)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_items.Contains(item.FolderPath, item.FileName))
        return false;
    m_items.Append(std::move(item));
    m_reports.emplace_back();
    return true;
}

void CliOwner::RemoveItem(std::size_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index >= m_items.Count())
        return;
    core::WipeSecret(m_items.At(index).Password);
    m_items.RemoveAt(index);
    m_reports.erase(m_reports.begin() + static_cast<std::ptrdiff_t>(index));
}

void CliOwner::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_ITEM_STATE)
        return; // nothing to repaint and no look to switch on a terminal
    const auto state = static_cast<std::int32_t>(wParam);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (lParam < 0 || !m_items.ValidIndex(lParam))
        return;
    const auto index = static_cast<std::size_t>(lParam);
    m_items.At(index).ProcessState = state;
    // Boxes shown before the worker named its file (a failed load) belong to this one.
    FlushMessagesLocked(m_items.At(index).FullPath());
    if (state == Converting)
        m_context = m_items.At(index).FullPath();
    if (state == Completed || state == Failed) {
        PrintLine(index, state);
        m_context.clear();
    }
}

int CliOwner::ShowLangMessage(UINT textId, UINT captionId, UINT flags)
{
    m_pendingTextId = textId;
    const int answer = ::ShowLangMessage(nullptr, textId, captionId, flags);
    m_pendingTextId = 0;
    return answer;
}

int CliOwner::ShowLangMessageFormatted(UINT textId, UINT captionId, UINT flags,
                                       const std::vector<std::u16string>& arguments)
{
    m_pendingTextId = textId;
    const int answer = ::ShowLangMessage(nullptr, textId, captionId, flags, arguments);
    m_pendingTextId = 0;
    return answer;
}

int CliOwner::OnMessageBox(const std::u16string& text, const std::u16string& caption, UINT flags)
{
    // One line per box: each run of the texts' own line breaks becomes one blank.
    std::string line;
    for (char c : Utf16ToUtf8(caption) + ": " + Utf16ToUtf8(text)) {
        if (c != '\n')
            line += c;
        else if (line.empty() || line.back() != ' ')
            line += ' ';
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_context.empty()) {
        m_heldMessages.push_back(std::move(line));
    } else {
        const std::string full = Utf16ToUtf8(m_context) + ": " + line + "\n";
        std::fwrite(full.data(), 1, full.size(), m_err);
        std::fflush(m_err);
    }
    if (m_pendingTextId == core::ids::FileExists && (flags & MB_TYPEMASK) == MB_OKCANCEL)
        return m_overwrite ? IDOK : IDCANCEL;
    return IDOK;
}

void CliOwner::SetMessageContext(std::u16string path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_context = std::move(path);
}

void CliOwner::FlushMessages()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FlushMessagesLocked({});
}

void CliOwner::FlushMessagesLocked(const std::u16string& path)
{
    const std::string prefix = path.empty() ? std::string() : Utf16ToUtf8(path) + ": ";
    for (const std::string& message : m_heldMessages) {
        const std::string full = prefix + message + "\n";
        std::fwrite(full.data(), 1, full.size(), m_err);
    }
    m_heldMessages.clear();
    std::fflush(m_err);
}

std::ptrdiff_t CliOwner::GetSelectedRow()
{
    return m_selectedRow;
}

FileItemList& CliOwner::FileList()
{
    return m_items;
}

void CliOwner::OutputPathChosen(std::size_t index, const std::u16string& outputPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < m_reports.size())
        m_reports[index].outputPath = outputPath;
}

void CliOwner::PrintLine(std::size_t index, std::int32_t state)
{
    Report& report = m_reports.at(index);
    report.printed = true;
    report.finalState = state;
    // Only a completed file was written; a failed one may have been told its path and then refused.
    const std::u16string& output = state == Completed ? report.outputPath : std::u16string();
    const std::string line = Utf16ToUtf8(ProcessStateText(state)) + "\t" +
                             Utf16ToUtf8(m_items.At(index).FullPath()) + "\t" + Utf16ToUtf8(output) + "\n";
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fflush(m_out);
}

void CliOwner::PrintRemainingLines()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = 0; i < m_items.Count(); ++i)
        if (!m_reports[i].printed)
            PrintLine(i, m_items.At(i).ProcessState);
}

bool CliOwner::AllCompleted() const
{
    for (const Report& report : m_reports)
        if (!report.printed || report.finalState != Completed)
            return false;
    return true;
}

} // namespace cli

#include "cli/CliOwner.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/JsonText.h"
#include "core/CoreMessages.h"
#include "core/RunProgress.h"
#include "core/RunWarnings.h"
#include "core/SecretWipe.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"

namespace cli {

namespace ids = core::ids;

CliOwner::CliOwner(EncryptSetting encrypt, OutputSetting output, Answers answers, std::FILE* out,
                   std::FILE* err)
    : m_encrypt(std::move(encrypt)), m_output(std::move(output)), m_answers(answers), m_out(out), m_err(err)
{
    // Boxes raised through the global handler end up in OnMessageBox too. The handler captures
    // this, so the object must stay at its address while it is installed.
    m_previousHandler =
        SetMessageBoxHandler([this](HWND, const std::u16string& text, const std::u16string& caption,
                                    UINT flags) { return OnMessageBox(text, caption, flags); });
}

CliOwner::~CliOwner()
{
    FlushMessages();
    SetMessageBoxHandler(std::move(m_previousHandler));
    core::WipePasswords(m_encrypt);
    for (FileItem& item : m_items)
        core::WipeItemSecrets(item);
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

bool ShowsProgressLine(bool stderrIsTerminal, bool stdoutIsTerminal, bool quiet, bool json)
{
    return stderrIsTerminal && !quiet && !(json && stdoutIsTerminal);
}

void CliOwner::SetRunning(bool running)
{
    m_running.store(running ? 1 : 0);
    if (!running || !m_answers.progress)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progressTotal = 0;
    for (const FileItem& item : m_items)
        m_progressTotal += item.ProcessState == WaitingConversion ? 1 : 0;
    m_progressDone = 0;
    m_progressStart = std::chrono::steady_clock::now();
    m_progressActive = true;
    DrawProgressLocked(true);
}

void CliOwner::DrawProgressLocked(bool force)
{
    if (!m_progressActive)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && m_progressDrawn && now - m_progressDrawnAt < std::chrono::milliseconds(100))
        return;
    core::RunProgress progress;
    progress.done = m_progressDone;
    progress.total = m_progressTotal;
    progress.elapsedSeconds = std::chrono::duration<double>(now - m_progressStart).count();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", progress.FilesPerSecond());
    const std::optional<double> left = progress.RemainingSeconds();
    std::u16string text =
        LangString(ids::CliProgress,
                   {Utf8ToUtf16(std::to_string(progress.done)), Utf8ToUtf16(std::to_string(progress.total)),
                    Utf8ToUtf16(rate), left ? core::DurationText(*left) : u"\u2026"});
    // Never wider than the terminal: a line that wraps cannot be drawn over.
    winsize size{};
    if (::ioctl(::fileno(m_err), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        std::size_t columns = 0, keep = 0;
        for (; keep < text.size(); ++keep) {
            columns += text[keep] >= 0x1100 ? 2u : 1u;
            if (columns > static_cast<std::size_t>(size.ws_col) - 1)
                break;
        }
        text.resize(keep);
    }
    const std::string line = "\r" + Utf16ToUtf8(text) + "\x1b[K";
    std::fwrite(line.data(), 1, line.size(), m_err);
    std::fflush(m_err);
    m_progressDrawn = true;
    m_progressDrawnAt = now;
}

void CliOwner::ClearProgressLocked()
{
    if (!m_progressDrawn)
        return;
    std::fputs("\r\x1b[K", m_err);
    std::fflush(m_err);
    m_progressDrawn = false;
}

void CliOwner::ResetRunStates()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.ResetRunStates();
        // The worker's end: the progress line goes.
        ClearProgressLocked();
        m_progressActive = false;
    }
    PostMessage(WM_REFRESH_LIST, 0, 0);
    m_running.store(0);
}

bool CliOwner::ContainsFile(const FileItem& item)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.Contains(item);
}

FileItemList CliOwner::CopyFileList()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.Copy();
}

bool CliOwner::AppendFileItem(FileItem item)
{
    Line line;
    line.source = Utf16ToNative(item.FullPath());
    if (item.PageTo > 0)
        line.pages = item.PageTo; // 0: the probe could not count them
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_items.AppendNew(std::move(item)))
        return false;
    m_itemLines.push_back(m_lines.size());
    m_lines.push_back(std::move(line));
    return true;
}

// Records an input that has its result at once. No entry is added to m_itemLines, so calls that go
// by list index cannot reach this line; it is printed as soon as the lines before it are.
void CliOwner::AddLine(LineState state, const std::string& source, UINT messageId,
                       std::vector<std::u16string> messageArguments)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Line line;
    line.source = source;
    line.state = state;
    line.message = {messageId, std::move(messageArguments)};
    m_lines.push_back(std::move(line));
    PrintReadyLinesLocked();
}

void CliOwner::RefuseItem(std::size_t index, UINT messageId, std::vector<std::u16string> messageArguments)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index >= m_items.Count())
        return;
    Line& line = m_lines[m_itemLines[index]];
    line.state = LineState::Refused;
    if (messageId != 0)
        line.message = {messageId, std::move(messageArguments)};
    core::WipeItemSecrets(m_items.At(index));
    m_items.RemoveAt(index);
    m_itemLines.erase(m_itemLines.begin() + static_cast<std::ptrdiff_t>(index));
    PrintReadyLinesLocked();
}

void CliOwner::FinishLines(bool interrupted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ClearProgressLocked();
    m_progressActive = false;
    for (std::size_t line : m_itemLines)
        if (!m_lines[line].state)
            m_lines[line].state = interrupted ? LineState::Cancelled : LineState::LeftOut;
    PrintReadyLinesLocked();
}

std::size_t CliOwner::UncheckedCopies()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t count = 0;
    for (const Line& line : m_lines)
        if (line.state == LineState::Completed && !line.facts.verified)
            ++count;
    return count;
}

bool CliOwner::AllCompleted() const
{
    if (m_lines.empty())
        return false;
    // A dry run's lines say ready where a run's say completed.
    for (const Line& line : m_lines)
        if (line.state != LineState::Completed && line.state != LineState::Ready)
            return false;
    return true;
}

void CliOwner::PrintReadyLinesLocked()
{
    // Lines for the same terminal go above the progress line, not into it.
    if (m_progressDrawn && m_printed < m_lines.size() && m_lines[m_printed].state &&
        ::isatty(::fileno(m_out)))
        ClearProgressLocked();
    for (; m_printed < m_lines.size() && m_lines[m_printed].state; ++m_printed) {
        const Line& line = m_lines[m_printed];
        if (m_answers.json) {
            JsonLineFields fields;
            fields.state = *line.state;
            fields.source = NativeToUtf16(line.source);
            if (*line.state == LineState::Completed)
                fields.output = line.output;
            fields.pages = line.facts.pages >= 0 ? std::optional<int>(line.facts.pages) : line.pages;
            fields.messageId = line.message.id;
            if (line.message.id != 0)
                fields.message = LangStringIn(LANGID_ENGLISH_US, line.message.id, line.message.arguments);
            if (line.planned)
                fields.output = line.output;
            fields.before = line.facts.before;
            fields.after = *line.state == LineState::Completed ? line.facts.after : ProtectionFacts();
            fields.passwords = line.passwords.value_or(m_passwordsWord);
            if (*line.state == LineState::Completed) {
                fields.verified = line.facts.verified;
                fields.writer = line.facts.writer;
            }
            if (line.warnings)
                fields.warnings = line.warnings;
            const std::string text = JsonLine(fields);
            std::fwrite(text.data(), 1, text.size(), m_out);
            continue;
        }
        // Only a completed file was written; a failed one may have been told its path and then refused.
        const std::string output =
            *line.state == LineState::Completed || line.planned ? EscapeName(line.output) : std::string();
        const std::string text =
            std::string(StateWord(*line.state)) + "\t" + EscapeName(line.source) + "\t" + output + "\n";
        std::fwrite(text.data(), 1, text.size(), m_out);
    }
    std::fflush(m_out);
}

void CliOwner::PostMessage(UINT, WPARAM, LPARAM)
{
    // Nothing to repaint and no look to switch on a terminal: the states come typed.
}

void CliOwner::ItemStateChanged(std::size_t index, std::int32_t state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index >= m_items.Count())
        return;
    m_items.At(index).ProcessState = state;
    // Boxes shown before the worker named its file belong to this one.
    FlushMessagesLocked(m_items.At(index).FullPath());
    if (m_pendingMessage) {
        m_lines[m_itemLines[index]].message = std::move(*m_pendingMessage);
        m_pendingMessage.reset();
    }
    if (state == Converting) {
        m_context = m_items.At(index).FullPath();
        m_currentItem = static_cast<std::ptrdiff_t>(index);
    }
    if (state == Completed || state == Failed) {
        m_lines[m_itemLines[index]].state = state == Completed ? LineState::Completed : LineState::Failed;
        m_context.clear();
        m_currentItem = -1;
        PrintReadyLinesLocked();
        ++m_progressDone;
        DrawProgressLocked(m_progressDone >= m_progressTotal);
    } else if (!m_progressDrawn) {
        DrawProgressLocked(true); // back after a box
    }
}

OverwriteAnswer CliOwner::AskOverwrite(std::size_t index, const std::u16string& outputPath)
{
    // Nobody is there to answer: --overwrite did, and the message says how to answer otherwise.
    if (m_answers.overwrite)
        return OverwriteAnswer::Replace;
    Tell(m_err, ids::CliOutputExists, {EscapeName(outputPath)});
    NoteItemMessage(index, ids::CliOutputExists, {outputPath});
    return OverwriteAnswer::Skip;
}

bool CliOwner::GoOnAfterFailure(std::size_t index, const std::u16string& sourcePath, UINT textId,
                                UINT captionId)
{
    NoteItemMessage(index, textId, {});
    PrintBoxAbout(sourcePath, LangString(textId),
                  LangString(captionId == ids::WrongCaption ? ids::Wrong : captionId));
    return true;
}

void CliOwner::OutputGetsTimeSuffix(std::size_t index)
{
    NoteItemMessage(index, ids::WillCoverSource, {});
    if (m_answers.quiet)
        return; // it reports no problem: the output's name says it
    std::u16string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (index < m_items.Count())
            path = m_items.At(index).FullPath();
    }
    PrintBoxAbout(path, LangString(ids::WillCoverSource), LangString(ids::Notice));
}

void CliOwner::RunFinished(std::size_t, std::size_t)
{
    ShowRunEnd();
}

void CliOwner::UnlockRefused(std::size_t index, const std::u16string& sourcePath)
{
    Tell(m_err, ids::CliUnlockRefused, {EscapeName(sourcePath)});
    NoteItemMessage(index, ids::CliUnlockRefused, {sourcePath});
}

int CliOwner::ShowLangMessage(UINT textId, UINT captionId, UINT flags)
{
    return ShowLangMessageFormatted(textId, captionId, flags, {});
}

int CliOwner::ShowLangMessageFormatted(UINT textId, UINT captionId, UINT flags,
                                       const std::vector<std::u16string>& arguments)
{
    NoteMessage(textId, arguments);
    return OnMessageBox(LangString(textId, arguments),
                        LangString(captionId == ids::WrongCaption ? ids::Wrong : captionId), flags);
}

// One line per box: each run of the texts' own line breaks becomes one blank (none after
// Japanese or Chinese text, which has no blanks between sentences).
std::string CliOwner::BoxLine(const std::u16string& text, const std::u16string& caption)
{
    std::string line;
    for (char c : Utf16ToUtf8(caption) + ": " + Utf16ToUtf8(text)) {
        if (c != '\n')
            line += c;
        else if (!line.empty() && line.back() != ' ' && static_cast<unsigned char>(line.back()) < 0x80)
            line += ' ';
    }
    return line;
}

void CliOwner::PrintBoxAbout(const std::u16string& path, const std::u16string& text,
                             const std::u16string& caption)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PrintBoxLocked(EscapeName(path) + ": " + BoxLine(text, caption));
}

int CliOwner::OnMessageBox(const std::u16string& text, const std::u16string& caption, UINT flags)
{
    std::string line = BoxLine(text, caption);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_context.empty())
            m_heldMessages.push_back(std::move(line));
        else
            PrintBoxLocked(EscapeName(m_context) + ": " + line);
    }
    // A question that nobody answered is never taken as consent.
    return (flags & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

void CliOwner::ShowRunEnd()
{
    // The inputs that never entered the list count too: "Success!" only when every line will say
    // completed. Items the worker did not reach are still without a state here.
    std::size_t notConverted = 0;
    std::size_t total = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        total = m_lines.size();
        for (const Line& line : m_lines)
            if (line.state != LineState::Completed)
                ++notConverted;
    }
    if (notConverted == 0) {
        if (!m_answers.quiet)
            OnMessageBox(LangString(ids::Success), LangString(ids::Notice), MB_OK);
        return;
    }
    OnMessageBox(LangString(ids::CliFilesNotConverted, {DecimalText(notConverted), DecimalText(total)}),
                 LangString(ids::Warning), MB_OK);
}

void CliOwner::PrintBoxLocked(const std::string& line)
{
    ClearProgressLocked();
    const std::string full = "tessaro-batch: " + line + "\n";
    std::fwrite(full.data(), 1, full.size(), m_err);
    std::fflush(m_err);
}

// Names the file for boxes shown outside the span from Converting to the end state, such as before
// the run.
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

// An empty path prints the held messages without a prefix. The list is emptied, so each message
// appears once.
void CliOwner::FlushMessagesLocked(const std::u16string& path)
{
    const std::string prefix = path.empty() ? std::string() : EscapeName(path) + ": ";
    for (const std::string& message : m_heldMessages)
        PrintBoxLocked(prefix + message);
    m_heldMessages.clear();
}

std::ptrdiff_t CliOwner::GetSelectedRow()
{
    return -1; // no list on a terminal: the unlock names its item
}

FileItemList& CliOwner::FileList()
{
    return m_items;
}

// Finds the line a message belongs to: the item being converted first, then the first item whose
// full path is the current context. If neither fits, the message waits for PostMessage, and a
// later one replaces it.
void CliOwner::NoteMessage(UINT textId, std::vector<std::u16string> arguments)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<std::size_t> item;
    if (m_items.ValidIndex(m_currentItem)) {
        item = static_cast<std::size_t>(m_currentItem);
    } else if (!m_context.empty()) {
        for (std::size_t i = 0; i < m_items.Count() && !item; ++i)
            if (m_items.At(i).FullPath() == m_context)
                item = i;
    }
    if (item)
        m_lines[m_itemLines[*item]].message = {textId, std::move(arguments)};
    else
        m_pendingMessage = Message{textId, std::move(arguments)};
}

void CliOwner::NoteItemMessage(std::size_t index, UINT textId, std::vector<std::u16string> arguments)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < m_itemLines.size())
        m_lines[m_itemLines[index]].message = {textId, std::move(arguments)};
}

// An index past the list is ignored. The facts are stored only; they are printed when the item's
// state makes its line ready.
void CliOwner::FileFactsKnown(std::size_t index, const FileFacts& facts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < m_itemLines.size())
        m_lines[m_itemLines[index]].facts = facts;
}

void CliOwner::OutputPlanned(std::size_t index, const std::u16string& outputPath, bool exists, bool ready)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index >= m_itemLines.size())
        return;
    Line& line = m_lines[m_itemLines[index]];
    line.output = outputPath;
    line.planned = true;
    line.exists = exists;
    if (exists && line.warnings)
        line.warnings->emplace_back(core::WarningName(core::RunWarning::OutputExists));
    line.state = ready ? LineState::Ready : LineState::Refused;
    m_context.clear();
    m_currentItem = -1;
    PrintReadyLinesLocked();
}

void CliOwner::SetPasswordsWord(std::string word)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_passwordsWord = std::move(word);
}

void CliOwner::SetOwnPasswordsWord(std::size_t index, std::string word)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < m_itemLines.size())
        m_lines[m_itemLines[index]].passwords = std::move(word);
}

void CliOwner::SetWarnings(std::size_t index, std::vector<std::string> warnings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < m_itemLines.size())
        m_lines[m_itemLines[index]].warnings = std::move(warnings);
}

std::u16string CliOwner::CompletedOutput(std::size_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index >= m_itemLines.size())
        return {};
    const Line& line = m_lines[m_itemLines[index]];
    return line.state == LineState::Completed ? line.output : std::u16string();
}

// The path is kept even if the file fails afterwards; PrintReadyLinesLocked shows it for completed
// files only.
void CliOwner::OutputPathChosen(std::size_t index, const std::u16string& outputPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < m_itemLines.size())
        m_lines[m_itemLines[index]].output = outputPath;
}

} // namespace cli

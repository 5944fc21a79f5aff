// What a run leaves and shows: each row's result until the list changes, the progress row under
// the list, and the report of the last run.
#include "mainwnd/CTessaroForm.h"

#include <algorithm>

#include "core/StringIds.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Utf8.h"
#include "platform/qt/Shell.h"
#include "settings/LangString.h"

namespace {

bool EndsWithNoCase(const std::u16string& text, const std::u16string& end)
{
    if (text.size() < end.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char16_t c = text[text.size() - end.size() + i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != end[i])
            return false;
    }
    return true;
}

} // namespace

void CTessaroForm::ClearResults()
{
    if (!m_resultsShown)
        return; // nothing shows a result: every row waits already
    m_items.ResetRunStates();
    m_resultsShown = false;
    ShowProgress(false);
    if (m_filelist)
        m_filelist->NeedUpdate();
}

void CTessaroForm::BeginRunResults()
{
    m_runRecords.assign(m_runFiles.size(), {});
    m_runMessages.assign(m_runFiles.size(), {});
    m_runIndex.clear();
    m_runTotal = 0;
    for (std::size_t i = 0; i < m_runFiles.size(); ++i) {
        m_runRecords[i].source = m_runFiles[i].first + m_runFiles[i].second;
        m_runIndex[m_runFiles[i]] = i;
        if (i < m_items.Count() && m_items.At(i).ProcessState == WaitingConversion)
            ++m_runTotal;
    }
    m_runDone = 0;
    m_runStarted = std::chrono::steady_clock::now();
    m_runSeconds = -1;
    m_resultsShown = true;
    ShowProgress(true);
    UpdateProgress();
    ::SetTimer(m_hWnd, kProgressTimer, 500);
}

void CTessaroForm::EndRunResults()
{
    ::KillTimer(m_hWnd, kProgressTimer);
    if (m_runSeconds < 0)
        m_runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_runStarted).count();
    // A file the run stopped at (an early end) was not converted.
    for (std::size_t i = 0; i < m_items.Count() && i < m_runFiles.size(); ++i) {
        FileItem& item = m_items.At(i);
        if (item.ProcessState == Converting)
            item.ProcessState = WaitingConversion;
    }
    UpdateProgress();
}

void CTessaroForm::NoteResult(std::size_t index, std::int32_t state)
{
    if (index >= m_runRecords.size())
        return;
    core::RunRecord& record = m_runRecords[index];
    if (state == Converting) {
        if (m_filelist && static_cast<int>(index) < m_filelist->GetCount())
            m_filelist->EnsureVisible(static_cast<int>(index)); // the row being converted stays in view
        return;
    }
    if (state != Completed && state != Failed)
        return;
    if (record.result == core::RunResult::NotConverted)
        ++m_runDone;
    record.result = state == Completed ? core::RunResult::Completed : core::RunResult::Failed;
    if (state == Failed) {
        // Nothing was written: no output and no protection to report.
        record.output.clear();
        record.protection = {};
    }
    UpdateProgress();
}

void CTessaroForm::NoteRunMessage(UINT textId, const std::vector<std::u16string>& arguments)
{
    // Only the worker's boxes. The worker shows a file's box before it reports the file's facts
    // (FileFactsKnown), which is where the box is given to its file.
    if (IsUiThread() || std::this_thread::get_id() != m_workerThread.load())
        return;
    m_pendingRunMessage = {textId, arguments};
}

void CTessaroForm::OutputPathChosen(std::size_t index, const std::u16string& outputPath)
{
    RunOnUiThread([&] {
        if (index < m_runRecords.size())
            m_runRecords[index].output = outputPath;
    });
}

void CTessaroForm::FileFactsKnown(std::size_t index, const FileFacts& facts)
{
    const RunMessage message = std::move(m_pendingRunMessage);
    m_pendingRunMessage = {};
    RunOnUiThread([&] {
        if (index >= m_runRecords.size())
            return;
        m_runRecords[index].protection = facts.after;
        if (message.id != 0) {
            m_runMessages[index] = message;
            // The report's words never change with the language: the message in English, as
            // tessaro-batch's JSON gives it.
            m_runRecords[index].message = LangStringIn(LANGID_ENGLISH_US, message.id, message.arguments);
        }
    });
}

std::u16string CTessaroForm::ResultTooltip(const FileItem& item) const
{
    if (!m_resultsShown)
        return {};
    const auto found = m_runIndex.find({item.FolderPath, item.FileName});
    if (found == m_runIndex.end() || found->second >= m_runRecords.size())
        return {};
    const core::RunRecord& record = m_runRecords[found->second];
    if (item.ProcessState == Completed && !record.output.empty())
        return LangString(core::ids::OutputTooltip, {record.output});
    const RunMessage& message = m_runMessages[found->second];
    if (item.ProcessState == Failed && message.id != 0)
        return LangString(message.id, message.arguments);
    return {};
}

core::RunProgress CTessaroForm::Progress() const
{
    core::RunProgress progress;
    progress.done = m_runDone;
    progress.total = m_runTotal;
    progress.elapsedSeconds =
        m_runSeconds >= 0
            ? m_runSeconds
            : std::chrono::duration<double>(std::chrono::steady_clock::now() - m_runStarted).count();
    return progress;
}

void CTessaroForm::ShowProgress(bool visible)
{
    if (CControlUI* row = m_pm.FindControl(u"runProgress"))
        row->SetVisible(visible);
}

void CTessaroForm::UpdateProgress()
{
    CControlUI* track = m_pm.FindControl(u"progressTrack");
    CControlUI* fill = m_pm.FindControl(u"progressFill");
    CControlUI* files = m_pm.FindControl(u"txtProgressFiles");
    CControlUI* time = m_pm.FindControl(u"txtProgressTime");
    if (!track || !fill || !files || !time)
        return;
    const core::RunProgress progress = Progress();
    files->SetText(
        LangString(core::ids::ProgressFiles, {DecimalText(progress.done), DecimalText(progress.total)})
            .c_str());
    std::u16string timeText =
        LangString(core::ids::ProgressElapsed, {core::DurationText(progress.elapsedSeconds)});
    const std::optional<double> left = progress.RemainingSeconds();
    if (m_runSeconds < 0 && left && progress.done < progress.total)
        timeText += u"  \u00B7  " + LangString(core::ids::ProgressRemaining, {core::DurationText(*left)});
    time->SetText(timeText.c_str());
    // The track's width once it is laid out; until then the fill waits for the next update.
    const RECT& rc = track->GetPos();
    const int width = std::max(0, static_cast<int>(rc.right - rc.left));
    fill->SetFixedWidth(static_cast<int>(width * progress.Fraction() + 0.5));
    fill->SetVisible(progress.done > 0);
    track->NeedUpdate();
}

bool CTessaroForm::WriteReport(const std::u16string& path, bool json)
{
    const std::string bytes = json ? core::ReportJson(m_runRecords) : core::ReportCsv(m_runRecords);
    const int error = ReplaceFileWhole(Utf16ToUtf8(path), bytes, 0644);
    if (error == 0)
        return true;
    std::u16string text = LangString(core::ids::ReportNotWritten, {path});
    if (const std::u16string reason = SystemErrorText(error); !reason.empty())
        text += u"\n\n" + reason;
    ShowMessageBox(m_hWnd, text, LangString(core::ids::Warning), MB_OK | MB_ICONWARNING);
    return false;
}

void CTessaroForm::SaveReport()
{
    if (m_runRecords.empty()) {
        ShowLangMessage(core::ids::NoRunToReport, core::ids::Notice, MB_OK);
        return;
    }
    int filter = 0;
    const std::u16string path = GetSaveFileName(
        m_hWnd, LangString(core::ids::SaveReportTitle),
        {{LangString(core::ids::CsvFiles), u"*.csv"}, {LangString(core::ids::JsonFiles), u"*.json"}},
        u"tessaro-report.csv", &filter);
    if (path.empty())
        return;
    const bool json = EndsWithNoCase(path, u".json") || (!EndsWithNoCase(path, u".csv") && filter == 1);
    WriteReport(path, json);
}

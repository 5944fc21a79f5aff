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

// Only the letters A to Z of the text are lowered, never those of the ending, so the ending must
// be passed in lower case: "Report.JSON" matches ".json" but nothing matches ".JSON".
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

// Called when the list or the output folder changes, since the shown results then no longer
// describe what is set. Forgetting that results are shown lets the next call return at once.
void CTessaroForm::ClearResults()
{
    if (!m_run.ResultsShown())
        return; // nothing shows a result: every row waits already
    m_items.ResetRunStates();
    m_run.ForgetResultsShown();
    ShowProgress(false);
    if (m_filelist)
        m_filelist->NeedUpdate();
}

void CTessaroForm::ShowProgress(bool visible)
{
    if (CControlUI* row = m_pm.FindControl(u"runProgress"))
        row->SetVisible(visible);
}

// Needs all four controls and leaves the row as it is if one is absent. The counts, times and fill
// come from a single Progress() value, so they agree with each other.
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
    // The remaining time is added only while the run is being timed, an estimate exists and files
    // are left; after the last file just the elapsed time shows.
    if (m_run.IsTiming() && left && progress.done < progress.total)
        timeText += u"  \u00B7  " + LangString(core::ids::ProgressRemaining, {core::DurationText(*left)});
    time->SetText(timeText.c_str());
    // The track's width once it is laid out; until then the fill waits for the next update.
    const RECT& rc = track->GetPos();
    const int width = std::max(0, static_cast<int>(rc.right - rc.left));
    // Adding 0.5 before the cast rounds to the nearest pixel: a track of 200 at one third gives
    // 66.67, so 67. A track not laid out yet has width 0.
    fill->SetFixedWidth(static_cast<int>(width * progress.Fraction() + 0.5));
    // Hidden until one file is done, so that an empty bar shows no trace of the fill.
    fill->SetVisible(progress.done > 0);
    track->NeedUpdate();
}

// The whole report is built in memory before the file is touched. A failure is told to the user
// here, with the system's reason when there is one, so callers need not report it again.
bool CTessaroForm::WriteReport(const std::u16string& path, bool json)
{
    const std::string bytes = json ? core::ReportJson(m_run.Records()) : core::ReportCsv(m_run.Records());
    const int error = ReplaceFileWhole(Utf16ToUtf8(path), bytes, 0644);
    if (error == 0)
        return true;
    std::u16string text = LangString(core::ids::ReportNotWritten, {path});
    if (const std::u16string reason = SystemErrorText(error); !reason.empty())
        text += u"\n\n" + reason;
    ShowMessageBox(m_hWnd, text, LangString(core::ids::Warning), MB_OK | MB_ICONWARNING);
    return false;
}

// Works from the records of the last run, so without any the user is told before a file name is
// asked for.
void CTessaroForm::SaveReport()
{
    if (m_run.Records().empty()) {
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
    // A known extension decides over the chosen filter, whose index 1 is JSON. "a.json" gives JSON
    // with either filter, "a.csv" gives CSV even under the JSON filter, and a plain "a" follows
    // the filter.
    const bool json = EndsWithNoCase(path, u".json") || (!EndsWithNoCase(path, u".csv") && filter == 1);
    WriteReport(path, json);
}

// The window's side of the three ways files come in (the open-file dialog, the add-folder and
// the drop threads of IntakeController, the paths later starts hand over): whether an intake may
// begin, what follows its end, and the row of each new item.
#include "mainwnd/CTessaroForm.h"

#include "core/StringIds.h"
#include "platform/qt/Window.h"

void CTessaroForm::AddFileByDialog()
{
    if (IsRunActive())
        return;
    if (m_intake.AddByDialog())
        ClearSortFlags();
}

void CTessaroForm::StartAddFolderThread()
{
    if (IsRunActive() || m_closing)
        return;
    m_intake.AddFolder();
}

LRESULT CTessaroForm::OnDropFiles(HDROP drop)
{
    if (IsRunActive() || m_closing) {
        // The worker reports by list position: the list stays as the run found it.
        ::DragFinish(drop);
        if (!m_closing)
            ShowLangMessage(core::ids::DropDuringRun, core::ids::Notice, MB_OK);
        return 0;
    }
    return m_intake.Drop(drop);
}

void CTessaroForm::OnIntakeEnded(WPARAM number)
{
    const std::vector<std::u16string> pageless = m_intake.OnEnded(number);
    if (m_closing) {
        QuitWhenIdle();
        return;
    }
    if (m_run.IsRebuildPending() && !IsIntakeActive() && !m_run.IsWorkerAlive())
        RebuildSkin();
    TakeHandedOver();
    m_intake.ShowPagelessNotice(pageless);
}

void CTessaroForm::PagelessFileRefused(const FileItem& item)
{
    m_intake.PagelessFileRefused(item);
}

bool CTessaroForm::HandOver(std::vector<std::u16string> paths)
{
    return m_intake.HandOver(std::move(paths));
}

void CTessaroForm::TakeHandedOver()
{
    // A run keeps its list as it found it; one intake at a time takes what waits, so that many
    // later starts never mean as many threads.
    if (m_closing || IsRunActive() || m_run.IsWorkerAlive() || IsIntakeActive() || m_run.IsRebuildPending())
        return;
    m_intake.TakeHandedOver();
}

bool CTessaroForm::InsertRow(WPARAM count, CControlUI* row)
{
    // The row of the item just appended, or nothing: rows and items stay equal in number.
    if (!row)
        return false;
    if (!m_filelist || count == 0 || count != m_items.Count() ||
        count - 1 != static_cast<WPARAM>(m_filelist->GetCount())) {
        delete row;
        return false;
    }
    m_filelist->AddAt(row, static_cast<int>(count - 1));
    m_filelist->NeedUpdate();
    ShowSortMark(nullptr, false); // the new row is at the end: the list is no longer in that order
    ShowListHint();
    return true;
}

// The file list: cell texts, sorting, moving and removing items, and the commands on one file.
// Rows and items change together; moves and sorts only repaint the rows.
#include "mainwnd/CTessaroForm.h"

#include "core/SecretWipe.h"
#include "core/StringIds.h"
#include "mainwnd/FileListOrder.h"
#include "platform/Utf8.h"
#include "platform/qt/Shell.h"
#include "settings/LangString.h"

namespace {

constexpr std::size_t kMaxCellText = 259;

std::u16string EncryptStateText(std::int32_t state)
{
    switch (state) {
    case Unencrypted:
        return LangString(core::ids::StateUnencrypted);
    case Encrypted:
        return LangString(core::ids::StateEncrypted);
    case Decrypted:
        return LangString(core::ids::StateDecrypted);
    default:
        return {};
    }
}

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

std::u16string PagesText(const FileItem& item)
{
    if (item.PageTo == 0)
        return LangString(core::ids::Unobtainable);
    CStdString text;
    if (item.PageFrom == item.PageTo)
        text.Format(u"%d", item.PageTo);
    else
        text.Format(u"%d - %d", item.PageFrom, item.PageTo);
    return text.GetStdString();
}

} // namespace

const char16_t* CTessaroForm::GetItemText(CControlUI* pControl, int iItem, int iSubItem)
{
    if (!pControl)
        return u"";
    std::u16string text;
    if (m_items.ValidIndex(iItem)) {
        const FileItem& item = m_items.At(static_cast<std::size_t>(iItem));
        switch (iSubItem) {
        case 0:
            text = item.FileName;
            break;
        case 1:
            text = PagesText(item);
            break;
        case 2:
            text = EncryptStateText(item.EncryptState);
            if (item.OwnPasswords) {
                // The key says the file has its own passwords, the tooltip which row gave them.
                text = u"\u26BF " + text;
                pControl->SetToolTip(
                    LangString(core::ids::ListRowTooltip, {Utf8ToUtf16(std::to_string(item.ListRow))})
                        .c_str());
            } else {
                pControl->SetToolTip(u"");
            }
            break;
        case 3:
            text = ProcessStateText(item.ProcessState);
            break;
        case 4:
            text = item.FolderPath;
            break;
        default:
            break;
        }
    }
    if (iSubItem == 0 && m_items.ValidIndex(iItem))
        pControl->SetToolTip(ResultTooltip(m_items.At(static_cast<std::size_t>(iItem))).c_str());
    if (text.size() > kMaxCellText)
        text.resize(kMaxCellText);
    // The row's user data keeps the text alive until the row asks again.
    pControl->SetUserData(text.c_str());
    return pControl->GetUserData().GetData();
}

void CTessaroForm::ShowListHint()
{
    if (CControlUI* hint = m_pm.FindControl(u"txtListHint"))
        hint->SetVisible(m_items.Empty());
}

void CTessaroForm::ClearSortFlags()
{
    m_sortName = m_sortFolder = m_sortEncrypt = m_sortState = 0;
}

void CTessaroForm::SortByColumn(const CStdString& header)
{
    int* flag = nullptr;
    mainwnd::SortColumn column = mainwnd::SortColumn::FileName;
    if (header.CompareNoCase(u"hbtnFilename") == 0) {
        flag = &m_sortName;
    } else if (header.CompareNoCase(u"hbtnFilePath") == 0) {
        flag = &m_sortFolder;
        column = mainwnd::SortColumn::Folder;
    } else if (header.CompareNoCase(u"hbtnEncrypted") == 0) {
        flag = &m_sortEncrypt;
        column = mainwnd::SortColumn::EncryptState;
    } else if (header.CompareNoCase(u"hbtnState") == 0) {
        flag = &m_sortState;
        column = mainwnd::SortColumn::ProcessState;
    }
    if (!flag || IsRunActive())
        return;
    *flag = *flag ? 0 : 1;
    if (m_items.Count() >= 2) {
        const bool descending = *flag != 0;
        m_items.Sort([column, descending](const FileItem& a, const FileItem& b) {
            return mainwnd::SortsBefore(column, descending, a, b);
        });
    }
    PostMessage(WM_REFRESH_LIST, 0, 0);
}

void CTessaroForm::MoveSelected(int step)
{
    if (!m_filelist || IsRunActive())
        return;
    const int i = m_filelist->GetCurSel();
    const int rows = m_filelist->GetCount();
    if (step < 0 ? i < 1 : (i < 0 || i >= rows - 1))
        return;
    if (!m_items.ValidIndex(i) || !m_items.ValidIndex(i + step))
        return;
    ClearSortFlags();
    m_items.SwapWithNext(static_cast<std::size_t>(step < 0 ? i - 1 : i));
    m_filelist->SelectItem(i + step, false);
    PostMessage(WM_REFRESH_LIST, 0, 0);
}

void CTessaroForm::RemoveSelected()
{
    if (!m_filelist || IsRunActive())
        return;
    const int i = m_filelist->GetCurSel();
    if (!m_items.ValidIndex(i) || i >= m_filelist->GetCount())
        return;
    m_filelist->RemoveAt(i);
    core::WipeItemSecrets(m_items.At(static_cast<std::size_t>(i)));
    m_items.RemoveAt(static_cast<std::size_t>(i));
    ClearResults();
    ShowListHint();
}

void CTessaroForm::RemoveSelectedByKey()
{
    // Refused during a run: the worker reports by position, and an emptied list would refuse
    // the Cancel of the run.
    if (!m_filelist || IsRunActive())
        return;
    const int i = m_filelist->GetCurSel();
    if (i < 0 || i >= m_filelist->GetCount() || !m_items.ValidIndex(i))
        return;
    core::WipeItemSecrets(m_items.At(static_cast<std::size_t>(i)));
    m_items.RemoveAt(static_cast<std::size_t>(i));
    m_filelist->RemoveAt(i);
    ClearResults();
    ShowListHint();
}

void CTessaroForm::RemoveAllItems()
{
    if (!m_filelist || IsRunActive())
        return;
    ClearSortFlags();
    m_filelist->RemoveAll();
    EmptyFileList();
    ClearResults();
    ShowListHint();
}

void CTessaroForm::DecryptSelected()
{
    const std::ptrdiff_t i = GetSelectedRow();
    if (!m_items.ValidIndex(i))
        return;
    if (m_items.At(static_cast<std::size_t>(i)).EncryptState == Encrypted)
        OpenPasswordDialog();
    else
        ShowLangMessage(core::ids::NoPassword, core::ids::Notice, MB_OK);
}

void CTessaroForm::ShowDocInfoOfSelected()
{
    const std::ptrdiff_t i = GetSelectedRow();
    if (!m_items.ValidIndex(i))
        return;
    const FileItem& item = m_items.At(static_cast<std::size_t>(i));
    if (item.ProcessState == WaitingDecryption) {
        ShowLangMessage(core::ids::DecryptFirst, core::ids::Notice, MB_OK);
        return;
    }
    FileItem request;
    request.FileName = item.FileName;
    request.FolderPath = item.FolderPath;
    request.Password = item.Password;
    request.EncryptState = item.EncryptState;
    OpenDocInfoDialog(request);
    core::WipeSecret(request.Password);
}

void CTessaroForm::OpenItem(int index)
{
    if (m_items.ValidIndex(index) && m_filelist && index < m_filelist->GetCount())
        ShellOpen(m_items.At(static_cast<std::size_t>(index)).FullPath()); // a failure is not reported
}

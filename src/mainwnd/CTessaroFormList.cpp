// The file list: cell texts, sorting, moving and removing items, and the commands on one file.
// Rows and items change together; moves and sorts only repaint the rows.
#include "mainwnd/CTessaroForm.h"

#include "core/SecretWipe.h"
#include "core/StringIds.h"
#include "mainwnd/FileListOrder.h"
#include "platform/Utf8.h"
#include "platform/qt/Shell.h"
#include "settings/LangString.h"
#include "ui/CListHeaderItemUI.h"
#include "ui/CListHeaderUI.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace {

// A longer cell text is cut to this many UTF-16 units in GetItemText; the name or folder held by
// the item itself stays whole.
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

// Same contract as EncryptStateText: an unknown value shows as an empty cell, and the six states
// are repeated in FitColumns.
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
    // PageTo 0 marks a file whose pages could not be counted, so it is tested before any range is
    // built. Otherwise equal ends collapse to one number: 3 and 3 give "3", while 1 and 12 give "1
    // - 12".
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

// The item is found by the row's index alone, so rows and items must stay equal in number and
// order. An index without an item still stores and returns an empty text. Without a control there
// is nowhere to keep the text, hence the literal.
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
                // A sort moves items under rows that stay where they are, so a tooltip set here
                // for an earlier item must be cleared, not just left unset.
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
        pControl->SetToolTip(m_run.ResultTooltip(m_items.At(static_cast<std::size_t>(iItem))).c_str());
    if (text.size() > kMaxCellText)
        text.resize(kMaxCellText);
    // The row's user data keeps the text alive until the row asks again.
    pControl->SetUserData(text.c_str());
    // The pointer must come from the control's copy: the local string is gone once this returns.
    return pControl->GetUserData().GetData();
}

// Measures the captions, the fixed state texts and every item's name, pages and folder, then turns
// these needs into widths. It gives up when the header does not have exactly five columns, because
// the indexes below stand for fixed columns.
void CTessaroForm::FitColumns()
{
    CListHeaderUI* header = m_filelist ? m_filelist->GetHeader() : nullptr;
    TListInfoUI* info = m_filelist ? m_filelist->GetListInfo() : nullptr;
    if (!header || !info || header->GetCount() != 5)
        return;
    const RECT pos = m_filelist->GetPos();
    const int available = static_cast<int>(pos.right - pos.left) - 2 - 12; // borders, a scroll bar
    if (available <= 0)
        return;
    // Only the names and folders depend on the items; the other columns need their longest
    // possible text, so that a state change never cuts one.
    if (m_fitCount == m_items.Count() && m_fitWidth == available && m_fitLanguage == m_langIndex)
        return;
    // These three values are the key that skips a repeated measurement. They are stored only after
    // the width check, so a call made before the list is laid out does not count as a fit. A sort
    // changes none of them, and need not: the widest text is the same in any order.
    m_fitCount = m_items.Count();
    m_fitWidth = available;
    m_fitLanguage = m_langIndex;

    const int cellPad = static_cast<int>(info->rcTextPadding.left + info->rcTextPadding.right) + 6;
    auto cell = [&](const std::u16string& text) {
        return m_pm.TextWidth(info->nFont, text.c_str()) + cellPad;
    };
    std::array<int, 5> need{};
    for (int c = 0; c < 5; ++c) {
        auto* item = static_cast<CListHeaderItemUI*>(header->GetItemAt(c)->GetInterface(u"ListHeaderItem"));
        if (!item)
            return;
        const CRect& pad = item->GetTextPadding();
        // Room for the sort arrow beside the caption.
        need[static_cast<std::size_t>(c)] =
            m_pm.TextWidth(item->GetFont(), item->GetText()) + static_cast<int>(pad.left + pad.right) + 16;
    }
    auto grow = [&](int c, int width) {
        need[static_cast<std::size_t>(c)] = std::max(need[static_cast<std::size_t>(c)], width);
    };
    // With PageTo 0, PagesText returns its caption for pages that cannot be had, so the column has
    // room for it even when no listed file shows it now.
    FileItem unobtainable;
    unobtainable.PageTo = 0;
    grow(1, cell(PagesText(unobtainable)));
    for (std::int32_t s : {Unencrypted, Encrypted, Decrypted})
        grow(2, cell(EncryptStateText(s)));
    for (std::int32_t s : {WaitingDecryption, WaitingConversion, Converting, Completed, InvalidFile, Failed})
        grow(3, cell(ProcessStateText(s)));
    for (const FileItem& item : m_items) {
        grow(0, cell(item.FileName));
        grow(1, cell(PagesText(item)));
        grow(4, cell(item.FolderPath));
    }

    std::array<int, 5> width = need;
    const int total = std::accumulate(need.begin(), need.end(), 0);
    // Example: needs of 500 in all, 600 available and a column needing 200 give it 100 * 200 / 500
    // = 40 more, so 240. The division rounds down, so the widths together never exceed the space
    // available.
    if (total <= available) {
        // Every column fits: the room left is shared in proportion to what each needs.
        for (std::size_t c = 0; c < 5; ++c)
            width[c] += (available - total) * need[c] / total;
    } else {
        // Too narrow: the short columns keep their texts whole, the names and folders share the
        // rest (a cut cell shows its whole text as a tooltip).
        // A short name keeps its whole width beside a long folder.
        const int fixed = need[1] + need[2] + need[3];
        // The floor of 160 keeps names and folders readable in a very narrow window, even though
        // the columns are then wider together than the list.
        const int rest = std::max(160, available - fixed);
        // With rest at 400, a name needing 150 gets its 150. One needing 300 beside a folder
        // needing 500 has a proportional share of 150, so the half, 200, applies. One needing 600
        // beside a folder needing 200 gets 400 * 600 / 800 = 300.
        width[0] = need[0] <= rest / 2 ? need[0] : std::max(rest / 2, rest * need[0] / (need[0] + need[4]));
        width[4] = std::max(80, rest - width[0]);
    }
    for (int c = 0; c < 4; ++c)
        header->GetItemAt(c)->SetFixedWidth(width[static_cast<std::size_t>(c)]);
    m_filelist->NeedUpdate();
}

// Every header is set on each call, so at most one carries an arrow and a null name removes them
// all. Names are compared without regard to case, as in SortByColumn.
void CTessaroForm::ShowSortMark(const char16_t* sortedHeader, bool descending)
{
    for (const char16_t* name :
         {u"hbtnFilename", u"hbtnPages", u"hbtnEncrypted", u"hbtnState", u"hbtnFilePath"})
        if (auto* item = m_pm.FindControlAs<CListHeaderItemUI>(name))
            item->SetSortMark(sortedHeader && CStdString(name).CompareNoCase(sortedHeader) == 0
                                  ? (descending ? CListHeaderItemUI::SortMark::Descending
                                                : CListHeaderItemUI::SortMark::Ascending)
                                  : CListHeaderItemUI::SortMark::None);
}

// The refresh is posted, not run in place, so it is handled after the caller has finished changing
// both rows and items. The hint is visible only while there are no items, so call this after the
// items have changed.
void CTessaroForm::ShowListHint()
{
    // Called whenever rows come or go: the columns follow what the list holds.
    ::PostMessageW(m_hWnd, WM_REFRESH_LIST, 0, 0);
    if (CControlUI* hint = m_pm.FindControl(u"txtListHint"))
        hint->SetVisible(m_items.Empty());
}

// To be called when the order no longer follows a column. With every flag at 0, the next click on
// any header sorts that column descending.
void CTessaroForm::ClearSortFlags()
{
    m_sortName = m_sortPages = m_sortFolder = m_sortEncrypt = m_sortState = 0;
    ShowSortMark(nullptr, false);
}

// Each column has its own flag, which a click toggles: from 0 the first click sets 1 and sorts
// descending, the second sets 0 and sorts ascending. The other columns' flags are left alone, so a
// column resumes from its own last direction. An unknown header name or an active run changes
// nothing.
void CTessaroForm::SortByColumn(const CStdString& header)
{
    int* flag = nullptr;
    mainwnd::SortColumn column = mainwnd::SortColumn::FileName;
    if (header.CompareNoCase(u"hbtnFilename") == 0) {
        flag = &m_sortName;
    } else if (header.CompareNoCase(u"hbtnPages") == 0) {
        flag = &m_sortPages;
        column = mainwnd::SortColumn::Pages;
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
    ShowSortMark(header.GetData(), *flag != 0);
    // With fewer than two items there is nothing to reorder, but the flag and the arrow have
    // changed all the same.
    if (m_items.Count() >= 2) {
        const bool descending = *flag != 0;
        m_items.Sort([column, descending](const FileItem& a, const FileItem& b) {
            return mainwnd::SortsBefore(column, descending, a, b);
        });
    }
    PostMessage(WM_REFRESH_LIST, 0, 0);
}

// The step must be -1 or 1, since only neighbours are swapped. Rows are not moved: the items trade
// places, the selection follows the moved item, and the posted refresh shows the new texts.
void CTessaroForm::MoveSelected(int step)
{
    if (!m_filelist || IsRunActive())
        return;
    const int i = m_filelist->GetCurSel();
    const int rows = m_filelist->GetCount();
    // Upwards needs a row above, so index 1 or more; downwards needs one below. With 5 rows, index
    // 4 cannot go down, and no selection (-1) is refused both ways.
    if (step < 0 ? i < 1 : (i < 0 || i >= rows - 1))
        return;
    if (!m_items.ValidIndex(i) || !m_items.ValidIndex(i + step))
        return;
    ClearSortFlags();
    // SwapWithNext takes the upper index of the pair: moving row 3 up swaps 2 and 3, moving it
    // down swaps 3 and 4.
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
    // The wipe must come before RemoveAt, which takes the item out of reach and shifts the next
    // one into this index.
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

// Rows and items are emptied together before the hint is updated, because ShowListHint looks at
// the item count.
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

// Only the Encrypted state opens the dialog. A file that was never encrypted and one already
// decrypted both get the notice, and without a selection nothing happens.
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
    // The dialog gets a separate item with just the four fields set here, not the list's own. That
    // makes a second copy of the password, which is wiped once the call returns; the item in the
    // list keeps its own.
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

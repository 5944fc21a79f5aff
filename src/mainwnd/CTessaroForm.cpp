#include "mainwnd/CTessaroForm.h"

#include <algorithm>

#include "core/PasswordRules.h"
#include "core/PasswordUnlock.h"
#include "core/SecretWipe.h"
#include "core/StringIds.h"
#include "mainwnd/OutSetFramUI.h"
#include "platform/FileAttributes.h"
#include "platform/Locale.h"
#include "platform/MessageBox.h"
#include "platform/ModulePath.h"
#include "platform/Utf8.h"
#include "platform/qt/SessionEnd.h"
#include "platform/qt/Shell.h"
#include "settings/LangString.h"
#include "settings/SettingsFile.h"
#include "shell/WindowImplBase.h"
#include "shell/ZipResource.h"
#include "ui/CButtonUI.h"
#include "ui/CComboUI.h"
#include "ui/COptionUI.h"

namespace {

// The controls that ignore the mouse during a run or an intake (closebtn is disabled instead).
// The file list is not among them: it scrolls during a run, and its editing commands are refused.
constexpr const char16_t* kEditingControls[] = {
    u"btnAddFile",     u"btnAddFolder", u"btnRemoveSel", u"btnRemoveAll", u"btnDown",    u"btnUp",
    u"opAddTimeToEnd", u"opLineOut",    u"cmbFolderSet", u"btnHide",      u"btnEncrypt", u"txtPath",
};

bool IsExistingFolder(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsRegularFile(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SameName(const CStdString& a, const char16_t* b)
{
    return a.CompareNoCase(b) == 0;
}

} // namespace

CTessaroForm::CTessaroForm() = default;

CTessaroForm::~CTessaroForm()
{
    // Only for an owner that did not shut the form down: its threads must not outlive it.
    ShutDown();
    EmptyFileList();
    core::WipePasswords(m_encrypt);
}

void CTessaroForm::ShutDown()
{
    m_intake.Close();
    m_run.Stop();
    // The threads may wait for the UI thread (a sent message, a message box): the loop serves
    // them, and the last thread's end ends it.
    m_threads.WaitForAll();
}

// --- Messages ---------------------------------------------------------------------------------

LRESULT CTessaroForm::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lRes = 0;
    switch (uMsg) {
    case WM_CREATE:
        return OnCreate();
    case WM_DESTROY:
        m_intake.Close();
        ::PostQuitMessage(0);
        break;
    case WM_SIZE:
        OnSize();
        break;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
        return 0;
    case WM_NCHITTEST:
        return OnNcHitTest(lParam);
    case WM_NCACTIVATE:
        if (!::IsIconic(m_hWnd))
            return wParam == 0 ? TRUE : FALSE;
        break;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(lParam);
        break;
    case WM_KEYDOWN:
        if (wParam == VK_DELETE && !IsEditingLocked())
            RemoveSelectedByKey();
        break;
    case WM_TIMER:
        if (wParam == kProgressTimer) {
            UpdateProgress();
            return 0;
        }
        break;
    case WM_SESSION_END:
        // A save asked for by the session manager; the session may still go on.
        if (wParam == 0)
            SaveSettingsFile();
        else
            OnSessionEnd();
        return 0;
    case WM_SYSCOMMAND:
        if ((static_cast<UINT>(wParam) & 0xFFF0) == SC_CLOSE) {
            OnSystemClose();
            return 0;
        }
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    case WM_DROPFILES:
        return OnDropFiles(reinterpret_cast<HDROP>(wParam));
    case WM_INSERT_ROW:
        return InsertRow(wParam, reinterpret_cast<CControlUI*>(lParam)) ? 1 : 0;
    case WM_START_WORKER:
        if (!m_run.Launch())
            SetRunLook(false); // no worker: nothing will end the run look
        return 0;
    case WM_REFRESH_LIST:
        if (m_filelist) {
            FitColumns();
            m_filelist->NeedUpdate();
        }
        return 0;
    case WM_ITEM_STATE:
        OnItemState(wParam, lParam);
        return 0;
    case WM_RUN_STATE:
        // A start that waits for the old worker keeps the run look through that worker's end.
        if (lParam == 1 || !m_run.IsStartPending())
            SetRunLook(lParam == 1);
        return 0;
    case WM_RELOAD_SKIN:
        if (m_run.IsWorkerAlive() || IsIntakeActive())
            m_run.AskRebuildLater(); // after the thread that may still report into the list
        else
            RebuildSkin();
        return 0;
    case WM_UI_TASK:
        if (auto* task = reinterpret_cast<const std::function<void()>*>(lParam))
            (*task)();
        return 0;
    case WM_WORKER_ENDED:
        OnWorkerEnded();
        return 0;
    case WM_INTAKE_ENDED:
        OnIntakeEnded(wParam);
        return 0;
    case WM_HAND_OVER:
        m_intake.HandOverArrived();
        if (!m_closing)
            ::SetForegroundWindow(m_hWnd);
        TakeHandedOver();
        return 0;
    case WM_SETTINGS_NOTICE:
        if (!m_settingsNotice.empty()) {
            const std::u16string notice = std::move(m_settingsNotice);
            m_settingsNotice.clear();
            ShowMessageBox(m_hWnd, notice, LangString(core::ids::Warning), MB_OK | MB_ICONWARNING);
        }
        return 0;
    default:
        break;
    }
    if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes))
        return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CTessaroForm::OnFinalMessage(HWND)
{
    WatchSessionEnd({});
    m_pm.RemoveNotifier(this);
    m_pm.ReapObjects(m_pm.GetRoot());
    if (m_filelist)
        m_filelist->RemoveAll();
    EmptyFileList();
    m_btnStart = m_closebtn = m_minbtn = m_menubtn = m_btnEncrypt = m_btnHide = nullptr;
    m_opAddTimeToEnd = m_opLineOut = nullptr;
    m_cmbFolderSet = nullptr;
    m_txtPath = nullptr;
    m_filelist = nullptr;
}

// --- Creation and the skin --------------------------------------------------------------------

LRESULT CTessaroForm::OnCreate()
{
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE));
    ::SetWindowLongW(m_hWnd, GWL_STYLE,
                     static_cast<long>((style & 0xFF3FFFFF) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    m_pm.Init(m_hWnd);
    m_run.SetWindow(m_hWnd);
    m_intake.SetWindow(m_hWnd);
    if (CPaintManagerUI::GetResourceZip().IsEmpty())
        UseZipResourceAsSkin(101);
    // A main window without its controls is of no use to anyone: the creation fails instead.
    if (!BuildSkin())
        return -1;
    m_pm.AddNotifier(this);
    SetUpControls();
    EmptyFileList();
    ShowListHint();
    m_filelist->SetTextCallback(this);
    ::DragAcceptFiles(m_hWnd, TRUE);
    const HWND window = m_hWnd;
    WatchSessionEnd([window](SessionEnd end) {
        ::PostMessageW(window, WM_SESSION_END, end == SessionEnd::Terminating ? 1 : 0, 0);
    });
    return 0;
}

bool CTessaroForm::BuildSkin()
{
    CDialogBuilder builder;
    CControlUI* root = builder.Create(u"tessaro_mast.xml", CStdString(), this, &m_pm);
    // An archive that is missing or damaged: the one the executable carries instead.
    if (!root && UseZipResourceAsSkin(101))
        root = builder.Create(u"tessaro_mast.xml", CStdString(), this, &m_pm);
    if (!root)
        return false;
    m_pm.AttachDialog(root);
    m_btnStart = m_pm.FindControlAs<CButtonUI>(u"btnStart");
    m_closebtn = m_pm.FindControlAs<CButtonUI>(u"closebtn");
    m_minbtn = m_pm.FindControlAs<CButtonUI>(u"minbtn");
    m_menubtn = m_pm.FindControlAs<CButtonUI>(u"menubtn");
    m_opAddTimeToEnd = m_pm.FindControlAs<COptionUI>(u"opAddTimeToEnd");
    m_opLineOut = m_pm.FindControlAs<COptionUI>(u"opLineOut");
    m_btnEncrypt = m_pm.FindControlAs<CButtonUI>(u"btnEncrypt");
    m_cmbFolderSet = m_pm.FindControlAs<CComboUI>(u"cmbFolderSet");
    m_btnHide = m_pm.FindControlAs<CButtonUI>(u"btnHide");
    m_txtPath = m_pm.FindControl(u"txtPath");
    m_filelist = m_pm.FindControlAs<CListUI>(u"filelist");
    // The form relies on every control of its skin; a skin without them is no main window.
    m_skinBuilt = m_btnStart && m_closebtn && m_minbtn && m_menubtn && m_opAddTimeToEnd && m_opLineOut &&
                  m_btnEncrypt && m_cmbFolderSet && m_btnHide && m_txtPath && m_filelist;
    return m_skinBuilt;
}

void CTessaroForm::SetUpControls()
{
    m_run.Cancel();
    ClearSortFlags();
    m_fitCount = static_cast<std::size_t>(-1); // a new skin brings the skin's own column widths
    m_intakeLook = 0;
    LoadSettingsFile();
    ShowOutputSettings();
}

void CTessaroForm::RebuildSkin()
{
    m_run.ForgetForRebuild();
    if (m_filelist)
        m_filelist->RemoveAll();
    EmptyFileList();
    if (!BuildSkin())
        return;
    SetUpControls();
    ShowListHint();
    m_filelist->SetTextCallback(this);
}

void CTessaroForm::EmptyFileList()
{
    for (FileItem& item : m_items)
        core::WipeItemSecrets(item);
    m_items.RemoveAll();
}

// --- Frame ------------------------------------------------------------------------------------

LRESULT CTessaroForm::OnNcHitTest(LPARAM lParam)
{
    // Unlike the dialogs' caption, a text in the main window's caption is no drag handle.
    static constexpr const char16_t* kClickable[] = {u"ButtonUI", u"OptionUI", u"TextUI"};
    return FrameHitTest(m_hWnd, m_pm, lParam, kClickable);
}

void CTessaroForm::OnSize()
{
    // The columns follow the list's new width once the layout has placed it.
    ::PostMessageW(m_hWnd, WM_REFRESH_LIST, 0, 0);
    const SIZE corner = m_pm.GetRoundCorner();
    if (::IsIconic(m_hWnd) || (corner.cx == 0 && corner.cy == 0))
        return;
    RECT rc;
    ::GetWindowRect(m_hWnd, &rc);
    const int w = static_cast<int>(rc.right - rc.left);
    const int h = static_cast<int>(rc.bottom - rc.top);
    const int cx = static_cast<int>(corner.cx);
    const int cy = static_cast<int>(corner.cy);
    // Only the top corners are rounded: a rounded rectangle for the top, a plain one below it.
    HRGN region = ::CreateRectRgn(0, cx, w + 1, h + 1);
    HRGN top = ::CreateRoundRectRgn(0, 0, w + 1, h + 1 - cx, cx, cy);
    ::CombineRgn(region, region, top, RGN_OR);
    ::DeleteObject(top);
    if (!::SetWindowRgn(m_hWnd, region, TRUE))
        ::DeleteObject(region);
}

void CTessaroForm::OnGetMinMaxInfo(LPARAM lParam)
{
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    MONITORINFO monitor;
    if (::GetMonitorInfoForWindow(m_hWnd, &monitor)) {
        info->ptMaxPosition = {0, 0};
        info->ptMaxSize = {monitor.rcWork.right - monitor.rcWork.left,
                           monitor.rcWork.bottom - monitor.rcWork.top};
    }
    const SIZE minimum = m_pm.GetMinInfo();
    if (minimum.cx > 0)
        info->ptMinTrackSize.x = minimum.cx;
    if (minimum.cy > 0)
        info->ptMinTrackSize.y = minimum.cy;
}

void CTessaroForm::OnSystemClose()
{
    // Alt+F4 and the window manager's close keep the settings as the close button does.
    if (!m_closing)
        SaveSettingsFile();
    if (!m_run.IsWorkerAlive() && !IsIntakeActive()) {
        ::PostQuitMessage(0);
        return;
    }
    // Never end mid-write: the worker finishes its file and stops, the intake threads end by
    // themselves; the loop keeps serving them (they may wait in a box or a sent message).
    m_closing = true;
    m_intake.Close();
    m_run.Cancel();
    ::ShowWindow(m_hWnd, SW_HIDE);
}

void CTessaroForm::OnSessionEnd()
{
    // SIGTERM or SIGHUP: as a close by the window manager, a run stopping after its file.
    OnSystemClose();
}

void CTessaroForm::QuitWhenIdle()
{
    if (m_closing && !m_run.IsWorkerAlive() && !IsIntakeActive())
        ::PostQuitMessage(0);
}

// --- Notifications ----------------------------------------------------------------------------

void CTessaroForm::Notify(TNotifyUI& msg)
{
    CControlUI* sender = msg.pSender;
    const CStdString name = sender ? sender->GetName() : CStdString();
    if (IsEditingLocked() && IsEditingCommand(msg)) {
        // The keyboard reaches controls that ignore the mouse: a change it made is put back.
        if (msg.sType == u"itemselect" && sender == m_cmbFolderSet)
            RestoreFolderChoice();
        else if (msg.sType == u"selectchanged" && m_skinBuilt) {
            m_panelSetUp = true;
            m_opAddTimeToEnd->Selected(m_output.AddTimeToEnd != 0, false);
            m_opLineOut->Selected(m_output.LineOut != 0, false);
            m_panelSetUp = false;
        }
        return;
    }
    if (msg.sType == u"click") {
        if (!sender)
            return;
        if (sender == m_closebtn) {
            SaveSettingsFile();
            Close(IDOK);
        } else if (sender == m_minbtn) {
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        } else if (sender == m_menubtn) {
            OpenSysMenu(msg.ptMouse);
        } else if (sender == m_btnStart) {
            OnStartClicked();
        } else if (sender == m_btnEncrypt) {
            OpenEncryptDialog();
        } else if (sender == m_btnHide) {
            BrowseOutputFolder();
        } else if (SameName(name, u"btnAddFolder")) {
            ClearSortFlags();
            StartAddFolderThread();
        } else if (SameName(name, u"btnAddFile")) {
            AddFileByDialog();
        } else if (SameName(name, u"btnRemoveSel")) {
            RemoveSelected();
        } else if (SameName(name, u"btnRemoveAll")) {
            RemoveAllItems();
        } else if (SameName(name, u"btnUp")) {
            MoveSelected(-1);
        } else if (SameName(name, u"btnDown")) {
            MoveSelected(1);
        }
    } else if (msg.sType == u"headerclick") {
        SortByColumn(name);
    } else if (msg.sType == u"itemactivate") {
        if (m_filelist && sender && sender->GetParent() && m_filelist->GetItemIndex(sender) >= 0)
            OpenItem(m_filelist->GetItemIndex(sender));
    } else if (msg.sType == u"itemselect") {
        if (sender && sender == m_cmbFolderSet)
            OnFolderChoice(static_cast<int>(msg.wParam));
    } else if (msg.sType == u"selectchanged") {
        if (name == u"opAddTimeToEnd")
            OnAddTimeChanged();
        else if (name == u"opLineOut")
            OnLineOutChanged();
    } else if (msg.sType == u"menu") {
        if (name == u"filelist")
            OpenListMenu(msg.ptMouse);
    } else if (msg.sType == u"menu_Up") {
        MoveSelected(-1);
    } else if (msg.sType == u"menu_Down") {
        MoveSelected(1);
    } else if (msg.sType == u"menu_Decrypt") {
        DecryptSelected();
    } else if (msg.sType == u"menu_DeleteThis") {
        RemoveSelected();
    } else if (msg.sType == u"menu_DeleteAll") {
        RemoveAllItems();
    } else if (msg.sType == u"menu_Docinfo") {
        ShowDocInfoOfSelected();
    } else if (msg.sType == u"menu_PasswordList") {
        LoadPasswordListByDialog();
    } else if (msg.sType == u"menu_GeneratePasswords") {
        GeneratePasswordsByDialog();
    } else if (msg.sType == u"menu_ClearPasswordList") {
        ClearPasswordList();
    } else if (msg.sType == u"menu_Help") {
        OpenHelp();
    } else if (msg.sType == u"menu_About") {
        OpenAboutDialog();
    } else if (msg.sType == u"menu_Report") {
        SaveReport();
    } else if (msg.sType == u"menu_Lang") {
        // The rebuild empties the list; a thread that still reports into it must end first.
        if (IsRunActive() || m_run.IsWorkerAlive() || IsIntakeActive())
            ShowLangMessage(core::ids::LanguageDuringRun, core::ids::Notice, MB_OK);
        else
            OpenLanguageChoose();
    }
}

bool CTessaroForm::IsEditingCommand(const TNotifyUI& msg) const
{
    const CControlUI* sender = msg.pSender;
    if (msg.sType == u"click") {
        if (!sender)
            return false;
        // Start is Cancel during a run; while files come in it would start with part of them.
        if (sender == m_btnStart)
            return !IsRunActive();
        static constexpr const char16_t* kCommands[] = {
            u"btnAddFile", u"btnAddFolder", u"btnRemoveSel", u"btnRemoveAll",
            u"btnUp",      u"btnDown",      u"btnEncrypt",   u"btnHide",
        };
        for (const char16_t* command : kCommands)
            if (SameName(sender->GetName(), command))
                return true;
        return false;
    }
    if (msg.sType == u"itemselect")
        return sender && sender == m_cmbFolderSet && !m_panelSetUp;
    if (msg.sType == u"selectchanged")
        return !m_panelSetUp;
    static constexpr const char16_t* kEdits[] = {
        u"headerclick", u"menu_Up", u"menu_Down", u"menu_Decrypt", u"menu_DeleteThis", u"menu_DeleteAll",
    };
    for (const char16_t* edit : kEdits)
        if (msg.sType == edit)
            return true;
    return false;
}

// --- Start and Cancel -------------------------------------------------------------------------

void CTessaroForm::OnStartClicked()
{
    if (IsRunActive()) {
        CancelRun(); // the checks are for starting only
        return;
    }
    if (!CheckRunCanStart())
        return;
    // The run's boxes are answered with Return: one Return too many must not land on Start (now
    // Cancel, and Start again when the run has ended) and start a second run.
    if (m_pm.GetFocus() == m_btnStart)
        m_pm.SetFocus(nullptr);
    if (m_run.IsWorkerAlive()) {
        // A cancelled worker still finishes its file; the new run starts when it has ended.
        m_run.BeginAfterWorker();
        SetRunLook(true);
        return;
    }
    StartRun();
}

bool CTessaroForm::CheckRunCanStart()
{
    UINT refusal = 0;
    if (m_items.Empty()) {
        refusal = core::ids::EmptyList;
    } else {
        for (const FileItem& item : m_items)
            if (item.EncryptState == Encrypted) {
                refusal = core::ids::NeedsDecrypt;
                break;
            }
    }
    // An option that is on with an empty password would protect every copy with a password
    // everybody knows; one the load switched off (its stored password could not be recovered)
    // would write copies without the protection the file asked for, until the user has chosen
    // again in the encryption settings.
    if (refusal == 0)
        refusal = m_switchedOffRefusal != 0 ? m_switchedOffRefusal : core::MissingPasswordId(m_encrypt);
    if (refusal == 0 && m_output.AddTimeToEnd == 0 && m_output.CoverSourceFile == 1)
        refusal = core::ids::WouldCoverSource;
    if (refusal == 0 && m_output.CoverSourceFile == 0 && m_output.OutputPath.empty())
        refusal = core::ids::NoOutputFolder; // relative paths would land in the working folder
    if (refusal != 0) {
        ShowLangMessage(refusal, core::ids::Notice, MB_OK);
        return false;
    }
    if (m_output.CoverSourceFile == 0 && !IsExistingFolder(m_output.OutputPath)) {
        // Gone since it was chosen: every file would fail to be written.
        ShowLangMessageFormatted(core::ids::OutputFolderGone, core::ids::Notice, MB_OK,
                                 {m_output.OutputPath});
        return false;
    }
    if (!CheckPasswordListForStart())
        return false;
    // A signed file is converted like any other, but its new file cannot keep the signature; a
    // PDF/A claim, clear metadata or a weak level are the user's choice too: the user hears of
    // them once, before the run, and may still stop.
    return ConfirmRunWarnings();
}

void CTessaroForm::StartRun()
{
    ClearResults(); // every file runs again
    m_run.Begin(m_items);
    ShowProgress(true);
    UpdateProgress();
    ::SetTimer(m_hWnd, kProgressTimer, 500);
    SetRunLook(true);
}

void CTessaroForm::CancelRun()
{
    m_run.Cancel();
    SetRunLook(false);
}

void CTessaroForm::SetRunLook(bool running)
{
    EnableEditing(!running);
    if (m_btnStart) {
        m_btnStart->SetText(LangString(running ? core::ids::CancelText : core::ids::StartText).c_str());
        m_btnStart->NeedUpdate();
    }
}

void CTessaroForm::OnWorkerEnded()
{
    if (m_run.IsWorkerAlive())
        return; // a newer worker runs already
    if (m_closing) {
        QuitWhenIdle();
        return;
    }
    if (m_run.IsRebuildPending() && !IsIntakeActive()) {
        RebuildSkin();
        TakeHandedOver();
        return;
    }
    NoteOutputsInGeneratedList();
    // Checked (and its question answered) when it was clicked; the run look has kept the list
    // and the settings as they were since.
    if (m_run.IsStartPending())
        StartRun();
    else
        TakeHandedOver();
}

void CTessaroForm::OnItemState(WPARAM state, LPARAM index)
{
    if (!m_items.ValidIndex(static_cast<std::ptrdiff_t>(index)))
        return;
    const auto i = static_cast<std::size_t>(index);
    // A report for a row that no longer holds the run's file belongs to no file of the list.
    FileItem& item = m_items.At(i);
    if (!m_run.ReportFits(i, item))
        return;
    // A late "converting" of a run that has ended would stay on the row.
    if (state == Converting && !IsRunning())
        return;
    item.ProcessState = static_cast<std::int32_t>(state);
    if (item.ProcessState == Converting && m_filelist && static_cast<int>(i) < m_filelist->GetCount())
        m_filelist->EnsureVisible(static_cast<int>(i)); // the row being converted stays in view
    else if (m_run.NoteResult(i, item.ProcessState))
        UpdateProgress();
}

void CTessaroForm::EnableEditing(bool on)
{
    RunOnUiThread([this, on] {
        if (m_closebtn)
            m_closebtn->SetEnabled(on);
        for (const char16_t* name : kEditingControls)
            if (CControlUI* control = m_pm.FindControl(name))
                control->SetMouseEnabled(on);
    });
}

void CTessaroForm::SetIntakeLook(bool on)
{
    RunOnUiThread([this, on] {
        // Two intakes may overlap: the look ends with the last of them.
        m_intakeLook += on ? 1 : -1;
        if (m_intakeLook < 0)
            m_intakeLook = 0;
        if (on ? m_intakeLook != 1 : m_intakeLook != 0)
            return;
        // An intake that ends during a run leaves the run's look alone.
        EnableEditing(!on && !IsRunActive());
        if (m_btnStart)
            m_btnStart->SetMouseEnabled(!on);
    });
}

void CTessaroForm::OpenHelp()
{
    // The web page in the user's browser; a desktop that cannot open it is told where it is.
    const std::u16string page = GetModuleFolder() + HelpPageForIndex(m_langIndex);
    if (!IsRegularFile(page)) {
        ShowLangMessageFormatted(core::ids::HelpMissing, core::ids::Notice, MB_OK, {page});
        return;
    }
    const HWND window = m_hWnd;
    OpenInBrowser(page, [window, page] {
        if (::IsWindow(window))
            ::ShowLangMessage(window, core::ids::HelpCannotOpen, core::ids::Notice, MB_OK, {page});
    });
}

// --- Language ---------------------------------------------------------------------------------

void CTessaroForm::SetLanguage(int index)
{
    m_langIndex = index;
    CPaintManagerUI::SetResourceZip(SkinArchiveForIndex(index).c_str(), true);
    m_pm.ReloadAllImages();
    SetCurrentLangId(LanguageIdForIndex(index));
    // The file dialogs and the standard buttons speak the program's language too.
    const LANGID language = LanguageIdForIndex(index);
    SetToolkitLanguage(language == LANGID_JAPANESE             ? "ja"
                       : language == LANGID_CHINESE_SIMPLIFIED ? "zh_CN"
                                                               : "en");
}

void CTessaroForm::KeepDialogFolder()
{
    const std::u16string folder = GetFileDialogFolder();
    if (!folder.empty() && folder != m_keptDialogFolder && WriteLastFolder(GetSettingsFilePath(), folder))
        m_keptDialogFolder = folder;
}

void CTessaroForm::SetLanguageFromSystem()
{
    SetLanguage(LanguageIndexForSystemLangId(GetSystemDefaultLangID()));
}

void CTessaroForm::ApplyStartupLanguage()
{
    const std::int32_t lang = ReadStartupLang(GetSettingsFilePath());
    m_langChosen = lang >= 0 && lang <= kLastStoredLanguage;
    SetLanguage(StartupLanguageIndex(GetSettingsFilePath()));
}

bool CTessaroForm::ChooseLanguage(int index)
{
    SetLanguage(index);
    m_langChosen = true;
    return SaveSettingsFile();
}

// --- Settings ---------------------------------------------------------------------------------

std::u16string CTessaroForm::GetSettingsFilePath() const
{
    return m_settingsPath.empty() ? SettingsFilePath() : m_settingsPath;
}

bool CTessaroForm::LoadSettingsFile()
{
    const SettingsLoadResult result = LoadSettingsOrDefaults(GetSettingsFilePath(), m_encrypt, m_output);
    const bool loaded = static_cast<bool>(result);
    m_switchedOffRefusal = SwitchedOffPasswordId(result);
    // Told once: a language change loads the same file again.
    if (!m_settingsLoadedOnce) {
        m_settingsLoadedOnce = true;
        if (loaded) {
            m_keptDialogFolder = ReadLastFolder(GetSettingsFilePath());
            SetFileDialogFolder(m_keptDialogFolder);
        }
        if (const std::u16string notice = SettingsLoadNotice(result); !notice.empty()) {
            m_settingsNotice = GetSettingsFilePath() + u"\n\n" + notice; // which file, then what of it
            ::PostMessageW(m_hWnd, WM_SETTINGS_NOTICE, 0, 0);
        }
    }
    return loaded;
}

bool CTessaroForm::SaveSettingsFile()
{
    const SettingsSaveResult saved =
        ::SaveSettingsFile(GetSettingsFilePath(), m_encrypt, m_output,
                           m_langChosen ? std::optional<std::int32_t>(m_langIndex) : std::nullopt);
    if (const std::u16string problem = SettingsProblemText(saved); !problem.empty())
        ShowMessageBox(m_hWnd, GetSettingsFilePath() + u"\n\n" + problem, LangString(core::ids::Warning),
                       MB_OK | MB_ICONWARNING);
    if (saved)
        KeepDialogFolder(); // a file made by this save had no place for it before
    return static_cast<bool>(saved);
}

void CTessaroForm::SetEncryptSetting(const EncryptSetting& setting)
{
    if (&setting == &m_encrypt)
        return;
    // The old passwords are overwritten, not left in buffers the copy may free.
    core::WipePasswords(m_encrypt);
    m_encrypt = setting;
    m_switchedOffRefusal = 0; // the user has chosen the passwords again
}

core::UnlockOutcome CTessaroForm::UnlockSelectedFile(const std::u16string& password, HWND boxOwner)
{
    const std::ptrdiff_t row = GetSelectedRow();
    if (!m_items.ValidIndex(row))
        return core::UnlockOutcome::NoItem;
    const bool waited = m_items.At(static_cast<std::size_t>(row)).ProcessState == WaitingDecryption;
    m_unlockBoxOwner = boxOwner;
    const core::UnlockOutcome outcome = core::UnlockItem(*this, static_cast<std::size_t>(row), password);
    m_unlockBoxOwner = nullptr;
    // An unlocked file changes what the next run does: the last run's results no longer stand.
    if (outcome != core::UnlockOutcome::NoItem && waited && m_items.ValidIndex(row) &&
        m_items.At(static_cast<std::size_t>(row)).ProcessState != WaitingDecryption)
        ClearResults();
    return outcome;
}

void CTessaroForm::UnlockRefused(std::size_t, const std::u16string& sourcePath)
{
    const std::size_t slash = sourcePath.find_last_of(u'/');
    const std::u16string name = slash == std::u16string::npos ? sourcePath : sourcePath.substr(slash + 1);
    ::ShowLangMessage(m_unlockBoxOwner ? m_unlockBoxOwner : m_hWnd, core::ids::InvalidPasswordNamed,
                      core::ids::Notice, MB_OK, {name});
}

// --- IBatchOwner ------------------------------------------------------------------------------

void CTessaroForm::GetEncryptSetting(EncryptSetting& out)
{
    RunOnUiThread([&] { out = m_encrypt; });
}

void CTessaroForm::GetOutputSetting(OutputSetting& out)
{
    RunOnUiThread([&] { out = m_output; });
}

void CTessaroForm::ResetRunStates()
{
    // The rows keep their results.
    RunOnUiThread([this] {
        ::KillTimer(m_hWnd, kProgressTimer);
        UpdateProgress();
        PostMessage(WM_REFRESH_LIST, 0, 0);
    });
}

bool CTessaroForm::ContainsFile(const FileItem& item)
{
    bool found = false;
    RunOnUiThread([&] { found = m_items.Contains(item); });
    return found;
}

FileItemList CTessaroForm::CopyFileList()
{
    FileItemList copy;
    RunOnUiThread([&] { copy = m_items.Copy(); });
    return copy;
}

bool CTessaroForm::AppendFileItem(FileItem item)
{
    bool appended = false;
    RunOnUiThread([&] {
        if (IsRunActive() || !m_filelist ||
            !m_items.AppendNew(std::move(item), [this](FileItem& added) { MatchPasswordRow(added); }))
            return;
        // The row in the same step, so that rows and items never differ in number.
        appended = InsertRow(m_items.Count(), new CListTextElementUI);
        if (!appended)
            m_items.RemoveAt(m_items.Count() - 1);
        else
            ClearResults();
    });
    return appended;
}

void CTessaroForm::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    ::PostMessageW(m_hWnd, message, wParam, lParam);
}

int CTessaroForm::ShowLangMessage(UINT textId, UINT captionId, UINT flags)
{
    return ::ShowLangMessage(m_hWnd, textId, captionId, flags);
}

int CTessaroForm::ShowLangMessageFormatted(UINT textId, UINT captionId, UINT flags,
                                           const std::vector<std::u16string>& arguments)
{
    return ::ShowLangMessage(m_hWnd, textId, captionId, flags, arguments);
}

OverwriteAnswer CTessaroForm::AskOverwrite(std::size_t, const std::u16string& outputPath)
{
    namespace ids = core::ids;
    // Replace and Skip answer as the OK and Cancel of a plain question would.
    constexpr int kReplace = IDOK, kSkip = IDCANCEL, kReplaceAll = 100, kSkipAll = 101, kStop = 102;
    const int answer =
        ::ShowLangQuestion(m_hWnd, ids::FileExistsNamed, ids::Notice, MB_ICONQUESTION, {outputPath},
                           {{kStop, ids::StopRunButton},
                            {kSkipAll, ids::SkipAllButton},
                            {kSkip, ids::SkipButton},
                            {kReplaceAll, ids::ReplaceAllButton},
                            {kReplace, ids::ReplaceButton}},
                           kReplace, kSkip);
    switch (answer) {
    case kReplace:
        return OverwriteAnswer::Replace;
    case kReplaceAll:
        return OverwriteAnswer::ReplaceAll;
    case kSkipAll:
        return OverwriteAnswer::SkipAll;
    case kStop:
        return OverwriteAnswer::Cancel;
    default:
        return OverwriteAnswer::Skip;
    }
}

std::ptrdiff_t CTessaroForm::GetSelectedRow()
{
    return m_filelist ? m_filelist->GetCurSel() : -1;
}

CControlUI* CTessaroForm::CreateControl(const char16_t* pstrClass)
{
    if (CStdString(pstrClass) == u"outsetfram")
        return new OutSetFramUI(m_pm);
    return nullptr;
}

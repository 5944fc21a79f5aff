// The main window: the hub of the program. It owns the job (the file list, the two settings
// records), shows the list and the output panel, turns every user action into an operation and
// is the only receiver of the messages with which the batch worker and the intake threads report
// back. The run (the worker, the Running flag, the run's records) is RunController's, the intake
// threads and the drops are IntakeController's; the form keeps the controls and decides.
//
// Threads. The UI thread alone touches the controls, the list and the records. Every operation
// of IBatchOwner that the worker or an intake thread may call is handed to the UI thread (a
// sent WM_UI_TASK) and returns when it has run there; EnableEditing does the same. The form
// never waits for one of its threads on the UI thread while that thread may be waiting for it:
// it learns of their end from posted messages, and at the end its owner's message loop serves
// them until they have ended (ShutDown).
//
// Runs. A Start is refused (with a message) when the list is empty, holds a file still waiting
// for its password, has a password switched on that is empty, would write beside the sources
// without the time suffix, or would write into a folder that is not set. While a cancelled worker is still
// finishing its file, a new Start waits for it to end. During a run the list cannot be edited and drops are
// refused; a state report is applied only while its row still holds the file the run started with. Closing
// the window during a run (SC_CLOSE, Alt+F4) hides it, stops the run after the current file and quits once
// the worker has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/CoreMessages.h"
#include "core/IBatchOwner.h"
#include "core/JobModel.h"
#include "core/PasswordList.h"
#include "core/PasswordUnlock.h"
#include "core/RunProgress.h"
#include "core/RunReport.h"
#include "dialogs/IDialogOwner.h"
#include "mainwnd/IntakeController.h"
#include "mainwnd/RunController.h"
#include "mainwnd/WindowThreads.h"
#include "ui/CDialogBuilder.h"
#include "ui/CListUI.h"
#include "ui/CPaintManagerUI.h"
#include "ui/CWindowWnd.h"

class CButtonUI;
class CComboUI;
class CControlUI;
class COptionUI;

// The window timer that refreshes the run's elapsed and remaining time.
constexpr std::uintptr_t kProgressTimer = 0x6F00;

class CTessaroForm : public CWindowWnd,
                     public INotifyUI,
                     public IListCallbackUI,
                     public IDialogBuilderCallback,
                     public IBatchOwner,
                     public IDialogOwner {
public:
    CTessaroForm();
    // The owner shuts the form down (ShutDown) before it deletes it.
    ~CTessaroForm() override;

    // The end of the form's threads, a step of its owner's message loop: the run stops after its
    // file, no intake or hand-over is taken any more, and the message loop runs (serving the
    // boxes and sent messages the threads still wait for) until the worker and every intake
    // thread have ended. Returns at once when none runs; the form may be deleted then.
    void ShutDown();

    // --- The window ---------------------------------------------------------------------------
    const char16_t* GetWindowClassName() const override { return u"Tessaro"; }
    UINT GetClassStyle() const override { return CS_DBLCLKS; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Removes the form as notifier, releases the control tree and empties the list; the object
    // itself belongs to the start-up.
    void OnFinalMessage(HWND hWnd) override;

    // The command dispatcher.
    void Notify(TNotifyUI& msg) override;
    // The cell texts of the file list (file name, pages, protection, state, folder).
    const char16_t* GetItemText(CControlUI* pControl, int iItem, int iSubItem) override;
    // "outsetfram" becomes the output panel; every other class is unknown.
    CControlUI* CreateControl(const char16_t* pstrClass) override;

    CPaintManagerUI& GetPaintManager() { return m_pm; }
    // The window the dialogs post WM_RELOAD_SKIN to.
    HWND GetOwnerWindow() override { return m_pm.GetPaintWindow(); }

    // --- What the dialogs (IDialogOwner) and the start-up use (UI thread) ----------------------
    void SetEncryptSetting(const EncryptSetting& setting) override;
    // The unlock of the selected row with the typed password (message 104 on refusal); false
    // when no row is selected.
    // The unlock of the selected row; a refusal is told over `boxOwner` (the main window when null).
    core::UnlockOutcome UnlockSelectedFile(const std::u16string& password, HWND boxOwner = nullptr) override;
    // The language index: 0 Simplified Chinese, 1 English, 2 Japanese, other values English.
    int GetLanguageIndex() const { return m_langIndex; }
    // Makes the language of the index current: its skin archive (cached), the window's images
    // reloaded from it, and its string language. The index is kept as given.
    void SetLanguage(int index);
    // SetLanguage for the system's default language (Japanese, Simplified Chinese, else English).
    void SetLanguageFromSystem();
    // The start-up rule: "Lang" of the settings file when it is 0 to 3, else the system's language.
    void ApplyStartupLanguage();
    // The user's choice of a language: made current and kept in the settings file at once, with
    // the records as they stand (SaveSettingsFile). False when the file could not be written.
    bool ChooseLanguage(int index) override;
    // Switches the editing controls for a run or an intake: closebtn is disabled, the others
    // ignore the mouse but keep their look. Callable from any thread (handed to the UI thread).
    void EnableEditing(bool on);
    // "setting.ini" to and from the records, with the window's defaults for a missing file. The
    // first load of the form tells the user, once the window shows, of a file it could not use
    // (the defaults are used then) or of values it left out (a password that cannot be recovered
    // here loads empty); a save that fails says why. Both answer whether the file was used.
    // The save also keeps the language once the user has chosen one (or the file named one). It
    // runs whenever something would otherwise be lost: the encryption dialog's Save, a language
    // chosen, and every way the window closes (its close button, Alt+F4 or the window manager, the
    // end of the session).
    bool LoadSettingsFile();
    bool SaveSettingsFile() override;
    // The settings file the form reads and writes: SettingsFilePath() unless another file is
    // given (tests, which run side by side).
    void SetSettingsFilePath(std::u16string path) { m_settingsPath = std::move(path); }
    std::u16string GetSettingsFilePath() const;

    // True while a run is active or waits for the previous worker to end.
    bool IsRunActive() const { return m_run.IsActive(); }
    // True from a worker's start until its thread has returned (after a Cancel it still finishes
    // its file).
    bool IsWorkerAlive() const { return m_run.IsWorkerAlive(); }
    // True while an add-folder or drop thread runs.
    bool IsIntakeActive() const { return m_intake.IsActive(); }
    // How many add-folder and drop threads run now.
    int IntakeThreads() const { return m_intake.Threads(); }

    // From any thread: the paths a later start hands over. The window comes to the front; the
    // paths wait, together with those of other later starts, until neither a run nor an intake
    // is active, and then come in as one drop. An empty list only brings the window to the front.
    // False, and nothing kept, once the window is closing or when too many paths wait already.
    bool HandOver(std::vector<std::u16string> paths);
    // True while the list and the settings may not be changed: a run, or files still coming in.
    // Every editing command is refused then, from the mouse and from the keyboard alike.
    bool IsEditingLocked() const { return IsRunActive() || IsIntakeActive() || m_intakeLook > 0; }

    // --- IBatchOwner: the owner of the intake and the unlock, and the window that the run
    // controller (the worker's owner) passes the worker's calls on to ---------------------------
    void GetEncryptSetting(EncryptSetting& out) override;
    void GetOutputSetting(OutputSetting& out) override;
    bool IsRunning() override { return m_run.IsRunning(); }
    // The window's part of a run's end (the run controller's ResetRunStates, on the UI thread):
    // the progress row shows the run's final figures and the list is refreshed.
    void ResetRunStates() override;
    bool ContainsFile(const FileItem& item) override;
    FileItemList CopyFileList() override;
    // Appends the item and its list row in one step on the UI thread; refused during a run.
    bool AppendFileItem(FileItem item) override;
    void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int ShowLangMessage(UINT textId, UINT captionId, UINT flags) override;
    int ShowLangMessageFormatted(UINT textId, UINT captionId, UINT flags,
                                 const std::vector<std::u16string>& arguments) override;
    std::ptrdiff_t GetSelectedRow() override;
    FileItemList& FileList() override { return m_items; }
    // Kept for the notice that follows the intake the file came with (any thread).
    void PagelessFileRefused(const FileItem& item) override;

    // --- The run's results (UI thread) ----------------------------------------------------------
    // Each row keeps its result (state; the output, or the message of a failure, as its tooltip)
    // from the end of a run until the next Start or a change of what the list holds (a file added,
    // removed or unlocked) or of the output folder; sorting and moving keep them. The report of
    // the last run stays until the next Start.
    const std::vector<core::RunRecord>& LastRunRecords() const { return m_run.Records(); }
    // How far the run is (or the last run went, its time frozen at its end).
    core::RunProgress Progress() const { return m_run.Progress(); }
    // The report of the last run, as CSV or JSON by the name's extension (".json", else CSV),
    // written whole or not at all; false, with a box that says why, when it could not be.
    bool WriteReport(const std::u16string& path, bool json);
    // "Replace", "Replace all", "Skip", "Skip all" and "Stop" (which ends the run as Cancel does);
    // Return replaces and Escape skips, as OK and Cancel did.
    OverwriteAnswer AskOverwrite(std::size_t index, const std::u16string& outputPath) override;
    // Over the window that asked for the password.
    void UnlockRefused(std::size_t index, const std::u16string& sourcePath) override;

    // The password list in use, for tests: its path (empty: none).
    const std::u16string& PasswordListPath() const { return m_passwordListPath; }

private:
    // Runs the task on the UI thread and returns when it has run (not at all when the window is
    // gone).
    void RunOnUiThread(const std::function<void()>& task) { ::RunOnUiThread(m_hWnd, task); }

    // Window set-up, the skin build and the control set-up after every build.
    LRESULT OnCreate();
    bool BuildSkin();
    void SetUpControls();
    void RebuildSkin();
    void EmptyFileList();
    LRESULT OnNcHitTest(LPARAM lParam);
    void OnSize();
    void OnGetMinMaxInfo(LPARAM lParam);
    void OnSystemClose();
    void OnSessionEnd();
    void QuitWhenIdle();
    // Handed-over paths: taken in as one drop when the window is idle; refused from closing on.
    void TakeHandedOver();
    // A command of the notification that changes the list or the settings (refused while locked).
    bool IsEditingCommand(const TNotifyUI& msg) const;

    // Start and Cancel, and the looks of the window.
    void OnStartClicked();
    bool CheckRunCanStart();
    void StartRun();
    void CancelRun();
    void SetRunLook(bool running);
    void OnWorkerEnded();
    void OnItemState(WPARAM state, LPARAM index);
    void SetIntakeLook(bool on);
    void OpenHelp();

    // Results and progress (CTessaroFormRun.cpp).
    void ClearResults();
    void ShowProgress(bool visible);
    void UpdateProgress();
    void SaveReport();

    // Intake (CTessaroFormIntake.cpp): whether it may begin, what follows its end, the row of a
    // new item.
    void AddFileByDialog();
    void StartAddFolderThread();
    LRESULT OnDropFiles(HDROP drop);
    void OnIntakeEnded(WPARAM number);
    bool InsertRow(WPARAM count, CControlUI* row);

    // The list commands.
    void SortByColumn(const CStdString& header);
    void MoveSelected(int step);
    void RemoveSelected();
    void RemoveSelectedByKey();
    void RemoveAllItems();
    void DecryptSelected();
    void ShowDocInfoOfSelected();
    void OpenItem(int index);
    void ClearSortFlags();
    // The hint over the empty list ("txtListHint" of the skin) shows while no file is listed.
    void ShowListHint();
    // Each column as wide as its caption and its longest text; room left over is shared. Works
    // again only when the items, the list's width or the language changed.
    void FitColumns();
    // The arrow on the header of the sorted column (none: null).
    void ShowSortMark(const char16_t* sortedHeader, bool descending);

    // A password for each file (CTessaroFormPasswords.cpp): the list loaded, generated or
    // cleared from the menus, its rows given to the listed files, and the checks before a run.
    void LoadPasswordListByDialog();
    void GeneratePasswordsByDialog();
    void ClearPasswordList();
    // Loads the list at `path` and gives its rows to the files; false (a box says why) when the
    // list cannot be used. With `tellMissing`, a notice says how many files have no row.
    bool UsePasswordList(const std::u16string& path, bool tellMissing);
    // Gives `item` the passwords of its row, or takes away those it had.
    void MatchPasswordRow(FileItem& item);
    // How many listed files have no usable row.
    std::size_t FilesWithoutRow() const;
    // Start's check while a list is in use: every file has a row the run's level can carry.
    bool CheckPasswordListForStart();
    // The warnings of the run (core/RunWarnings), each with its count, in one notice; true to go on.
    bool ConfirmRunWarnings();
    // After a run with a list generated here: the names of the copies join their rows in the file.
    void NoteOutputsInGeneratedList();

    // The output panel.
    void ShowOutputSettings();
    void OnFolderChoice(int index);
    // The folder item shown before the last choice, back in the combo (its panel texts unchanged).
    void RestoreFolderChoice();
    void BrowseOutputFolder();
    // Keeps the folder the last file dialog ended in with the settings, for the next start.
    void KeepDialogFolder();
    void OnAddTimeChanged();
    void OnLineOutChanged();

    // Dialog and menu openings (CTessaroFormDialogs.cpp).
    void OpenEncryptDialog();
    void OpenPasswordDialog();
    void OpenDocInfoDialog(const FileItem& request);
    void OpenAboutDialog();
    void OpenLanguageChoose();
    void OpenListMenu(POINT clientPoint);
    void OpenSysMenu(POINT clientPoint);

    CPaintManagerUI m_pm;
    FileItemList m_items;

    CButtonUI* m_btnStart = nullptr;
    CButtonUI* m_closebtn = nullptr;
    CButtonUI* m_minbtn = nullptr;
    CButtonUI* m_menubtn = nullptr;
    COptionUI* m_opAddTimeToEnd = nullptr;
    COptionUI* m_opLineOut = nullptr;
    CButtonUI* m_btnEncrypt = nullptr;
    CComboUI* m_cmbFolderSet = nullptr;
    CButtonUI* m_btnHide = nullptr;
    CControlUI* m_txtPath = nullptr;
    CListUI* m_filelist = nullptr;

    // Sort directions of the file name, pages, folder, protection and state columns (1: descending).
    int m_sortName = 0;
    int m_sortPages = 0;
    int m_sortFolder = 0;
    int m_sortEncrypt = 0;
    int m_sortState = 0;

    EncryptSetting m_encrypt;
    OutputSetting m_output;
    // The password list in use (its rows wiped when it goes), and the path it was read from; no
    // list while the path is empty. Never saved with the settings.
    core::PasswordList m_passwordList;
    std::u16string m_passwordListPath;
    bool m_passwordListGenerated = false; // made by "Generate passwords…": its output column is ours
    int m_langIndex = 1;
    bool m_langChosen = false; // the language came from the settings file or the user's choice
    int m_folderChoice = 0;    // the item of "cmbFolderSet" the panel shows
    std::u16string m_settingsPath;
    bool m_settingsLoadedOnce = false;
    // The dialog's refusal for a password option the load switched off (0: none); Start is
    // refused with it until the encryption settings are saved again.
    UINT m_switchedOffRefusal = 0;
    std::u16string m_keptDialogFolder; // the folder last written with the settings
    HWND m_unlockBoxOwner = nullptr;   // where a refused unlock is told (null: this window)
    std::size_t m_fitCount = static_cast<std::size_t>(-1); // what FitColumns last fitted
    int m_fitWidth = -1;
    int m_fitLanguage = -1;
    std::u16string m_settingsNotice; // what the first load has to tell, until it is shown

    // The worker and the intake threads; the run and the intake.
    WindowThreads m_threads;
    RunController m_run{*this, m_threads};
    IntakeController m_intake{{*this, [this](bool on) { SetIntakeLook(on); }, [this] { KeepDialogFolder(); }},
                              m_threads};
    bool m_closing = false; // closed while a thread still ran: quit when they have ended
    bool m_skinBuilt = false;
    bool m_panelSetUp = false; // the panel is being set up: its notifications change nothing

    int m_intakeLook = 0; // intake threads that hold the intake look (UI thread)
};

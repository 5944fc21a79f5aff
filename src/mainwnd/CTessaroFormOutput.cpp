// The output panel's handlers: where the outputs go and how they are written.
#include "mainwnd/CTessaroForm.h"

#include "core/StringIds.h"
#include "platform/FileAttributes.h"
#include "platform/qt/Shell.h"
#include "settings/LangString.h"
#include "settings/SettingsFile.h"
#include "ui/CButtonUI.h"
#include "ui/CComboUI.h"
#include "ui/COptionUI.h"

namespace {

// The values are the positions of the entries in the folder combo box: they go to SelectItem and
// come back as the index in OnFolderChoice. The order here must match the order of the entries.
enum FolderItem { SourceFolder = 0, Desktop = 1, Documents = 2, Custom = 3 };

// "/home/a" becomes "/home/a/" and a path already ending in a slash is unchanged. An empty path
// stays empty, as adding a slash would turn it into the root folder.
std::u16string WithSeparator(std::u16string folder)
{
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    return folder;
}

bool IsFolder(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

// Brings the panel in line with m_output. Only the source folder and the custom entry can result:
// a Desktop or Documents path chosen earlier is shown as a custom folder, since just its path is
// recorded. m_folderChoice is set along with the combo box so that RestoreFolderChoice has a valid
// entry to return to.
void CTessaroForm::ShowOutputSettings()
{
    if (!m_skinBuilt)
        return;
    // Set from the records: the panel's own handlers must not act on these changes.
    m_panelSetUp = true;
    const OutputFolderChoice choice = ApplyOutputFolderRule(m_output);
    m_opAddTimeToEnd->Selected(m_output.AddTimeToEnd != 0, false);
    m_folderChoice = choice == OutputFolderChoice::CustomFolder ? Custom : SourceFolder;
    if (choice == OutputFolderChoice::CustomFolder) {
        m_cmbFolderSet->SelectItem(Custom);
        m_btnHide->SetEnabled(true);
        m_txtPath->SetText(m_output.OutputPath.c_str());
    } else {
        m_cmbFolderSet->SelectItem(SourceFolder);
        m_btnHide->SetEnabled(false);
        m_txtPath->SetText(LangString(core::ids::SaveAsSourceFile).c_str());
    }
    m_opLineOut->Selected(m_output.LineOut != 0, false);
    m_panelSetUp = false;
}

// Applies the user's choice to m_output. A Desktop or Documents folder that cannot be used returns
// before anything is recorded, so the earlier output settings, m_folderChoice and the shown
// results all stay.
void CTessaroForm::OnFolderChoice(int index)
{
    if (m_panelSetUp || !m_skinBuilt)
        return;
    switch (index) {
    case SourceFolder:
        m_btnHide->SetEnabled(false);
        m_output.CoverSourceFile = 1;
        m_txtPath->SetText(LangString(core::ids::SaveAsSourceFile).c_str());
        m_output.AddTimeToEnd = 1;
        m_opAddTimeToEnd->Selected(true);
        break;
    case Desktop:
    case Documents: {
        const std::u16string folder =
            GetSpecialFolderPath(index == Desktop ? SpecialFolder::Desktop : SpecialFolder::Documents);
        if (folder.empty() || !IsFolder(folder)) {
            // Said now rather than as a failed save of every file. The panel goes back to the
            // folder that will be used, so that it never shows one that will not.
            const CControlUI* item = m_cmbFolderSet->GetItemAt(index);
            // With no path to name, the message uses the entry's own caption; otherwise it names
            // the path that is not a folder.
            const std::u16string name =
                folder.empty() && item ? item->GetText().GetStdString() : WithSeparator(folder);
            RestoreFolderChoice();
            ShowLangMessageFormatted(core::ids::OutputFolderNotFound, core::ids::Notice, MB_OK, {name});
            return;
        }
        m_btnHide->SetEnabled(false);
        m_output.CoverSourceFile = 0;
        m_output.OutputPath = WithSeparator(folder);
        m_txtPath->SetText(m_output.OutputPath.c_str());
        break;
    }
    case Custom:
        // This choice alone leaves m_output as it was. It enables the button and changes the text;
        // the path is recorded in BrowseOutputFolder.
        m_txtPath->SetText(LangString(core::ids::CustomFolder).c_str());
        m_btnHide->SetEnabled(true);
        break;
    default:
        break;
    }
    // Recorded only once the choice has been accepted, since this is the entry RestoreFolderChoice
    // goes back to.
    m_folderChoice = index;
    ClearResults();
}

void CTessaroForm::RestoreFolderChoice()
{
    if (!m_skinBuilt)
        return;
    // Without the flag, reselecting the old entry could run OnFolderChoice again and change the
    // output settings.
    m_panelSetUp = true;
    m_cmbFolderSet->SelectItem(m_folderChoice);
    m_panelSetUp = false;
}

// A chosen folder turns off saving beside the sources. An empty result, as when the dialog is
// cancelled, does not keep the previous folder in use: outputs go beside the sources again, with
// the time suffix forced on.
void CTessaroForm::BrowseOutputFolder()
{
    if (!m_skinBuilt)
        return;
    const std::u16string folder = BrowseForFolder(m_hWnd, LangString(core::ids::AddOutputFolder));
    if (!folder.empty()) {
        KeepDialogFolder();
        m_output.OutputPath = WithSeparator(folder);
        m_output.CoverSourceFile = 0;
        m_txtPath->SetText(m_output.OutputPath.c_str());
        return;
    }
    m_txtPath->SetText(LangString(core::ids::CustomFolderDefault).c_str());
    m_output.CoverSourceFile = 1;
    m_output.AddTimeToEnd = 1;
    m_opAddTimeToEnd->Selected(true);
}

// The option can be turned off only when outputs go to a separate folder. If selecting it again
// below triggers this handler once more, the first branch stores the same 1, so the calls cannot
// go round in a loop.
void CTessaroForm::OnAddTimeChanged()
{
    if (m_panelSetUp || !m_opAddTimeToEnd)
        return;
    if (m_opAddTimeToEnd->IsSelected()) {
        m_output.AddTimeToEnd = 1;
    } else if (m_output.CoverSourceFile == 1) {
        // Beside the sources the suffix is what keeps a source from being replaced.
        m_output.AddTimeToEnd = 1;
        m_opAddTimeToEnd->Selected(true);
    } else {
        m_output.AddTimeToEnd = 0;
    }
}

void CTessaroForm::OnLineOutChanged()
{
    if (m_panelSetUp || !m_opLineOut)
        return;
    m_output.LineOut = m_opLineOut->IsSelected() ? 1 : 0;
}

// The main window in the test's own process, on Qt's offscreen platform, built from the real
// skin archives of the build and reading and writing a settings file of the test's own. Input
// arrives as window messages at the controls' places, message boxes and file dialogs are
// answered through the platform's test seams, the shell's "open" is intercepted.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mainwnd/CTessaroForm.h"
#include "platform/qt/Shell.h"
#include "support/TempDir.h"

namespace tessaro::test {

class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates and shows the form in the language of the index (1: English).
    void Open(int languageIndex = 1);
    // Destroys the window and the form (waiting for its threads, as the start-up does).
    void Close();
    // A settings-file value, written before Open (section, key, value).
    void Setting(const char16_t* section, const char16_t* key, const std::u16string& value);
    fs::path SettingsFile() const { return m_dir / "setting.ini"; }

    CControlUI* Find(const char16_t* name);
    POINT CenterOf(CControlUI* control);
    // A press and release of the left button over the named control.
    void Click(const char16_t* name);
    void ClickAt(POINT client);
    void RightClickAt(POINT client);
    void DoubleClickRow(int row);
    void Key(WPARAM vk);
    // The notification a popup menu sends for its item, from the named control.
    void MenuItem(const char16_t* item, const char16_t* senderName = u"filelist");
    void SelectRow(int row);

    // The texts of the message boxes shown since the last call, in order.
    std::vector<std::u16string> TakeBoxes();
    // The text of one cell of the file list (what the row shows).
    std::u16string Cell(int row, int column);
    int Rows();
    std::vector<std::string> Names(); // the list's file names, top to bottom
    std::u16string Text(const char16_t* name);

    // A writable copy of a corpus file in `folder` (under the test's folder), named `as`.
    fs::path Pdf(const std::string& corpusName, const std::string& folder, const std::string& as);
    // Adds one file through the open-file dialog.
    void AddByDialog(const fs::path& file);
    // Drops the paths on the window as the file manager does, and waits for the intake to end.
    void Drop(const std::vector<fs::path>& paths, bool wait = true);
    // Waits until no intake thread, no run (begun or waiting for its worker) and no worker runs.
    bool WaitIdle();

    TempDir m_dir;
    std::unique_ptr<CTessaroForm> form;
};

std::u16string U16(const std::string& utf8);
std::string U8(const std::u16string& utf16);

} // namespace tessaro::test

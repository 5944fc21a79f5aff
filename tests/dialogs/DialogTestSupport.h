// The dialogs over the real main window, on Qt's offscreen platform: the form is created as the
// start-up creates it (skin archives of the build folder, a language), a dialog is opened by the
// form's own command, found by its window role and driven with the mouse and the keyboard as a
// person would. Message boxes are real; each test answers what it opened.
#pragma once

#include "core/JobModel.h"
#include "dialogs/DocInfoDialog.h"
#include "dialogs/PasswordDialog.h"
#include "mainwnd/CTessaroForm.h"
#include "platform/qt/QtAccess.h"
#include "platform/qt/Shell.h"
#include "platform/qt/Window.h"
#include "settings/LangString.h"
#include "support/TempDir.h"
#include "support/qt/PumpUntil.h"
#include "ui/UIlib.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaro::dialogtest {

using tessaro::test::PumpUntil;

// The language indexes of the settings file: 0 Simplified Chinese, 1 English, 2 Japanese.
inline const int kLanguages[] = {1, 2, 0};

class DialogTest : public ::testing::Test {
public:
    void SetUp() override { OpenForm(1); }
    void TearDown() override
    {
        CloseEveryBox();
        for (HWND dialog : OpenDialogs())
            ::DestroyWindow(dialog);
        PumpMessages();
        if (m_form && ::IsWindow(*m_form))
            ::DestroyWindow(*m_form);
        m_form.reset();
        PumpMessages();
        PlatformTest::TakeShownMessageBoxes();
        SetCurrentLangId(LANGID_ENGLISH_US);
    }

    void OpenForm(int language)
    {
        EnsureApplication();
        InstallQtMessageBox();
        CloseEveryBox();
        if (m_form && ::IsWindow(*m_form))
            ::DestroyWindow(*m_form);
        m_form.reset();
        CPaintManagerUI::SetInstance(nullptr);
        CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + u"skin").GetData());
        m_form = std::make_unique<CTessaroForm>();
        // The dialogs' saves write the settings file: one of the test's own.
        m_form->SetSettingsFilePath(SettingsPath());
        m_form->SetLanguage(language);
        ASSERT_NE(m_form->Create(nullptr, u"Tessaro", UI_WNDSTYLE_FRAME, 0, 0, 0, 0, 0), nullptr);
        ::ShowWindow(*m_form, SW_SHOW);
        PumpMessages();
        PlatformTest::TakeShownMessageBoxes();
    }

    HWND Form() const { return *m_form; }
    std::u16string SettingsPath() const
    {
        return CStdString::FromUtf8((m_settingsDir / "setting.ini").string()).GetStdString();
    }

    // Runs a command of the form as its own control would.
    void FormCommand(const char16_t* type, const char16_t* control = nullptr)
    {
        TNotifyUI msg;
        msg.sType = type;
        msg.pSender =
            control ? m_form->GetPaintManager().FindControl(control) : m_form->GetPaintManager().GetRoot();
        ASSERT_NE(msg.pSender, nullptr) << CStdString(control ? control : u"").ToUtf8();
        m_form->Notify(msg);
        PumpMessages();
    }

    // The dialog windows on the screen, found by their roles (their class names): their titles
    // are the user's language.
    static std::vector<HWND> OpenDialogs(const char16_t* name = nullptr)
    {
        std::vector<HWND> found;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            const std::u16string role = w->windowRole().toStdU16String();
            const bool dialog = role == u"EncryptDialog" || role == u"PasswordDialog" ||
                                role == u"DocInfoDialog" || role == u"MyAboutDialog";
            if ((name && role == name) || (!name && dialog))
                if (HWND hwnd = PlatformWindowFromWidget(w))
                    found.push_back(hwnd);
        }
        return found;
    }
    static HWND FindDialog(const char16_t* name)
    {
        const std::vector<HWND> found = OpenDialogs(name);
        return found.size() == 1 ? found.front() : nullptr;
    }
    // Every control of the window's tree that is visible, in tree order.
    static std::vector<CControlUI*> VisibleControls(CPaintManagerUI& pm)
    {
        std::vector<CControlUI*> all;
        pm.GetRoot()->FindControl(
            [](CControlUI* c, void* data) -> CControlUI* {
                static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
                return nullptr;
            },
            &all, UIFIND_VISIBLE);
        return all;
    }
    // Closes a dialog as its close button or Alt+F4 does.
    static void CloseDialogWindow(HWND d)
    {
        ::SendMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
        PumpMessages();
    }
    // The password and the document-information dialog opened over the form one after the
    // other, each handed to `visit` with its class name and closed again.
    void ForEachFileDialog(const std::function<void(HWND, const std::string&)>& visit)
    {
        for (ModalDialogBase* dialog : {static_cast<ModalDialogBase*>(new PasswordDialog),
                                        static_cast<ModalDialogBase*>(new DocInfoDialog)}) {
            const std::string what = CStdString(dialog->GetWindowClassName()).ToUtf8();
            ASSERT_TRUE(ModalDialogBase::OpenModal(dialog, Form()));
            const HWND d = *dialog;
            visit(d, what);
            CloseDialogWindow(d);
        }
    }
    static CControlUI* Find(HWND window, const char16_t* name)
    {
        CPaintManagerUI* pm = CPaintManagerUI::FromWindow(window);
        return pm ? pm->FindControl(name) : nullptr;
    }
    template <class T> static T* FindAs(HWND window, const char16_t* name)
    {
        return static_cast<T*>(Find(window, name));
    }

    static void Click(HWND window, CControlUI* control)
    {
        ASSERT_NE(control, nullptr);
        if (CPaintManagerUI* pm = CPaintManagerUI::FromWindow(window))
            pm->UpdateLayout();
        const RECT& rc = control->GetPos();
        const QPoint local((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        QWidget* w = PlatformWindowWidget(window);
        ASSERT_NE(w, nullptr);
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(w->mapToGlobal(local)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        if (!PlatformWindowWidget(window))
            return;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), QPointF(w->mapToGlobal(local)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
        PumpMessages();
    }
    static void Click(HWND window, const char16_t* name) { Click(window, Find(window, name)); }

    // A key as a person types it: into the native editor while an edit has one, else the window.
    static void Press(HWND window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = PlatformWindowWidget(window);
        CPaintManagerUI* pm = CPaintManagerUI::FromWindow(window);
        if (pm)
            if (auto* edit = dynamic_cast<CEditUI*>(pm->GetFocus()); edit && edit->GetNativeEditor())
                target = edit->GetNativeEditor();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, mods);
        PumpMessages();
    }
    static void Type(HWND window, const char16_t* control, const std::u16string& text)
    {
        auto* edit = FindAs<CEditUI>(window, control);
        ASSERT_NE(edit, nullptr);
        edit->SetFocus();
        ASSERT_NE(edit->GetNativeEditor(), nullptr) << CStdString(control).ToUtf8();
        edit->GetNativeEditor()->selectAll();
        // Key events carrying the text, as an input method delivers it (QTest types ASCII only).
        const QString q = QString::fromStdU16String(text);
        for (int i = 0; i < q.size(); ++i) {
            const int n = q.at(i).isHighSurrogate() && i + 1 < q.size() ? 2 : 1;
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, q.mid(i, n));
            QApplication::sendEvent(edit->GetNativeEditor(), &key);
            i += n - 1;
        }
        PumpMessages();
    }
    static std::u16string FocusName(HWND window)
    {
        CPaintManagerUI* pm = CPaintManagerUI::FromWindow(window);
        CControlUI* focus = pm ? pm->GetFocus() : nullptr;
        return focus ? focus->GetName().GetStdString() : u"(none)";
    }

    // The texts of the boxes shown since the last call.
    static std::vector<std::u16string> ShownTexts()
    {
        std::vector<std::u16string> texts;
        for (const auto& box : PlatformTest::TakeShownMessageBoxes())
            texts.push_back(box.text);
        return texts;
    }
    static void CloseEveryBox()
    {
        for (int i = 0; i < 20 && PlatformTest::OpenMessageBoxCount() > 0; ++i) {
            PlatformTest::AnswerOpenMessageBox(IDOK);
            PumpMessages();
        }
    }

    EncryptSetting FormSetting()
    {
        EncryptSetting s;
        m_form->GetEncryptSetting(s);
        return s;
    }

    tessaro::test::TempDir m_settingsDir;
    std::unique_ptr<CTessaroForm> m_form;
};

} // namespace tessaro::dialogtest

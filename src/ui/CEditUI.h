// A one-line edit. It paints its text itself; while it has the focus a native QLineEdit sits
// over it, so input methods, the clipboard and selection work as everywhere else on the desktop.
// "textchanged" follows every change the user makes, "return" the Enter key.
#pragma once

#include "ui/CLabelUI.h"

#include <QLineEdit>
#include <QPointer>

class QLineEdit;

class CEditUI : public CLabelUI {
public:
    CEditUI();
    ~CEditUI() override;
    const char16_t* GetClass() const override { return u"EditUI"; }
    static constexpr const char16_t* kInterfaceName = u"Edit";
    void* GetInterface(const char16_t* pstrName) override;
    UINT GetControlFlags() const override;

    // The text replaced is overwritten where the edit kept it, as are the edit's own earlier
    // copies: none of a password stays behind in freed memory.
    void SetText(const char16_t* pstrText) override;
    // The text into `out`, with no copy on the way that nobody wipes (GetText returns one): how a
    // password is read, into a string the caller wipes.
    void CopyTextTo(std::u16string& out) const;
    void SetEnabled(bool bEnable = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetMouseEnabled(bool bEnable = true) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;

    void SetMaxChar(UINT uMax); // 0: no limit; a longer text is cut
    UINT GetMaxChar() const { return m_uMaxChar; }
    void SetReadOnly(bool bReadOnly);
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetPasswordMode(bool bPasswordMode);
    bool IsPasswordMode() const { return m_bPasswordMode; }
    void SetPasswordChar(char16_t cPasswordChar);
    char16_t GetPasswordChar() const { return m_cPasswordChar; }
    void SetNumberOnly(bool bNumberOnly);
    bool IsNumberOnly() const { return m_bNumberOnly; }
    const CStdString& GetPromptText() const { return m_sPrompt; }
    void SetPromptText(const char16_t* text)
    {
        m_sPrompt = text;
        Invalidate();
    }
    void SetSelAll();
    // Overwrites the text where the edit keeps it, then empties the edit: for a password that has
    // been used. No "textchanged".
    void WipeText();

    // The native editor while the edit has the focus (null otherwise); for tests.
    QLineEdit* GetNativeEditor() const { return m_editor; }

    void SetPos(RECT rc) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const char16_t* pstrName, const char16_t* pstrValue) override;
    void PaintText(QPainter& painter) override;
    void PaintBorder(QPainter& painter) override;

private:
    void OpenEditor(const POINT* click);
    void CloseEditor();
    void PlaceEditor();
    void ShowText(); // the text in the native editor, and painted again
    void StyleEditor();
    QString Mask(int n) const;

    UINT m_uMaxChar = 255;
    bool m_bReadOnly = false;
    bool m_bPasswordMode = false;
    bool m_bNumberOnly = false;
    char16_t m_cPasswordChar = u'*';
    UINT m_uButtonState = 0;
    CStdString m_sPrompt;
    QPointer<QLineEdit> m_editor;
};

// A multi-line text view and editor on a native QTextEdit that stays over the control while it
// is shown (it scrolls, selects and copies like any desktop text). Without a window the text is
// kept and painted wrapped.
#pragma once

#include "ui/CControlUI.h"

#include <QPointer>
#include <QTextEdit>

class QTextEdit;

class CRichEditUI : public CControlUI {
public:
    CRichEditUI();
    ~CRichEditUI() override;
    const char16_t* GetClass() const override { return u"RichEditUI"; }
    static constexpr const char16_t* kInterfaceName = u"RichEdit";
    void* GetInterface(const char16_t* pstrName) override;
    UINT GetControlFlags() const override { return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_WANTRETURN : 0; }

    CStdString GetText() const override;
    void SetText(const char16_t* pstrText) override;
    // Adds text at the end; the user's undo history does not record it unless bCanUndo.
    void AppendText(const char16_t* pstrText, bool bCanUndo = false);
    int GetTextLength() const { return GetText().GetLength(); }
    void SetReadOnly(bool bReadOnly);
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetMaxChar(int nMax) { m_iMaxChar = nMax; }
    int GetMaxChar() const { return m_iMaxChar; }
    void SetTextColor(DWORD c);
    void SetFont(int index);

    void SetEnabled(bool bEnable = true) override;
    void SetMouseEnabled(bool bEnable = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    void SetPos(RECT rc) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const char16_t* pstrName, const char16_t* pstrValue) override;
    void DoPaint(QPainter& painter, const RECT& rcPaint) override;

    QTextEdit* GetNativeEditor() const { return m_editor; }

private:
    void EnsureEditor();
    void DropEditor();
    void Style();

    bool m_bReadOnly = false;
    bool m_bWordWrap = true;
    int m_iMaxChar = 0;
    int m_iFont = -1;
    DWORD m_dwTextColor = 0;
    CRect m_rcTextPadding{6, 4, 2, 4};
    QPointer<QTextEdit> m_editor;
};

#include "ui/CRichEditUI.h"

#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

using namespace tessaro::ui;

CRichEditUI::CRichEditUI()
{
    m_dwBackColor = look::Panel;
    m_dwBorderColor = look::PanelBorder;
    m_nBorderSize = 1;
}

CRichEditUI::~CRichEditUI()
{
    // The editor is a child of the window, not of this control, and its signal handler captures
    // this, so it must be detached here.
    DropEditor();
}

void* CRichEditUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return CControlUI::GetInterface(pstrName);
}

CStdString CRichEditUI::GetText() const
{
    if (m_editor)
        return FromQ(m_editor->toPlainText());
    return m_sText;
}

void CRichEditUI::SetText(const char16_t* pstrText)
{
    m_sText = pstrText;
    if (m_editor) {
        // With signals blocked, text set from code sends no "textchanged" and is not cut to
        // m_iMaxChar.
        QSignalBlocker block(m_editor.data());
        m_editor->setPlainText(ToQ(m_sText));
    }
    Invalidate();
}

void CRichEditUI::AppendText(const char16_t* pstrText, bool bCanUndo)
{
    CStdString add(pstrText);
    // Only the part that still fits is added: with a limit of 10 and 8 characters present, 5 new
    // ones are cut to 2. A text already over the limit gives a negative remainder, which becomes
    // 0. A limit of 0 means none.
    if (m_iMaxChar > 0 && GetTextLength() + add.GetLength() > m_iMaxChar)
        add = add.Left(std::max(0, m_iMaxChar - GetTextLength()));
    // Stored by hand because the blocked signal below will not do it.
    m_sText = GetText() + add;
    if (m_editor) {
        QSignalBlocker block(m_editor.data());
        bool undo = m_editor->isUndoRedoEnabled();
        if (!bCanUndo)
            m_editor->setUndoRedoEnabled(false);
        // A separate cursor does the insertion, so a selection elsewhere in the editor stays as it
        // is.
        QTextCursor cursor(m_editor->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(ToQ(add));
        if (!bCanUndo)
            m_editor->setUndoRedoEnabled(undo);
    }
    Invalidate();
}

void CRichEditUI::SetReadOnly(bool bReadOnly)
{
    m_bReadOnly = bReadOnly;
    if (m_editor)
        m_editor->setReadOnly(bReadOnly);
}

void CRichEditUI::SetTextColor(DWORD c)
{
    m_dwTextColor = c;
    Style();
    Invalidate();
}

void CRichEditUI::SetFont(int index)
{
    m_iFont = index;
    if (m_editor && m_pManager)
        m_editor->setFont(m_pManager->GetFont(m_iFont));
    Invalidate();
}

void CRichEditUI::SetEnabled(bool bEnable)
{
    CControlUI::SetEnabled(bEnable);
    // Reads the state back after the base call instead of using bEnable, so the editor follows
    // what the control reports. Style then picks the matching text colour.
    if (m_editor)
        m_editor->setEnabled(IsEnabled());
    Style();
}

void CRichEditUI::SetMouseEnabled(bool bEnable)
{
    CControlUI::SetMouseEnabled(bEnable);
    if (m_editor && IsUiThread())
        m_editor->setAttribute(Qt::WA_TransparentForMouseEvents, !bEnable);
}

void CRichEditUI::SetVisible(bool bVisible)
{
    CControlUI::SetVisible(bVisible);
    if (m_editor)
        m_editor->setVisible(IsVisible());
}

void CRichEditUI::SetInternVisible(bool bVisible)
{
    CControlUI::SetInternVisible(bVisible);
    if (m_editor)
        m_editor->setVisible(IsVisible());
}

void CRichEditUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit)
{
    // Comes before the base call because the editor belongs to the old manager's window. The text
    // is kept, and the next SetPos builds an editor in the new window. With the same manager the
    // editor stays, along with its caret and scroll position.
    if (pManager != m_pManager)
        DropEditor();
    CControlUI::SetManager(pManager, pParent, bInit);
}

void CRichEditUI::DropEditor()
{
    if (!m_editor)
        return;
    QTextEdit* e = m_editor;
    // The text is saved before the pointer is cleared, since GetText falls back to m_sText from
    // then on. Disconnecting matters because deletion is deferred to the event loop, and by then
    // this control may be gone.
    m_sText = FromQ(e->toPlainText());
    m_editor = nullptr;
    e->disconnect();
    e->hide();
    e->deleteLater();
}

void CRichEditUI::Style()
{
    if (!m_editor)
        return;
    // Disabled takes precedence over any colour that was set; a text colour of 0 means none was
    // set and gives look::Text.
    QColor text = ToQColor(!IsEnabled() ? look::TextDisabled : (m_dwTextColor ? m_dwTextColor : look::Text));
    m_editor->setStyleSheet(
        QStringLiteral("QTextEdit { border: none; background: transparent; color: %1; "
                       "selection-background-color: #1D4E9E;"
                       " selection-color: #FFFFFF; }"
                       "QScrollBar:vertical { width: 10px; background: #F0F2F5; margin: 0; }"
                       "QScrollBar::handle:vertical { background: #BCC2CC; border-radius: 3px; min-height: "
                       "24px; margin: 2px; }"
                       "QScrollBar::handle:vertical:hover { background: #8A93A3; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(text.name()));
}

void CRichEditUI::EnsureEditor()
{
    if (m_editor || !m_pManager || !IsVisible())
        return;
    QWidget* window = m_pManager->GetPaintWidget();
    if (!window)
        return;
    auto* e = new QTextEdit(window);
    // Must be set before the Style call below, which does nothing while m_editor is null.
    m_editor = e;
    e->setFrameStyle(0);
    e->setAcceptRichText(false);
    e->setReadOnly(m_bReadOnly);
    e->setEnabled(IsEnabled());
    e->setAttribute(Qt::WA_TransparentForMouseEvents, !IsMouseEnabled());
    e->setLineWrapMode(m_bWordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    e->setFont(m_pManager->GetFont(m_iFont));
    // Filled before textChanged is connected, so creating the editor sends no notification.
    e->setPlainText(ToQ(m_sText));
    e->document()->setDocumentMargin(2);
    Style();
    QObject::connect(e, &QTextEdit::textChanged, e, [this]() {
        if (!m_editor)
            return;
        if (m_iMaxChar > 0 && m_editor->toPlainText().size() > m_iMaxChar) {
            // Without the block, setPlainText would enter this handler again. It also resets the
            // caret, which is therefore moved to the end: with a limit of 10, a paste that makes
            // 12 characters leaves the first 10 and the caret after them.
            QSignalBlocker block(m_editor.data());
            QTextCursor c = m_editor->textCursor();
            m_editor->setPlainText(m_editor->toPlainText().left(m_iMaxChar));
            c.movePosition(QTextCursor::End);
            m_editor->setTextCursor(c);
        }
        m_sText = FromQ(m_editor->toPlainText());
        if (m_pManager)
            m_pManager->SendNotify(this, u"textchanged");
    });
    e->show();
}

void CRichEditUI::SetPos(RECT rc)
{
    CControlUI::SetPos(rc);
    EnsureEditor();
    if (m_editor) {
        CRect inner = m_rcItem;
        // With the default padding 6,4,2,4 an item of (0,0,100,50) gives the editor (6,4,98,46).
        // When the padding leaves no area, the editor is hidden.
        inner.Deflate(m_rcTextPadding);
        m_editor->setGeometry(ToQRect(inner));
        m_editor->setVisible(IsVisible() && !inner.IsEmpty());
    }
}

void CRichEditUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_SETFOCUS) {
        CControlUI::DoEvent(event);
        if (m_editor)
            m_editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (event.Type == UIEVENT_SCROLLWHEEL && m_editor) {
        QScrollBar* bar = m_editor->verticalScrollBar();
        // One wheel notch is 120 and scrolls three single steps: lParam 240 lowers the bar's value
        // by six steps, towards the top. The bar limits the value to its range.
        bar->setValue(bar->value() - static_cast<int>(event.lParam) / 120 * bar->singleStep() * 3);
        return;
    }
    CControlUI::DoEvent(event);
}

void CRichEditUI::SetAttribute(const char16_t* pstrName, const char16_t* pstrValue)
{
    CStdString n(pstrName);
    if (n == u"readonly")
        SetReadOnly(ParseBool(pstrValue));
    else if (n == u"textcolor")
        SetTextColor(ParseColor(pstrValue));
    else if (n == u"font")
        SetFont(ParseInt(pstrValue));
    else if (n == u"maxchar")
        SetMaxChar(ParseInt(pstrValue));
    else if (n == u"wordwrap")
        m_bWordWrap = ParseBool(pstrValue);
    else if (n == u"textpadding" || n == u"inset")
        m_rcTextPadding = ParseRect(pstrValue);
    else
        CControlUI::SetAttribute(pstrName, pstrValue);
}

void CRichEditUI::DoPaint(QPainter& painter, const RECT& rcPaint)
{
    CRect tmp;
    if (!IntersectRect(&tmp, rcPaint, m_rcItem))
        return;
    PaintBkColor(painter);
    PaintBkImage(painter);
    // An existing editor draws the text itself, so it is painted here only without one. The border
    // comes last, over background and text.
    if (!m_editor) {
        CRect inner = m_rcItem;
        inner.Deflate(m_rcTextPadding);
        QFont f = m_pManager ? m_pManager->GetFont(m_iFont) : QFont();
        DrawText(painter, inner, m_sText, m_dwTextColor ? m_dwTextColor : look::Text, f,
                 DT_WORDBREAK | DT_TOP);
    }
    PaintBorder(painter);
}

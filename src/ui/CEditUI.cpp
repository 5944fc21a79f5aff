#include "ui/CEditUI.h"

#include "platform/DataProtection.h"
#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <functional>
#include <string>
#include <string_view>

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QWidget>

using namespace tessaro::ui;

namespace {

// Overwrites the whole buffer of the text, then empties it: memory that held a password goes back
// to the allocator as zeros.
void Wipe(std::u16string& text)
{
    // Uses the capacity, not the size: the tail of an earlier, longer text can still lie behind
    // the current end.
    WipeMemory(text.data(), text.capacity() * sizeof(char16_t));
    text.clear();
}

// Puts `text` where the old text was, overwriting the old one first instead of leaving it in a
// freed buffer. `text` may be a part of the old text.
void Replace(std::u16string& into, std::u16string_view text)
{
    // std::less orders pointers into unrelated buffers, which a plain < does not promise. Text
    // that starts inside the old one is shifted in place: cutting "abcdef" to its first 3
    // characters keeps "abc", zeroes the rest of the capacity, then shrinks, with no new buffer.
    const std::less<const char16_t*> before;
    const char16_t* begin = into.data();
    if (!before(text.data(), begin) && !before(begin + into.size(), text.data())) {
        const std::size_t n = text.size();
        std::char_traits<char16_t>::move(into.data(), text.data(), n);
        WipeMemory(into.data() + n, (into.capacity() - n) * sizeof(char16_t));
        into.resize(n);
        return;
    }
    // Zeroed first because assign may move to a larger buffer and free this one.
    Wipe(into);
    into.assign(text);
}

std::u16string_view View(const QString& text)
{
    // Nothing is copied, so the view is good only while the QString lives unchanged.
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Tab moves the toolkit's focus instead of Qt's. (Enter and Esc, which the editor does not keep,
// travel on to the window and reach its key filter as WM_KEYDOWN.)
class EditorKeys : public QObject {
public:
    EditorKeys(CPaintManagerUI* manager, QObject* parent) : QObject(parent), m_manager(manager) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        // Shift+Tab usually arrives as Key_Backtab; that and Tab with Shift both pass false.
        // Returning true keeps Qt from moving its own focus as well.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            m_manager->SetNextTabControl(key->key() == Qt::Key_Tab &&
                                         !(key->modifiers() & Qt::ShiftModifier));
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    CPaintManagerUI* m_manager;
};

} // namespace

CEditUI::CEditUI()
{
    m_dwBackColor = look::Panel;
    m_dwBorderColor = look::ButtonBorder;
    m_dwFocusBorderColor = look::Accent;
    m_nBorderSize = 1;
    m_cxyBorderRound = {8, 8};
    m_rcTextPadding = CRect(8, 0, 8, 0);
    m_uTextStyle = DT_VCENTER | DT_SINGLELINE | DT_LEFT;
}

CEditUI::~CEditUI()
{
    // The editor is a child of the window, not of this control, and its handlers capture this, so
    // it has to be closed before the control is gone.
    CloseEditor();
}

void* CEditUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return CLabelUI::GetInterface(pstrName);
}

UINT CEditUI::GetControlFlags() const
{
    return IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0;
}

void CEditUI::SetText(const char16_t* pstrText)
{
    // No copy on the way: the text may be a password.
    std::u16string_view text = pstrText ? std::u16string_view(pstrText) : std::u16string_view();
    // The limit counts UTF-16 units and 0 means none. With a limit of 4, "sample" is stored as
    // "samp".
    if (m_uMaxChar > 0 && text.size() > m_uMaxChar)
        text = text.substr(0, m_uMaxChar);
    Replace(m_sText.GetStdString(), text);
    ShowText();
}

void CEditUI::CopyTextTo(std::u16string& out) const
{
    out.assign(m_sText.GetStdString());
}

void CEditUI::ShowText()
{
    if (m_editor) {
        // A change from the program is not a user's edit: no "textchanged".
        QSignalBlocker block(m_editor.data());
        m_editor->setText(ToQ(m_sText));
    }
    Invalidate();
}

void CEditUI::SetEnabled(bool bEnable)
{
    CLabelUI::SetEnabled(bEnable);
    // Tested after the base call, so the answer is the new state. Enabling does not reopen the
    // editor; that waits for the next focus event.
    if (!IsEnabled())
        CloseEditor();
}

void CEditUI::SetVisible(bool bVisible)
{
    CLabelUI::SetVisible(bVisible);
    if (!IsVisible())
        CloseEditor();
}

void CEditUI::SetInternVisible(bool bVisible)
{
    CLabelUI::SetInternVisible(bVisible);
    if (!IsVisible())
        CloseEditor();
}

void CEditUI::SetMouseEnabled(bool bEnable)
{
    CLabelUI::SetMouseEnabled(bEnable);
    // Only a flag when called from elsewhere than the UI thread; the native widgets are the UI thread's.
    if (!bEnable && IsUiThread())
        CloseEditor();
}

void CEditUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit)
{
    // Runs before the base call, so CloseEditor still works with the old manager. Setting the same
    // manager again leaves an open editor alone.
    if (pManager != m_pManager)
        CloseEditor();
    CLabelUI::SetManager(pManager, pParent, bInit);
}

void CEditUI::SetMaxChar(UINT uMax)
{
    m_uMaxChar = uMax;
    std::u16string& text = m_sText.GetStdString();
    if (m_uMaxChar > 0 && text.size() > m_uMaxChar) {
        Replace(text, std::u16string_view(text).substr(0, m_uMaxChar));
        ShowText();
    }
    // 32767 is QLineEdit's own default, used here for no limit.
    if (m_editor)
        m_editor->setMaxLength(m_uMaxChar > 0 ? static_cast<int>(m_uMaxChar) : 32767);
}

void CEditUI::SetReadOnly(bool bReadOnly)
{
    m_bReadOnly = bReadOnly;
    if (m_editor)
        m_editor->setReadOnly(bReadOnly);
    Invalidate();
}

void CEditUI::SetPasswordMode(bool bPasswordMode)
{
    m_bPasswordMode = bPasswordMode;
    if (m_editor) {
        m_editor->setEchoMode(bPasswordMode ? QLineEdit::Password : QLineEdit::Normal);
        StyleEditor();
    }
    Invalidate();
}

void CEditUI::SetPasswordChar(char16_t cPasswordChar)
{
    m_cPasswordChar = cPasswordChar ? cPasswordChar : u'*';
    if (m_editor)
        StyleEditor();
    Invalidate();
}

void CEditUI::SetNumberOnly(bool bNumberOnly)
{
    m_bNumberOnly = bNumberOnly;
    // The validator matches the whole text, so a letter typed after "12" is refused. The editor
    // owns it and frees it.
    if (m_editor)
        m_editor->setValidator(bNumberOnly ? new QRegularExpressionValidator(
                                                 QRegularExpression(QStringLiteral("[0-9]*")), m_editor)
                                           : nullptr);
}

void CEditUI::WipeText()
{
    // The editor has to be emptied too: CloseEditor copies its text back into m_sText, so the
    // wiped text would return.
    if (m_editor) {
        QSignalBlocker block(m_editor.data());
        m_editor->clear();
    }
    Wipe(m_sText.GetStdString());
    Invalidate();
}

void CEditUI::SetSelAll()
{
    if (m_editor)
        m_editor->selectAll();
}

QString CEditUI::Mask(int n) const
{
    return QString(n, QChar(m_cPasswordChar));
}

void CEditUI::StyleEditor()
{
    if (!m_editor)
        return;
    QColor text = ToQColor(CurrentTextColor());
    QColor bk = ToQColor(m_dwBackColor ? m_dwBackColor : look::Panel);
    // The style sheet takes the password character as a number, so '*' is passed as 42.
    m_editor->setStyleSheet(
        QStringLiteral("QLineEdit { border: none; padding: 0; margin: 0; background: %1; color: %2;"
                       " selection-background-color: #1D4E9E; selection-color: #FFFFFF;"
                       " lineedit-password-character: %3; }")
            .arg(bk.name(QColor::HexArgb))
            .arg(text.name())
            .arg(static_cast<int>(m_cPasswordChar)));
}

void CEditUI::PlaceEditor()
{
    if (!m_editor)
        return;
    CRect rc = m_rcItem;
    // Keeps the painted border uncovered. For an item of 200 by 30 at the origin with border 1 and
    // side padding 8, the editor spans 8 to 192 across and 1 to 29 down: the larger of inset and
    // padding counts, not their sum.
    int inset = std::max(1, m_nBorderSize);
    rc.Deflate(inset, inset);
    rc.left = std::max(rc.left, m_rcItem.left + m_rcTextPadding.left);
    rc.right = std::min(rc.right, m_rcItem.right - m_rcTextPadding.right);
    if (rc.IsEmpty()) {
        m_editor->hide();
        return;
    }
    m_editor->setGeometry(ToQRect(rc));
}

void CEditUI::OpenEditor(const POINT* click)
{
    if (m_editor || !m_pManager || !IsEnabled() || !IsVisible() || !IsMouseEnabled())
        return;
    QWidget* window = m_pManager->GetPaintWidget();
    if (!window)
        return;
    auto* editor = new QLineEdit(window);
    // Set early because StyleEditor and PlaceEditor work on m_editor and return when it is null.
    m_editor = editor;
    editor->setFrame(false);
    editor->setFont(CurrentFont());
    editor->setMaxLength(m_uMaxChar > 0 ? static_cast<int>(m_uMaxChar) : 32767);
    editor->setEchoMode(m_bPasswordMode ? QLineEdit::Password : QLineEdit::Normal);
    editor->setReadOnly(m_bReadOnly);
    editor->setPlaceholderText(ToQ(m_sPrompt));
    editor->setAlignment((m_uTextStyle & DT_CENTER)  ? Qt::AlignHCenter
                         : (m_uTextStyle & DT_RIGHT) ? Qt::AlignRight
                                                     : Qt::AlignLeft);
    if (m_bNumberOnly)
        editor->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), editor));
    editor->setText(ToQ(m_sText));
    StyleEditor();
    PlaceEditor();
    // textEdited comes from user edits only, not from setText. The text is stored before the
    // notice, so a handler that reads it gets the new one.
    QObject::connect(editor, &QLineEdit::textEdited, editor, [this](const QString& t) {
        Replace(m_sText.GetStdString(), View(t));
        if (m_pManager)
            m_pManager->SendNotify(this, u"textchanged");
    });
    QObject::connect(editor, &QLineEdit::returnPressed, editor, [this]() {
        if (m_pManager)
            m_pManager->SendNotify(this, u"return");
    });
    editor->installEventFilter(new EditorKeys(m_pManager, editor));
    editor->show();
    // With the mouse reason Qt does not select the text by itself, so the code below decides: a
    // click places the caret, null selects everything.
    editor->setFocus(Qt::MouseFocusReason);
    if (click) {
        QPoint local =
            editor->mapFrom(window, QPoint(static_cast<int>(click->x), static_cast<int>(click->y)));
        editor->setCursorPosition(editor->cursorPositionAt(local));
    } else {
        editor->selectAll();
    }
    Invalidate();
}

void CEditUI::CloseEditor()
{
    if (!m_editor)
        return;
    QLineEdit* editor = m_editor;
    // Cleared first, so a nested CloseEditor set off by the focus change in hide() returns at
    // once.
    m_editor = nullptr;
    Replace(m_sText.GetStdString(), View(editor->text()));
    // The handlers capture this, and the widget lives on until the event loop deletes it.
    editor->disconnect();
    editor->hide();
    // Closing can happen inside the editor's own key or edit handling, for instance on Tab, so an
    // immediate delete would destroy an object Qt is still using.
    editor->deleteLater();
    Invalidate();
}

void CEditUI::SetPos(RECT rc)
{
    // The base call comes first because PlaceEditor reads the rectangle from m_rcItem.
    CLabelUI::SetPos(rc);
    PlaceEditor();
}

void CEditUI::DoEvent(TEventUI& event)
{
    if (PassesMouseEventOn(event)) {
        CLabelUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_SETCURSOR:
        if (m_pManager)
            SetCursorShape(m_pManager->GetPaintWindow(),
                           IsEnabled() ? CursorShape::IBeam : CursorShape::Arrow);
        return;
    case UIEVENT_SETFOCUS:
        CLabelUI::DoEvent(event);
        OpenEditor(nullptr);
        return;
    case UIEVENT_KILLFOCUS:
        CloseEditor();
        CLabelUI::DoEvent(event);
        return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (IsEnabled() && m_editor) {
            QWidget* window = m_pManager ? m_pManager->GetPaintWidget() : nullptr;
            if (window) {
                QPoint local = m_editor->mapFrom(
                    window, QPoint(static_cast<int>(event.ptMouse.x), static_cast<int>(event.ptMouse.y)));
                m_editor->setCursorPosition(m_editor->cursorPositionAt(local));
                m_editor->setFocus(Qt::MouseFocusReason);
            }
        }
        return;
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
        return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        FollowHot(m_uButtonState, event);
        return;
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(const char16_t* pstrName, const char16_t* pstrValue)
{
    // Names not handled here go on to the label. A negative maxchar is raised to 0, meaning no
    // limit; cast directly, it would become a huge UINT.
    CStdString n(pstrName);
    if (n == u"readonly")
        SetReadOnly(ParseBool(pstrValue));
    else if (n == u"password")
        SetPasswordMode(ParseBool(pstrValue));
    else if (n == u"passwordchar" || n == u"passwordmask") {
        CStdString v(pstrValue);
        SetPasswordChar(v.IsEmpty() ? u'*' : v.GetAt(0));
    } else if (n == u"maxchar")
        SetMaxChar(static_cast<UINT>(std::max(0, ParseInt(pstrValue))));
    else if (n == u"numberonly")
        SetNumberOnly(ParseBool(pstrValue));
    else if (n == u"prompttext")
        SetPromptText(pstrValue);
    else
        CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CEditUI::PaintText(QPainter& painter)
{
    // Visibility is tested too, because PlaceEditor hides an editor that has no room, and the
    // control then paints the text itself.
    if (m_editor && m_editor->isVisible())
        return; // the native editor shows the text
    CRect rc = m_rcItem;
    rc.Deflate(m_rcTextPadding);
    if (m_sText.IsEmpty()) {
        if (!m_sPrompt.IsEmpty())
            DrawText(painter, rc, m_sPrompt, look::TextDisabled, CurrentFont(), m_uTextStyle);
        return;
    }
    CStdString shown = m_bPasswordMode ? FromQ(Mask(m_sText.GetLength())) : m_sText;
    // The ellipsis flag is taken out, so an overlong text is not shortened with dots.
    DrawText(painter, rc, shown, CurrentTextColor(), CurrentFont(), m_uTextStyle & ~DT_END_ELLIPSIS);
}

void CEditUI::PaintBorder(QPainter& painter)
{
    if (m_nBorderSize <= 0)
        return;
    // Focus beats hover, and hover beats the plain colour. An open editor counts as focus. A focus
    // colour of 0 leaves the choice to the other two, and a disabled field keeps the plain colour.
    DWORD c = m_dwBorderColor;
    if (IsEnabled() && (IsFocused() || m_editor) && m_dwFocusBorderColor)
        c = m_dwFocusBorderColor;
    else if (IsEnabled() && (m_uButtonState & UISTATE_HOT) && IsMouseEnabled())
        c = look::AccentHot;
    DrawBorder(painter, m_rcItem, c, m_nBorderSize, m_cxyBorderRound);
}

/*
 * Gives Win32-style calls for message boxes, file dialogs and opening files a Qt implementation.
 * Box calls from other threads are posted to the UI thread and wait on a future, and both box
 * functions end in ShowBoxAsync; the file dialogs rerun themselves on the UI thread and share one
 * remembered folder. Boxes and dialogs disable their owner through a counted hold, so that they
 * can overlap. Before anything is shown or opened, queues filled by PlatformTest are checked, and
 * a scripted answer or an intercept flag takes the place of the real window or program.
 */
#include "platform/qt/Shell.h"

#include "platform/MessageBox.h"
#include "platform/qt/Dispatcher.h"
#include "platform/qt/HeldKeys.h"
#include "platform/qt/LocalPath.h"
#include "platform/qt/PlatformWindow.h"
#include "platform/qt/SkinnedMessageBox.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>

using tessaro::platform::FindWindow;
using tessaro::platform::PlatformWindow;
using tessaro::platform::PostToUiThread;

namespace {

// Guards the scripted answers and the records from here down to g_shellOpens. A worker thread can
// reach them too, through the fallback of MessageBoxW, so each access takes this lock. g_openBoxes
// is outside it and belongs to the UI thread.
std::mutex g_seamMutex;
// First in, first out: each box, standard or with its own labels, uses up one entry.
std::deque<int> g_boxAnswers;
std::deque<std::vector<std::u16string>> g_openFileAnswers;
std::deque<std::u16string> g_folderAnswers;
std::deque<std::pair<std::u16string, int>> g_saveFileAnswers;
std::vector<PlatformTest::ShownBox> g_shownBoxes;
bool g_interceptShellOpen = false;
std::vector<std::u16string> g_shellOpens;

// Boxes on the screen, oldest first (UI thread only).
std::vector<QPointer<QMessageBox>> g_openBoxes;

QString ToQ(const std::u16string& s)
{
    return QString::fromStdU16String(s);
}

// Takes the oldest queued answer and returns true. With an empty queue it returns false and leaves
// *answer untouched, so callers set their own starting value.
bool TakeScriptedAnswer(int* answer)
{
    std::lock_guard lock(g_seamMutex);
    if (g_boxAnswers.empty())
        return false;
    *answer = g_boxAnswers.front();
    g_boxAnswers.pop_front();
    return true;
}

void RecordBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags,
               const std::vector<MessageBoxButton>& custom = {})
{
    std::lock_guard lock(g_seamMutex);
    // A record for the tests, kept short so that a long session does not pile boxes up.
    if (g_shownBoxes.size() >= 1000)
        g_shownBoxes.erase(g_shownBoxes.begin());
    std::vector<std::u16string> labels;
    for (const MessageBoxButton& b : custom)
        labels.push_back(b.label);
    // The labels stay empty for a box with standard buttons, which is how a test can tell the two
    // kinds apart.
    g_shownBoxes.push_back({text, caption, flags, owner, std::move(labels)});
}

// The buttons of a box with labels of its own, and the answers of Return and Escape.
struct CustomButtons {
    std::vector<MessageBoxButton> buttons;
    int defaultId = 0;
    int escapeId = 0;
};

// The dynamic property that carries a custom button's answer. ShowBoxAsync sets it, and both its
// finished handler and AnswerOpenMessageBox read it back.
constexpr const char* kAnswerProperty = "tessaroAnswer";

// The answer of a box closed without a button (Escape, the window system): what Windows gives.
int DismissAnswer(UINT flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    // The remaining Win32 types that have a Cancel button, such as MB_YESNOCANCEL, are dismissed
    // as Cancel.
    default:
        return IDCANCEL;
    }
}

struct ButtonOf {
    QMessageBox::StandardButton button;
    int id;
    const char* name; // the button's name in the control map
};
// The one table behind NameOf, IdOf and ButtonOfId. A button added to ButtonsOf needs a row here
// as well: without it IdOf gives 0, and ShowBoxAsync would report a click on it as a dismissal.
constexpr ButtonOf kButtons[] = {
    {QMessageBox::Ok, IDOK, "IDOK"},
    {QMessageBox::Cancel, IDCANCEL, "IDCANCEL"},
    {QMessageBox::Abort, IDABORT, "IDABORT"},
    {QMessageBox::Retry, IDRETRY, "IDRETRY"},
    {QMessageBox::Ignore, IDIGNORE, "IDIGNORE"},
    {QMessageBox::Yes, IDYES, "IDYES"},
    {QMessageBox::No, IDNO, "IDNO"},
};

const char* NameOf(QMessageBox::StandardButton b)
{
    for (const auto& entry : kButtons)
        if (entry.button == b)
            return entry.name;
    return "";
}

int IdOf(QMessageBox::StandardButton b)
{
    for (const auto& entry : kButtons)
        if (entry.button == b)
            return entry.id;
    // Zero means "no answer" to the finished handler in ShowBoxAsync, which then uses the dismiss
    // answer.
    return 0;
}

QMessageBox::StandardButton ButtonOfId(int id)
{
    for (const auto& entry : kButtons)
        if (entry.id == id)
            return entry.button;
    // Custom answers usually end here. AnswerOpenMessageBox then finds no standard button and goes
    // on to search by property.
    return QMessageBox::NoButton;
}

std::vector<QMessageBox::StandardButton> ButtonsOf(UINT flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case MB_ABORTRETRYIGNORE:
        return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case MB_YESNOCANCEL:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case MB_YESNO:
        return {QMessageBox::Yes, QMessageBox::No};
    case MB_RETRYCANCEL:
        return {QMessageBox::Retry, QMessageBox::Cancel};
    default:
        return {QMessageBox::Ok};
    }
}

QMessageBox::Icon IconOf(UINT flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The box's icon, drawn here in the program's colours rather than taken from the desktop theme.
QPixmap IconPixmap(UINT flags, qreal dpr)
{
    const UINT kind = flags & MB_ICONMASK;
    // A box without an icon gets a null pixmap, which ShowBoxAsync checks for before it sets one.
    if (kind == 0)
        return {};
    const int size = 32;
    // The pixmap has physical pixels but is painted in logical ones: at a ratio of 2 it is 64 by
    // 64 pixels, while the coordinates below still run from 0 to 32.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Blue with an "i" is the starting point. The question icon changes only the glyph and keeps
    // this colour.
    QColor colour(0x1D, 0x4E, 0x9E);
    QString glyph = QStringLiteral("i");
    if (kind == MB_ICONHAND) {
        colour = QColor(0xC6, 0x2B, 0x24);
        glyph = QStringLiteral("\u00D7");
    } else if (kind == MB_ICONEXCLAMATION) {
        colour = QColor(0xB7, 0x6E, 0x00);
        glyph = QStringLiteral("!");
    } else if (kind == MB_ICONQUESTION) {
        glyph = QStringLiteral("?");
    }
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (kind == MB_ICONEXCLAMATION) {
        QPainterPath triangle;
        triangle.moveTo(16, 2);
        triangle.lineTo(31, 29);
        triangle.lineTo(1, 29);
        triangle.closeSubpath();
        p.drawPath(triangle);
    } else {
        p.drawEllipse(QRectF(1, 1, 30, 30));
    }
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(kind == MB_ICONHAND ? 26 : 20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The triangle's visual middle lies below the middle of its square, so the exclamation mark is
    // moved down by 4.
    p.drawText(QRectF(0, kind == MB_ICONEXCLAMATION ? 4 : 0, 32, 32), Qt::AlignCenter, glyph);
    return pixmap;
}

// Ties a dialog to its owner window the way Windows does: the owner is disabled while the dialog
// is open, and the dialog stays above it. The dialog is not a Qt child of the owner, so a disabled
// owner does not disable it too.
// Several dialogs may hold one owner at a time (two boxes, say): the owner is enabled again when
// the last of them closes, and only if it was enabled when the first one opened.
struct OwnerHold {
    // Holds now open on this window. The entry is erased when it reaches 0, so a stored entry has
    // a count of at least 1.
    int count = 0;
    // The window's state before the first hold. Later holds must not overwrite it, since by then
    // the window is disabled by the first.
    bool wasDisabled = false;
};
std::map<HWND, OwnerHold> g_ownerHolds; // UI thread only

void TakeHold(HWND hwnd)
{
    OwnerHold& hold = g_ownerHolds[hwnd];
    // Only the step from 0 to 1 disables the window. EnableWindow returns nonzero if the window
    // was disabled before the call, and that answer is kept for DropHold.
    if (hold.count++ == 0)
        hold.wasDisabled = EnableWindow(hwnd, FALSE) != FALSE;
}

void DropHold(HWND hwnd)
{
    auto it = g_ownerHolds.find(hwnd);
    // With two boxes on one owner the count goes 1, 2, then 1 when the first closes, where nothing
    // happens, and 0 when the second closes, where the owner may be enabled again. An unknown
    // handle is ignored.
    if (it != g_ownerHolds.end() && --it->second.count == 0) {
        // The owner may have been destroyed while the dialog was open, so it is checked before it
        // is touched.
        if (!it->second.wasDisabled && IsWindow(hwnd))
            EnableWindow(hwnd, TRUE);
        g_ownerHolds.erase(it);
    }
}

// One dialog's share in the owner's hold. Call engage once the dialog exists and release when it
// has closed. There is no destructor to do it: a path that skips release leaves the owner
// disabled.
struct OwnerLock {
    HWND owner = nullptr;

    void engage(HWND hwnd, QWidget* dialog)
    {
        PlatformWindow* pw = FindWindow(hwnd);
        // Without a window for the handle, owner stays null and release does nothing, so callers
        // need not check for a missing owner.
        if (!pw)
            return;
        owner = hwnd;
        // Forces the native window into being. Before that windowHandle() can be null, and there
        // would be nothing to set the transient parent on.
        dialog->winId();
        if (dialog->windowHandle() && pw->window()->windowHandle())
            dialog->windowHandle()->setTransientParent(pw->window()->windowHandle());
        TakeHold(hwnd);
    }
    void release()
    {
        if (!owner)
            return;
        DropHold(owner);
        // Cleared so that a second release cannot drop a hold that belongs to another dialog.
        owner = nullptr;
    }
};

// A box answers only keys pressed while it is up: a key held since before it opened (the Return
// that pressed Start, one the window below had) must not answer a question nobody has read.
class FreshKeysOnly : public QObject {
public:
    explicit FreshKeysOnly(QObject* parent) : QObject(parent) { m_keys.Begin(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning true swallows the event. A press the tracker does not count as the box's own
        // never reaches a button.
        if (event->type() == QEvent::KeyPress)
            return !m_keys.Press(*static_cast<QKeyEvent*>(event)).own;
        if (event->type() == QEvent::KeyRelease) {
            const auto [own, repeat] = m_keys.Release(*static_cast<QKeyEvent*>(event));
            // A release is swallowed as well when its press was not the box's own, or when it
            // comes from auto-repeat, so a button never sees half of a key stroke.
            return !own || repeat;
        }
        return false;
    }

private:
    tessaro::platform::KeyPressTracker m_keys;
};

// Sizes the dialog to its contents first, because the position is worked out from its width and
// height. It is centred on the owner's frame if the owner is visible, otherwise on the primary
// screen; with neither, it stays where it is.
void CentreOver(QWidget* dialog, HWND owner)
{
    dialog->adjustSize();
    QRect area;
    if (PlatformWindow* pw = FindWindow(owner); pw && pw->isVisible())
        area = pw->window()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

// Qt's file dialog at its size hint is too narrow for its detail columns: sizes, kinds and dates
// read "9...". It opens larger (within the screen), the name column takes the spare width and the
// others fit their contents.
void FitFileDialog(QFileDialog* dialog)
{
    QSize size = dialog->sizeHint().expandedTo(QSize(860, 540));
    // On a screen with 800 by 600 available, a size of 860 by 540 is cut to at most 720 by 540.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog->resize(size);
    // Looks up the detail view of Qt's own dialog by its object name. If there is none, only the
    // size is changed.
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        // Stretch on column 0 works together with switching off the stretched last section;
        // otherwise the last column would also claim spare width.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

void PlaceFileDialog(QFileDialog* dialog, HWND owner)
{
    CentreOver(dialog, owner);
    // The centre is remembered before the dialog grows. Resizing keeps the top left corner, so
    // without the second move it would sit too far right and down: with the centre at x 600 and a
    // width of 860 it has to start at 170.
    const QPoint centre = dialog->geometry().center();
    FitFileDialog(dialog);
    dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
}

// Shows a box on the UI thread and returns at once; `done` gets the answer when it closes.
void ShowBoxAsync(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags,
                  std::function<void(int)> done, const CustomButtons& custom = {})
{
    // Recorded before the scripted answer is looked for, so the record also holds boxes that never
    // reach the screen.
    RecordBox(owner, text, caption, flags, custom.buttons);
    int scripted = 0;
    if (TakeScriptedAnswer(&scripted)) {
        // Here done runs before ShowBoxAsync returns. Callers that wait in an event loop must
        // check for this before they start the loop.
        done(scripted);
        return;
    }
    // Closing a box answers as Escape does; a Yes/No or Abort/Retry/Ignore box has no such answer.
    const UINT type = flags & MB_TYPEMASK;
    const bool closable = !custom.buttons.empty() || (type != MB_YESNO && type != MB_ABORTRETRYIGNORE);
    auto* box = new tessaro::platform::SkinnedMessageBox(IconOf(flags), ToQ(caption), ToQ(text), closable);
    // Closing the box deletes it, so nothing may keep a plain pointer to it. g_openBoxes uses
    // QPointer for that reason.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (const QPixmap icon = IconPixmap(flags, box->devicePixelRatioF()); !icon.isNull())
        box->setIconPixmap(icon);
    if (flags & MB_TOPMOST)
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    if (custom.buttons.empty()) {
        const auto buttons = ButtonsOf(flags);
        for (auto b : buttons) {
            QPushButton* button = box->addButton(b);
            button->setIcon(QIcon());
            button->setObjectName(QLatin1String(NameOf(b)));
        }
        // MB_YESNO with MB_DEFBUTTON2 gives index 1, so Return answers No. A box with a single
        // button stays at index 0.
        const size_t defaultIndex = (flags & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
        box->setDefaultButton(buttons[defaultIndex]);
        // Escape goes to OK when that is the only choice, or to Cancel where there is one. Yes/No
        // and Abort/Retry/Ignore boxes get no escape button, in line with closable above.
        if ((flags & MB_TYPEMASK) == MB_OK)
            box->setEscapeButton(QMessageBox::Ok);
        else if (box->button(QMessageBox::Cancel))
            box->setEscapeButton(QMessageBox::Cancel);
    } else {
        // One role for all keeps them in the given order, left to right.
        for (const MessageBoxButton& b : custom.buttons) {
            QPushButton* button = box->addButton(ToQ(b.label), QMessageBox::ActionRole);
            // The id travels with the button, because a custom button has no StandardButton value
            // for IdOf to look up.
            button->setProperty(kAnswerProperty, b.id);
            button->setObjectName(QStringLiteral("answer%1").arg(b.id));
            if (b.id == custom.defaultId)
                box->setDefaultButton(button);
            if (b.id == custom.escapeId)
                box->setEscapeButton(button);
        }
    }

    // Installed after the buttons are added, on the box and on each child: a key press goes first
    // to the widget with the focus, usually a button, so a filter on the box alone would miss it.
    auto* fresh = new FreshKeysOnly(box);
    box->installEventFilter(fresh);
    for (QWidget* child : box->findChildren<QWidget*>())
        child->installEventFilter(fresh);

    // Shared, because the finish lambda is copied into two connections. Both copies must see the
    // same lock and the same answered flag.
    auto lock = std::make_shared<OwnerLock>();
    lock->engage(owner, box);
    auto answered = std::make_shared<bool>(false);
    // Runs for finished and again for destroyed, since the box deletes itself after closing. The
    // flag lets only the first call through: a second would call done twice, and a promise accepts
    // one value. The lambda must not use the box, which is already being torn down in the
    // destroyed case.
    auto finish = [lock, answered, done](int answer) {
        if (*answered)
            return;
        *answered = true;
        // Released first, so that the owner is no longer held by this box when the caller gets the
        // answer.
        lock->release();
        done(answer);
    };
    const bool customBox = !custom.buttons.empty();
    // A custom box is dismissed with the caller's escapeId. The type bits in its flags say nothing
    // about its buttons.
    const int dismissAnswer = customBox ? custom.escapeId : DismissAnswer(flags);
    QObject::connect(box, &QMessageBox::finished, box, [box, customBox, dismissAnswer, finish](int) {
        QAbstractButton* clicked = box->clickedButton();
        int id = 0;
        if (clicked)
            id = customBox ? clicked->property(kAnswerProperty).toInt() : IdOf(box->standardButton(clicked));
        // An id of 0 counts as no answer, whether no button was clicked or the lookup found none.
        finish(id ? id : dismissAnswer);
    });
    // A box torn down without an answer (application shutdown) still releases its caller.
    QObject::connect(box, &QObject::destroyed, [dismissAnswer, finish] { finish(dismissAnswer); });
    // Entries of deleted boxes turn null by themselves and are cleared out here, when the next box
    // opens. Until then readers of the list have to skip them.
    std::erase_if(g_openBoxes, [](const QPointer<QMessageBox>& b) { return b.isNull(); });
    g_openBoxes.emplace_back(box);
    CentreOver(box, owner);
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace

// Can be called from any thread. On the UI thread, a box with only OK and a valid owner returns
// IDOK at once and stays open by itself; other boxes wait in a nested event loop. From another
// thread the call waits for the answer, even with a single button.
int MessageBoxW(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags)
{
    if (!IsUiThread()) {
        auto promise = std::make_shared<std::promise<int>>();
        std::future<int> answer = promise->get_future();
        const bool posted = PostToUiThread([promise, owner, text, caption, flags] {
            ShowBoxAsync(owner, text, caption, flags, [promise](int a) { promise->set_value(a); });
        });
        // Leaves the posted task as the only holder of the promise. If the task is dropped without
        // running, the promise is destroyed and get() throws future_error; with this copy still
        // alive, get() would wait for ever.
        promise.reset();
        if (!posted) {
            // No windows in this process: nobody to ask.
            RecordBox(owner, text, caption, flags);
            int scripted = 0;
            return TakeScriptedAnswer(&scripted) ? scripted : DismissAnswer(flags);
        }
        try {
            return answer.get();
        } catch (const std::future_error&) {
            // Reached when the promise was destroyed without a value: the box could not be asked,
            // so the answer is that of a dismissed box.
            return DismissAnswer(flags);
        }
    }
    EnsureApplication();
    const bool oneButton = (flags & MB_TYPEMASK) == MB_OK;
    if (oneButton && IsWindow(owner)) {
        ShowBoxAsync(owner, text, caption, flags, [](int) {});
        return IDOK;
    }
    // This preset is returned if the loop ends without an answer, for example because the
    // application quits.
    int result = DismissAnswer(flags);
    bool answered = false;
    QEventLoop loop;
    ShowBoxAsync(owner, text, caption, flags, [&](int a) {
        result = a;
        answered = true;
        loop.quit();
    });
    // A scripted answer has already called loop.quit(), which has no effect on a loop that is not
    // running yet. Entering exec() after that would wait for an answer that has already come.
    if (!answered)
        loop.exec();
    return result;
}

// Follows the same paths as MessageBoxW, with escapeId in place of DismissAnswer, but has no
// shortcut for a single button: it waits for the answer in each case.
int MessageBoxButtonsW(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags,
                       const std::vector<MessageBoxButton>& buttons, int defaultId, int escapeId)
{
    const CustomButtons custom{buttons, defaultId, escapeId};
    // Replaces the type bits and keeps the rest, such as the icon and MB_TOPMOST. The type matters
    // only if buttons is empty: ShowBoxAsync then treats the box as a plain OK/Cancel one.
    const UINT iconOnly = (flags & ~MB_TYPEMASK) | MB_OKCANCEL;
    if (!IsUiThread()) {
        auto promise = std::make_shared<std::promise<int>>();
        std::future<int> answer = promise->get_future();
        const bool posted = PostToUiThread([promise, owner, text, caption, iconOnly, custom] {
            ShowBoxAsync(
                owner, text, caption, iconOnly, [promise](int a) { promise->set_value(a); }, custom);
        });
        // As in MessageBoxW, a dropped task must break the promise rather than leave get()
        // waiting.
        promise.reset();
        if (!posted) {
            RecordBox(owner, text, caption, iconOnly, buttons);
            int scripted = 0;
            return TakeScriptedAnswer(&scripted) ? scripted : escapeId;
        }
        try {
            return answer.get();
        } catch (const std::future_error&) {
            return escapeId;
        }
    }
    EnsureApplication();
    int result = escapeId;
    bool answered = false;
    QEventLoop loop;
    ShowBoxAsync(
        owner, text, caption, iconOnly,
        [&](int a) {
            result = a;
            answered = true;
            loop.quit();
        },
        custom);
    // Skipped if a scripted answer came during the call above, as in MessageBoxW.
    if (!answered)
        loop.exec();
    return result;
}

// Lets other code disable an owner under the same count as the boxes, so either can close first.
// Each call that returns true needs one ReleaseOwnerWindow; after false there is nothing to
// release.
bool HoldOwnerWindow(HWND owner)
{
    if (!IsWindow(owner))
        return false;
    TakeHold(owner);
    return true;
}

void ReleaseOwnerWindow(HWND owner)
{
    // Holds are counted, not named: one release too many would end the hold of a box that is still
    // open.
    DropHold(owner);
}

int OwnerHoldCount(HWND owner)
{
    auto it = g_ownerHolds.find(owner);
    // Uses find rather than the index operator, which would insert an empty entry for each window
    // asked about.
    return it == g_ownerHolds.end() ? 0 : it->second.count;
}

void InstallQtMessageBox()
{
    SetMessageBoxHandler(&MessageBoxW);
    SetButtonBoxHandler(&MessageBoxButtonsW);
}

namespace {

// Where the next file or folder dialog starts. The three dialogs share it, and a cancelled dialog
// leaves it as it was.
std::u16string g_dialogFolder;

// Qt's form of a filter list: "Description (*.a *.b)" for each (description, "*.a;*.b").
QStringList NameFilters(const std::vector<std::pair<std::u16string, std::u16string>>& filter)
{
    QStringList filters;
    for (const auto& [description, patterns] : filter) {
        QString p = ToQ(patterns);
        p.replace(QLatin1Char(';'), QLatin1Char(' '));
        // For "Images" and "*.png;*.jpg" this gives "Images (*.png *.jpg)". The list keeps the
        // order and length of its input, which GetSaveFileName needs to turn a filter's position
        // back into an index.
        filters << QStringLiteral("%1 (%2)").arg(ToQ(description), p.simplified());
    }
    return filters;
}

QString StartFolder()
{
    const QString folder = ToQ(g_dialogFolder);
    // The remembered folder may have been deleted or unmounted since, so it is checked each time;
    // the home folder stands in for it.
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    return QDir::homePath();
}

std::u16string FolderOf(const std::u16string& path)
{
    const std::size_t slash = path.find_last_of(u'/');
    // "/data/set/a.txt" gives "/data/set". "/a.txt" has its slash at 0 and gives "/" instead of an
    // empty string, as does a name without a slash.
    return slash == std::u16string::npos || slash == 0 ? std::u16string(u"/") : path.substr(0, slash);
}

} // namespace

void SetFileDialogFolder(const std::u16string& folder)
{
    g_dialogFolder = folder;
}

std::u16string GetFileDialogFolder()
{
    return g_dialogFolder;
}

std::vector<std::u16string>
GetOpenFileNames(HWND owner, const std::u16string& title,
                 const std::vector<std::pair<std::u16string, std::u16string>>& filter, bool multiSelect)
{
    // A call from another thread repeats itself on the UI thread with copies of its arguments. The
    // empty list passed along is the same result as a cancelled dialog.
    if (!tessaro::platform::IsUiThreadNow())
        return tessaro::platform::OnUiThread(
            [=] { return GetOpenFileNames(owner, title, filter, multiSelect); },
            std::vector<std::u16string>());
    {
        // The inner block gives the lock back before the dialog runs. Its event loop can reach
        // code that takes g_seamMutex, such as a message box, and that would deadlock on the same
        // thread.
        std::lock_guard lock(g_seamMutex);
        if (!g_openFileAnswers.empty()) {
            auto answer = std::move(g_openFileAnswers.front());
            g_openFileAnswers.pop_front();
            // A scripted answer follows the rule of the real dialog: without multiSelect at most
            // one path comes back.
            if (!multiSelect && answer.size() > 1)
                answer.resize(1);
            if (!answer.empty())
                g_dialogFolder = FolderOf(answer.front());
            return answer;
        }
    }
    EnsureApplication();
    const QStringList filters = NameFilters(filter);
    // The desktop's own dialog where its platform theme (or the XDG portal) provides one.
    QFileDialog dialog(nullptr, ToQ(title), StartFolder());
    dialog.setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    OwnerLock lock;
    lock.engage(owner, &dialog);
    PlaceFileDialog(&dialog, owner);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    lock.release();
    std::vector<std::u16string> paths;
    if (accepted)
        for (const QUrl& url : dialog.selectedUrls()) // a native dialog's URL keeps a name's bytes
            if (std::optional<std::u16string> path = LocalPathOfUrl(url))
                paths.push_back(std::move(*path));
    // The folder of the first path is remembered. An empty list means that the dialog was
    // cancelled or that no chosen URL had a local path.
    if (!paths.empty())
        g_dialogFolder = FolderOf(paths.front());
    return paths;
}

std::u16string GetSaveFileName(HWND owner, const std::u16string& title,
                               const std::vector<std::pair<std::u16string, std::u16string>>& filter,
                               const std::u16string& suggestedName, int* chosenFilter, bool mayReplace)
{
    if (!tessaro::platform::IsUiThreadNow())
        return tessaro::platform::OnUiThread(
            [=] { return GetSaveFileName(owner, title, filter, suggestedName, chosenFilter, mayReplace); },
            std::u16string());
    {
        std::lock_guard lock(g_seamMutex);
        if (!g_saveFileAnswers.empty()) {
            auto [path, index] = std::move(g_saveFileAnswers.front());
            g_saveFileAnswers.pop_front();
            if (chosenFilter)
                *chosenFilter = index;
            if (!path.empty())
                g_dialogFolder = FolderOf(path);
            return path;
        }
    }
    EnsureApplication();
    const QStringList filters = NameFilters(filter);
    QFileDialog dialog(nullptr, ToQ(title), StartFolder());
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // With mayReplace false Qt's overwrite question is switched off, and the path of an existing
    // file comes back like any other.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !mayReplace);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // A name typed without an extension takes the chosen filter's.
    auto suffixOf = [&](int index) {
        // Also catches the -1 that indexOf gives for an unknown filter.
        if (index < 0 || static_cast<std::size_t>(index) >= filter.size())
            return QString();
        // Only the first pattern counts: "*.jpg;*.jpeg" gives "*.jpg" and then "jpg". A pattern
        // such as "*" gives an empty suffix, and the typed name stays as it is.
        QString first = ToQ(filter[static_cast<std::size_t>(index)].second).section(QLatin1Char(';'), 0, 0);
        return first.startsWith(QStringLiteral("*.")) ? first.mid(2) : QString();
    };
    // Set by hand for the first filter, since filterSelected reports only later choices.
    dialog.setDefaultSuffix(suffixOf(0));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
        dialog.setDefaultSuffix(suffixOf(filters.indexOf(chosen)));
    });
    if (!suggestedName.empty())
        dialog.selectFile(ToQ(suggestedName));
    OwnerLock lock;
    lock.engage(owner, &dialog);
    PlaceFileDialog(&dialog, owner);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    lock.release();
    std::u16string path;
    if (accepted && !dialog.selectedUrls().isEmpty())
        path = LocalPathOfUrl(dialog.selectedUrls().front()).value_or(std::u16string());
    // Written after a cancel too. If the selected filter is not in the list, indexOf gives -1 and
    // the caller gets 0.
    if (chosenFilter)
        *chosenFilter = std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    if (!path.empty())
        g_dialogFolder = FolderOf(path);
    return path;
}

std::u16string BrowseForFolder(HWND owner, const std::u16string& title)
{
    if (!tessaro::platform::IsUiThreadNow())
        return tessaro::platform::OnUiThread([=] { return BrowseForFolder(owner, title); }, std::u16string());
    std::u16string chosen;
    bool scripted = false;
    {
        std::lock_guard lock(g_seamMutex);
        if (!g_folderAnswers.empty()) {
            chosen = std::move(g_folderAnswers.front());
            g_folderAnswers.pop_front();
            scripted = true;
        }
    }
    if (!scripted) {
        EnsureApplication();
        QFileDialog dialog(nullptr, ToQ(title), StartFolder());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        OwnerLock lock;
        lock.engage(owner, &dialog);
        PlaceFileDialog(&dialog, owner);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        lock.release();
        if (accepted && !dialog.selectedUrls().isEmpty())
            chosen = LocalPathOfUrl(dialog.selectedUrls().front()).value_or(u"");
    }
    // Applies to scripted answers as well: "/data/" becomes "/data", while "/" alone is kept
    // because the loop stops at one character.
    while (chosen.size() > 1 && chosen.back() == u'/')
        chosen.pop_back();
    // Here the chosen folder itself is remembered, not its parent as for files.
    if (!chosen.empty())
        g_dialogFolder = chosen;
    return chosen;
}

bool ShellOpen(const std::u16string& path)
{
    if (path.empty())
        return false;
    {
        std::lock_guard lock(g_seamMutex);
        // While intercepted, the path is only recorded and the call reports success, so no program
        // starts.
        if (g_interceptShellOpen) {
            g_shellOpens.push_back(path);
            return true;
        }
    }
    EnsureApplication();
    // A file URL, never a command line: the path cannot change what is run.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(path)));
}

// Opens a local file through xdg-open. The call returns without waiting for the result; failed,
// which may be empty, is called if the opener is missing, cannot start, crashes or exits with a
// code other than 0.
void OpenInBrowser(const std::u16string& path, std::function<void()> failed)
{
    {
        std::lock_guard lock(g_seamMutex);
        if (g_interceptShellOpen) {
            g_shellOpens.push_back(path);
            return;
        }
    }
    EnsureApplication();
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    auto fail = [failed = std::move(failed)] {
        if (failed)
            failed();
    };
    if (opener.isEmpty()) {
        // Queued, so that on this path failed runs from the event loop after OpenInBrowser has
        // returned, not inside the caller's own call.
        QMetaObject::invokeMethod(QCoreApplication::instance(), fail, Qt::QueuedConnection);
        return;
    }
    // Not a child of anything: a browser that xdg-open waits for is never ended with the program.
    auto* process = new QProcess;
    process->setProgram(opener);
    // The path becomes one argument, a percent-encoded file URL: a name like "a b.html" arrives as
    // "a%20b.html". No shell takes part, so spaces and quotes need no escaping.
    process->setArguments({QUrl::fromLocalFile(ToQ(path)).toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, fail](QProcess::ProcessError error) {
                         // A process that fails to start never emits finished, so it is reported
                         // and deleted here. A crash raises both signals and is left to the
                         // handler below; otherwise failed would run twice.
                         if (error == QProcess::FailedToStart) {
                             fail();
                             process->deleteLater();
                         }
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, fail](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             fail();
                         // deleteLater, because the object is still emitting this signal and must
                         // not be destroyed inside it.
                         process->deleteLater();
                     });
    process->start();
}

std::u16string GetSpecialFolderPath(SpecialFolder folder)
{
    QStandardPaths::StandardLocation location = QStandardPaths::HomeLocation;
    if (folder == SpecialFolder::Desktop)
        location = QStandardPaths::DesktopLocation;
    else if (folder == SpecialFolder::Documents)
        location = QStandardPaths::DocumentsLocation;
    QString path = QStandardPaths::writableLocation(location);
    // Trailing slashes go, but a path that is just "/" stays.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.toStdU16String();
}

namespace PlatformTest {

void PushMessageBoxAnswer(int answer)
{
    std::lock_guard lock(g_seamMutex);
    g_boxAnswers.push_back(answer);
}

void PushOpenFileAnswer(std::vector<std::u16string> paths)
{
    std::lock_guard lock(g_seamMutex);
    g_openFileAnswers.push_back(std::move(paths));
}

void PushFolderAnswer(std::u16string folder)
{
    std::lock_guard lock(g_seamMutex);
    g_folderAnswers.push_back(std::move(folder));
}

void PushSaveFileAnswer(std::u16string path, int filter)
{
    std::lock_guard lock(g_seamMutex);
    g_saveFileAnswers.emplace_back(std::move(path), filter);
}

// Clears the four answer queues only. Recorded boxes, recorded open requests and the intercept
// flag stay, so a test that needs a clean start must take or reset those separately.
void ForgetQueuedAnswers()
{
    std::lock_guard lock(g_seamMutex);
    g_boxAnswers.clear();
    g_openFileAnswers.clear();
    g_folderAnswers.clear();
    g_saveFileAnswers.clear();
}

std::vector<ShownBox> TakeShownMessageBoxes()
{
    std::lock_guard lock(g_seamMutex);
    // Taking the record empties it, so each box is reported once.
    return std::exchange(g_shownBoxes, {});
}

int OpenMessageBoxCount()
{
    int count = 0;
    for (const auto& box : g_openBoxes)
        if (box && box->isVisible())
            ++count;
    return count;
}

// Clicks the matching button of the newest visible box, so the answer takes the same path as a
// user's click. UI thread only, as it walks g_openBoxes without a lock.
bool AnswerOpenMessageBox(int answer)
{
    for (auto it = g_openBoxes.rbegin(); it != g_openBoxes.rend(); ++it) {
        QMessageBox* box = it->data();
        if (!box || !box->isVisible())
            continue;
        QAbstractButton* button = box->button(ButtonOfId(answer));
        for (QAbstractButton* b : box->buttons())
            if (!button && b->property(kAnswerProperty).toInt() == answer && answer != 0)
                button = b;
        // Stops at the newest visible box even if an older one has the answer.
        if (!button)
            return false;
        button->click();
        return true;
    }
    return false;
}

void InterceptShellOpen(bool intercept)
{
    std::lock_guard lock(g_seamMutex);
    // Switching this off keeps the requests recorded so far; TakeShellOpenRequests collects them.
    g_interceptShellOpen = intercept;
}

std::vector<std::u16string> TakeShellOpenRequests()
{
    std::lock_guard lock(g_seamMutex);
    return std::exchange(g_shellOpens, {});
}

} // namespace PlatformTest

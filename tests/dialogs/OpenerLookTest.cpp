// A button of the main window that opens a dialog looks as it did before the mouse came once the
// dialog is gone: the hot look of the click must not stay behind, although the mouse left the
// button for the dialog while the window did not listen (Add folder ignores the mouse while its
// intake runs), and the focus the click gave it shows no ring.
#include "DialogTestSupport.h"

#include <QFileDialog>
#include <QImage>
#include <QTimer>

using namespace tessaro::dialogtest;

namespace {

class OpenerLookTest : public DialogTest {
protected:
    // The button as the window paints it now.
    QImage Look(const char16_t* name)
    {
        CPaintManagerUI& pm = m_form->GetPaintManager();
        pm.UpdateLayout();
        const RECT& rc = pm.FindControl(name)->GetPos();
        return pm.RenderToImage().copy(static_cast<int>(rc.left), static_cast<int>(rc.top),
                                       static_cast<int>(rc.right - rc.left),
                                       static_cast<int>(rc.bottom - rc.top));
    }
    void Hover(const char16_t* name)
    {
        const RECT& rc = m_form->GetPaintManager().FindControl(name)->GetPos();
        const QPoint local((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        QWidget* w = PlatformWindowWidget(Form());
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        PumpMessages();
    }
};

TEST_F(OpenerLookTest, AButtonLooksNormalOnceItsDialogIsGone)
{
    struct Case {
        const char16_t* button;
        bool fileDialog; // Qt's file dialog, else the encryption settings dialog
    };
    for (const Case c :
         {Case{u"btnAddFolder", true}, Case{u"btnAddFile", true}, Case{u"btnEncrypt", false}}) {
        const std::string what = CStdString(c.button).ToUtf8();
        // The focus the click gives the button shows no ring either: nobody used the keyboard.
        const QImage normal = Look(c.button);
        Hover(c.button);
        ASSERT_TRUE(Look(c.button) != normal) << what << " has no hot look to lose";
        // The dialog is cancelled from inside its own loop, as its Cancel button does.
        auto closed = std::make_shared<bool>(false);
        auto tries = std::make_shared<int>(0);
        auto closer = std::make_shared<std::function<void()>>();
        *closer = [closed, tries, closer, c, this] {
            if (c.fileDialog) {
                if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                    d->reject();
                    *closed = true;
                }
            } else if (HWND d = FindDialog(u"EncryptDialog")) {
                CloseDialogWindow(d);
                *closed = true;
            }
            if (!*closed && ++*tries < 500)
                QTimer::singleShot(20, [closer] { (*closer)(); });
        };
        QTimer::singleShot(0, [closer] { (*closer)(); });
        Click(Form(), c.button);
        ASSERT_TRUE(PumpUntil([&] { return *closed; })) << what;
        // Add folder's intake ends after its dialog; the button hears the mouse again.
        ASSERT_TRUE(
            PumpUntil([&] { return m_form->GetPaintManager().FindControl(c.button)->IsMouseEnabled(); }));
        ASSERT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(Form()) != FALSE; }));
        for (int i = 0; i < 5; ++i)
            PumpMessages();
        EXPECT_TRUE(Look(c.button) == normal) << what << " still looks hot, pressed or focused";
        EXPECT_EQ(m_form->GetPaintManager().GetFocus(), m_form->GetPaintManager().FindControl(c.button))
            << what;
        *closer = nullptr; // ends the cycle of the closer holding itself
    }
}

} // namespace

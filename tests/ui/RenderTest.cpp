// The toolkit's drawing: a main-window-like skin photographed with QWidget::grab, with checks on
// the colours of the house look. The picture is kept in the build folder to be looked at.
#include "UiTestSupport.h"

#include "ui/UIRender.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using tessaro::uitest::SkinWindow;
using tessaro::uitest::UseArchive;

namespace {

class Cells : public IListCallbackUI {
public:
    const char16_t* GetItemText(CControlUI* row, int item, int column) override
    {
        static const char* names[] = {
            "Annual report 2026.pdf", "契約書_最終版.pdf",           "产品手册.pdf",
            "Invoice-0042.pdf",       "Scanned letter (Müller).pdf", "Thesis — final draft.pdf"};
        static const char* states[] = {"Waiting conversion", "Completed", "Converting...",
                                       "Waiting decryption", "Failed",    "Waiting conversion"};
        static const char* prot[] = {"Unencrypted", "Encrypted",   "Decrypted",
                                     "Encrypted",   "Unencrypted", "Unencrypted"};
        CStdString text;
        int i = item % 6;
        switch (column) {
        case 0:
            text = CStdString::FromUtf8(names[i]);
            break;
        case 1:
            text.Format(u"%d - %d", 1, 3 + item * 7);
            break;
        case 2:
            text = CStdString::FromUtf8(prot[i]);
            break;
        case 3:
            text = CStdString::FromUtf8(states[i]);
            break;
        case 4:
            text = u"/home/user/Documents/";
            break;
        }
        row->SetUserData(text);
        return row->GetUserData();
    }
};

// A pixel at a point in window coordinates (the picture may be taken at a higher density).
QColor At(const QImage& img, POINT pt)
{
    double dpr = img.devicePixelRatio();
    return img.pixelColor(static_cast<int>(pt.x * dpr), static_cast<int>(pt.y * dpr));
}

} // namespace

TEST(RenderTest, MainWindowLookIsDrawnAndKeptAsPicture)
{
    UseArchive(u"basic.zip");
    SkinWindow wnd(u"look.xml");
    ASSERT_TRUE(wnd.Open());
    ASSERT_NE(wnd.m_pm.GetRoot(), nullptr);
    Cells cells;
    auto* list = static_cast<CListUI*>(wnd.Find(u"filelist"));
    list->SetTextCallback(&cells);
    for (int i = 0; i < 9; ++i)
        list->Add(new CListTextElementUI);
    wnd.m_pm.UpdateLayout();
    list->SelectItem(2);
    // The mouse over the close button shows its red hover.
    CControlUI* close = wnd.Find(u"closebtn");
    wnd.Send(WM_MOUSEMOVE, wnd.CenterOf(close));

    QWidget* widget = wnd.m_pm.GetPaintWidget();
    ASSERT_NE(widget, nullptr);
    QImage shot = widget->grab().toImage();
    ASSERT_EQ(shot.deviceIndependentSize().toSize(), QSize(760, 500));
    const QString file = QStringLiteral(TESSARO_BINARY_DIR "/ui-look.png");
    EXPECT_TRUE(shot.save(file));

    // Title bar in the accent, close button red under the mouse.
    EXPECT_EQ(At(shot, POINT{300, 6}), QColor(0x1D, 0x4E, 0x9E));
    EXPECT_EQ(At(shot, POINT{close->GetPos().left + 4, 6}), QColor(0xE8, 0x11, 0x23));
    // The selected row in the accent; odd rows tinted, even rows white.
    auto rowPoint = [&](int i) {
        const RECT& rc = list->GetItemAt(i)->GetPos();
        return POINT{rc.right - 4, rc.top + 2};
    };
    EXPECT_EQ(At(shot, rowPoint(2)), QColor(0x1D, 0x4E, 0x9E));
    EXPECT_EQ(At(shot, rowPoint(0)), QColor(Qt::white));
    EXPECT_EQ(At(shot, rowPoint(1)), QColor::fromRgba(tessaro::ui::look::RowAlt));
    EXPECT_EQ(list->GetItemAt(0)->GetHeight(), 26);
    EXPECT_EQ(list->GetHeader()->GetHeight(), 28);
    // The Start button in the accent.
    CControlUI* start = wnd.Find(u"btnStart");
    EXPECT_EQ(At(shot, POINT{start->GetPos().left + 20, start->GetPos().top + 6}), QColor(0x1D, 0x4E, 0x9E));
    // The disabled button is drawn grey, not like the others.
    CControlUI* browse = wnd.Find(u"btnHide");
    EXPECT_NE(At(shot, POINT{browse->GetPos().left + 8, browse->GetPos().top + 8}), QColor(Qt::white));
}

TEST(RenderTest, JapaneseAndChineseHaveTheirFonts)
{
    EnsureApplication();
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(QStringLiteral("Noto Sans CJK JP")));
    EXPECT_TRUE(families.contains(QStringLiteral("Noto Sans CJK SC")));
    CPaintManagerUI pm;
    QFont f = pm.GetFont(-1);
    EXPECT_TRUE(f.families().contains(QStringLiteral("Noto Sans CJK JP")));
    // The CJK text of the test window is drawn with ink, not left blank.
    UseArchive(u"basic.zip");
    SkinWindow wnd(u"look.xml");
    ASSERT_TRUE(wnd.Open());
    wnd.m_pm.UpdateLayout();
    QImage shot = wnd.m_pm.GetPaintWidget()->grab().toImage();
    CControlUI* path = wnd.Find(u"txtPath");
    const RECT& rc = path->GetPos();
    int dark = 0;
    for (long y = rc.top; y < rc.bottom; ++y)
        for (long x = rc.left; x < rc.right; ++x)
            if (At(shot, POINT{x, y}).lightness() < 120)
                ++dark;
    EXPECT_GT(dark, 100);
}

namespace {

QImage TextPicture(const CStdString& text, const QFont& font, UINT style, bool qtsOwn = false)
{
    QImage image(240, 26, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const RECT rc{8, 0, 232, 26};
    if (qtsOwn) {
        painter.setFont(font);
        painter.setPen(Qt::black);
        const int horizontal = (style & DT_CENTER)  ? Qt::AlignHCenter
                               : (style & DT_RIGHT) ? Qt::AlignRight
                                                    : Qt::AlignLeft;
        painter.drawText(QRect(8, 0, 224, 26), horizontal | Qt::AlignVCenter | Qt::TextSingleLine,
                         QString::fromStdU16String(text.GetStdString()));
    } else {
        tessaro::ui::DrawText(painter, rc, text, 0xFF000000, font, style);
    }
    return image;
}

} // namespace

// A cell whose text holds a character of a fallback font (the key mark of a listed file, a
// Japanese name in the English skin) keeps the baseline of the cells beside it; plain text is
// placed exactly as Qt centres it.
TEST(RenderTest, SingleLineTextKeepsItsBaselineBesideFallbackCharacters)
{
    EnsureApplication();
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(14);
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(QStringLiteral("Unencrypted"));
    // Placed as Qt places it, at the left, in the middle (a button's label) and at the right.
    for (UINT style : {UINT(DT_VCENTER), UINT(DT_VCENTER | DT_CENTER), UINT(DT_VCENTER | DT_RIGHT)})
        for (const char16_t* label : {u"Unencrypted", u"Save", u"Cancel"}) {
            EXPECT_EQ(TextPicture(label, font, style), TextPicture(label, font, style, true))
                << "style " << style << " " << CStdString(label).ToUtf8();
        }
    // Beside a character of a fallback font the first word keeps its pixels: nothing moved it.
    const QImage plain = TextPicture(u"Unencrypted", font, DT_VCENTER);
    for (const char16_t* mixed : {u"Unencrypted \u26BF", u"Unencrypted \u65E5\u672C"}) {
        const QImage other = TextPicture(mixed, font, DT_VCENTER);
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(plain.pixel(8 + x, y), other.pixel(8 + x, y)) << "x " << x << ", y " << y;
    }
}

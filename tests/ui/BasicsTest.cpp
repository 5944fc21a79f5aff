// The toolkit's value types and the layout rules, without any window.
#include "ui/UIlib.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

TEST(CStdStringTest, HoldsUtf16AndConvertsUtf8BothWays)
{
    CStdString s = CStdString::FromUtf8("Tessaro 日本語 简体 \xF0\x9F\x94\x92");
    EXPECT_EQ(s.GetLength(), 17); // the lock is a surrogate pair: two code units
    EXPECT_EQ(s.GetAt(8), u'日');
    EXPECT_EQ(s.ToUtf8(), "Tessaro 日本語 简体 \xF0\x9F\x94\x92");
    EXPECT_EQ(s.GetAt(99), u'\0');
    EXPECT_TRUE(CStdString().IsEmpty());
    EXPECT_TRUE(CStdString(static_cast<const char16_t*>(nullptr)).IsEmpty());
}

TEST(CStdStringTest, ComparesByCodeUnitAndFoldsOnlyAscii)
{
    EXPECT_EQ(CStdString(u"Zeta").Compare(u"alpha"), -1); // 'Z' < 'a'
    EXPECT_EQ(CStdString(u"ButtonUI").CompareNoCase(u"buttonui"), 0);
    EXPECT_NE(CStdString(u"Ä").CompareNoCase(u"ä"), 0); // only A-Z fold
    EXPECT_EQ(CStdString(u"abc").CompareNoCase(u"ABCD"), -1);
    EXPECT_TRUE(CStdString(u"x") == u"x");
    EXPECT_TRUE(CStdString(u"x") != CStdString(u"y"));
}

TEST(CStdStringTest, EditsAndSearches)
{
    CStdString s(u"folder/name.pdf");
    EXPECT_EQ(s.Find(u'/'), 6);
    EXPECT_EQ(s.ReverseFind(u'.'), 11);
    EXPECT_EQ(s.Find(u"name"), 7);
    EXPECT_EQ(s.Find(u"zzz"), -1);
    EXPECT_EQ(s.Left(6), u"folder");
    EXPECT_EQ(s.Mid(7, 4), u"name");
    EXPECT_EQ(s.Mid(7), u"name.pdf");
    EXPECT_EQ(s.Mid(99), u"");
    EXPECT_EQ(s.Right(3), u"pdf");
    EXPECT_EQ(s.Replace(u"/", u"\\"), 1);
    EXPECT_EQ(s, u"folder\\name.pdf");
    s.MakeUpper();
    EXPECT_EQ(s, u"FOLDER\\NAME.PDF");
    CStdString t = CStdString(u"a") + u"b" + CStdString(u"c");
    t += u'd';
    EXPECT_EQ(t, u"abcd");
    CStdString cut(u"abc\0def", 7);
    EXPECT_EQ(cut, u"abc"); // stops at the terminator like a C string
}

TEST(CStdStringTest, FormatsThePatternsTheProgramUses)
{
    struct Case {
        CStdString got;
        const char16_t* want;
    };
    CStdString a, b, c, d, e, f;
    a.Format(u"%d - %d", 1, 12);
    b.Format(u"_%04d%02d%02d_%02d%02d%02d", 2026, 12, 8, 9, 5, 7);
    c.Format(u"%s%%", u"50");
    d.Format(u"%-5s|%5s|", u"ab", u"cd");
    e.Format(u"%d", -42);
    f.Format(u"%x %X %u %c", 255, 255, 7u, u'Z');
    for (const Case& k : {Case{a, u"1 - 12"}, Case{b, u"_20261208_090507"}, Case{c, u"50%"},
                          Case{d, u"ab   |   cd|"}, Case{e, u"-42"}, Case{f, u"ff FF 7 Z"}})
        EXPECT_EQ(k.got, k.want);
    CStdString pct;
    pct.Format(u"%s", u"100%_done%d.pdf"); // a name with per-cent signs is taken as it is
    EXPECT_EQ(pct, u"100%_done%d.pdf");
}

TEST(CRectTest, Geometry)
{
    CRect r(10, 20, 110, 70);
    EXPECT_EQ(r.GetWidth(), 100);
    EXPECT_EQ(r.GetHeight(), 50);
    EXPECT_TRUE(r.PtInRect(POINT{10, 20}));
    EXPECT_FALSE(r.PtInRect(POINT{110, 20})); // right and bottom are outside
    CRect moved = r;
    moved.ResetOffset();
    EXPECT_EQ(moved, CRect(0, 0, 100, 50));
    CRect in = r;
    in.Deflate(RECT{1, 2, 3, 4});
    EXPECT_EQ(in, CRect(11, 22, 107, 66));
    CRect both = r;
    both.Union(CRect(0, 0, 5, 5));
    EXPECT_EQ(both, CRect(0, 0, 110, 70));
    CRect cut = r;
    EXPECT_TRUE(cut.Intersect(CRect(100, 60, 200, 200)));
    EXPECT_EQ(cut, CRect(100, 60, 110, 70));
    CRect none = r;
    EXPECT_FALSE(none.Intersect(CRect(500, 500, 600, 600)));
    EXPECT_TRUE(none.IsEmpty());
    CRect flipped(50, 50, 10, 10);
    flipped.Normalize();
    EXPECT_EQ(flipped, CRect(10, 10, 50, 50));
}

namespace {
CControlUI* Sized(int w, int h)
{
    auto* c = new CControlUI;
    c->SetFixedWidth(w);
    c->SetFixedHeight(h);
    return c;
}
} // namespace

TEST(LayoutTest, VerticalSharesTheRestAmongChildrenWithoutHeight)
{
    CVerticalLayoutUI v;
    v.SetInset(RECT{8, 8, 8, 8});
    v.SetChildPadding(8);
    CControlUI* top = Sized(0, 36);
    CControlUI* a = Sized(0, 0);
    CControlUI* b = Sized(120, 0);
    CControlUI* bottom = Sized(0, 40);
    b->SetPadding(RECT{4, 0, 0, 0});
    for (CControlUI* c : {top, a, b, bottom})
        v.Add(c);
    v.SetPos(CRect(0, 0, 400, 300));
    EXPECT_EQ(CRect(top->GetPos()), CRect(8, 8, 392, 44));
    // 284 inner height - 36 - 40 - 3 * 8 padding = 184, shared by two.
    EXPECT_EQ(CRect(a->GetPos()), CRect(8, 52, 392, 144));
    EXPECT_EQ(CRect(b->GetPos()), CRect(12, 152, 132, 244));
    EXPECT_EQ(CRect(bottom->GetPos()), CRect(8, 252, 392, 292));
}

TEST(LayoutTest, HorizontalHonoursMinimumsHiddenChildrenAndFloats)
{
    CHorizontalLayoutUI h;
    CControlUI* fixed = Sized(100, 0);
    CControlUI* flexMin = Sized(0, 0);
    flexMin->SetMinWidth(250);
    CControlUI* flex = Sized(0, 20);
    CControlUI* hidden = Sized(50, 0);
    hidden->SetVisible(false);
    CControlUI* floating = Sized(30, 10);
    floating->SetFloat(true);
    floating->SetFixedXY(SIZE{5, 6});
    for (CControlUI* c : {fixed, flexMin, flex, hidden, floating})
        h.Add(c);
    h.SetPos(CRect(0, 0, 500, 40));
    EXPECT_EQ(CRect(fixed->GetPos()), CRect(0, 0, 100, 40));
    EXPECT_EQ(CRect(flexMin->GetPos()), CRect(100, 0, 350, 40)); // its minimum, the rest to the other
    EXPECT_EQ(CRect(flex->GetPos()), CRect(350, 0, 500, 20));
    EXPECT_EQ(CRect(floating->GetPos()), CRect(5, 6, 35, 16));
}

TEST(LayoutTest, ChildrenTooBigForTheSpaceGetNoNegativeSize)
{
    CVerticalLayoutUI v;
    CControlUI* a = Sized(0, 300);
    CControlUI* b = Sized(0, 0);
    v.Add(a);
    v.Add(b);
    v.SetPos(CRect(0, 0, 100, 100));
    EXPECT_GE(b->GetHeight(), 0);
    EXPECT_GE(b->GetWidth(), 0);
}

TEST(ContainerTest, OwnsAddsRemovesAndFindsByName)
{
    CVerticalLayoutUI v;
    auto* a = new CButtonUI;
    a->SetName(u"a");
    auto* b = new CLabelUI;
    b->SetName(u"b");
    v.Add(a);
    v.AddAt(b, 0);
    EXPECT_EQ(v.GetCount(), 2);
    EXPECT_EQ(v.GetItemAt(0), b);
    EXPECT_EQ(v.GetItemIndex(a), 1);
    EXPECT_TRUE(v.SetItemIndex(a, 0));
    EXPECT_EQ(v.GetItemAt(0), a);
    auto* stray = new CControlUI;
    EXPECT_FALSE(v.AddAt(stray, 9));
    delete stray;
    EXPECT_TRUE(v.Remove(b));
    EXPECT_EQ(v.GetCount(), 1);
    v.RemoveAll();
    EXPECT_EQ(v.GetCount(), 0);
    EXPECT_FALSE(v.RemoveAt(0));
}

template <class T> bool IsExactly(CControlUI* c)
{
    return typeid(*c) == typeid(T);
}

// A skin names each control by a tag; the builder makes it; windows compare its GetClass() with
// "<class>UI" (the caption's hit test, FindSubControlByClass) and reach it through
// GetInterface("<class>"). The three agree for every tag the builder knows, and a control still
// answers for the class every control is.
TEST(ControlTest, EverySkinTagMakesAControlOfTheClassItsNameSays)
{
    struct Row {
        const char16_t* tag;
        const char16_t* cls; // the class the tag makes
        bool (*isExactly)(CControlUI*);
    };
    const Row rows[] = {
        {u"Control", u"Control", IsExactly<CControlUI>},
        {u"Container", u"Container", IsExactly<CContainerUI>},
        {u"VerticalLayout", u"VerticalLayout", IsExactly<CVerticalLayoutUI>},
        {u"HorizontalLayout", u"HorizontalLayout", IsExactly<CHorizontalLayoutUI>},
        {u"Label", u"Label", IsExactly<CLabelUI>},
        {u"Text", u"Text", IsExactly<CTextUI>},
        {u"Button", u"Button", IsExactly<CButtonUI>},
        {u"Option", u"Option", IsExactly<COptionUI>},
        {u"CheckBox", u"Option", IsExactly<COptionUI>},
        {u"Edit", u"Edit", IsExactly<CEditUI>},
        {u"RichEdit", u"RichEdit", IsExactly<CRichEditUI>},
        {u"Combo", u"Combo", IsExactly<CComboUI>},
        {u"List", u"List", IsExactly<CListUI>},
        {u"ListHeader", u"ListHeader", IsExactly<CListHeaderUI>},
        {u"ListHeaderItem", u"ListHeaderItem", IsExactly<CListHeaderItemUI>},
        {u"ListTextElement", u"ListTextElement", IsExactly<CListTextElementUI>},
        {u"ListLabelElement", u"ListLabelElement", IsExactly<CListLabelElementUI>},
    };
    for (const Row& row : rows) {
        const std::string tag = CStdString(row.tag).ToUtf8();
        std::unique_ptr<CControlUI> c(CDialogBuilder::CreateKnownControl(row.tag));
        ASSERT_NE(c, nullptr) << tag;
        EXPECT_TRUE(row.isExactly(c.get())) << tag << " made a " << typeid(*c).name();
        EXPECT_EQ(CStdString(c->GetClass()).ToUtf8(), CStdString(row.cls).ToUtf8() + "UI") << tag;
        EXPECT_NE(c->GetInterface(row.cls), nullptr) << tag;
        EXPECT_EQ(c->GetInterface(u"Control"), static_cast<void*>(c.get())) << tag;
        EXPECT_EQ(c->GetInterface(u"NoSuchClass"), nullptr) << tag;
    }
    EXPECT_EQ(CDialogBuilder::CreateKnownControl(u"NoSuchTag"), nullptr);
}

TEST(EditTest, MaxCharCutsAndPasswordSettingsStick)
{
    CEditUI edit;
    edit.SetText(u"0123456789");
    edit.SetMaxChar(4);
    EXPECT_EQ(edit.GetText(), u"0123");
    edit.SetText(u"abcdefgh");
    EXPECT_EQ(edit.GetText(), u"abcd");
    edit.SetPasswordMode(true);
    edit.SetPasswordChar(u'*');
    EXPECT_TRUE(edit.IsPasswordMode());
    EXPECT_EQ(edit.GetPasswordChar(), u'*');
    EXPECT_EQ(edit.GetText(), u"abcd"); // the mask is only how it is shown
}

// The hot bit that buttons, combos, edits and header items share: it follows the mouse while the
// control is enabled, and leaves every other bit alone.
TEST(ControlTest, TheHotBitFollowsTheMouseWhileEnabled)
{
    struct Hover : CControlUI {
        UINT state = 0;
        void Follow(UINT type)
        {
            TEventUI event{};
            event.Type = type;
            FollowHot(state, event);
        }
    };
    struct Case {
        bool enabled;
        UINT type;
        UINT before;
        UINT after;
    };
    const Case cases[] = {
        {true, UIEVENT_MOUSEENTER, 0, UISTATE_HOT},
        {true, UIEVENT_MOUSEENTER, UISTATE_PUSHED, UISTATE_PUSHED | UISTATE_HOT},
        {false, UIEVENT_MOUSEENTER, 0, 0},
        {true, UIEVENT_MOUSELEAVE, UISTATE_HOT | UISTATE_CAPTURED, UISTATE_CAPTURED},
        {false, UIEVENT_MOUSELEAVE, UISTATE_HOT, 0}, // disabled while hot: the leave still clears it
    };
    for (const Case& c : cases) {
        Hover control;
        control.SetEnabled(c.enabled);
        control.state = c.before;
        control.Follow(c.type);
        EXPECT_EQ(control.state, c.after) << c.enabled << " " << c.type << " " << c.before;
    }
}

// What the edit held of a password is overwritten when the text is replaced, cut or wiped, not
// left in its buffer; CopyTextTo reads it without a copy of its own.
TEST(EditTest, ATextReplacedLeavesNothingOfItInTheBuffer)
{
    // Sees the buffer where the edit keeps its text; the room reserved keeps that buffer in place
    // for every text below, so that it can still be read after each change.
    struct PeekEdit : CEditUI {
        PeekEdit() { m_sText.GetStdString().reserve(64); }
        const char16_t* Data() const { return m_sText.GetStdString().data(); }
        // The code units past the text that are not zero.
        std::u16string Leftover() const
        {
            const std::u16string& s = m_sText.GetStdString();
            std::u16string rest;
            for (std::size_t i = s.size(); i < s.capacity(); ++i)
                if (s.data()[i] != 0)
                    rest += s.data()[i];
            return rest;
        }
    };
    struct Case {
        const char* name;
        void (*change)(PeekEdit&);
        const char16_t* text;
    };
    const Case cases[] = {
        {"SetText", [](PeekEdit& e) { e.SetText(u"ab"); }, u"ab"},
        {"SetText(nullptr)", [](PeekEdit& e) { e.SetText(nullptr); }, u""},
        {"SetMaxChar", [](PeekEdit& e) { e.SetMaxChar(3); }, u"Cor"},
        {"WipeText", [](PeekEdit& e) { e.WipeText(); }, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeekEdit edit;
        edit.SetPasswordMode(true);
        edit.SetText(u"Correct-Horse-Battery-9");
        const char16_t* buffer = edit.Data();
        c.change(edit);
        ASSERT_EQ(edit.Data(), buffer);
        EXPECT_EQ(edit.GetText(), c.text);
        EXPECT_EQ(edit.Leftover(), u"");
    }

    CEditUI edit;
    edit.SetText(u"p\u00e4ss w\U0001F512rd");
    std::u16string copy = u"an older, longer text";
    edit.CopyTextTo(copy);
    EXPECT_EQ(copy, u"p\u00e4ss w\U0001F512rd");
}

TEST(RichEditTest, AppendTextAddsAtTheEnd)
{
    CRichEditUI rich;
    rich.SetText(u"");
    rich.AppendText(u"First paragraph.\n");
    rich.AppendText(u"第二段。\n");
    EXPECT_EQ(rich.GetText(), u"First paragraph.\n第二段。\n");
}

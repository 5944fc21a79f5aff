// The main window as a window: its frame, its close paths, its commands that open things, the
// language and its rebuild.
#include "FormHarness.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include "core/StringIds.h"
#include "platform/ModulePath.h"
#include "platform/qt/QtAccess.h"
#include "settings/LangString.h"
#include "settings/SettingsFile.h"
#include "support/Corpus.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/qt/PumpUntil.h"
#include "ui/CButtonUI.h"
#include "ui/COptionUI.h"
#include "ui/CPaintManagerUI.h"

namespace tessaro::test {
namespace {

// Asks the application, not the form, so that menus and other windows of their own count too.
// Hidden windows are still in Qt's list, hence the test for visibility.
int VisibleTopLevels()
{
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += w->isVisible() ? 1 : 0;
    return count;
}

// WM_NCHITTEST expects screen coordinates packed into its last parameter, so the client point is
// converted first. The point is passed by value, and the caller's copy stays as it was.
int HitTest(CTessaroForm& form, POINT client)
{
    ::ClientToScreen(form, &client);
    return static_cast<int>(::SendMessageW(form, WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y)));
}

class MainWindow : public FormTest {};

// Every way the window closes keeps the settings: its close button, Alt+F4 and the window
// manager (SC_CLOSE), the widget closed by the window system, and SIGTERM at the end of a session.
TEST_F(MainWindow, EveryWayOfClosingSavesTheSettings)
{
    const struct {
        const char* way;
        std::function<void()> close;
    } ways[] = {
        {"close button", [this] { Click(u"closebtn"); }},
        {"SC_CLOSE", [this] { ::SendMessageW(*form, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"window system", [this] { PlatformWindowWidget(*form)->close(); }},
        {"SIGTERM", [] { ::raise(SIGTERM); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        fs::remove(SettingsFile());
        Open();
        Click(u"opLineOut"); // a change that only a save can keep
        ASSERT_TRUE(static_cast<COptionUI*>(Find(u"opLineOut"))->IsSelected());
        way.close();
        EXPECT_TRUE(PumpUntil([&] { return fs::exists(SettingsFile()); }));
        EncryptSetting encrypt;
        OutputSetting output;
        ASSERT_TRUE(LoadSettingsFile(U16(SettingsFile().string()), encrypt, output));
        EXPECT_EQ(output.LineOut, 1);
        Close();
    }
}

// The language is kept only once it was chosen (or the file named one): a program that follows
// the desktop's language goes on following it.
TEST_F(MainWindow, TheLanguageIsKeptOnceChosen)
{
    Open();
    Click(u"closebtn");
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(SettingsFile()); }));
    EXPECT_EQ(ReadStartupLang(U16(SettingsFile().string())), -1);
    Close();
    Open();
    EXPECT_TRUE(form->ChooseLanguage(2));
    EXPECT_EQ(ReadStartupLang(U16(SettingsFile().string())), 2) << "written when chosen";
    Close();
    form = std::make_unique<CTessaroForm>();
    form->SetSettingsFilePath(U16(SettingsFile().string()));
    form->ApplyStartupLanguage();
    EXPECT_EQ(form->GetLanguageIndex(), 2);
    form.reset();
    SetCurrentLangId(LANGID_ENGLISH_US);
}

TEST_F(MainWindow, TheCaptionDragsExceptOverButtonsOptionsAndTexts)
{
    Open();
    const auto title = CenterOf(Find(u"title"));
    const auto logo = CenterOf(Find(u"logo"));
    EXPECT_EQ(HitTest(*form, title), HTCAPTION) << "the window's name is a label";
    EXPECT_EQ(HitTest(*form, logo), HTCAPTION);
    EXPECT_EQ(HitTest(*form, CenterOf(Find(u"menubtn"))), HTCLIENT);
    EXPECT_EQ(HitTest(*form, CenterOf(Find(u"closebtn"))), HTCLIENT);
    EXPECT_EQ(HitTest(*form, CenterOf(Find(u"btnAddFile"))), HTCLIENT) << "below the caption";

    // With the whole window as caption, the rule shows for every kind of control.
    RECT client;
    ::GetClientRect(*form, &client);
    // The client area starts at 0, so its bottom is its height, and the caption now reaches down
    // over all the controls. What HitTest returns from here on depends on the kind of control, not
    // on its position.
    form->GetPaintManager().SetCaptionRect(RECT{0, 0, 0, client.bottom});
    const struct {
        const char16_t* control;
        int expected;
    } cases[] = {
        {u"txtPath", HTCLIENT},   // TextUI: not a drag handle in the main window
        {u"opLineOut", HTCLIENT}, // OptionUI
        {u"btnStart", HTCLIENT},  // ButtonUI
        {u"filelist", HTCAPTION}, // anything else drags
        {u"cmbFolderSet", HTCAPTION},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitTest(*form, CenterOf(Find(c.control))), c.expected) << U8(c.control);

    // The sizing border comes first, except when the window is maximised.
    EXPECT_EQ(HitTest(*form, POINT{1, client.bottom / 2}), HTLEFT);
    // Right and bottom lie one past the last pixel, hence the - 1. The caption still covers the
    // whole window, so these two hits show that the border is tested before the caption.
    EXPECT_EQ(HitTest(*form, POINT{client.right - 1, client.bottom - 1}), HTBOTTOMRIGHT);
}

TEST_F(MainWindow, OnlyTheTopCornersAreRounded)
{
    Open();
    // Two sizes, because a window region doesn't grow with its window: one left from the first
    // size would have its corners in the wrong place at the second.
    for (const SIZE size : {SIZE{940, 620}, SIZE{1100, 700}}) {
        form->ResizeClient(static_cast<int>(size.cx), static_cast<int>(size.cy));
        PumpMessages();
        RECT rc;
        ::GetClientRect(*form, &rc);
        const long w = rc.right, h = rc.bottom;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // Fatal, since the points below mean nothing without a region. The two top corner pixels
        // must lie outside it, while the bottom corners, the middle of the top edge and the centre
        // lie inside.
        ASSERT_TRUE(::WindowHasRegion(*form));
        EXPECT_FALSE(::PtInWindowRegion(*form, POINT{0, 0}));
        EXPECT_FALSE(::PtInWindowRegion(*form, POINT{w - 1, 0}));
        EXPECT_TRUE(::PtInWindowRegion(*form, POINT{0, h - 1}));
        EXPECT_TRUE(::PtInWindowRegion(*form, POINT{w - 1, h - 1}));
        EXPECT_TRUE(::PtInWindowRegion(*form, POINT{w / 2, 0}));
        EXPECT_TRUE(::PtInWindowRegion(*form, POINT{w / 2, h / 2}));
    }
}

TEST_F(MainWindow, TheButtonsOfTheTitleBar)
{
    Open();
    // Counted after Open, so the main window is already included and the menu has to add exactly
    // one.
    const int before = VisibleTopLevels();
    Click(u"menubtn");
    EXPECT_TRUE(PumpUntil([&] { return VisibleTopLevels() == before + 1; })) << "the main menu opens";

    Click(u"minbtn");
    EXPECT_TRUE(PumpUntil([&] { return ::IsIconic(*form) != FALSE; }));
}

// The Start button is filled with the accent: its focus shows as a white ring inside its border,
// which a darker border alone did not.
TEST_F(MainWindow, TheFocusOfTheStartButtonShowsAsAWhiteRing)
{
    for (int language : {1, 2, 0}) {
        SCOPED_TRACE(language);
        Open(language);
        CControlUI* start = Find(u"btnStart");
        ASSERT_NE(start, nullptr);
        CPaintManagerUI* pm = start->GetManager();
        const RECT r = start->GetPos();
        const QPoint ring(static_cast<int>(r.left) + 3, static_cast<int>((r.top + r.bottom) / 2));
        auto pixel = [&] {
            const QImage image = pm->RenderToImage();
            const qreal dpr = image.devicePixelRatio();
            return QColor(image.pixel(static_cast<int>(ring.x() * dpr), static_cast<int>(ring.y() * dpr)));
        };
        pm->SetFocus(nullptr);
        const QColor unfocused = pixel();
        EXPECT_LT(unfocused.lightness(), 120) << "the accent fill";
        pm->SetFocus(start);
        ASSERT_TRUE(start->IsFocused());
        const QColor focused = pixel();
        EXPECT_GT(focused.lightness(), 200) << "the white ring";
        Close();
    }
}

// The tooltip of the main menu's button would cover the menu it opens: none while it is open.
TEST_F(MainWindow, NoTooltipOverAnOpenMenu)
{
    Open();
    CControlUI* button = Find(u"menubtn");
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(CStdString(button->GetToolTip()).IsEmpty());
    CPaintManagerUI* pm = button->GetManager();
    const LPARAM at = MAKELPARAM(CenterOf(button).x, CenterOf(button).y);
    auto hover = [&] {
        ::SendMessageW(*form, WM_MOUSEMOVE, 0, at);
        ::SendMessageW(*form, WM_MOUSEHOVER, 0, at);
        PumpMessages();
    };
    const int before = VisibleTopLevels();
    hover();
    EXPECT_TRUE(pm->IsToolTipShown()) << "the button has its tooltip";

    Click(u"menubtn");
    ASSERT_TRUE(PumpUntil([&] { return VisibleTopLevels() > before; })) << "the main menu opens";
    EXPECT_FALSE(pm->IsToolTipShown()) << "the tooltip goes when the menu opens";
    hover();
    EXPECT_FALSE(pm->IsToolTipShown()) << "and does not come back over it";

    // Closed (Escape in the menu), the button's tooltip is back.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != PlatformWindowWidget(*form) && !w->inherits("QTipLabel")) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(w->focusWidget() ? w->focusWidget() : w, &escape);
        }
    ASSERT_TRUE(PumpUntil([&] { return VisibleTopLevels() <= before; })) << "the menu closes";
    hover();
    EXPECT_TRUE(pm->IsToolTipShown());
}

TEST_F(MainWindow, HelpOpensThePageOfTheLanguage)
{
    const struct {
        int index;
        const char16_t* document;
    } cases[] = {
        {0, u"doc/Tessaro_Help_CN.html"}, {1, u"doc/Tessaro_Help_EN.html"}, {2, u"doc/Tessaro_Help_JP.html"},
        {3, u"doc/Tessaro_Help_EN.html"}, {7, u"doc/Tessaro_Help_EN.html"},
    };
    Open();
    for (const auto& c : cases) {
        form->SetLanguage(c.index);
        MenuItem(u"menu_Help", u"menubtn");
        EXPECT_EQ(PlatformTest::TakeShellOpenRequests(),
                  std::vector<std::u16string>{GetModuleFolder() + c.document})
            << "language index " << c.index;
    }
    form->SetLanguage(1);
}

// Help goes to the user's browser through xdg-open with the page's file URL; when nothing opens
// it, a box says so and where the page is.
TEST_F(MainWindow, HelpIsOpenedByXdgOpenOrSaysWhereThePageIs)
{
    const fs::path bin = m_dir.Sub("bin");
    const fs::path seen = m_dir / "xdg-open.args";
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);
    PlatformTest::InterceptShellOpen(false);
    const std::u16string page = GetModuleFolder() + u"doc/Tessaro_Help_EN.html";
    const struct {
        const char* name;
        const char* script; // the fake xdg-open; null: there is none
        bool fails;
    } cases[] = {
        {"opened", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$SEEN\"\nexit 0\n", false},
        {"no application for it", "#!/bin/sh\nexit 3\n", true},
        {"no xdg-open", nullptr, true},
    };
    setenv("SEEN", seen.c_str(), 1);
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bin / "xdg-open");
        fs::remove(seen);
        if (c.script) {
            WriteAll(bin / "xdg-open", c.script);
            fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        }
        PlatformTest::PushMessageBoxAnswer(IDOK);
        MenuItem(u"menu_Help", u"menubtn");
        std::vector<std::u16string> boxes;
        auto take = [&] {
            for (const PlatformTest::ShownBox& box : PlatformTest::TakeShownMessageBoxes())
                boxes.push_back(box.text);
        };
        EXPECT_TRUE(PumpUntil([&] {
            take();
            return c.fails ? !boxes.empty() : fs::exists(seen);
        }));
        if (c.fails) {
            EXPECT_EQ(boxes, std::vector<std::u16string>{LangString(core::ids::HelpCannotOpen, {page})});
        } else {
            // xdg-open has ended well: no box follows.
            for (int i = 0; i < 30; ++i) {
                PumpMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            take();
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(ReadAll(seen), "file://" + U8(page) + "\n");
        }
    }
    setenv("PATH", oldPath.c_str(), 1);
    PlatformTest::InterceptShellOpen(true);
}

// One start of the program: what the settings file and the system say, and the language that must
// come of it. Index and language id are checked separately because they don't map one to one:
// indexes 1 and 3 both mean English.
struct StartupCase {
    const char* name;
    std::u16string lang; // "Lang" of the settings file; empty: no such key
    const char* locale;
    int index;
    LANGID langId;
    const char16_t* addFileText; // the skin's text of btnAddFile
};

class StartupLanguage : public FormTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupLanguage, FollowsTheSettingsFileOrTheSystem)
{
    const StartupCase& c = GetParam();
    // LC_ALL and LC_MESSAGES take precedence over LANG, so a value from the machine running the
    // test would override the case's locale unless both are removed.
    setenv("LANG", c.locale, 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    if (!c.lang.empty())
        Setting(u"Language", u"Lang", c.lang);
    // The form is built step by step here because the order matters: the path must be set before
    // ApplyStartupLanguage looks for the file, and the language must be chosen before Create
    // builds the controls with their texts.
    form = std::make_unique<CTessaroForm>();
    form->SetSettingsFilePath(U16(SettingsFile().string()));
    form->ApplyStartupLanguage();
    ASSERT_TRUE(form->Create(nullptr, u"Tessaro", UI_WNDSTYLE_FRAME, 0, 0, 0, 700, 450));
    EXPECT_EQ(form->GetLanguageIndex(), c.index);
    EXPECT_EQ(GetCurrentLangId(), c.langId);
    EXPECT_EQ(Text(u"btnAddFile"), c.addFileText);
    // The button's text comes from the skin, this one from the string table. Both have to follow
    // the same language.
    EXPECT_EQ(LangString(core::ids::StartText), c.langId == LANGID_JAPANESE             ? u"開始"
                                                : c.langId == LANGID_CHINESE_SIMPLIFIED ? u"开始"
                                                                                        : u"Start");
    Close();
    // The current language id is set and read through free functions, not through the form, so it
    // would outlast this test. English is put back for the tests that follow.
    SetCurrentLangId(LANGID_ENGLISH_US);
}

// Values 0, 2 and 3 win over the system's language, while 7, -1 and a missing key follow it. On
// the same Japanese system "3" stays English with index 3, but "7" becomes Japanese with index 2.
// A system language without a translation, such as German, gives English with index 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupLanguage,
    ::testing::Values(
        StartupCase{"Lang2OnAnEnglishSystem", u"2", "en_US.UTF-8", 2, LANGID_JAPANESE, u"ファイルを追加"},
        StartupCase{"Lang0", u"0", "en_US.UTF-8", 0, LANGID_CHINESE_SIMPLIFIED, u"添加文件"},
        StartupCase{"Lang3IsEnglish", u"3", "ja_JP.UTF-8", 3, LANGID_ENGLISH_US, u"Add file"},
        StartupCase{"Lang7FollowsTheSystem", u"7", "ja_JP.UTF-8", 2, LANGID_JAPANESE, u"ファイルを追加"},
        StartupCase{"NegativeFollowsTheSystem", u"-1", "zh_CN.UTF-8", 0, LANGID_CHINESE_SIMPLIFIED,
                    u"添加文件"},
        StartupCase{"NoFileOnAGermanSystem", u"", "de_DE.UTF-8", 1, LANGID_ENGLISH_US, u"Add file"},
        StartupCase{"NoFileOnABritishSystem", u"", "en_GB.UTF-8", 1, LANGID_ENGLISH_US, u"Add file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, ALanguageChangeRebuildsWithAnEmptyListAndTheStoredSettings)
{
    Open();
    Drop({Pdf("plain-simple-xetex.pdf", "in", "a.pdf"), Pdf("plain-simple-xetex.pdf", "in", "b.pdf")});
    ASSERT_EQ(Rows(), 2);
    Click(u"opLineOut"); // changed in memory only: the rebuild takes the file's value again
    ASSERT_EQ(form->FileList().Count(), 2u);

    // The language is set before the reload message, so the rebuild already finds the new one. The
    // message is posted, not sent, so the rebuild happens while messages are pumped; the wait ends
    // when the button shows its Japanese text.
    form->SetLanguage(2);
    ::PostMessageW(*form, WM_RELOAD_SKIN, 0, 0);
    PumpUntil([&] { return Text(u"btnAddFile") == u"ファイルを追加"; });
    form->GetPaintManager().UpdateLayout();
    EXPECT_EQ(Text(u"btnAddFile"), u"ファイルを追加");
    // The rows on screen and the form's own file list are counted separately, and both must be
    // empty.
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(form->FileList().Count(), 0u);
    EXPECT_FALSE(static_cast<COptionUI*>(Find(u"opLineOut"))->IsSelected());
    EXPECT_EQ(Text(u"txtPath"), u"元のファイルとして保存");
    // The new skin's fonts, not the old language's.
    EXPECT_EQ(form->GetPaintManager().GetDefaultFontInfo().name, u"Noto Sans CJK JP");

    // The rebuilt window works: files come in again.
    Drop({m_dir / "in" / "a.pdf"});
    // a.pdf was already listed before the rebuild. It must come in as a new file, with its state
    // shown in the new language.
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Cell(0, 3), u"変換待ち");
    form->SetLanguage(1);
}

// A skin that gives one of the form's controls another class: the form refuses it (its creation
// fails, and the start-up says the window could not be made) instead of using the control as
// what it is not. A class derived from the expected one is that class, and is taken.
TEST_F(MainWindow, ASkinWhoseControlHasAnotherClassIsRefused)
{
    struct Case {
        const char* what;
        const char* file;
        std::string from;
        std::string to;
        bool created;
    };
    const Case cases[] = {
        {"the skin as it is", "tessaro_mast.xml", "", "", true},
        {"btnStart a label", "tessaro_mast.xml", "<Button name=\"btnStart\"", "<Label name=\"btnStart\"",
         false},
        {"opLineOut a plain button", "outsetfram.xml", "<Option name=\"opLineOut\"",
         "<Button name=\"opLineOut\"", false},
        {"btnEncrypt an option (an option is a button)", "tessaro_mast.xml", "<Button name=\"btnEncrypt\"",
         "<Option name=\"btnEncrypt\"", true},
    };
    const fs::path built = fs::path(U8(CPaintManagerUI::GetInstancePath().GetData())) / "skin";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The archive of the build, with the one file changed.
        const fs::path folder = m_dir.Sub("skin" + std::to_string(n++));
        fs::create_directories(folder);
        fs::copy_file(built / "TessaroEN.zip", folder / "TessaroEN.zip");
        std::string xml = ReadAll(fs::path(TESSARO_SKIN_SOURCE_DIR) / "TessaroEN" / c.file);
        if (!c.from.empty()) {
            const std::size_t at = xml.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.from;
            xml.replace(at, c.from.size(), c.to);
        }
        WriteAll(folder / c.file, xml);
        const ProcessResult zip = RunProcess(
            {"zip", "-q", "-X", "-j", (folder / "TessaroEN.zip").string(), (folder / c.file).string()});
        ASSERT_EQ(zip.exitCode, 0) << zip.output;

        CPaintManagerUI::SetResourcePath(U16(folder.string()).c_str());
        auto window = std::make_unique<CTessaroForm>();
        window->SetSettingsFilePath(U16(SettingsFile().string()));
        window->SetLanguage(1);
        const HWND made = window->Create(nullptr, u"Tessaro", UI_WNDSTYLE_FRAME, 0, 0, 0, 700, 450);
        EXPECT_EQ(made != nullptr, c.created);
        if (made) {
            EXPECT_NE(window->GetPaintManager().FindControlAs<CButtonUI>(u"btnStart"), nullptr);
            ::DestroyWindow(made);
        }
        window.reset();
        PumpMessages();
    }
}

} // namespace
} // namespace tessaro::test

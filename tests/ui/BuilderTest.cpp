// Skins read from zip archives: the tree a skin builds, the window attributes it declares, the
// builder's callback for unknown classes, and the ways an archive becomes current.
#include "UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "ui/UIRender.h"

#include <gtest/gtest.h>

#include <vector>

using tessaro::uitest::SkinDir;
using tessaro::uitest::UseArchive;

namespace {

// Stands in for a program's own control factory. It notes each class name it is asked for, so a
// test can check afterwards which tags the builder could not make itself.
struct RecordingCallback : IDialogBuilderCallback {
    std::vector<CStdString> asked;
    // When false, the callback declines MyCustom as well, which lets a test play a callback that
    // knows nothing.
    bool create = true;
    CControlUI* CreateControl(const char16_t* cls) override
    {
        asked.push_back(cls);
        // The && binds before the ?:, so a label comes back only when create is set and the name
        // matches; otherwise null tells the builder to skip the tag. The callback keeps no pointer
        // to the label, so the tree it joins has to own it.
        return create && CStdString(cls) == u"MyCustom" ? new CLabelUI : nullptr;
    }
};

// Uses EXPECT because ASSERT returns without a value and cannot compile in a function that returns
// one. If the file does not open, the caller goes on with an empty array.
QByteArray ReadArchive(const char* name)
{
    QFile f(QString::fromUtf8(TESSARO_UI_SKIN_DIR) + QStringLiteral("/") + QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

} // namespace

TEST(BuilderTest, TestSkinBuildsTheExpectedTreeAndWindowAttributes)
{
    UseArchive(u"basic.zip");
    CPaintManagerUI pm;
    RecordingCallback cb;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(u"test.xml", CStdString(), &cb, &pm);
    ASSERT_NE(root, nullptr) << builder.GetLastErrorMessage().ToUtf8();
    // From here the manager owns the tree, so this test never deletes root. The tests that do not
    // attach a root delete it themselves.
    ASSERT_TRUE(pm.AttachDialog(root));

    EXPECT_EQ(pm.GetInitSize().cx, 640);
    EXPECT_EQ(pm.GetInitSize().cy, 400);
    EXPECT_EQ(CRect(pm.GetCaptionRect()), CRect(0, 0, 0, 36));
    EXPECT_EQ(CRect(pm.GetSizeBox()), CRect(4, 4, 4, 4));
    EXPECT_EQ(pm.GetRoundCorner().cx, 8);
    EXPECT_EQ(pm.GetRoundCorner().cy, 8);
    EXPECT_EQ(pm.GetMinInfo().cx, 320);
    EXPECT_EQ(pm.GetMinInfo().cy, 200);
    EXPECT_EQ(pm.GetFontCount(), 2);
    // Fonts are numbered from 0 in the order the skin declares them, so index 1 is the second of
    // the two.
    EXPECT_TRUE(pm.GetFont(1).bold());
    EXPECT_EQ(pm.GetDefaultFontInfo().size, 13);

    EXPECT_EQ(pm.GetRoot(), root);
    EXPECT_EQ(root->GetName(), u"root");
    struct Case {
        const char16_t* name;
        const char16_t* cls;
    };
    // The expected names are GetClass() strings, not tags: "custom" is written as MyCustom in the
    // skin but answers LabelUI, because that is what the callback made.
    for (const Case& k :
         {Case{u"titlebar", u"HorizontalLayoutUI"}, Case{u"title", u"LabelUI"},
          Case{u"closebtn", u"ButtonUI"}, Case{u"btnStart", u"ButtonUI"}, Case{u"opA", u"OptionUI"},
          Case{u"opCheck", u"OptionUI"}, Case{u"edtPass", u"EditUI"}, Case{u"cmbChoice", u"ComboUI"},
          Case{u"txtPath", u"TextUI"}, Case{u"filelist", u"ListUI"},
          Case{u"hbtnFilename", u"ListHeaderItemUI"}, Case{u"custom", u"LabelUI"}}) {
        CControlUI* c = pm.FindControl(k.name);
        // Fatal, because the next lines dereference the pointer.
        ASSERT_NE(c, nullptr) << CStdString(k.name).ToUtf8();
        EXPECT_EQ(CStdString(c->GetClass()), k.cls) << CStdString(k.name).ToUtf8();
        EXPECT_EQ(c->GetManager(), &pm);
    }
    EXPECT_EQ(pm.FindControl(u"title")->GetText(), CStdString::FromUtf8("Tessaro テスト 测试"));
    EXPECT_EQ(pm.FindControl(u"txtPath")->GetText(), CStdString::FromUtf8("文字 テキスト"));

    // Only the unknown class went to the callback.
    ASSERT_EQ(cb.asked.size(), 1u);
    EXPECT_EQ(cb.asked[0], u"MyCustom");

    auto* opA = static_cast<COptionUI*>(pm.FindControl(u"opA"));
    auto* opB = static_cast<COptionUI*>(pm.FindControl(u"opB"));
    EXPECT_TRUE(opA->IsSelected());
    EXPECT_FALSE(opB->IsSelected());
    EXPECT_EQ(opA->GetGroup(), u"grp");
    // Options that name the same group are gathered by the manager under that name. The null check
    // must be fatal, since the size is read through the pointer.
    ASSERT_NE(pm.GetOptionGroup(u"grp"), nullptr);
    EXPECT_EQ(pm.GetOptionGroup(u"grp")->size(), 2u);

    auto* edit = static_cast<CEditUI*>(pm.FindControl(u"edtPass"));
    EXPECT_TRUE(edit->IsPasswordMode());
    EXPECT_EQ(edit->GetPasswordChar(), u'#');
    EXPECT_EQ(edit->GetMaxChar(), 8u);

    auto* combo = static_cast<CComboUI*>(pm.FindControl(u"cmbChoice"));
    EXPECT_EQ(combo->GetCount(), 3);
    // Nothing here has selected an item, so the selection and the text must come from the build
    // itself.
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(combo->GetText(), u"First");
    EXPECT_EQ(CStdString(combo->GetItemAt(1)->GetClass()), u"ListLabelElementUI");

    auto* list = static_cast<CListUI*>(pm.FindControl(u"filelist"));
    EXPECT_EQ(list->GetHeader()->GetCount(), 3);
    // The three header columns are not rows: a list with a header and no rows counts 0 and has no
    // selection, which is -1.
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetCurSel(), -1);

    // The skin's default attribute list for buttons reached every button that sets nothing else.
    EXPECT_EQ(pm.FindControl(u"btnStart")->GetBkColor(), 0xFFFFFFFFu);
    EXPECT_EQ(pm.FindControl(u"closebtn")->GetBkColor(), 0u); // its own attribute wins
}

// Covers both ways a class can stay unknown: a callback that answers null, and no callback at all.
// In both cases the rest of the same skin must still be built.
TEST(BuilderTest, UnknownClassesWithoutACallbackAreSkippedWithTheirChildren)
{
    UseArchive(u"basic.zip");
    CPaintManagerUI pm;
    RecordingCallback cb;
    cb.create = false;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(u"test.xml", CStdString(), &cb, &pm);
    ASSERT_TRUE(pm.AttachDialog(root));
    EXPECT_EQ(pm.FindControl(u"custom"), nullptr);
    EXPECT_NE(pm.FindControl(u"btnStart"), nullptr);

    // A second manager keeps the controls of the first build from answering these lookups.
    CPaintManagerUI pm2;
    // AttachDialog returns false for a null root, so this one check covers both the build and the
    // attaching.
    ASSERT_TRUE(pm2.AttachDialog(CDialogBuilder().Create(u"test.xml", CStdString(), nullptr, &pm2)));
    EXPECT_EQ(pm2.FindControl(u"custom"), nullptr);
    EXPECT_NE(pm2.FindControl(u"filelist"), nullptr);
}

TEST(BuilderTest, MissingOrBrokenSkinGivesNoControlsAndChangesNothing)
{
    UseArchive(u"basic.zip");
    // Three different failures: a file the archive lacks, a file that cannot be parsed, and an
    // empty name. The manager is new in each round, so what is checked below cannot come from an
    // earlier one.
    for (const char16_t* file : {u"no_such_file.xml", u"broken.xml", u""}) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.Create(file, CStdString(), nullptr, &pm);
        EXPECT_EQ(root, nullptr) << CStdString(file).ToUtf8();
        EXPECT_FALSE(builder.GetLastErrorMessage().IsEmpty());
        EXPECT_FALSE(pm.AttachDialog(root));
        EXPECT_EQ(pm.GetRoot(), nullptr);
        EXPECT_EQ(pm.FindControl(u"x"), nullptr);
        // The search by position has to cope with a manager that has no root, just like the search
        // by name above.
        EXPECT_EQ(pm.FindControl(POINT{5, 5}), nullptr);
        EXPECT_EQ(pm.GetInitSize().cx, 0); // the broken skin's size was not applied
    }
}

TEST(BuilderTest, MissingSkinLeavesARealWindowEmptyAndPaintable)
{
    UseArchive(u"basic.zip");
    tessaro::uitest::SkinWindow wnd(u"no_such_file.xml");
    ASSERT_TRUE(wnd.Open(200, 120));
    EXPECT_EQ(wnd.m_pm.GetRoot(), nullptr);
    EXPECT_EQ(wnd.Find(u"btnStart"), nullptr);
    // A click where there is no control must be swallowed without sending a notification.
    wnd.Click(POINT{50, 50});
    EXPECT_TRUE(wnd.notes.empty());
    QWidget* w = wnd.m_pm.GetPaintWidget();
    ASSERT_NE(w, nullptr);
    // grab() makes the widget paint itself, so this runs the paint path without a root. The
    // image's width is in device pixels, so 200 holds at a device pixel ratio of 1.
    QImage shot = w->grab().toImage();
    EXPECT_EQ(shot.width(), 200);
}

TEST(BuilderTest, IncludeAddsAnotherSkinFilesControls)
{
    UseArchive(u"basic.zip");
    CPaintManagerUI pm;
    ASSERT_TRUE(pm.AttachDialog(CDialogBuilder().Create(u"with_include.xml", CStdString(), nullptr, &pm)));
    auto* outer = static_cast<CContainerUI*>(pm.FindControl(u"outer"));
    ASSERT_NE(outer, nullptr);
    // Fatal, because an item is fetched by index next. The included control sits at index 0, as a
    // direct child of outer and not inside a wrapper of its own.
    ASSERT_EQ(outer->GetCount(), 2);
    EXPECT_EQ(outer->GetItemAt(0)->GetName(), u"included");
    EXPECT_NE(pm.FindControl(u"inc_label"), nullptr);
}

TEST(BuilderTest, HostileSkinsEndWithoutCrashOrHang)
{
    UseArchive(u"basic.zip");
    // A skin that includes itself a hundred times at every level stops at the builder's limits.
    CPaintManagerUI pm;
    CControlUI* root = CDialogBuilder().Create(u"self_include.xml", CStdString(), nullptr, &pm);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), u"loop");
    // This root was never attached to pm, so the test still owns it.
    delete root;

    // Opens 5000 layouts and closes none, about 80,000 characters. The string must outlive the
    // table below, which keeps only a pointer to its characters.
    std::string deep = "<Window>";
    for (int i = 0; i < 5000; ++i)
        deep += "<VerticalLayout>";
    struct Case {
        const char* xml;
        bool builds;
    };
    // Bad attribute values do not stop a build: negative sizes, letters, a font index that was
    // never declared and a number beyond 32 bits (99999999999) still give a control. A skin fails
    // when it is not well-formed or when nothing in it yields a control, such as an include that
    // cannot be read or an unknown tag, whose inner Button is skipped with it.
    const Case cases[] = {
        {"<Window size=\"-5,abc\" caption=\"x\" roundcorner=\"99999999999\"><Label width=\"-3\" "
         "height=\"zz\" "
         "bkcolor=\"#GGG\" font=\"77\" padding=\"1,2\"/></Window>",
         true},
        {"<Window><List><ListHeader/><ListHeader/><ListTextElement/><Combo/></List></Window>", true},
        {"<Window><Label name=\"a\"/><Label name=\"a\"/></Window>", true},
        {"<Window><Include/><Include source=\"../../etc/passwd\"/></Window>", false},
        {"<Window><Button text=\"&#x1F512;&amp;&lt;\"/></Window>", true},
        {"<Window><Unknown><Button/></Unknown></Window>", false},
        {deep.c_str(), false},
        {"<Window>", false},
        {"", false},
    };
    for (const Case& k : cases) {
        CPaintManagerUI m;
        // The empty case is sent as a lone "<", so that it is still tried as markup; an empty file
        // name is covered by MissingOrBrokenSkinGivesNoControlsAndChangesNothing.
        CControlUI* r = CDialogBuilder().Create(
            CStdString::FromUtf8(k.xml).GetLength() ? CStdString::FromUtf8(k.xml) : CStdString(u"<"),
            CStdString(), nullptr, &m);
        // Only the first 80 characters are printed, or a failure of the deep case would flood the
        // log.
        EXPECT_EQ(r != nullptr, k.builds) << std::string(k.xml).substr(0, 80);
        // A bad value may be accepted by the build and do harm only later, so each tree that was
        // built is also laid out and painted. The painter is declared after the image and
        // therefore ends before the image is destroyed.
        if (r) {
            m.AttachDialog(r);
            r->SetPos(CRect(0, 0, 300, 200));
            QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&img);
            m.Paint(p, CRect(0, 0, 300, 200));
        }
    }
}

TEST(BuilderTest, XmlTextCanBeGivenDirectly)
{
    CPaintManagerUI pm;
    CControlUI* root = CDialogBuilder().Create(
        u"<Window size=\"10,20\"><Button name=\"b\" text=\"OK\"/></Window>", CStdString(), nullptr, &pm);
    ASSERT_NE(root, nullptr);
    // Window is no control itself: it only carries attributes, and its child becomes the root.
    EXPECT_EQ(CStdString(root->GetClass()), u"ButtonUI");
    EXPECT_EQ(root->GetText(), u"OK");
    // The window size reaches the manager during Create, without AttachDialog.
    EXPECT_EQ(pm.GetInitSize().cy, 20);
    delete root;
}

TEST(ResourceTest, ResourcePathWithOrWithoutTrailingSeparator)
{
    EnsureApplication();
    CStdString dir = SkinDir();
    // The three spellings must all end as the same path with one forward slash, so that a file
    // name can be appended to it directly.
    for (const CStdString& given : {dir, dir + u"/", dir + u"\\"}) {
        CPaintManagerUI::SetResourcePath(given);
        EXPECT_EQ(CPaintManagerUI::GetResourcePath(), dir + u"/") << given.ToUtf8();
        CPaintManagerUI::SetResourceZip(u"basic.zip", false);
        EXPECT_EQ(CPaintManagerUI::GetResourceZip(), u"basic.zip");
        CPaintManagerUI pm;
        CControlUI* root = CDialogBuilder().Create(u"test.xml", CStdString(), nullptr, &pm);
        EXPECT_NE(root, nullptr) << given.ToUtf8();
        // The check above is not fatal, so root may be null here; deleting null does nothing.
        delete root;
    }
}

TEST(ResourceTest, ArchiveFromMemoryIsCopiedAndCurrent)
{
    EnsureApplication();
    // With a folder that does not exist, the skin below can only come from the bytes in memory.
    CPaintManagerUI::SetResourcePath(u"/nonexistent-folder");
    QByteArray bytes = ReadArchive("basic.zip");
    {
        std::vector<char> buffer(bytes.begin(), bytes.end());
        ASSERT_TRUE(CPaintManagerUI::SetResourceZip(buffer.data(), static_cast<unsigned>(buffer.size())));
        // Zeroing the buffer before it is freed makes a manager that kept only the pointer fail
        // reliably, instead of by chance.
        std::fill(buffer.begin(), buffer.end(), 0); // the caller's buffer may go away
    }
    EXPECT_FALSE(CPaintManagerUI::GetResourceZip().IsEmpty());
    CPaintManagerUI pm;
    ASSERT_TRUE(pm.AttachDialog(CDialogBuilder().Create(u"test.xml", CStdString(), nullptr, &pm)));
    EXPECT_NE(pm.FindControl(u"filelist"), nullptr);
    ASSERT_NE(pm.GetImage(u"icon.png"), nullptr);

    // Bytes that are no archive make nothing readable, without a crash.
    const char junk[] = "not a zip archive at all";
    // The junk replaces the good archive as the current one: the build below must find nothing,
    // not fall back to the skin that was readable a moment ago.
    CPaintManagerUI::SetResourceZip(junk, sizeof junk);
    EXPECT_EQ(CDialogBuilder().Create(u"test.xml"), nullptr);
    // The cast selects the overload that takes a pointer and a length, not the one that takes a
    // file name and a flag.
    EXPECT_FALSE(CPaintManagerUI::SetResourceZip(static_cast<const void*>(nullptr), 0u));
}

TEST(ResourceTest, MissingArchiveIsReportedAndBuildsNothing)
{
    EnsureApplication();
    CPaintManagerUI::SetResourcePath(SkinDir());
    EXPECT_FALSE(CPaintManagerUI::SetResourceZip(u"NoSuchSkin.zip", false));
    // The name is recorded even though the archive could not be opened.
    EXPECT_EQ(CPaintManagerUI::GetResourceZip(), u"NoSuchSkin.zip");
    EXPECT_EQ(CDialogBuilder().Create(u"test.xml"), nullptr);
}

TEST(ResourceTest, CachedArchiveOutlivesItsFileUncachedDoesNot)
{
    EnsureApplication();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QByteArray bytes = ReadArchive("basic.zip");
    // Both files hold the same bytes, so the cache flag is the only difference between them. Each
    // QFile closes at the end of its round, which writes the data out before the archive is
    // opened.
    for (const char* name : {"cached.zip", "uncached.zip"}) {
        QFile f(tmp.path() + QStringLiteral("/") + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    CPaintManagerUI::SetResourcePath(tessaro::ui::FromQ(tmp.path()));
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(u"cached.zip", true));
    // Fatal, because a file left on disk would let the build below succeed without the cache.
    ASSERT_TRUE(QFile::remove(tmp.path() + QStringLiteral("/cached.zip")));
    CControlUI* root = CDialogBuilder().Create(u"test.xml");
    EXPECT_NE(root, nullptr);
    delete root;

    // Setting the archive succeeds while the file exists, yet the build after its removal gives
    // null: an uncached archive is read from disk when it is needed.
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(u"uncached.zip", false));
    ASSERT_TRUE(QFile::remove(tmp.path() + QStringLiteral("/uncached.zip")));
    EXPECT_EQ(CDialogBuilder().Create(u"test.xml"), nullptr);

    // Switching back to the cached one still works without its file.
    CPaintManagerUI::SetResourceZip(u"cached.zip", true);
    root = CDialogBuilder().Create(u"test.xml");
    EXPECT_NE(root, nullptr);
    delete root;
}

TEST(ResourceTest, ReloadAllImagesTakesThemFromTheNewArchive)
{
    UseArchive(u"basic.zip");
    CPaintManagerUI pm;
    const TImageInfo* icon = pm.GetImage(u"icon.png");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 16);
    EXPECT_EQ(icon->image2x.width(), 32); // the 2x picture beside it
    EXPECT_EQ(pm.GetImage(u"missing.png"), nullptr);

    // Changing the archive does not touch pictures a manager has already loaded, so the width
    // stays 16 until ReloadAllImages brings in the 24-pixel icon.
    CPaintManagerUI::SetResourceZip(u"alt.zip", true);
    EXPECT_EQ(pm.GetImage(u"icon.png")->width, 16); // kept until the reload
    pm.ReloadAllImages();
    // The picture is looked up again, because the pointer taken before the reload belongs to the
    // old set.
    icon = pm.GetImage(u"icon.png");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 24);
    EXPECT_TRUE(icon->image2x.isNull());
    EXPECT_EQ(icon->image.pixelColor(3, 3), QColor(0xC0, 0x39, 0x2B));

    // ReloadSkin does it for every paint manager.
    CPaintManagerUI::SetResourceZip(u"basic.zip", false);
    CPaintManagerUI::ReloadSkin();
    EXPECT_EQ(pm.GetImage(u"icon.png")->width, 16);
}

TEST(ResourceTest, HighDensityScreensGetThe2xPicture)
{
    UseArchive(u"basic.zip");
    CPaintManagerUI pm;
    for (double dpr : {1.0, 2.0}) {
        // At a ratio of 2 the image has 32 by 32 pixels but still measures 16 by 16 in the
        // painter's units, so the same rectangle fills it at both ratios.
        QImage target(static_cast<int>(16 * dpr), static_cast<int>(16 * dpr),
                      QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(dpr);
        target.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are read. The white fill
            // beforehand means that a picture not drawn shows as white and matches neither colour.
            QPainter p(&target);
            ASSERT_TRUE(pm.DrawImage(p, CRect(0, 0, 16, 16), u"icon.png"));
        }
        // basic.zip's 1x icon is blue, its 2x icon green.
        QColor want = dpr > 1 ? QColor(0x2E, 0x8B, 0x57) : QColor(0x1D, 0x4E, 0x9E);
        EXPECT_EQ(target.pixelColor(target.width() / 2, target.height() / 2), want) << dpr;
    }
}

TEST(ResourceTest, InstancePathIsTheProgramsFolder)
{
    // The handle is a made-up value that is only stored and compared. The path below names the
    // folder of the running program all the same.
    CPaintManagerUI::SetInstance(reinterpret_cast<HINSTANCE>(0x1));
    EXPECT_EQ(CPaintManagerUI::GetInstance(), reinterpret_cast<HINSTANCE>(0x1));
    EXPECT_EQ(CPaintManagerUI::GetResourceDll(), reinterpret_cast<HINSTANCE>(0x1));
    CStdString path = CPaintManagerUI::GetInstancePath();
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_EQ(path.Right(1), u"/");
    EXPECT_EQ(path, CStdString::FromUtf8(TESSARO_BINARY_DIR "/bin/"));
    // The instance is shared by the whole process, so it is cleared for the tests that follow.
    CPaintManagerUI::SetInstance(nullptr);
}

// A window built again into its own manager (the main window after a language change) shows the
// new skin's fonts and defaults only; parts that a custom control builds from inside the build
// add to them, and a skin that builds nothing leaves the old ones in place.
TEST(BuilderTest, ARebuildStartsFromTheNewSkinsFontsAndDefaults)
{
    EnsureApplication();
    const char16_t* first =
        u"<Window size=\"400,300\" caption=\"0,0,0,36\" roundcorner=\"8,8\" defaultfontcolor=\"#FF112233\">"
        u"<Font name=\"Noto Sans\" size=\"13\" default=\"true\"/><Font name=\"Noto Sans\" size=\"18\" "
        u"bold=\"true\"/>"
        u"<Default name=\"Button\" value=\"textcolor=&quot;#FFFF0000&quot;\"/>"
        u"<VerticalLayout><Button name=\"b\"/></VerticalLayout></Window>";
    // Leaves out the caption, round corners, default font colour and Button defaults that the
    // first skin sets, so any of them still present after the rebuild is a leftover.
    const char16_t* second =
        u"<Window size=\"400,300\"><Font name=\"Noto Sans CJK JP\" size=\"14\" default=\"true\"/>"
        u"<VerticalLayout><Button name=\"b\"/><Panel/></VerticalLayout></Window>";
    // Runs a second builder on the same manager while the outer build is still under way. That
    // inner build must not clear what the outer skin has just declared.
    struct PartBuilder : IDialogBuilderCallback {
        CPaintManagerUI* pm = nullptr;
        CControlUI* CreateControl(const char16_t* cls) override
        {
            if (CStdString(cls) != u"Panel")
                return nullptr;
            auto* panel = new CContainerUI;
            CDialogBuilder part;
            // Font 1 counts across the whole manager: the window's font is 0 and this part's own
            // font comes after it.
            if (CControlUI* inner = part.Create(u"<Window><Font name=\"Noto Sans\" size=\"20\"/><Label "
                                                u"name=\"inner\" font=\"1\"/></Window>",
                                                CStdString(), nullptr, pm))
                panel->Add(inner);
            return panel;
        }
    } parts;
    CPaintManagerUI pm;
    parts.pm = &pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(first, CStdString(), nullptr, &pm);
    ASSERT_NE(root, nullptr);
    pm.AttachDialog(root);
    ASSERT_EQ(pm.GetFontCount(), 2);
    ASSERT_EQ(static_cast<CButtonUI*>(pm.FindControl(u"b"))->GetTextColor(), 0xFFFF0000u);

    // The first root is not deleted here, because the manager has owned it since it was attached;
    // attaching the new root replaces it.
    root = builder.Create(second, CStdString(), &parts, &pm);
    ASSERT_NE(root, nullptr);
    pm.AttachDialog(root);
    EXPECT_EQ(pm.GetFontCount(), 2) << "the second skin's font and the part's, none of the first skin's";
    EXPECT_EQ(pm.GetDefaultFontInfo().name, u"Noto Sans CJK JP");
    EXPECT_EQ(pm.GetDefaultFontInfo().size, 14);
    // The first skin also had two fonts, so the count alone proves little. The sizes do: 14 and 20
    // now, against 13 and 18 before.
    EXPECT_EQ(pm.GetFont(0).pixelSize(), 14);
    EXPECT_FALSE(pm.GetFont(0).bold());
    EXPECT_EQ(pm.GetFont(1).pixelSize(), 20) << "the part's font follows the window's";
    EXPECT_EQ(pm.GetDefaultAttributeList(u"Button"), nullptr);
    EXPECT_NE(static_cast<CButtonUI*>(pm.FindControl(u"b"))->GetTextColor(), 0xFFFF0000u);
    EXPECT_EQ(pm.GetDefaultFontColor(), 0xFF1F2430u) << "the toolkit's default again";
    EXPECT_EQ(pm.GetRoundCorner().cx, 0);
    EXPECT_EQ(CRect(pm.GetCaptionRect()), CRect(0, 0, 0, 0));
    EXPECT_NE(pm.FindControl(u"inner"), nullptr);

    // This skin declares a default font of size 30 but no control, so Create returns null and the
    // font must not reach the manager: the count stays 2 and the default size 14.
    EXPECT_EQ(builder.Create(u"<Window><Font name=\"Noto Sans\" size=\"30\" default=\"true\"/></Window>",
                             CStdString(), nullptr, &pm),
              nullptr);
    EXPECT_EQ(pm.GetFontCount(), 2) << "a skin without controls changes nothing";
    EXPECT_EQ(pm.GetDefaultFontInfo().size, 14);
}

// A control is handed out as a class only when it is one (or derives from it), whatever its
// name suggests; anything else is null, as is a name the skin does not have.
TEST(BuilderTest, FindControlAsAnswersOnlyForTheControlsClass)
{
    CPaintManagerUI pm;
    CControlUI* root = CDialogBuilder().Create(u"<Window size=\"10,20\"><VerticalLayout name=\"v\">"
                                               u"<Button name=\"btn\"/><Label name=\"lbl\"/>"
                                               u"<Option name=\"opt\"/><Combo name=\"cmb\"/>"
                                               u"<List name=\"lst\"/><Edit name=\"edt\"/>"
                                               u"</VerticalLayout></Window>",
                                               CStdString(), nullptr, &pm);
    ASSERT_NE(root, nullptr);
    pm.AttachDialog(root);
    // One flag for each class asked for below, true when FindControlAs should return the control.
    struct Case {
        const char16_t* name;
        bool button, label, option, combo, list, edit, container;
    };
    // The rows follow the class hierarchy: an option is also a button and a label, a button and an
    // edit are also labels, and a combo and a list are also containers. The last row is a name the
    // skin lacks, which gives null for each class.
    const Case cases[] = {
        {u"btn", true, true, false, false, false, false, false},
        {u"lbl", false, true, false, false, false, false, false},
        {u"opt", true, true, true, false, false, false, false},
        {u"cmb", false, false, false, true, false, false, true},
        {u"lst", false, false, false, false, true, false, true},
        {u"edt", false, true, false, false, false, true, false},
        {u"v", false, false, false, false, false, false, true},
        {u"nothing", false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        CControlUI* control = pm.FindControl(c.name);
        auto* button = pm.FindControlAs<CButtonUI>(c.name);
        EXPECT_EQ(button != nullptr, c.button);
        if (button) {
            EXPECT_EQ(static_cast<CControlUI*>(button), control); // the same object, not a neighbour
        }
        EXPECT_EQ(pm.FindControlAs<CLabelUI>(c.name) != nullptr, c.label);
        EXPECT_EQ(pm.FindControlAs<COptionUI>(c.name) != nullptr, c.option);
        EXPECT_EQ(pm.FindControlAs<CComboUI>(c.name) != nullptr, c.combo);
        auto* list = pm.FindControlAs<CListUI>(c.name);
        EXPECT_EQ(list != nullptr, c.list);
        if (list) {
            // Converted back to the base class, the pointer must equal the one FindControl gave,
            // which shows that the cast kept to the same object.
            EXPECT_EQ(static_cast<CControlUI*>(list), control);
        }
        EXPECT_EQ(pm.FindControlAs<CEditUI>(c.name) != nullptr, c.edit);
        EXPECT_EQ(pm.FindControlAs<CContainerUI>(c.name) != nullptr, c.container);
        // Asking for the base class matches any control, and for the missing name both sides are
        // null.
        EXPECT_EQ(pm.FindControlAs<CControlUI>(c.name), control);
    }
}

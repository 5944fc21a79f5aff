// The intake's rules, the same for every way a path comes in: the PDF name, the item's folder and
// name, and what a path names.
#include "core/IntakeRules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include "platform/Utf8.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace tessaro::test;

namespace {

TEST(IntakeRules, APdfIsNamedSoInAnyLetterCase)
{
    // Only the end of the path decides, and the dot must be a real one: a_pdf and a bare pdf fail,
    // as does a trailing slash after the extension. A name that is nothing but .pdf passes here,
    // whereas the folder listing leaves hidden files out.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"a.pdf", true},         {u"/x/REPORT.PDF", true}, {u"x/a.Pdf", true},
        {u"a.tar.pdf", true},     {u"/x/.pdf", true},       {u"a.pdf.txt", false},
        {u"/x.pdf/notes", false}, {u"pdf", false},          {u"", false},
        {u"a.pd", false},         {u"a_pdf", false},        {u"/x/a.pdf/", false},
        {u"caf\xDCE9.pdf", true}, // a byte that is not UTF-8, kept as a lone surrogate
    };
    for (const auto& [path, pdf] : cases)
        EXPECT_EQ(core::HasPdfName(path), pdf) << Utf16ToUtf8(path);
}

TEST(IntakeRules, AnItemIsItsFolderWithTheSeparatorAndItsName)
{
    struct Case {
        const char16_t *path, *folder, *name;
    };
    // The split falls after the last slash and nothing is normalized, so /x/sub/../b.pdf keeps its
    // dots and folder plus name gives back the path as it came. Without a slash the folder is
    // empty; with nothing after the slash the name is.
    const Case cases[] = {
        {u"/home/u/a.pdf", u"/home/u/", u"a.pdf"},     {u"/a.pdf", u"/", u"a.pdf"}, {u"a.pdf", u"", u"a.pdf"},
        {u"/x/sub/../b.pdf", u"/x/sub/../", u"b.pdf"}, {u"/x/", u"/x/", u""},
    };
    for (const Case& c : cases) {
        const FileItem item = core::ItemForPath(c.path);
        EXPECT_EQ(item.FolderPath, c.folder) << Utf16ToUtf8(c.path);
        EXPECT_EQ(item.FileName, c.name) << Utf16ToUtf8(c.path);
    }
}

TEST(IntakeRules, WhatAPathNames)
{
    TempDir dir;
    WriteAll(dir / "a.pdf", "%PDF-1.4\n");
    fs::create_directories(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        core::PathKind kind;
        int error;
    };
    // A path that leads through a regular file, such as a.pdf/x.pdf, counts as Missing too, and
    // only the error tells it from a plain absence: ENOTDIR instead of ENOENT.
    const Case cases[] = {
        {dir / "a.pdf", core::PathKind::File, 0},
        {dir / "folder", core::PathKind::Folder, 0},
        {dir / "link", core::PathKind::Folder, 0}, // links followed
        {dir / "pipe.pdf", core::PathKind::Other, 0},
        {dir / "missing.pdf", core::PathKind::Missing, ENOENT},
        {dir / "a.pdf" / "x.pdf", core::PathKind::Missing, ENOTDIR},
        {"", core::PathKind::Missing, ENOENT},
    };
    for (const Case& c : cases) {
        // Starting from 0 in each round keeps one case's error from carrying over into the next.
        int error = 0;
        EXPECT_EQ(core::KindOfPath(NativeToUtf16(c.path.string()), &error), c.kind) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

} // namespace

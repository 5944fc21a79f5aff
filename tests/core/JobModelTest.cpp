// The list of files a run works through.
#include "core/JobModel.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// After a run every file waits to be converted again, but for one that still waits for its
// password: the next run must not try it without one.
TEST(FileItemList, ResetRunStatesKeepsOnlyTheWaitForAPassword)
{
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {WaitingDecryption, WaitingDecryption}, {WaitingConversion, WaitingConversion},
        {Converting, WaitingConversion},        {Completed, WaitingConversion},
        {InvalidFile, WaitingConversion},       {Failed, WaitingConversion},
    };
    FileItemList list;
    for (const auto& [before, after] : cases) {
        FileItem item;
        item.ProcessState = before;
        list.Append(item);
    }
    list.ResetRunStates();
    ASSERT_EQ(list.Count(), std::size(cases));
    for (std::size_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.At(i).ProcessState, cases[i].second) << "was " << cases[i].first;
}

// The list knows what it holds through every change: by names, and by the file (Identity).
TEST(FileItemList, ItsIndexFollowsEveryChangeOfTheList)
{
    const auto item = [](const char16_t* folder, const char16_t* name, std::uint64_t inode) {
        FileItem made;
        made.FolderPath = folder;
        made.FileName = name;
        made.Identity = core::FileIdentity{7, inode};
        return made;
    };
    FileItemList list;
    list.Append(item(u"/a/", u"x.pdf", 1));
    list.Append(item(u"/a/", u"y.pdf", 2));
    list.Append(item(u"/b/", u"z.pdf", 3));
    struct Case {
        FileItem probe;
        bool held;
    };
    const auto expect = [&](std::initializer_list<Case> cases, const char* after) {
        for (const Case& c : cases)
            EXPECT_EQ(list.Contains(c.probe), c.held)
                << after << ": " << std::string(c.probe.FileName.begin(), c.probe.FileName.end());
    };
    FileItem unknown = item(u"/a/sub/../", u"x.pdf", 1);
    unknown.Identity.reset();
    expect({{item(u"/a/", u"x.pdf", 99), true},       // the names
            {item(u"/a/sub/../", u"x.pdf", 1), true}, // the file
            {item(u"/c/", u"other.pdf", 4), false},
            {unknown, false}}, // other names, and no file known
           "appended");
    list.SwapWithNext(0);
    list.Sort([](const FileItem& l, const FileItem& r) { return l.FileName > r.FileName; });
    expect({{item(u"/b/", u"z.pdf", 3), true}, {item(u"/x/", u"y2.pdf", 2), true}}, "moved");
    const FileItemList copy = list.Copy();
    list.RemoveAt(0); // z.pdf, the first after the sort
    expect({{item(u"/b/", u"z.pdf", 0), false},
            {item(u"/c/", u"zz.pdf", 3), false},
            {item(u"/a/", u"x.pdf", 1), true}},
           "removed");
    EXPECT_TRUE(copy.Contains(item(u"/b/", u"z.pdf", 3))) << "the copy keeps its own index";
    list.RemoveAll();
    expect({{item(u"/a/", u"x.pdf", 1), false}, {item(u"/q/", u"q.pdf", 2), false}}, "emptied");

    // AppendNew: once per input, whichever names come second.
    EXPECT_TRUE(list.AppendNew(item(u"/a/", u"x.pdf", 1)));
    EXPECT_FALSE(list.AppendNew(item(u"/a/", u"x.pdf", 5)));
    EXPECT_FALSE(list.AppendNew(item(u"/link/", u"x.pdf", 1)));
    EXPECT_TRUE(list.AppendNew(item(u"/a/", u"w.pdf", 6)));
    EXPECT_EQ(list.Count(), 2u);

    // What the caller gives a new item happens before it joins the list, and only to a new one.
    std::vector<std::u16string> admitted;
    const auto admit = [&](FileItem& added) {
        admitted.push_back(added.FileName);
        added.ProcessState = Completed;
    };
    EXPECT_FALSE(list.AppendNew(item(u"/b/", u"w.pdf", 6), admit)) << "the same file under other names";
    EXPECT_TRUE(list.AppendNew(item(u"/a/", u"v.pdf", 7), admit));
    EXPECT_EQ(admitted, std::vector<std::u16string>{u"v.pdf"});
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.At(2).ProcessState, Completed) << "the list holds the item as admitted";
}

} // namespace

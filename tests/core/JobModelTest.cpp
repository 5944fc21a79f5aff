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

} // namespace

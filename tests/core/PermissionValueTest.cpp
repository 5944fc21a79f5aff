#include <gtest/gtest.h>

#include "core/BatchWorker.h"

namespace {

struct PermissionCase {
    int version, print, change, copy, access;
    std::uint32_t expected;
};

// Each row checks one row of the permission table on its own (the others at their zero value),
// then a few combinations, the two documented examples among them.
const PermissionCase kCases[] = {
    // level 0: the start value by printing choice
    {0, 0, 0, 0, 0, 0xFFFFF0C0},
    {0, 1, 0, 0, 0, 0xFFFFF8C4},
    {0, 2, 0, 0, 0, 0xFFFFF8C4},
    {0, 7, 0, 0, 0, 0xFFFFF8C4},
    // level 0: copying, screen readers (not used at this level), changes
    {0, 0, 0, 1, 0, 0xFFFFF2D0},
    {0, 0, 0, 0, 1, 0xFFFFF0C0},
    {0, 0, 1, 0, 0, 0xFFFFF1E0},
    {0, 0, 2, 0, 0, 0xFFFFF1E8},
    {0, 0, 3, 0, 0, 0xFFFFF1C8},
    {0, 0, 4, 0, 0, 0xFFFFF5E8},
    {0, 0, 5, 0, 0, 0xFFFFF1C0},
    {0, 0, 6, 0, 0, 0xFFFFF1C0},
    {0, 0, 11, 0, 0, 0xFFFFF1C0},
    {0, 2, 4, 1, 1, 0xFFFFFFFC},
    // levels 1 to 4: the start value by printing choice
    {1, 0, 0, 0, 0, 0xFFFFF0C0},
    {1, 1, 0, 0, 0, 0xFFFFF0C4},
    {1, 2, 0, 0, 0, 0xFFFFF8C4},
    {1, 3, 0, 0, 0, 0xFFFFF8C4},
    // levels 1 to 4: copying, screen readers, changes
    {2, 0, 0, 1, 0, 0xFFFFF2D0},
    {3, 0, 0, 0, 1, 0xFFFFF2C0},
    {4, 0, 1, 0, 0, 0xFFFFF1C0},
    {4, 0, 2, 0, 0, 0xFFFFF1E0},
    {4, 0, 3, 0, 0, 0xFFFFF1E8},
    {3, 0, 4, 0, 0, 0xFFFFF4C0},
    {3, 0, 5, 0, 0, 0xFFFFF5E8},
    {2, 0, 6, 0, 0, 0xFFFFF1E8},
    {2, 0, 9, 0, 0, 0xFFFFF1E8},
    {1, 1, 3, 0, 1, 0xFFFFF3EC},
    {4, 2, 4, 1, 0, 0xFFFFFED4},
    // a choice below the table grants no change
    {3, 0, -1, 0, 0, 0xFFFFF0C0},
    {0, 0, -1, 0, 0, 0xFFFFF0C0},
};

TEST(PermissionValue, EveryRowOfBothColumns)
{
    for (const PermissionCase& c : kCases) {
        EncryptSetting s;
        s.Version = c.version;
        s.PrintAllowed = c.print;
        s.ChangeAllowed = c.change;
        s.Copy = c.copy;
        s.Access = c.access;
        EXPECT_EQ(core::PermissionValue(s), static_cast<std::int32_t>(c.expected))
            << "level " << c.version << " print " << c.print << " change " << c.change << " copy " << c.copy
            << " access " << c.access;
    }
}

TEST(PermissionValue, DocumentedExamples)
{
    EncryptSetting all; // level 3, high-resolution printing, every change, copying, screen readers
    all.Version = 3;
    all.PrintAllowed = 2;
    all.ChangeAllowed = 5;
    all.Copy = 1;
    all.Access = 1;
    EXPECT_EQ(core::PermissionValue(all), -4);

    EncryptSetting none;
    none.Version = 0;
    none.PrintAllowed = 0;
    none.ChangeAllowed = 0;
    none.Copy = 0;
    EXPECT_EQ(core::PermissionValue(none), -3904);
}

} // namespace

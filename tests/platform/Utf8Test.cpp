// The conversions between the program's UTF-16 and the bytes of texts and file names.
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, NamesKeepEveryByteThroughUtf16)
{
    const std::string names[] = {
        "plain.pdf",
        "\xE6\x96\x87\xE6\x9B\xB8.pdf",         // UTF-8 (文書)
        "caf\xE9.pdf",                          // Latin-1
        "bad\xFF\xFE.pdf",                      // bytes no text has
        "\xED\xA0\x80.pdf",                     // an encoded surrogate, not UTF-8
        "\xC0\xAF.pdf",                         // an overlong "/"
        "cut\xE6\x96",                          // a sequence cut short at the end
        "caf\xEF\xBF\xBD.pdf",                  // a real U+FFFD stays one
        std::string("\xF0\x9F\x94\x91 key", 8), // beyond the BMP
    };
    for (const std::string& name : names) {
        const std::u16string wide = NativeToUtf16(name);
        EXPECT_EQ(Utf16ToNative(wide), name) << name;
        if (IsValidUtf8(name)) {
            EXPECT_EQ(wide, Utf8ToUtf16(name)) << "UTF-8 converts as text does: " << name;
        }
        // Shown, a kept byte is the replacement character, and the text is valid UTF-8.
        EXPECT_TRUE(IsValidUtf8(Utf16ToUtf8(wide))) << name;
    }
    EXPECT_EQ(NativeToUtf16("caf\xE9"), std::u16string(u"caf\xDCE9"));
    EXPECT_EQ(Utf16ToUtf8(NativeToUtf16("caf\xE9")), "caf\xEF\xBF\xBD");
    // As text, such a byte is the replacement character both ways.
    EXPECT_EQ(Utf8ToUtf16("caf\xE9"), std::u16string(u"caf\uFFFD"));
    EXPECT_EQ(Utf16ToUtf8(std::u16string(u"caf\xDCE9")), "caf\xEF\xBF\xBD");
    // Two names that differ in bytes differ in UTF-16, which is how the list tells them apart.
    EXPECT_NE(NativeToUtf16("caf\xE9.pdf"), NativeToUtf16("caf\xEF\xBF\xBD.pdf"));
    // A lone surrogate that no name gave keeps becoming U+FFFD.
    EXPECT_EQ(Utf16ToNative(std::u16string(u"a\xD800z")), "a\xEF\xBF\xBDz");
}

} // namespace

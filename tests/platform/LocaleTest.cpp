/*
 * Checks how a POSIX locale name becomes a numeric Windows language id, in two layers. A table
 * feeds names straight to LangIdFromLocaleName, without touching the environment. The fixture
 * tests then set LC_ALL, LC_MESSAGES and LANG and follow the choice of variable through
 * GetMessagesLocaleName to the id from GetSystemDefaultLangID. The environment belongs to the
 * whole process, so the fixture saves it before each of its tests and restores it afterwards.
 */
#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets the three locale variables for one test and puts the old values back afterwards.
class LocaleEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The text is copied because a later setenv may invalidate the pointer from getenv.
            // The optional keeps an unset variable apart from an empty one.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // A null argument unsets its variable, while "" sets it to empty; the tests need both cases.
    static void Set(const char* lcAll, const char* lcMessages, const char* lang)
    {
        const char* values[] = {lcAll, lcMessages, lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(kNames[i], values[i], 1);
            else
                unsetenv(kNames[i]);
        }
    }

    // Set pairs its arguments with these names by index, so the order here must match its
    // parameters.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(LocaleName, MapsToWindowsLanguageIds)
{
    struct Case {
        const char* name;
        LANGID expected;
    };
    // A script outranks the territory: zh-Hans-HK gives 2052 although zh_HK gives 3076. The
    // territory still counts when it fits the script, as in zh-Hant-HK. Codeset, modifier and
    // letter case make no difference, and unknown languages give 1033.
    const Case cases[] = {
        {"ja_JP.UTF-8", 1041},
        {"ja_JP.eucJP", 1041},
        {"ja", 1041},
        {"zh_CN.UTF-8", 2052},
        {"zh_SG.GB2312", 2052},
        {"zh", 2052},
        {"zh_Hans", 2052},
        {"zh-Hans-CN", 2052},
        {"zh-Hans-HK", 2052},
        {"zh_TW.UTF-8", 1028},
        {"zh_HK.Big5-HKSCS", 3076},
        {"zh_MO", 5124},
        {"zh_Hant", 1028},
        {"zh-Hant-HK", 3076},
        {"zh-Hant-CN", 1028},
        {"en_US.UTF-8", 1033},
        {"en", 1033},
        {"en_GB.UTF-8", 2057},
        {"EN_gb", 2057},
        {"en_AU", 3081},
        {"en_IE@euro", 6153},
        {"de_DE.UTF-8", 1031},
        {"de_DE@euro", 1031},
        {"de", 1031},
        {"de_AT.UTF-8", 3079},
        {"de_BE", 1031}, // a territory the table lacks: the language's main id
        {"fr_FR.UTF-8", 1036},
        {"fr", 1036},
        {"fr_CA", 3084},
        {"ko_KR.EUC-KR", 1042},
        {"pt_BR", 1046},
        {"pt_PT", 2070},
        {"ru_RU.KOI8-R", 1049},
        {"es_ES", 3082},
        {"it_IT", 1040},
        {"C", 1033},
        {"POSIX", 1033},
        {"C.UTF-8", 1033},
        {"", 1033},
        {"xx_YY.UTF-8", 1033},
        {"jam_JM", 1033}, // not Japanese
    };
    for (const Case& c : cases)
        EXPECT_EQ(LangIdFromLocaleName(c.name), c.expected) << "locale \"" << c.name << "\"";
}

TEST_F(LocaleEnvironment, FirstNonEmptyVariableWins)
{
    Set("ja_JP.UTF-8", "de_DE.UTF-8", "zh_CN.UTF-8");
    EXPECT_EQ(GetMessagesLocaleName(), "ja_JP.UTF-8");
    EXPECT_EQ(GetSystemDefaultLangID(), 1041);

    Set("", "de_DE.UTF-8", "zh_CN.UTF-8"); // an empty LC_ALL does not count
    EXPECT_EQ(GetMessagesLocaleName(), "de_DE.UTF-8");
    EXPECT_EQ(GetSystemDefaultLangID(), 1031);

    Set(nullptr, nullptr, "zh_CN.UTF-8");
    EXPECT_EQ(GetSystemDefaultLangID(), 2052);

    // An unset and an empty variable are both passed over on the way to LANG.
    Set(nullptr, "", "en_GB.UTF-8");
    EXPECT_EQ(GetSystemDefaultLangID(), 2057);

    // With nothing set the name is empty, which maps to 1033 like the "" row of the table.
    Set(nullptr, nullptr, nullptr);
    EXPECT_EQ(GetMessagesLocaleName(), "");
    EXPECT_EQ(GetSystemDefaultLangID(), 1033);
}

TEST(LocaleName, PrimaryLanguage)
{
    // The primary language is the low ten bits: 2052 is 0x804 and 3076 is 0xC04, and both leave 4.
    EXPECT_EQ(PRIMARYLANGID(1041), LANG_JAPANESE);
    EXPECT_EQ(PRIMARYLANGID(2052), LANG_CHINESE);
    EXPECT_EQ(PRIMARYLANGID(3076), LANG_CHINESE);
    EXPECT_EQ(PRIMARYLANGID(2057), LANG_ENGLISH);
}

} // namespace

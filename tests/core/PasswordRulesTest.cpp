/*
 * Checks which characters of a password each encryption level refuses, and how that refusal
 * reaches the user. The tests go from single texts, over whole settings where only the passwords a
 * run uses may count, to the wording of the message. A refusal carries the field, the refused
 * characters and whether 256-bit AES would take the password; RefusalMessage builds its text from
 * these three. A switched-on password that is empty is a separate question with its own message
 * ids.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/PasswordRules.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"

namespace {

using core::PasswordField;

// Makes an empty result visible as "(none)" in a failure message, and gives the code numbers of
// characters that cannot be seen.
std::string Show(const std::u16string& text)
{
    return core::DescribeCharacters(text).empty() ? "(none)" : Utf16ToUtf8(core::DescribeCharacters(text));
}

struct LevelCase {
    const char* name;
    std::u16string password;
    std::u16string refused[5]; // at levels 0 to 4
};

// Control characters are refused at every level, beside what each level's encoding cannot hold.
const LevelCase kLevelCases[] = {
    {"plain ascii", u"Open-Sesame 42", {u"", u"", u"", u"", u""}},
    {"pdfdoc latin", u"Ölmühle€", {u"", u"", u"", u"", u""}},
    {"NUL inside",
     std::u16string(u"ab\0cd", 5),
     {{u"\0", 1}, {u"\0", 1}, {u"\0", 1}, {u"\0", 1}, {u"\0", 1}}},
    {"tab, DEL and a C1 control",
     u"a\tb\u007Fc\u0085",
     {u"\t\u007F\u0085", u"\t\u007F\u0085", u"\t\u007F\u0085", u"\t\u007F\u0085", u"\t\u007F\u0085"}},
    {"japanese", u"秘密の鍵", {u"秘密の鍵", u"秘密の鍵", u"秘密の鍵", u"秘密の鍵", u""}},
    {"control and japanese in order of appearance",
     u"\u0001鍵\u0001鍵x",
     {u"\u0001鍵", u"\u0001鍵", u"\u0001鍵", u"\u0001鍵", u"\u0001"}},
    {"emoji", u"\U0001F511key", {u"\U0001F511", u"\U0001F511", u"\U0001F511", u"\U0001F511", u"\U0001F511"}},
};

TEST(PasswordRules, RefusedCharactersByLevel)
{
    for (const LevelCase& c : kLevelCases)
        for (int level = 0; level <= 4; ++level)
            EXPECT_EQ(core::RefusedPasswordCharacters(c.password, level), c.refused[level])
                << c.name << " at level " << level << ": "
                << Show(core::RefusedPasswordCharacters(c.password, level));
}

// The refusal of every level on its own, for a password whose level is not decided yet.
TEST(PasswordRules, ControlCharactersAloneWhateverTheLevel)
{
    // Characters that merely do not fit some level's encoding, such as the Japanese ones and the
    // emoji, must not appear here. Repeated controls are again named once: two NULs in the third
    // text give one.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Open-Sesame 42", u""},
        {u"秘密の鍵\U0001F511", u""},
        {std::u16string(u"ab\0cd\0", 6), std::u16string(u"\0", 1)},
        {u"\u0085a\tb\u007Fc\u0085\t", u"\u0085\t\u007F"},
        {u"\u0001鍵\u0001", u"\u0001"},
    };
    for (const auto& [password, controls] : cases)
        EXPECT_EQ(core::ControlCharacters(password), controls) << Show(password);
}

TEST(PasswordRules, AnUnknownLevelIsCheckedAsTheEnginesDefault)
{
    // The worker leaves the engine's default (128-bit AES) for a level it does not know.
    for (int level : {-1, 5, 99}) {
        // Taken as level 4, the character would pass. Its refusal shows that numbers below and
        // above the known range both fall back to the rules of the older encoding.
        EXPECT_EQ(core::RefusedPasswordCharacters(u"鍵", level), u"鍵") << level;
        EXPECT_EQ(core::RefusedPasswordCharacters(u"key", level), u"") << level;
    }
}

// The three passwords it sets are fine at every level, so a case is refused only for the password
// it replaces.
EncryptSetting Setting(int version, int components, int useOpen, int useOwner)
{
    EncryptSetting s;
    s.Version = version;
    s.Components = components;
    s.UseOpenPassword = useOpen;
    s.UseOwnerPassword = useOwner;
    s.OpenPassword = u"open";
    s.AttachPassword = u"attach";
    s.OwnerPassword = u"owner";
    return s;
}

TEST(PasswordRules, OnlyThePasswordsARunUsesAreChecked)
{
    struct Case {
        const char* name;
        EncryptSetting setting;
        std::optional<PasswordField> refused;
    };
    // Takes the setting by value and returns the changed copy, so calls can be nested to spoil two
    // passwords in one case.
    auto with = [](EncryptSetting s, std::u16string EncryptSetting::*field, std::u16string value) {
        s.*field = std::move(value);
        return s;
    };
    const std::u16string bad = u"鍵\u0000";
    // The cases stay at levels 0 and 3, because level 4 would take the Japanese character and
    // leave nothing to refuse.
    const Case cases[] = {
        {"all good", Setting(3, 1, 1, 1), std::nullopt},
        {"bad open password, option on", with(Setting(3, 1, 1, 0), &EncryptSetting::OpenPassword, bad),
         PasswordField::Open},
        {"bad open password, option off", with(Setting(3, 1, 0, 1), &EncryptSetting::OpenPassword, bad),
         std::nullopt},
        {"bad owner password, option on", with(Setting(3, 2, 1, 1), &EncryptSetting::OwnerPassword, bad),
         PasswordField::Owner},
        {"bad owner password, option off", with(Setting(3, 2, 1, 0), &EncryptSetting::OwnerPassword, bad),
         std::nullopt},
        {"both bad: the open password first",
         with(with(Setting(0, 1, 1, 1), &EncryptSetting::OpenPassword, bad), &EncryptSetting::OwnerPassword,
              bad),
         PasswordField::Open},
        {"attachments only: the attachment password",
         with(Setting(3, 3, 1, 0), &EncryptSetting::AttachPassword, bad), PasswordField::Attach},
        {"attachments only: the open password is not used",
         with(Setting(3, 3, 1, 0), &EncryptSetting::OpenPassword, bad), std::nullopt},
        {"attachments only: nor the owner password",
         with(Setting(3, 3, 1, 1), &EncryptSetting::OwnerPassword, bad), std::nullopt},
        {"the bad attachment password of another scope",
         with(Setting(3, 1, 1, 1), &EncryptSetting::AttachPassword, bad), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto refusal = core::CheckSettingPasswords(c.setting);
        // Both sides must agree before the values are read: a refusal where none is expected would
        // otherwise read an empty c.refused below.
        ASSERT_EQ(refusal.has_value(), c.refused.has_value()) << c.name;
        if (refusal) {
            EXPECT_EQ(refusal->field, *c.refused) << c.name;
            EXPECT_EQ(refusal->characters, bad) << c.name;
        }
    }
}

// The dialog's own refusal for a password a run would apply empty; the passwords of options that
// are off, and the open and permissions passwords of an attachments-only run, do not count.
TEST(PasswordRules, ASwitchedOnPasswordThatIsEmptyIsNamed)
{
    namespace ids = core::ids;
    struct Case {
        std::int32_t components, useOpen, useOwner;
        const char16_t *open, *attach, *owner;
        // 0 means that no password is missing; any other value is the id of the message to show.
        UINT expected;
    };
    // In an attachments-only run the attachment password hangs on the switch of the open password:
    // {3, 1, 0} with an empty one asks for it, {3, 0, 1} does not.
    const Case cases[] = {
        {1, 0, 0, u"", u"", u"", 0},
        {1, 1, 0, u"", u"a", u"o", ids::NeedOpenPassword},
        {2, 1, 1, u"", u"a", u"", ids::NeedOpenPassword}, // the open password is asked first
        {1, 0, 1, u"", u"", u"", ids::NeedOwnerPassword},
        {1, 1, 1, u"x", u"", u"", ids::NeedOwnerPassword},
        {1, 1, 1, u"x", u"", u"y", 0},
        {3, 1, 0, u"x", u"", u"", ids::NeedAttachPassword},
        {3, 1, 1, u"", u"a", u"", 0},
        {3, 0, 1, u"", u"", u"", 0}, // no attachment password switched on: the preparation says so
    };
    for (const Case& c : cases) {
        EncryptSetting s;
        s.Components = c.components;
        s.UseOpenPassword = c.useOpen;
        s.UseOwnerPassword = c.useOwner;
        s.OpenPassword = c.open;
        s.AttachPassword = c.attach;
        s.OwnerPassword = c.owner;
        EXPECT_EQ(core::MissingPasswordId(s), c.expected)
            << c.components << " " << c.useOpen << c.useOwner << " " << Utf16ToUtf8(c.open) << "/"
            << Utf16ToUtf8(c.attach) << "/" << Utf16ToUtf8(c.owner);
    }
}

// The flag decides whether a change of level is worth suggesting, so it must be false where
// 256-bit AES would refuse the password as well.
TEST(PasswordRules, TheRefusalSaysWhether256BitAesWouldTakeThePassword)
{
    struct Case {
        int version;
        std::u16string password;
        bool usableAt256;
    };
    const Case cases[] = {
        {3, u"秘密", true},        // another level helps
        {1, u"秘密\u0007", false}, // a control character is refused everywhere
        {3, u"\U0001F511", false}, // SASLprep refuses it too
    };
    for (const Case& c : cases) {
        // Scope 1 with only the open password switched on, so the refusal can come from no other
        // field.
        EncryptSetting s = Setting(c.version, 1, 1, 0);
        s.OpenPassword = c.password;
        const auto refusal = core::CheckSettingPasswords(s);
        ASSERT_TRUE(refusal.has_value()) << c.version;
        EXPECT_EQ(refusal->usableAt256, c.usableAt256) << Show(c.password);
    }
}

TEST(PasswordRules, TheMessageNamesEveryRefusedCharacter)
{
    // Six characters in seven units, as the emoji takes two; the length is passed because the text
    // holds a NUL. Characters that can be seen are shown in quotes before their number. The NUL,
    // the no-break space and the lone half of a surrogate pair get the number alone.
    EXPECT_EQ(Utf16ToUtf8(core::DescribeCharacters(std::u16string(u"é\0鍵\U0001F511\u00A0\xD800", 6 + 1))),
              "\"é\" U+00E9, U+0000, \"鍵\" U+9375, \"\U0001F511\" U+1F511, U+00A0, U+D800");

    const std::map<UINT, std::u16string> table = {
        {core::ids::PasswordCharsOpen, u"Open: %1."},
        {core::ids::PasswordCharsAttach, u"Attach: %1."},
        {core::ids::PasswordCharsOwner, u"Owner: %1."},
        {core::ids::PasswordCharsAt256, u"Try AES-256."},
    };
    // at() throws for an id that is not in the table, so a message that asks for any other text
    // fails the test.
    auto text = [&table](UINT id) { return table.at(id); };
    core::PasswordRefusal r;
    r.field = PasswordField::Owner;
    r.characters = u"鍵";
    EXPECT_EQ(core::RefusalMessage(r, text), u"Owner: \"鍵\" U+9375.");
    // Adds the hint as a second line. It is switched off again for the last message, which shows
    // that the flag alone brings the hint and not the field.
    r.usableAt256 = true;
    r.field = PasswordField::Attach;
    EXPECT_EQ(core::RefusalMessage(r, text), u"Attach: \"鍵\" U+9375.\nTry AES-256.");
    r.field = PasswordField::Open;
    r.usableAt256 = false;
    EXPECT_EQ(core::RefusalMessage(r, text), u"Open: \"鍵\" U+9375.");
}

} // namespace

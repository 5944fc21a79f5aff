/*
 * Turns a POSIX or BCP 47 style locale name into a Windows language id. The name comes from the
 * environment; it is split into language, script and territory, brought to the tables' letter case
 * and looked up by language and territory first, with the script able to overrule the result. An
 * unlisted territory falls back to the language's main id, an unlisted language to US English.
 * Nothing is cached, so a change of the environment shows at the next call.
 */
#include "platform/Locale.h"

#include <cstdlib>

namespace {

struct LocaleRow {
    std::string_view language;  // lower case
    std::string_view territory; // upper case; empty: the language's main id
    LANGID id;
    std::string_view script = {}; // title case, for a language written in more than one script
};

// Each language needs a row with an empty territory; without it, a territory that is not listed
// would end in US English.
constexpr LocaleRow kLocales[] = {
    {"ar", "", 0x0401},           {"ar", "SA", 0x0401},         {"ar", "EG", 0x0C01},
    {"cs", "", 0x0405},           {"da", "", 0x0406},           {"de", "", 0x0407},
    {"de", "DE", 0x0407},         {"de", "CH", 0x0807},         {"de", "AT", 0x0C07},
    {"de", "LU", 0x1007},         {"de", "LI", 0x1407},         {"el", "", 0x0408},
    {"en", "", 0x0409},           {"en", "US", 0x0409},         {"en", "GB", 0x0809},
    {"en", "AU", 0x0C09},         {"en", "CA", 0x1009},         {"en", "NZ", 0x1409},
    {"en", "IE", 0x1809},         {"en", "ZA", 0x1C09},         {"en", "IN", 0x4009},
    {"en", "SG", 0x4809},         {"es", "", 0x0C0A},           {"es", "ES", 0x0C0A},
    {"es", "MX", 0x080A},         {"es", "AR", 0x2C0A},         {"fi", "", 0x040B},
    {"fr", "", 0x040C},           {"fr", "FR", 0x040C},         {"fr", "BE", 0x080C},
    {"fr", "CA", 0x0C0C},         {"fr", "CH", 0x100C},         {"fr", "LU", 0x140C},
    {"he", "", 0x040D},           {"hi", "", 0x0439},           {"hu", "", 0x040E},
    {"id", "", 0x0421},           {"it", "", 0x0410},           {"it", "CH", 0x0810},
    {"ja", "", 0x0411},           {"ja", "JP", 0x0411},         {"ko", "", 0x0412},
    {"ko", "KR", 0x0412},         {"nb", "", 0x0414},           {"no", "", 0x0414},
    {"nn", "", 0x0814},           {"nl", "", 0x0413},           {"nl", "BE", 0x0813},
    {"pl", "", 0x0415},           {"pt", "", 0x0816},           {"pt", "PT", 0x0816},
    {"pt", "BR", 0x0416},         {"ro", "", 0x0418},           {"ru", "", 0x0419},
    {"sk", "", 0x041B},           {"sv", "", 0x041D},           {"th", "", 0x041E},
    {"tr", "", 0x041F},           {"uk", "", 0x0422},           {"vi", "", 0x042A},
    {"zh", "", 0x0804, "Hans"},   {"zh", "CN", 0x0804, "Hans"}, {"zh", "SG", 0x0804, "Hans"},
    {"zh", "TW", 0x0404, "Hant"}, {"zh", "HK", 0x0C04, "Hant"}, {"zh", "MO", 0x1404, "Hant"},
};

// The id of a script when the territory does not settle it ("zh_Hant", "zh-Hans-HK").
struct ScriptRow {
    std::string_view language;
    std::string_view script;
    LANGID id;
};
constexpr ScriptRow kScripts[] = {
    {"zh", "Hans", 0x0804},
    {"zh", "Hant", 0x0404},
};

constexpr LANGID kEnglishUs = 0x0409;

// ASCII only and independent of the C locale, unlike tolower(), so the table lookup does not vary
// with the user's language.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string GetMessagesLocaleName()
{
    // The order is the POSIX precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. A
    // variable set to an empty string counts as unset.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return {};
}

LANGID LangIdFromLocaleName(std::string_view name)
{
    // language[_territory][.codeset][@modifier]; BCP 47 style "zh-Hans-CN" is taken too.
    name = name.substr(0, name.find_first_of(".@"));
    std::string language;
    std::string territory;
    std::string script;
    bool first = true;
    while (true) {
        const std::size_t next = name.find_first_of("_-");
        const std::string_view part = name.substr(0, next);
        if (first) {
            for (char c : part)
                language += Lower(c);
            first = false;
        } else if (part.size() == 4 && script.empty()) {
            // A later part of four characters is taken as the script, since territory codes are
            // shorter; "HANS" becomes "Hans" to match the tables.
            for (std::size_t i = 0; i < part.size(); ++i)
                script += i == 0 ? Upper(part[i]) : Lower(part[i]);
        } else if (territory.empty()) {
            for (char c : part)
                territory += Upper(c);
        }
        if (next == std::string_view::npos)
            break;
        name = name.substr(next + 1);
    }

    const LocaleRow* languageMain = nullptr;
    const LocaleRow* byTerritory = nullptr;
    for (const LocaleRow& row : kLocales) {
        if (row.language != language)
            continue;
        if (row.territory.empty())
            languageMain = &row;
        else if (row.territory == territory)
            byTerritory = &row;
    }
    // "de_AT" finds its own row, 0x0C07; "de_BE" has none and takes the main id of "de", 0x0407.
    const LocaleRow* found = byTerritory ? byTerritory : languageMain;
    if (!found)
        return kEnglishUs; // "C", "POSIX", empty, or a language the table does not know
    // A script that the territory does not use decides (Simplified Chinese in Hong Kong).
    if (!script.empty() && script != found->script) {
        // For "zh_Hans_HK" the territory row says Hant, so the id comes from here: 0x0804 instead
        // of 0x0C04. "zh_Hant_TW" agrees with its row and does not get this far.
        for (const ScriptRow& row : kScripts) {
            if (row.language == language && row.script == script)
                return row.id;
        }
    }
    // Also reached when the script has no row of its own: "en-Latn-GB" stays 0x0809.
    return found->id;
}

LANGID GetSystemDefaultLangID()
{
    return LangIdFromLocaleName(GetMessagesLocaleName());
}

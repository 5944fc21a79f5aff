// The system's default language, taken from the user's locale the way POSIX programs take it.
#pragma once

#include "platform/WinDefs.h"

#include <string>
#include <string_view>

constexpr LANGID LANG_CHINESE = 0x04;
constexpr LANGID LANG_ENGLISH = 0x09;
constexpr LANGID LANG_JAPANESE = 0x11;
constexpr LANGID PRIMARYLANGID(LANGID id)
{
    return static_cast<LANGID>(id & 0x3FF);
}

// The locale name that decides the language of messages: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG; empty when none is set.
std::string GetMessagesLocaleName();

// The Windows language id of a locale name such as "ja_JP.UTF-8", "de_DE@euro", "zh-Hans-CN" or
// "en". Encoding and modifier are ignored; a territory that the table does not know falls back to
// the language's main id. "C", "POSIX", an empty name and unknown languages give 1033 (English,
// United States).
// Chinese: the mainland, Singapore, the "Hans" script and a bare "zh" give 2052 (Simplified);
// Taiwan, Hong Kong, Macao and the "Hant" script give their Traditional Chinese ids (1028, 3076,
// 5124), which, being neither 1041 nor 2052, choose the English interface.
LANGID LangIdFromLocaleName(std::string_view name);

// The system's default language id: LangIdFromLocaleName(GetMessagesLocaleName()).
LANGID GetSystemDefaultLangID();

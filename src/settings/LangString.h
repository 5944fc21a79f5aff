// The localised texts: the process-wide current language, the three languages with their skin
// archives and help documents, and the text and message-box functions every window uses.
#pragma once

#include "platform/WinDefs.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr LANGID LANGID_CHINESE_SIMPLIFIED = 2052;
constexpr LANGID LANGID_ENGLISH_US = 1033;
constexpr LANGID LANGID_JAPANESE = 1041;

// Buffer sizes, terminator included: every text, and the paragraphs of the About box.
constexpr std::size_t LANG_TEXT_CAPACITY = 260;
constexpr std::size_t ABOUT_TEXT_CAPACITY = 1600;

// Makes `id` the language of every later lookup. 0 is the neutral language: lookups then take
// the table of the user's locale (NeutralLangId). Written by the UI thread, read by any thread.
void SetCurrentLangId(LANGID id);
LANGID GetCurrentLangId();

// The table a neutral lookup uses: Japanese for a Japanese locale, Simplified Chinese for any
// Chinese locale (Traditional included: closer to its readers than English), English otherwise.
LANGID NeutralLangId();

// Copies the text of string `id` in the current language into `buffer`, `capacity` characters
// with the terminator, cutting a longer text to capacity - 1 characters. True also for an id
// without text in an existing block (empty text). False, with the buffer untouched, when the
// current language has no block for `id` or there is no room for the terminator.
bool LoadLangString(char16_t* buffer, std::size_t capacity, UINT id);

// The whole text of string `id` in the current language; empty when there is none.
std::u16string LangString(UINT id);

// `pattern` with each placeholder %1 to %9 replaced by the argument of that number (positional,
// so that a translation may reorder them) and "%%" by "%". A placeholder without an argument, and
// any other "%", is kept as it stands; an argument's own "%" is never read as a placeholder.
std::u16string FormatLangText(const std::u16string& pattern, const std::vector<std::u16string>& arguments);

// The text of string `id` in the current language, formatted with `arguments` (FormatLangText).
std::u16string LangString(UINT id, const std::vector<std::u16string>& arguments);

// The same in the table of `language` whatever the current one is (output for scripts, which
// never changes with the language); empty when that table has no text for `id`.
std::u16string LangStringIn(LANGID language, UINT id, const std::vector<std::u16string>& arguments = {});

// Why a file could not be read or written, for the errno of the call that failed, as a sentence in
// the current language: permission denied, read-only disk, full disk, missing folder, or else the
// system's own text after "The system reports:". Empty for 0.
std::u16string SystemErrorText(int error);
// The same in the table of `language` (English: with the system's untranslated text).
std::u16string SystemErrorTextIn(LANGID language, int error);

// Shows a message box over `owner` (may be null) with the texts of `textId` and `captionId`
// (core::ids::Wrong when `captionId` is core::ids::WrongCaption, 0), each read into its own 260-character
// buffer, and returns the button pressed. Goes through ShowMessageBox, so it may be called from any thread.
int ShowLangMessage(HWND owner, UINT textId, UINT captionId, UINT flags);

// The same with the text formatted with `arguments` (FormatLangText). The whole text is used, so
// arguments such as file names may take it past the 260-character buffer of the plain form.
int ShowLangMessage(HWND owner, UINT textId, UINT captionId, UINT flags,
                    const std::vector<std::u16string>& arguments);

// A question with buttons of its own: pairs of (answer, string id of its label) from left to
// right; `defaultId` answers Return, `escapeId` Escape and closing (ShowMessageBoxButtons).
int ShowLangQuestion(HWND owner, UINT textId, UINT captionId, UINT flags,
                     const std::vector<std::u16string>& arguments,
                     const std::vector<std::pair<int, UINT>>& buttons, int defaultId, int escapeId);

// The languages by the index that the settings file and the language dialog use; every other
// index stands for English.
constexpr int kLanguageChinese = 0; // Simplified Chinese
constexpr int kLanguageEnglish = 1;
constexpr int kLanguageJapanese = 2;
// The highest "Lang" of the settings file that the start-up takes as it stands.
constexpr int kLastStoredLanguage = 3;

LANGID LanguageIdForIndex(int index);
// The index for a language code of the command line: "zh", "ja", anything else English.
int LanguageIndexForCode(std::string_view code);
// "TessaroCN.zip", "TessaroEN.zip" or "TessaroJP.zip".
std::u16string SkinArchiveForIndex(int index);
// "doc/Tessaro_Help_CN.doc" and its EN and JP siblings, relative to the executable's folder.
std::u16string HelpDocumentForIndex(int index);
// The same help as a web page: "doc/Tessaro_Help_CN.html" and its EN and JP siblings.
std::u16string HelpPageForIndex(int index);
// The language index for the system's default language: 1041 gives 2, 2052 gives 0, any other 1.
int LanguageIndexForSystemLangId(LANGID systemLangId);

#include "settings/LangString.h"

#include "core/StringIds.h"
#include "platform/Locale.h"
#include "platform/MessageBox.h"
#include "platform/Utf8.h"
#include "settings/StringTableData.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Read without a lock by the worker and intake threads; a relaxed atomic keeps that well defined.
std::atomic<LANGID> g_currentLangId{0};

// Sixteen consecutive ids share a block: the block number is id / 16 + 1 and the entry is id % 16,
// so id 100 is entry 4 of block 7.
constexpr std::size_t kEntriesPerBlock = 16;

} // namespace

const StringBlock* FindStringBlock(LANGID langId, WORD blockId)
{
    for (const StringBlock& block : EmbeddedStringBlocks()) {
        if (block.langId == langId && block.blockId == blockId)
            return &block;
    }
    return nullptr;
}

namespace {

// Locates entry `entry` of a block; false when the block is too short to be one or the walk
// would leave it.
bool FindBlockEntry(const char16_t* data, std::size_t bytes, unsigned entry, const char16_t** chars,
                    std::size_t* length)
{
    if (!data || bytes <= 2 || entry >= kEntriesPerBlock)
        return false;
    const std::size_t units = bytes / sizeof(char16_t);
    std::size_t at = 0;
    // An entry is one unit holding its length, then that many characters without a terminator, so
    // entry n is reached by stepping over the n entries before it. With lengths 3, 0 and 5 the
    // entries start at units 0, 4 and 5.
    for (unsigned skipped = 0; skipped < entry; ++skipped) {
        // A length read in the step before may lead past the block, so the position is tested
        // before it is read.
        if (at >= units)
            return false;
        at += 1 + static_cast<std::size_t>(data[at]);
    }
    // The characters must fit as well as the length. An entry of length 0 in the last unit passes
    // and gives an empty text, not a failure.
    if (at >= units || at + 1 + static_cast<std::size_t>(data[at]) > units)
        return false;
    *chars = data + at + 1;
    *length = data[at];
    return true;
}

const StringBlock* CurrentBlockOf(UINT id)
{
    if (id > 0xFFFF)
        return nullptr; // string ids are 16-bit; no block can hold this one
    LANGID langId = GetCurrentLangId();
    if (langId == 0)
        langId = NeutralLangId();
    // The largest id, 65535, gives block 4096, so the cast to WORD loses nothing.
    return FindStringBlock(langId, static_cast<WORD>(id / kEntriesPerBlock + 1));
}

} // namespace

bool CopyStringBlockEntry(const char16_t* data, std::size_t bytes, unsigned entry, char16_t* buffer,
                          std::size_t capacity)
{
    const char16_t* chars = nullptr;
    std::size_t length = 0;
    if (!buffer || capacity == 0 || !FindBlockEntry(data, bytes, entry, &chars, &length))
        return false;
    // One place is kept for the terminator: a capacity of 260 takes at most 259 characters.
    const std::size_t copied = std::min(length, capacity - 1);
    std::copy_n(chars, copied, buffer);
    buffer[copied] = u'\0';
    return true;
}

void SetCurrentLangId(LANGID id)
{
    // The store publishes nothing but the number: a reader sees the old or the new id and may not
    // assume that other data written before it is visible.
    g_currentLangId.store(id, std::memory_order_relaxed);
}

LANGID GetCurrentLangId()
{
    return g_currentLangId.load(std::memory_order_relaxed);
}

LANGID NeutralLangId()
{
    // The sublanguage is dropped before the comparison, so 1028 and 2052 both count as Chinese.
    switch (PRIMARYLANGID(GetSystemDefaultLangID())) {
    case LANG_JAPANESE:
        return LANGID_JAPANESE;
    case LANG_CHINESE:
        return LANGID_CHINESE_SIMPLIFIED;
    default:
        return LANGID_ENGLISH_US;
    }
}

bool LoadLangString(char16_t* buffer, std::size_t capacity, UINT id)
{
    const StringBlock* block = CurrentBlockOf(id);
    return block && CopyStringBlockEntry(block->data, block->bytes, id % kEntriesPerBlock, buffer, capacity);
}

std::u16string LangString(UINT id)
{
    const StringBlock* block = CurrentBlockOf(id);
    const char16_t* chars = nullptr;
    std::size_t length = 0;
    if (!block || !FindBlockEntry(block->data, block->bytes, id % kEntriesPerBlock, &chars, &length))
        return {};
    return std::u16string(chars, length);
}

std::u16string FormatLangText(const std::u16string& pattern, const std::vector<std::u16string>& arguments)
{
    std::u16string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Past the end this reads as NUL, so a "%" in last place matches neither special case and
        // is copied.
        const char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : u'\0';
        if (pattern[i] == u'%' && next == u'%') {
            // Both characters are used up, so the second "%" cannot begin a placeholder: "%%1"
            // gives "%1" even when there is a first argument.
            out += u'%';
            ++i;
        } else if (pattern[i] == u'%' && next >= u'1' && next <= u'9' &&
                   static_cast<std::size_t>(next - u'1') < arguments.size()) {
            out += arguments[static_cast<std::size_t>(next - u'1')];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::u16string LangString(UINT id, const std::vector<std::u16string>& arguments)
{
    return FormatLangText(LangString(id), arguments);
}

std::u16string LangStringIn(LANGID language, UINT id, const std::vector<std::u16string>& arguments)
{
    if (id > 0xFFFF)
        return {};
    // Unlike in CurrentBlockOf, a language of 0 is looked up as it stands and is not replaced by
    // the neutral language.
    const StringBlock* block = FindStringBlock(language, static_cast<WORD>(id / kEntriesPerBlock + 1));
    const char16_t* chars = nullptr;
    std::size_t length = 0;
    if (!block || !FindBlockEntry(block->data, block->bytes, id % kEntriesPerBlock, &chars, &length))
        return {};
    return FormatLangText(std::u16string(chars, length), arguments);
}

int ShowLangMessage(HWND owner, UINT textId, UINT captionId, UINT flags,
                    const std::vector<std::u16string>& arguments)
{
    // Zeroed because LoadLangString leaves the buffer alone when it fails; the box then gets an
    // empty caption instead of stray characters.
    char16_t caption[LANG_TEXT_CAPACITY] = {};
    LoadLangString(caption, LANG_TEXT_CAPACITY,
                   captionId == core::ids::WrongCaption ? core::ids::Wrong : captionId);
    return ShowMessageBox(owner, LangString(textId, arguments), caption, flags);
}

int ShowLangMessage(HWND owner, UINT textId, UINT captionId, UINT flags)
{
    char16_t text[LANG_TEXT_CAPACITY] = {};
    char16_t caption[LANG_TEXT_CAPACITY] = {};
    LoadLangString(text, LANG_TEXT_CAPACITY, textId);
    LoadLangString(caption, LANG_TEXT_CAPACITY,
                   captionId == core::ids::WrongCaption ? core::ids::Wrong : captionId);
    return ShowMessageBox(owner, text, caption, flags);
}

int ShowLangQuestion(HWND owner, UINT textId, UINT captionId, UINT flags,
                     const std::vector<std::u16string>& arguments,
                     const std::vector<std::pair<int, UINT>>& buttons, int defaultId, int escapeId)
{
    std::vector<MessageBoxButton> labelled;
    for (const auto& [answer, labelId] : buttons)
        labelled.push_back({answer, LangString(labelId)});
    return ShowMessageBoxButtons(
        owner, LangString(textId, arguments),
        LangString(captionId == core::ids::WrongCaption ? core::ids::Wrong : captionId), flags, labelled,
        defaultId, escapeId);
}

LANGID LanguageIdForIndex(int index)
{
    switch (index) {
    case kLanguageChinese:
        return LANGID_CHINESE_SIMPLIFIED;
    case kLanguageJapanese:
        return LANGID_JAPANESE;
    default:
        return LANGID_ENGLISH_US;
    }
}

std::u16string SkinArchiveForIndex(int index)
{
    switch (index) {
    case kLanguageChinese:
        return u"TessaroCN.zip";
    case kLanguageJapanese:
        return u"TessaroJP.zip";
    default:
        return u"TessaroEN.zip";
    }
}

std::u16string HelpDocumentForIndex(int index)
{
    switch (index) {
    case kLanguageChinese:
        return u"doc/Tessaro_Help_CN.doc";
    case kLanguageJapanese:
        return u"doc/Tessaro_Help_JP.doc";
    default:
        return u"doc/Tessaro_Help_EN.doc";
    }
}

std::u16string HelpPageForIndex(int index)
{
    std::u16string page = HelpDocumentForIndex(index);
    return page.substr(0, page.size() - 4) + u".html";
}

int LanguageIndexForSystemLangId(LANGID systemLangId)
{
    switch (systemLangId) {
    case LANGID_CHINESE_SIMPLIFIED:
        return kLanguageChinese;
    case LANGID_JAPANESE:
        return kLanguageJapanese;
    default:
        return kLanguageEnglish;
    }
}

int LanguageIndexForCode(std::string_view code)
{
    return code == "zh" ? kLanguageChinese : code == "ja" ? kLanguageJapanese : kLanguageEnglish;
}

std::u16string SystemErrorText(int error)
{
    LANGID language = GetCurrentLangId();
    // The neutral 0 is resolved first, since SystemErrorTextIn uses the language both as a table
    // key and in its test for English.
    return SystemErrorTextIn(language == 0 ? NeutralLangId() : language, error);
}

std::u16string SystemErrorTextIn(LANGID language, int error)
{
    switch (error) {
    case 0:
        return {};
    case EACCES:
    case EPERM:
        return LangStringIn(language, core::ids::ReasonPermissionDenied);
    case EROFS:
        return LangStringIn(language, core::ids::ReasonReadOnlyDisk);
    case ENOSPC:
    case EDQUOT:
        return LangStringIn(language, core::ids::ReasonDiskFull);
    case ENOENT:
        // The callers read files as well as folders: which of the two is missing is not known.
        return LangStringIn(language, core::ids::ReasonNoSuchFileOrFolder);
    case ENOTDIR:
        return LangStringIn(language, core::ids::ReasonNoSuchFolder);
    default: {
        // The system's own text: in the locale's language, or untranslated for English.
        const char* text = language == LANGID_ENGLISH_US ? strerrordesc_np(error) : nullptr;
        // strerrordesc_np gives null for a number it does not know; strerror then supplies the
        // text, as it does for the other languages.
        return LangStringIn(language, core::ids::ReasonSystemSays) + u" " +
               Utf8ToUtf16(text ? text : std::strerror(error));
    }
    }
}

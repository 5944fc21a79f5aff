/*
 * Checks the path from a language and a text id to the words shown: embedded blocks of sixteen
 * counted strings are searched, an entry is copied into a bounded buffer, placeholders are filled
 * in, and a message box handler receives the result. The expected ids are derived from the named
 * ids plus the About range, and the ids without a text or without a block follow from that list by
 * dividing by sixteen. Language, locale variables and message box handler are shared by the whole
 * process, so the fixture saves them before a test and puts them back afterwards. A lookup uses
 * the language current at that moment, so tests switch the language first and then load. The last
 * tests cover the plain tables that map a language index to its id and files.
 */
#include "settings/LangString.h"

#include "core/StringIds.h"
#include "platform/MessageBox.h"
#include "platform/Utf8.h"
#include "settings/StringTableData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The languages the tests loop over. The block layout test also counts on there being three of
// them, so a further language needs a change there too.
constexpr LANGID kLanguages[] = {LANGID_ENGLISH_US, LANGID_JAPANESE, LANGID_CHINESE_SIMPLIFIED};

namespace ids = core::ids;

// Every id that should have a text: the ids core/StringIds.h names, and the About paragraphs
// between its first and its last.
std::vector<UINT> IdsWithText()
{
    // A set, because an About paragraph may also have a name of its own: such an id is kept once,
    // and the returned list is ascending.
    std::set<UINT> found;
    for (const NamedStringId& named : NamedStringIds())
        found.insert(named.id);
    // Both ends of the range belong to it, so AboutLast is included.
    for (UINT id = ids::AboutFirst; id <= ids::AboutLast; ++id)
        found.insert(id);
    return {found.begin(), found.end()};
}

// About paragraphs are held to other rules than the rest: they are loaded with a larger capacity,
// and their translations may break lines in other places.
bool IsAboutParagraph(UINT id)
{
    return id >= ids::AboutFirst && id <= ids::AboutLast;
}

// The command line's help, read whole (LangStringIn): only the table's own limit holds.
bool IsBatchHelpText(UINT id)
{
    return id >= ids::BatchHelpFirst && id <= ids::BatchHelpLast;
}

// The ids of the tables' blocks that have no text (between texts of the same block), and ids
// whose block does not exist at all.
std::vector<UINT> EmptyEntriesOfExistingBlocks()
{
    const std::vector<UINT> withText = IdsWithText();
    const std::set<UINT> texts(withText.begin(), withText.end());
    std::set<UINT> blocks;
    // Dividing by 16 gives a block number counted from zero: 102 / 16 is 6, the block of ids 96 to
    // 111. The embedded blocks themselves are numbered from one, so the same block has blockId 7
    // there.
    for (UINT id : texts)
        blocks.insert(id / 16);
    std::vector<UINT> empty;
    // Walks the sixteen ids of a block that has at least one text and keeps those without one. For
    // block 6 these are the ids from 96 to 111 that are not in texts.
    for (UINT block : blocks)
        for (UINT id = block * 16; id < block * 16 + 16; ++id)
            if (!texts.count(id))
                empty.push_back(id);
    return empty;
}

// Complements EmptyEntriesOfExistingBlocks: here the whole block is absent, so a lookup must fail,
// while an empty entry of an existing block must succeed with an empty text.
std::vector<UINT> IdsWithoutBlock()
{
    const std::vector<UINT> withText = IdsWithText();
    std::set<UINT> blocks;
    for (UINT id : withText)
        blocks.insert(id / 16);
    std::vector<UINT> without;
    // The counter has to be wider than 16 bits. A 16-bit one would wrap from 0xFFFF to 0 and the
    // loop would not end.
    for (UINT id = 0; id <= 0xFFFF; ++id)
        if (!blocks.count(id / 16))
            without.push_back(id);
    return without;
}

// Comparisons go through UTF-8 so that a failed expectation prints the text in readable form
// instead of as a list of code units.
std::string Utf8(const std::u16string& text)
{
    return Utf16ToUtf8(text);
}

// Each test starts in English with the locale it sets, and leaves the language, the locale
// variables and the message-box handler as it found them.
class LangStrings : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            // The value is copied at once, because the pointer from getenv may become invalid when
            // a test calls setenv. An unset variable is stored as nullopt, which keeps it apart
            // from one set to an empty text.
            m_savedEnv.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        m_savedLang = GetCurrentLangId();
        // The setter hands back the handler it replaces, so saving the old one and clearing it is
        // a single step.
        m_savedHandler = SetMessageBoxHandler({});
        SetCurrentLangId(LANGID_ENGLISH_US);
    }
    void TearDown() override
    {
        // Handlers installed by the tests capture local variables of the test body by reference.
        // Those are gone once the body has returned, so the handler must be replaced here and not
        // left for a later test.
        SetMessageBoxHandler(m_savedHandler);
        SetCurrentLangId(m_savedLang);
        for (const auto& [name, value] : m_savedEnv) {
            // A variable that was unset before is removed again, since setting it to an empty text
            // would not be the same state.
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Makes LANG the variable that decides the locale. LC_ALL and LC_MESSAGES take precedence over
    // it, so a value inherited from the machine running the tests would otherwise hide the one
    // under test.
    static void SetLocale(const char* lang)
    {
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", lang, 1);
    }
    // Loads a text in the current language through a caller-sized buffer. A failed lookup comes
    // back as "<missing>", which keeps it distinct from an entry that exists but is empty. A text
    // that does not fit comes back cut, so callers with long texts pass a larger capacity.
    static std::u16string Load(UINT id, std::size_t capacity = LANG_TEXT_CAPACITY)
    {
        // Filled with '#' so that old zeros cannot pass for a terminator: the string built below
        // ends where the loader wrote one.
        std::vector<char16_t> buffer(capacity + 1, u'#');
        if (!LoadLangString(buffer.data(), capacity, id))
            return u"<missing>";
        return std::u16string(buffer.data());
    }

    // Pairs of variable name and former value, where nullopt means the variable was not set.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnv;
    LANGID m_savedLang = 0;
    MessageBoxHandler m_savedHandler;
};

TEST_F(LangStrings, EveryNamedIdHasATextInEveryLanguage)
{
    // With an empty list of names the loops below would still run over the About range and could
    // pass without having checked a single named id.
    ASSERT_FALSE(NamedStringIds().empty());
    for (LANGID lang : kLanguages) {
        SetCurrentLangId(lang);
        for (UINT id : IdsWithText()) {
            // The capacities count the terminator as well, so a text fits when its length is below
            // the capacity: 260 units hold at most 259 characters. The help texts are not read
            // through a fixed buffer, hence the much larger bound.
            const std::size_t capacity = IsAboutParagraph(id)  ? ABOUT_TEXT_CAPACITY
                                         : IsBatchHelpText(id) ? 0xFFFF
                                                               : LANG_TEXT_CAPACITY;
            const std::u16string text = Load(id, capacity);
            EXPECT_NE(text, u"<missing>") << "lang " << lang << " id " << id;
            EXPECT_FALSE(text.empty()) << "lang " << lang << " id " << id;
            // Nothing is cut by the buffers its callers use.
            EXPECT_LT(LangString(id).size(), capacity) << "lang " << lang << " id " << id;
        }
    }
}

// A text without a name can only be reached by its number.
TEST_F(LangStrings, EveryTextOfTheTablesHasAName)
{
    const std::vector<UINT> withText = IdsWithText();
    const std::set<UINT> named(withText.begin(), withText.end());
    for (const StringBlock& block : EmbeddedStringBlocks()) {
        // Position in 16-bit units, not bytes. An entry is one unit holding the length, followed
        // by that many units of text without a terminator.
        std::size_t at = 0;
        for (UINT entry = 0; entry < 16 && at < block.bytes / 2; ++entry) {
            // Turns the one-based block number back into an id: block 7, entry 6 gives (7 - 1) *
            // 16 + 6 = 102.
            const UINT id = (block.blockId - 1u) * 16u + entry;
            EXPECT_TRUE(block.data[at] == 0 || named.count(id)) << "lang " << block.langId << " id " << id;
            // Steps over the length unit and the text. An empty entry has length 0 and moves the
            // position by one.
            at += 1 + block.data[at];
        }
    }
}

TEST_F(LangStrings, EnglishTextsAreTheProgramsOwn)
{
    // The texts are compared exactly, spaces and line breaks included, so changing an English text
    // means changing its row here. Ids that share the same words have separate rows, because their
    // entries are separate and could drift apart.
    const std::pair<UINT, std::u16string> expected[] = {
        {ids::AlreadyRunning, u"Program has been running."},
        {ids::CreatingMutexFailed, u"Creating mutex failed!"},
        {ids::InvalidPassword, u"Invalid password or permission not enough!"},
        {ids::MissingAttachPassword, u"Invalid password for opening the attachment."},
        {ids::StateFailed, u"Failed"},
        {ids::EmptyList, u"Please add PDF files to be converted."},
        {ids::NeedsDecrypt, u"Some PDF files need to decrypt."},
        {ids::WouldCoverSource,
         u"Don't cover source file.\nSource file will be destroyed if an error occurs."},
        {ids::CancelText, u"Cancel"},
        {ids::StartText, u"Start"},
        {ids::CustomFolderDefault, u"Custom folder (default: same as the source file)"},
        {ids::CustomFolder, u"Custom folder"},
        {ids::NoPassword, u"The file has no password."},
        {ids::DecryptFirst, u"Protected by a password: decrypt it first."},
        {ids::HeapAllocationError, u"Heap memory allocation error."},
        {ids::StartText2, u"Start"},
        {ids::SelectFolderTitle, u"Select the folder you want to add:"},
        {ids::FolderAddsNothing,
         u"This folder does not match the format of the file or the file already exists!"},
        {ids::Notice, u"Notice"},
        {ids::AddOutputFolder, u"Add output folder:"},
        {ids::Unobtainable, u"Unobtainable"},
        {ids::DecryptAndRetry, u"Please decrypt the file and try again."},
        {ids::InvalidPdf, u"Invalid PDF file!"},
        {ids::FileCannotBeOpened, u"File can't be open!"},
        {ids::InputPassword, u"Please input the password!"},
        {ids::DecryptSuccessfully, u"Decrypt successfully!"},
        {ids::InvalidPermissionPassword, u"Invalid permission password, retry please."},
        {ids::PasswordNotCorrect, u"Password is not correct, retry please."},
        {ids::ProgramAlreadyRunning, u"The program is already running"},
        {ids::Warning, u"Warning"},
        {ids::NotPdf, u"Invalid folder! Only PDF file can be accepted."},
        {ids::FileExistsShort, u"File exists!"},
        {ids::StateUnencrypted, u"Unencrypted"},
        {ids::StateEncrypted, u"Encrypted"},
        {ids::StateEncryptedOwner, u"Encrypted(owner)"},
        {ids::StateDecrypted, u"Decrypted"},
        {ids::StateWaitingDecryption, u"Waiting decryption"},
        {ids::StateWaitingConversion, u"Waiting conversion"},
        {ids::StateConverting, u"Converting..."},
        {ids::StateCompleted, u"Completed"},
        {ids::StateInvalidFile, u"Invalid PDF file!"},
        {ids::DecryptFileFirst, u"Please decrypt the file and try again."},
        {ids::InvalidPath, u"Invalid Path!"},
        {ids::Success, u"Success!"},
        {ids::DecryptFileFirst2, u"Please decrypt the file and try again."},
        {ids::FailedToAddFile, u"Failed to add file!"},
        {ids::Wrong, u"Wrong"},
        {ids::InvalidPasswordOrPermission, u"Invalid password or permission not enough!"},
        {ids::InputPageRange, u"Please input pagerange."},
        {ids::InvalidPageRange, u"Invalid pagerange input."},
        {ids::SaveAsSourceFile, u"Save as source file"},
        {ids::WillCoverSource,
         u"Your saving settings will cover source file.\n\nDate will append to source file name."},
        {ids::FileExists, u"The file exists. Replace it?"},
        {ids::SaveFailed, u"Saving file failed."},
        {ids::PageRangeError, u"Pagerange error!"},
        {ids::PasswordError, u"Password error!"},
        {ids::CannotRead, u"File can't be read."},
        {ids::CannotWrite, u"File can't be written."},
        {ids::CannotOpen, u"File can't be open."},
        {ids::CannotClose, u"File can't be closed."},
        {ids::ParameterError, u"Parameter error."},
        {ids::OutOfMemory, u"Not enough memory."},
        {ids::ImageError, u"Can't get the image file."},
        {ids::FontError, u"Get font error!"},
        {ids::OtherError, u"Other error, try again please."},
        {ids::OpenPasswordRequired, u"Password is required to open the file."},
        {ids::OpenPasswordNotRequired, u"Password is not required."},
        {ids::EncryptAllDescription,
         u"All contents of the document will be encrypted and search engines will not be able to access "
         u"the document's metadata."},
        {ids::EncryptAllButMetadataDescription,
         u"All contents of the document will be encrypted but search engines will still be able to "
         u"access the document's metadata."},
        {ids::EncryptAttachmentsDescription,
         u"Encrypt only file attachments while they are stored in this document. The rest of the "
         u"document will be left unencrypted."},
        {ids::AttachPasswordLabel, u"Set a password for file attachments"},
        {ids::AttachPasswordRequired, u"A password is required to open the file attachments."},
        {ids::ChangeLayoutFormsSigning40,
         u"Page layout, filling in forms and signing existing signature fields"},
        {ids::PrintLowResolution40, u"Low resolution (150 dpi)"},
        {ids::ChangeFormsSigning40, u"Filling in form fields and signing existing signature fields"},
        {ids::ChangeAssembly40, u"Inserting, deleting and rotating pages"},
        {ids::NeedAttachPassword, u"Please input a password for opening file attachments!"},
        {ids::NeedOpenPassword, u"Please input a password to open the file!"},
        {ids::NeedOwnerPassword, u"Please input a password to set permissions!"},
        {ids::SamePasswords, u"The two passwords can't be the same, please reset."},
        {ids::SaveSuccessfully, u"The settings were saved."},
        {ids::CopyAndAccessLabel,
         u"Enable copying of text, images and other content, and access for the visually impaired"},
        {ids::CopyLabel, u"Enable copying of the text, images and other content"},
        {ids::RequireOpenPasswordLabel, u"Require a password to open the document"},
    };
    // Loads with the default capacity, so a row of 260 characters or more would be cut and fail.
    for (const auto& [id, text] : expected)
        EXPECT_EQ(Utf8(Load(id)), Utf8(text)) << "id " << id;
}

TEST_F(LangStrings, ExampleRowsInJapaneseAndChinese)
{
    struct Row {
        UINT id;
        std::u16string japanese, chinese;
    };
    const Row rows[] = {
        {ids::AlreadyRunning, u"プログラムは動作された!", u"已经有一个程序在运行！"},
        {ids::Notice, u"提示", u"提示"},
        {ids::StateCompleted, u"変換終了", u"转换完成"},
        {ids::Wrong, u"エラー", u"错误"},
    };
    // The language is switched twice within a row, so both translations of an id are checked
    // before the next one.
    for (const Row& row : rows) {
        SetCurrentLangId(LANGID_JAPANESE);
        EXPECT_EQ(Utf8(Load(row.id)), Utf8(row.japanese)) << "id " << row.id;
        SetCurrentLangId(LANGID_CHINESE_SIMPLIFIED);
        EXPECT_EQ(Utf8(Load(row.id)), Utf8(row.chinese)) << "id " << row.id;
    }
}

TEST_F(LangStrings, TranslationsAreWrittenInTheirOwnScriptAndKeepTheLineBreaks)
{
    // The range 0x3040 to 0x9FFF takes in hiragana, katakana and the common Chinese characters.
    // One such character is enough, so a translation may still contain Latin words such as PDF.
    const auto hasCjk = [](const std::u16string& text) {
        return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x3040 && c <= 0x9FFF; });
    };
    const auto breaks = [](const std::u16string& text) {
        return std::count(text.begin(), text.end(), u'\n');
    };
    for (UINT id : IdsWithText()) {
        // Has to be set again for each id, because the inner loop leaves Chinese as the current
        // language.
        SetCurrentLangId(LANGID_ENGLISH_US);
        const std::u16string english = LangString(id);
        for (LANGID lang : {LANGID_JAPANESE, LANGID_CHINESE_SIMPLIFIED}) {
            SetCurrentLangId(lang);
            const std::u16string text = LangString(id);
            EXPECT_TRUE(hasCjk(text)) << "lang " << lang << " id " << id << ": " << Utf8(text);
            EXPECT_NE(text, english) << "lang " << lang << " id " << id;
            // Long paragraphs may be broken elsewhere in a translation, so for them the count is
            // not compared; the loop further down merely requires at least one break.
            if (!IsAboutParagraph(id)) {
                EXPECT_EQ(breaks(text), breaks(english)) << "lang " << lang << " id " << id;
            }
        }
    }
    for (LANGID lang : kLanguages) {
        SetCurrentLangId(lang);
        // Counting breaks cannot tell two in a row from two apart, so the blank line inside this
        // text is checked by itself.
        EXPECT_NE(LangString(ids::WillCoverSource).find(u"\n\n"), std::u16string::npos) << "lang " << lang;
        for (UINT id = ids::AboutFirst; id <= ids::AboutLast; ++id)
            EXPECT_GT(breaks(LangString(id)), 0) << "lang " << lang << " id " << id;
    }
}

// A translation that drops or renumbers a placeholder would show a wrong number or a raw "%2".
TEST_F(LangStrings, TranslationsKeepThePlaceholdersOfTheEnglishText)
{
    // Collects the digits of the placeholders as a multiset: their order does not matter, but a
    // repeated one counts twice. "%1 of %2" and "%2 件中 %1 件" both give {1, 2}, while "%1%1" gives
    // {1, 1}.
    const auto placeholders = [](const std::u16string& text) {
        std::multiset<char16_t> found;
        // Written as i + 1 < size, since size - 1 would wrap to a huge number for an empty text.
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            // A doubled "%" stands for a literal one, so both characters are skipped together. In
            // "100%%1" the second "%" is therefore not read with the 1 as a placeholder.
            if (text[i] == u'%' && text[i + 1] == u'%')
                ++i;
            else if (text[i] == u'%' && text[i + 1] >= u'1' && text[i + 1] <= u'9')
                found.insert(text[i + 1]);
        }
        return found;
    };
    for (UINT id : IdsWithText()) {
        SetCurrentLangId(LANGID_ENGLISH_US);
        const std::multiset<char16_t> english = placeholders(LangString(id));
        for (LANGID lang : {LANGID_JAPANESE, LANGID_CHINESE_SIMPLIFIED}) {
            SetCurrentLangId(lang);
            EXPECT_EQ(placeholders(LangString(id)), english) << "lang " << lang << " id " << id;
        }
    }
}

// Chinese text takes the full-width comma, colon, semicolon, question mark and brackets; the
// half-width ones beside a Chinese character read as a slip. The usage lines of the command line
// keep the half-width colon of their kind ("用法: tessaro-batch ...").
TEST_F(LangStrings, ChineseAndJapaneseTextsUseFullWidthPunctuation)
{
    // Besides the characters themselves, the ranges take in kana and the full-width punctuation,
    // so a half-width mark next to a full-width one is caught too. The Japanese loop below relies
    // on the kana being included.
    const auto chinese = [](char16_t c) {
        return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF);
    };
    SetCurrentLangId(LANGID_CHINESE_SIMPLIFIED);
    for (UINT id : IdsWithText()) {
        if (IsBatchHelpText(id))
            continue;
        const std::u16string text = LangString(id);
        // Searching backwards from position 0 can match at the very start alone, which makes this
        // a test for a prefix.
        if (text.rfind(u"用法", 0) == 0)
            continue;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (std::u16string_view(u",:;?()").find(text[i]) == std::u16string_view::npos)
                continue;
            // Neighbours are looked at on both sides, with the ends of the text counting as none.
            // A mark between Latin letters or digits, as in "12:30", is accepted.
            const bool before = i > 0 && chinese(text[i - 1]);
            const bool after = i + 1 < text.size() && chinese(text[i + 1]);
            EXPECT_FALSE(before || after) << "id " << id << " at " << i << ": " << Utf8(text);
        }
    }
    // Japanese questions and exclamations end in the full-width mark too (the half-width colon of
    // technical text is usual there). The text of a second start is the program's own as it stands.
    SetCurrentLangId(LANGID_JAPANESE);
    // Here the character before the mark is what counts, so the loop starts at 1: a mark in first
    // place has nothing before it.
    for (UINT id : IdsWithText()) {
        if (IsBatchHelpText(id) || id == ids::AlreadyRunning)
            continue;
        const std::u16string text = LangString(id);
        for (std::size_t i = 1; i < text.size(); ++i)
            if (text[i] == u'?' || text[i] == u'!') {
                EXPECT_FALSE(chinese(text[i - 1])) << "id " << id << " at " << i << ": " << Utf8(text);
            }
    }
}

TEST(FormatLangText, ArgumentsGoWhereTheirNumberStands)
{
    struct Row {
        std::u16string pattern;
        std::vector<std::u16string> arguments;
        std::u16string expected;
    };
    // Numbers count from one, so with the arguments "3" and "5" the placeholder "%2" takes "5".
    // The row with "%9" passes nine arguments to cover the highest single digit.
    const Row rows[] = {
        {u"%1 of %2", {u"3", u"5"}, u"3 of 5"},
        {u"%2 件中 %1 件", {u"3", u"5"}, u"5 件中 3 件"}, // a translation may reorder them
        {u"%1%1", {u"a"}, u"aa"},
        {u"100%% of %1", {u"2"}, u"100% of 2"},
        {u"%3 and %1", {u"a"}, u"%3 and a"},    // no third argument: kept as written
        {u"50% off, %", {u"x"}, u"50% off, %"}, // a "%" that starts no placeholder
        {u"%1", {u"%2"}, u"%2"},                // an argument is never read again
        {u"", {u"x"}, u""},
        {u"%9", {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"nine"}, u"nine"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Utf8(FormatLangText(row.pattern, row.arguments)), Utf8(row.expected)) << Utf8(row.pattern);
}

TEST_F(LangStrings, ShowLangMessageWithArgumentsFormatsTheWholeText)
{
    std::vector<std::pair<std::u16string, std::u16string>> shown;
    // Records what would have been shown. The returned IDOK must come back out of ShowLangMessage,
    // which the first call checks.
    SetMessageBoxHandler([&](HWND, const std::u16string& text, const std::u16string& caption, UINT) {
        shown.emplace_back(text, caption);
        return IDOK;
    });
    const std::u16string longName(300, u'x'); // past the plain form's 260-character buffer
    SetCurrentLangId(LANGID_ENGLISH_US);
    EXPECT_EQ(ShowLangMessage(nullptr, ids::FilesNotConverted, ids::Warning, MB_OK, {u"2", u"7"}), IDOK);
    ShowLangMessage(nullptr, ids::FilesNotConverted, ids::WrongCaption, MB_OK, {longName, u"7"});
    SetCurrentLangId(LANGID_JAPANESE);
    ShowLangMessage(nullptr, ids::FilesNotConverted, ids::Warning, MB_OK, {u"2", u"7"});
    // An assertion that stops the test, because the entries are accessed by index below.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(Utf8(shown[0].first), "Files not converted: 2 of 7.\nThe list shows which ones.");
    EXPECT_EQ(Utf8(shown[0].second), "Warning");
    EXPECT_NE(shown[1].first.find(longName + u" of 7."), std::u16string::npos);
    EXPECT_EQ(Utf8(shown[1].second), "Wrong");
    // Japanese names the total first, so the same arguments "2" and "7" appear in reverse order.
    // The check covers the start of the text and leaves the rest of the wording open.
    EXPECT_EQ(Utf8(shown[2].first).rfind("7 件中 2 件", 0), 0u) << Utf8(shown[2].first);
}

TEST_F(LangStrings, AboutParagraphsNameThePublisherAndTheProduct)
{
    for (LANGID lang : kLanguages) {
        SetCurrentLangId(lang);
        // The paragraphs are joined first, because a name may stand in any one of them and need
        // not appear in each.
        std::u16string about;
        for (UINT id = ids::AboutFirst; id <= ids::AboutLast; ++id)
            about += Load(id, ABOUT_TEXT_CAPACITY);
        EXPECT_NE(about.find(u"Corvane"), std::u16string::npos) << "lang " << lang;
        EXPECT_NE(about.find(u"Tessaro"), std::u16string::npos) << "lang " << lang;
        EXPECT_NE(about.find(u"PDF"), std::u16string::npos) << "lang " << lang;
    }
}

TEST_F(LangStrings, CapacityCutsAndAlwaysTerminates)
{
    const std::u16string whole =
        u"All contents of the document will be encrypted and search engines will not be able to access the "
        u"document's metadata.";
    EXPECT_EQ(Load(ids::EncryptAllDescription, 260), whole);

    struct Case {
        std::size_t capacity;
        std::size_t copied;
    };
    // The number copied is the smaller of the capacity less one and the length of the text.
    // Capacity 1 has room for the terminator alone, a capacity equal to the length loses the last
    // character, and one more is the first that holds the whole text.
    const Case cases[] = {
        {1, 0}, {2, 1}, {10, 9}, {whole.size(), whole.size() - 1}, {whole.size() + 1, whole.size()}};
    for (const Case& c : cases) {
        // The four units past the capacity are guards: the loader is not told about them, so they
        // must still hold '#' afterwards.
        std::vector<char16_t> buffer(c.capacity + 4, u'#');
        ASSERT_TRUE(LoadLangString(buffer.data(), c.capacity, ids::EncryptAllDescription))
            << "capacity " << c.capacity;
        EXPECT_EQ(std::u16string(buffer.data(), c.copied), whole.substr(0, c.copied))
            << "capacity " << c.capacity;
        EXPECT_EQ(buffer[c.copied], u'\0') << "capacity " << c.capacity;
        // Nothing is written beyond the capacity.
        for (std::size_t i = c.capacity; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], u'#') << "capacity " << c.capacity << " index " << i;
    }

    // Japanese texts are cut by characters, not bytes.
    SetCurrentLangId(LANGID_JAPANESE);
    // Capacity 3 leaves room for two characters and the terminator, so "変換終了" becomes "変換". The
    // fourth unit is a guard.
    char16_t small[4] = {u'#', u'#', u'#', u'#'};
    ASSERT_TRUE(LoadLangString(small, 3, ids::StateCompleted));
    EXPECT_EQ(std::u16string(small), u"変換");
    EXPECT_EQ(small[3], u'#');
}

TEST_F(LangStrings, NoRoomForTheTerminatorFails)
{
    char16_t buffer[2] = {u'#', u'#'};
    // Even an empty text needs a unit for its terminator, so capacity 0 is a failure and not an
    // empty result. The text exists, so the refusal comes from the buffer and not from the lookup.
    EXPECT_FALSE(LoadLangString(buffer, 0, ids::EncryptAllDescription));
    EXPECT_FALSE(LoadLangString(nullptr, 260, ids::EncryptAllDescription));
    EXPECT_EQ(buffer[0], u'#');
}

TEST_F(LangStrings, PasswordRefusalsHaveOnePlaceForTheCharactersInEveryLanguage)
{
    for (LANGID lang : kLanguages) {
        SetCurrentLangId(lang);
        for (UINT id : {ids::PasswordCharsOpen, ids::PasswordCharsAttach, ids::PasswordCharsOwner}) {
            const std::u16string text = LangString(id);
            // The second search starts one past the first hit. If there was none, npos + 1 wraps
            // to 0 and the search covers the text again without finding anything, so a missing
            // placeholder is reported once.
            const auto at = text.find(u"%1");
            EXPECT_NE(at, std::u16string::npos) << "lang " << lang << " id " << id;
            EXPECT_EQ(text.find(u"%1", at + 1), std::u16string::npos) << "lang " << lang << " id " << id;
        }
    }
}

TEST_F(LangStrings, MissingBlockLeavesTheBufferUntouched)
{
    // Every id of a block without texts, and one past 16 bits whose low half has a text: the id
    // is not cut to 16 bits.
    std::vector<UINT> missing = IdsWithoutBlock();
    // Guards against a helper that returns next to nothing. More than 0xF000 of the 0x10000 ids
    // are without a block as long as the tables use fewer than 256 blocks, since 0x1000 / 16 is
    // 256.
    ASSERT_GT(missing.size(), 0xF000u);
    missing.push_back(0x10000u + ids::AlreadyRunning);
    for (UINT id : missing) {
        char16_t buffer[8];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_FALSE(LoadLangString(buffer, 8, id)) << "id " << id;
        EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](char16_t c) { return c == u'#'; }))
            << "id " << id;
    }
    // A language without tables finds no block at all.
    SetCurrentLangId(1031);
    char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_FALSE(LoadLangString(buffer, 4, ids::AlreadyRunning));
    EXPECT_EQ(buffer[0], u'#');
}

TEST_F(LangStrings, EmptyEntryOfAnExistingBlockIsAnEmptyText)
{
    for (LANGID lang : kLanguages) {
        SetCurrentLangId(lang);
        const std::vector<UINT> empty = EmptyEntriesOfExistingBlocks();
        // Without this the loop below could run zero times and the test would pass unchecked.
        ASSERT_FALSE(empty.empty());
        for (UINT id : empty) {
            // A fresh buffer per id, so the terminator found afterwards was written by this call.
            // The second unit must keep its '#': an empty text writes the terminator and no
            // padding.
            char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
            EXPECT_TRUE(LoadLangString(buffer, 4, id)) << "lang " << lang << " id " << id;
            EXPECT_EQ(buffer[0], u'\0') << "lang " << lang << " id " << id;
            EXPECT_EQ(buffer[1], u'#') << "lang " << lang << " id " << id;
        }
    }
}

TEST_F(LangStrings, EmbeddedBlocksHaveTheResourceLayout)
{
    std::set<std::pair<LANGID, WORD>> seen;
    for (const StringBlock& block : EmbeddedStringBlocks()) {
        // insert reports false when the pair of language and block number is already there, which
        // would make a lookup ambiguous.
        EXPECT_TRUE(seen.insert({block.langId, block.blockId}).second) << "duplicate block " << block.blockId;
        // Checked before halving, where an odd byte would silently be dropped.
        ASSERT_EQ(block.bytes % 2, 0u);
        const std::size_t units = block.bytes / 2;
        std::size_t at = 0;
        bool anyText = false;
        // Sixteen entries must use up the block exactly: a block whose one text has two characters
        // takes 16 lengths plus 2 units, 36 bytes in all. The bound is tested before a length is
        // read, so a wrong length ends the test and not in a read past the block.
        for (int entry = 0; entry < 16; ++entry) {
            ASSERT_LT(at, units) << "lang " << block.langId << " block " << block.blockId;
            // A block of sixteen empty entries fails the check after the loop, because blocks are
            // expected to exist only where some id has a text.
            anyText |= block.data[at] != 0;
            at += 1 + block.data[at];
        }
        EXPECT_EQ(at, units) << "lang " << block.langId << " block " << block.blockId;
        EXPECT_TRUE(anyText) << "lang " << block.langId << " block " << block.blockId;
    }
    // Block n holds ids 16(n-1) to 16n-1: exactly the blocks of the ids with a text exist.
    std::set<WORD> expected;
    // The added one converts to the numbering of the embedded blocks: 102 / 16 + 1 is 7.
    for (UINT id : IdsWithText())
        expected.insert(static_cast<WORD>(id / 16 + 1));
    for (LANGID lang : kLanguages) {
        std::set<WORD> blocks;
        for (const auto& [l, b] : seen) {
            if (l == lang)
                blocks.insert(b);
        }
        EXPECT_EQ(blocks, expected) << "lang " << lang;
    }
    // The loop above has matched the blocks of the three languages, so a larger total would mean
    // blocks of some further language.
    EXPECT_EQ(seen.size(), 3 * expected.size());
}

TEST_F(LangStrings, DamagedBlocksAreNeverReadPastTheirEnd)
{
    char16_t buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    const char16_t tiny[] = {0};
    // A lone zero would otherwise read as an empty entry 0. The size is passed in bytes, which is
    // why sizeof is used here and below.
    EXPECT_FALSE(CopyStringBlockEntry(tiny, sizeof tiny, 0, buffer, 8)); // 2 bytes: too short
    // Entry 0 claims 5 characters but the block ends after 2.
    const char16_t truncated[] = {5, u'a', u'b'};
    EXPECT_FALSE(CopyStringBlockEntry(truncated, sizeof truncated, 0, buffer, 8));
    // The walk to entry 3 leaves the block.
    const char16_t shortWalk[] = {1, u'a', 1, u'b'};
    // Entry 0 takes units 0 and 1, entry 1 takes units 2 and 3, and entry 2 would already start at
    // the end of the block.
    EXPECT_FALSE(CopyStringBlockEntry(shortWalk, sizeof shortWalk, 3, buffer, 8));
    // Entries run from 0 to 15, so 16 belongs to no block whatever its length.
    EXPECT_FALSE(CopyStringBlockEntry(shortWalk, sizeof shortWalk, 16, buffer, 8));
    // Checked once after the four refusals, as none of them may have written to the buffer.
    EXPECT_EQ(buffer[0], u'#');
    // Entry 1 of a well-formed pair.
    ASSERT_TRUE(CopyStringBlockEntry(shortWalk, sizeof shortWalk, 1, buffer, 8));
    // The copy ends with a terminator although the block stores none, so the remaining '#' units
    // do not show up in the string.
    EXPECT_EQ(std::u16string(buffer), u"b");
}

TEST_F(LangStrings, ShowLangMessageTakesCaptionWrongWhenNoneIsGiven)
{
    struct Shown {
        HWND owner;
        std::u16string text, caption;
        UINT flags;
    };
    std::vector<Shown> shown;
    SetMessageBoxHandler(
        [&](HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags) {
            shown.push_back({owner, text, caption, flags});
            // Deliberately not IDOK, so a result made up by ShowLangMessage and not taken from the
            // handler would be noticed.
            return IDCANCEL;
        });
    // A made-up handle that is compared and never dereferenced here; it shows that the owner
    // reaches the handler unchanged.
    HWND owner = reinterpret_cast<HWND>(0x42);
    EXPECT_EQ(ShowLangMessage(owner, ids::FileExists, ids::WrongCaption, MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(ShowLangMessage(nullptr, ids::EmptyList, ids::Notice, MB_OK | MB_ICONINFORMATION), IDCANCEL);
    SetCurrentLangId(LANGID_JAPANESE);
    ShowLangMessage(nullptr, ids::StateCompleted, ids::WrongCaption, MB_OK);
    SetCurrentLangId(LANGID_CHINESE_SIMPLIFIED);
    ShowLangMessage(nullptr, ids::StateCompleted, ids::WrongCaption, MB_OK);
    SetCurrentLangId(LANGID_ENGLISH_US);
    // No texts (an id without a block, an empty entry): both empty, still shown.
    ShowLangMessage(nullptr, IdsWithoutBlock().front(), EmptyEntriesOfExistingBlocks().front(), MB_OK);

    // The third and fourth calls use the same ids and differ in the current language alone, so
    // their captions show that the default caption is translated as well.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].owner, owner);
    EXPECT_EQ(shown[0].text, u"The file exists. Replace it?");
    EXPECT_EQ(shown[0].caption, u"Wrong");
    EXPECT_EQ(shown[0].flags, MB_OKCANCEL);
    EXPECT_EQ(shown[1].owner, nullptr);
    EXPECT_EQ(shown[1].text, u"Please add PDF files to be converted.");
    EXPECT_EQ(shown[1].caption, u"Notice");
    EXPECT_EQ(shown[1].flags, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(Utf8(shown[2].caption), "エラー");
    EXPECT_EQ(Utf8(shown[2].text), "変換終了");
    EXPECT_EQ(Utf8(shown[3].caption), "错误");
    EXPECT_EQ(shown[4].text, u"");
    EXPECT_EQ(shown[4].caption, u"");
}

TEST_F(LangStrings, ShowLangMessageCutsEachTextToItsOwnBuffer)
{
    std::u16string caption;
    SetMessageBoxHandler([&](HWND, const std::u16string&, const std::u16string& c, UINT) {
        caption = c;
        return IDOK;
    });
    SetCurrentLangId(LANGID_ENGLISH_US);
    // An About paragraph as caption: longer than 259.
    const UINT longText = ids::AboutFirst + 1;
    ShowLangMessage(nullptr, ids::Notice, longText, MB_OK);
    // Makes sure the text really is too long; with a shorter one the comparison below would hold
    // without anything having been cut.
    ASSERT_GT(LangString(longText).size(), LANG_TEXT_CAPACITY - 1);
    // LangString returns the text uncut, so it can serve as the reference for the 259 characters
    // that fit beside the terminator.
    EXPECT_EQ(caption, LangString(longText).substr(0, LANG_TEXT_CAPACITY - 1));
}

TEST_F(LangStrings, ShowLangMessageFromWorkerThreads)
{
    // The handler runs on the calling thread, so up to eight threads may append at once and the
    // vector needs the lock.
    std::mutex mutex;
    std::vector<std::u16string> captions;
    SetMessageBoxHandler([&](HWND, const std::u16string&, const std::u16string& caption, UINT) {
        std::lock_guard<std::mutex> lock(mutex);
        captions.push_back(caption);
        return IDOK;
    });
    std::vector<std::thread> threads;
    // The workers do not touch the language: it was set to English before they start, and they
    // only read it through ShowLangMessage.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                ShowLangMessage(nullptr, ids::Success, ids::WrongCaption, MB_OK);
        });
    // After the joins no other thread uses captions, so it can be read below without the lock.
    for (std::thread& thread : threads)
        thread.join();
    // Eight threads with 200 calls each must leave 1600 captions; a smaller number would mean a
    // lost message.
    ASSERT_EQ(captions.size(), 8u * 200u);
    EXPECT_TRUE(
        std::all_of(captions.begin(), captions.end(), [](const std::u16string& c) { return c == u"Wrong"; }));
}

TEST_F(LangStrings, NeutralLookupFollowsTheLocale)
{
    struct Case {
        const char* locale;
        LANGID table;
        const char* text102;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", LANGID_JAPANESE, "プログラムは動作された!"},
        {"zh_CN.UTF-8", LANGID_CHINESE_SIMPLIFIED, "已经有一个程序在运行！"},
        {"zh_TW.UTF-8", LANGID_CHINESE_SIMPLIFIED, "已经有一个程序在运行！"},
        {"de_DE.UTF-8", LANGID_ENGLISH_US, "Program has been running."},
        {"en_GB.UTF-8", LANGID_ENGLISH_US, "Program has been running."},
        {"C", LANGID_ENGLISH_US, "Program has been running."},
    };
    // Language 0 is neutral: the table is then chosen from the locale. It is set once before the
    // loop, so the rows also show that a changed locale takes effect at the next lookup.
    SetCurrentLangId(0);
    for (const Case& c : cases) {
        SetLocale(c.locale);
        EXPECT_EQ(NeutralLangId(), c.table) << c.locale;
        EXPECT_EQ(Utf8(Load(ids::AlreadyRunning)), c.text102) << c.locale;
        // If a lookup stored the language it found, the following rows would keep using the first
        // row's table.
        EXPECT_EQ(GetCurrentLangId(), 0) << "a neutral lookup does not choose the language";
    }
    // LC_ALL overrides LANG, as for every other program.
    setenv("LANG", "de_DE.UTF-8", 1);
    // LANG alone would lead to English here, so the Japanese text shows which variable won.
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(Utf8(Load(ids::Wrong)), "エラー");
    // A language once set wins over the locale.
    SetCurrentLangId(LANGID_ENGLISH_US);
    // LC_ALL still asks for Japanese at this point, so the English text can come only from the
    // language set just before.
    EXPECT_EQ(Load(ids::Wrong), u"Wrong");
}

TEST(LanguageTable, IndexesSelectTheirFiles)
{
    struct Case {
        int index;
        LANGID langId;
        std::u16string archive, help;
    };
    // Indexes 0 and 2 have files of their own; index 1 and the values outside the table, below
    // zero as well as above two, give English.
    const Case cases[] = {
        {0, 2052, u"TessaroCN.zip", u"doc/Tessaro_Help_CN.doc"},
        {1, 1033, u"TessaroEN.zip", u"doc/Tessaro_Help_EN.doc"},
        {2, 1041, u"TessaroJP.zip", u"doc/Tessaro_Help_JP.doc"},
        {3, 1033, u"TessaroEN.zip", u"doc/Tessaro_Help_EN.doc"},
        {7, 1033, u"TessaroEN.zip", u"doc/Tessaro_Help_EN.doc"},
        {-1, 1033, u"TessaroEN.zip", u"doc/Tessaro_Help_EN.doc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageIdForIndex(c.index), c.langId) << "index " << c.index;
        EXPECT_EQ(SkinArchiveForIndex(c.index), c.archive) << "index " << c.index;
        EXPECT_EQ(HelpDocumentForIndex(c.index), c.help) << "index " << c.index;
    }
}

TEST(LanguageTable, SystemLanguageChoosesAnIndex)
{
    struct Case {
        LANGID system;
        int index;
    };
    // The whole id has to match, not just its primary language: 1028 and 3076 share their low ten
    // bits with 2052 and still give index 1. This differs from the lookup by locale, where zh_TW
    // leads to the simplified Chinese table.
    const Case cases[] = {{1041, 2}, {2052, 0}, {1033, 1}, {2057, 1},
                          {1031, 1}, {1028, 1}, {3076, 1}, {0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageIndexForSystemLangId(c.system), c.index) << "system language " << c.system;
        // The index's language is the system's own only for the three tables.
        const LANGID chosen = LanguageIdForIndex(LanguageIndexForSystemLangId(c.system));
        // For 1041 and 2052 the way to an index and back returns the same id. Other ids end at
        // English: 2057 gives index 1, and index 1 gives 1033.
        EXPECT_EQ(chosen, (c.system == 1041 || c.system == 2052) ? c.system : LANGID_ENGLISH_US);
    }
}

} // namespace

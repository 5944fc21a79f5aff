#include "core/PasswordRules.h"

#include <cstdio>

#include "core/FilePreparation.h"
#include "core/StringIds.h"
#include "pdfengine/PdfTk.h"

namespace core {

namespace {

bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Characters that show nothing (or nothing recognisable) on their own.
bool IsInvisible(char32_t c)
{
    return IsControl(c) || (c >= 0xD800 && c <= 0xDFFF) || c == 0x20 || c == 0xA0 || c == 0xAD ||
           (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) ||
           c == 0x3000 || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// The code point starting at `i` and the number of UTF-16 units it takes.
std::pair<char32_t, std::size_t> CodePointAt(const std::u16string& text, std::size_t i)
{
    const char16_t unit = text[i];
    // A high surrogate counts as a pair only when a low one follows. D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = U+1F600, length 2.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF)
        return {0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00), 2};
    // A lone surrogate comes back as its own value with length 1, so the loops that step by this
    // length always advance.
    return {unit, 1};
}

PdfTk::PtlParamEncryptStandard ParamForLevel(std::int32_t version)
{
    // The key length and method the worker sets for each level; other levels keep the engine's default.
    PdfTk::PtlParamEncryptStandard param;
    SetLevelCipher(param, version);
    return param;
}

std::optional<PasswordRefusal> Check(PasswordField field, const std::u16string& password,
                                     std::int32_t version)
{
    std::u16string refused = RefusedPasswordCharacters(password, version);
    if (refused.empty())
        return std::nullopt;
    PasswordRefusal refusal;
    refusal.field = field;
    refusal.characters = std::move(refused);
    refusal.usableAt256 =
        version != kLevelAes256 && RefusedPasswordCharacters(password, kLevelAes256).empty();
    return refusal;
}

} // namespace

std::u16string ControlCharacters(const std::u16string& password)
{
    std::u16string controls;
    // Going unit by unit is enough: control characters take one unit each, and surrogates lie
    // outside their ranges.
    for (char16_t unit : password)
        if (IsControl(unit) && controls.find(unit) == std::u16string::npos)
            controls += unit;
    return controls;
}

std::u16string RefusedPasswordCharacters(const std::u16string& password, std::int32_t version)
{
    const std::u16string controls = ControlCharacters(password);
    const std::u16string engine = PdfTk::RefusedPasswordCharacters(password, ParamForLevel(version));
    if (controls.empty())
        return engine;
    // Both sets, in the order the characters first appear in the password.
    std::u16string refused;
    // Walks whole code points so that a pair is never split. With U+0416, U+0001, U+0416 at level
    // 3 the result is U+0416, U+0001: the repeat is dropped and the password's order kept.
    for (std::size_t i = 0; i < password.size();) {
        const auto [c, length] = CodePointAt(password, i);
        const std::u16string point = password.substr(i, length);
        const bool isRefused = (length == 1 && controls.find(point[0]) != std::u16string::npos) ||
                               engine.find(point) != std::u16string::npos;
        if (isRefused && refused.find(point) == std::u16string::npos)
            refused += point;
        i += length;
    }
    return refused;
}

std::optional<PasswordRefusal> CheckSettingPasswords(const EncryptSetting& setting)
{
    if (setting.Components == kEncryptAttachmentsOnly) {
        if (setting.UseOpenPassword != 0)
            return Check(PasswordField::Attach, setting.AttachPassword, setting.Version);
        return std::nullopt;
    }
    if (setting.UseOpenPassword != 0)
        if (auto refusal = Check(PasswordField::Open, setting.OpenPassword, setting.Version))
            return refusal;
    if (setting.UseOwnerPassword != 0)
        return Check(PasswordField::Owner, setting.OwnerPassword, setting.Version);
    return std::nullopt;
}

UINT MissingPasswordId(const EncryptSetting& setting)
{
    if (setting.Components == kEncryptAttachmentsOnly)
        return setting.UseOpenPassword != 0 && setting.AttachPassword.empty() ? ids::NeedAttachPassword : 0;
    if (setting.UseOpenPassword != 0 && setting.OpenPassword.empty())
        return ids::NeedOpenPassword;
    if (setting.UseOwnerPassword != 0 && setting.OwnerPassword.empty())
        return ids::NeedOwnerPassword;
    return 0;
}

std::u16string DescribeCharacters(const std::u16string& characters)
{
    std::u16string out;
    for (std::size_t i = 0; i < characters.size();) {
        const auto [c, length] = CodePointAt(characters, i);
        if (!out.empty())
            out += u", ";
        if (!IsInvisible(c)) {
            out += u'"';
            out += characters.substr(i, length);
            out += u"\" ";
        }
        char code[16];
        // Four digits are a minimum: 0 prints as U+0000, 0x1F600 as U+1F600. Even eight hex digits
        // with prefix and terminator need 11 of the 16 bytes.
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        for (const char* p = code; *p; ++p)
            out += static_cast<char16_t>(*p);
        i += length;
    }
    return out;
}

UINT RefusalMessageId(PasswordField field)
{
    switch (field) {
    case PasswordField::Attach:
        return ids::PasswordCharsAttach;
    case PasswordField::Owner:
        return ids::PasswordCharsOwner;
    case PasswordField::Open:
    default:
        return ids::PasswordCharsOpen;
    }
}

std::u16string RefusalMessage(const PasswordRefusal& refusal, const std::function<std::u16string(UINT)>& text)
{
    std::u16string message = text(RefusalMessageId(refusal.field));
    const std::u16string described = DescribeCharacters(refusal.characters);
    // A text without the placeholder still names the characters, at its end. Only the first "%1"
    // is replaced.
    if (const auto at = message.find(u"%1"); at != std::u16string::npos)
        message.replace(at, 2, described);
    else
        message += u" " + described;
    if (refusal.usableAt256)
        message += u"\n" + text(ids::PasswordCharsAt256);
    return message;
}

} // namespace core

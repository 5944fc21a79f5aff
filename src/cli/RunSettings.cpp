#include "cli/RunSettings.h"

#include <optional>
#include <sys/stat.h>

#include "cli/PasswordFile.h"
#include "cli/PathText.h"
#include "core/PasswordRules.h"
#include "core/SecretWipe.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"

namespace cli {

namespace {

SettingsProblem ReadInto(const std::string& file, std::u16string& target, UINT emptyTextId)
{
    PasswordRead read = ReadPasswordFile(file);
    if (!read.Password)
        return {0, file, Utf16ToUtf8(PasswordReadError(read))};
    if (read.Password->empty())
        return {emptyTextId, file, {}};
    core::WipeSecret(target);
    target = std::move(*read.Password);
    core::WipeSecret(*read.Password);
    return {};
}

} // namespace

SettingsProblem ApplyOptions(const CommandLine& o, EncryptSetting& encrypt, OutputSetting& output)
{
    if (o.Level)
        encrypt.Version = *o.Level;
    if (o.Components)
        encrypt.Components = *o.Components;
    if (o.Print)
        encrypt.PrintAllowed = *o.Print;
    if (o.Change)
        encrypt.ChangeAllowed = *o.Change;
    if (o.Copy)
        encrypt.Copy = *o.Copy;
    if (o.Access)
        encrypt.Access = *o.Access;
    if (o.NoOpenPassword)
        encrypt.UseOpenPassword = 0;
    if (o.NoOwnerPassword)
        encrypt.UseOwnerPassword = 0;

    if (o.OutputDir) {
        const std::string folder = AbsolutePath(*o.OutputDir);
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return {core::ids::InvalidPath, *o.OutputDir, {}};
        output.CoverSourceFile = 0;
        output.OutputPath = NativeToUtf16(WithTrailingSeparator(folder));
    }
    if (o.BesideSource) {
        // The source-folder choice always carries the time suffix, so that no source is replaced.
        output.CoverSourceFile = 1;
        output.AddTimeToEnd = 1;
    }
    if (o.TimeSuffix)
        output.AddTimeToEnd = *o.TimeSuffix;
    if (o.Linearize)
        output.LineOut = *o.Linearize;

    if (o.OpenPasswordFile) {
        const bool attachments = encrypt.Components == 3;
        if (SettingsProblem p =
                ReadInto(*o.OpenPasswordFile, attachments ? encrypt.AttachPassword : encrypt.OpenPassword,
                         attachments ? core::ids::NeedAttachPassword : core::ids::NeedOpenPassword))
            return p;
        encrypt.UseOpenPassword = 1;
    }
    if (o.OwnerPasswordFile) {
        if (SettingsProblem p =
                ReadInto(*o.OwnerPasswordFile, encrypt.OwnerPassword, core::ids::NeedOwnerPassword))
            return p;
        encrypt.UseOwnerPassword = 1;
    }
    // A password the run cannot use as it stands, at the level of the run: from a file, a NUL or
    // another control character (a UTF-16 file without its byte-order mark, say) would have cut or
    // changed it; a character the level cannot carry would end the run at its first file.
    if (const std::optional<core::PasswordRefusal> refusal = core::CheckSettingPasswords(encrypt)) {
        const bool owner = refusal->field == core::PasswordField::Owner;
        const std::optional<std::string>& file = owner ? o.OwnerPasswordFile : o.OpenPasswordFile;
        return {0, file.value_or(std::string()),
                Utf16ToUtf8(core::RefusalMessage(*refusal, [](UINT id) { return LangString(id); }))};
    }
    // A permissions password equal to the open password would give every reader every right.
    if ((o.OpenPasswordFile || o.OwnerPasswordFile) && encrypt.Components != 3 &&
        encrypt.UseOpenPassword == 1 && encrypt.UseOwnerPassword == 1 &&
        encrypt.OpenPassword == encrypt.OwnerPassword)
        return {core::ids::SamePasswords, {}, {}};
    return {};
}

SettingsProblem CheckDroppedSettings(const SettingsLoadResult& loaded, const CommandLine& o,
                                     const EncryptSetting& e)
{
    for (const DroppedSetting& dropped : loaded.Dropped) {
        const std::u16string_view key = dropped.Key;
        bool used = false;
        if (key == u"OpenPassword")
            used = e.UseOpenPassword == 1 && e.Components != 3 && e.OpenPassword.empty();
        else if (key == u"AttachPassword")
            used = e.UseOpenPassword == 1 && e.Components == 3 && e.AttachPassword.empty();
        else if (key == u"OwnerPassword")
            used = e.UseOwnerPassword == 1 && e.Components != 3 && e.OwnerPassword.empty();
        else if (key == u"OutputPath")
            used = !o.OutputDir && !o.BesideSource;
        if (!used)
            continue;
        const bool password = key != u"OutputPath";
        return {0,
                {},
                Utf16ToUtf8(DroppedSettingText(dropped)),
                password ? core::ids::StoredPasswordOptions : 0u};
    }
    return {};
}

std::string DescribeSettings(const EncryptSetting& e, const OutputSetting& o)
{
    std::string text;
    for (const SettingKey& key : SettingsKeys())
        text += Utf16ToUtf8(key.Key) + "=" + Utf16ToUtf8(DisplayValue(key, e, o)) + "\n";
    return text;
}

} // namespace cli

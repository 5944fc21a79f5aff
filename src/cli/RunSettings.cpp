#include "cli/RunSettings.h"

#include <optional>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "cli/OutputText.h"
#include "cli/PasswordPrompt.h"
#include "cli/PathText.h"
#include "core/PasswordRules.h"
#include "core/SecretWipe.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"

namespace cli {

namespace {

namespace ids = core::ids;

SettingsProblem Problem(UINT textId, std::vector<std::string> arguments = {})
{
    SettingsProblem problem;
    problem.TextId = textId;
    problem.Arguments = std::move(arguments);
    return problem;
}

SettingsProblem ReadInto(const std::string& option, const std::string& file, std::u16string& target,
                         UINT emptyTextId, std::FILE* prompt)
{
    PasswordRead read = ReadOptionPassword(option, file, prompt);
    if (!read.Password)
        return {0, file, Utf16ToUtf8(PasswordReadError(read)), 0, {}};
    if (read.Password->empty())
        return {emptyTextId, file, {}, 0, {}};
    core::WipeSecret(target);
    target = std::move(*read.Password);
    core::WipeSecret(*read.Password);
    return {};
}

// The output folder must be there and take new files before anything is read.
SettingsProblem CheckOutputFolder(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Problem(ids::CliOutputFolderMissing, {EscapeName(folder)});
        return Problem(ids::CliOutputFolderNotWritable,
                       {EscapeName(folder), Utf16ToUtf8(SystemErrorText(errno))});
    }
    if (!S_ISDIR(st.st_mode))
        return Problem(ids::CliOutputFolderMissing, {EscapeName(folder)}); // a file of that name is no folder
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return Problem(ids::CliOutputFolderNotWritable,
                       {EscapeName(folder), Utf16ToUtf8(SystemErrorText(errno))});
    return {};
}

} // namespace

bool ProtectsCopies(const EncryptSetting& e)
{
    const std::u16string& open =
        e.Components == core::kEncryptAttachmentsOnly ? e.AttachPassword : e.OpenPassword;
    const bool openPassword = e.UseOpenPassword == 1 && !open.empty();
    // With attachments only the worker sets no permissions password.
    const bool ownerPassword =
        e.Components != core::kEncryptAttachmentsOnly && e.UseOwnerPassword == 1 && !e.OwnerPassword.empty();
    return openPassword || ownerPassword;
}

SettingsProblem ApplyOptions(const CommandLine& o, EncryptSetting& encrypt, OutputSetting& output,
                             std::FILE* prompt)
{
    if (o.Level)
        encrypt.Version = *o.Level;
    if (o.Components)
        encrypt.Components = *o.Components;
    if (o.Print)
        encrypt.PrintAllowed = *o.Print;
    if (o.Change)
        encrypt.ChangeAllowed = *o.Change;
    if (o.ChangeName) {
        // A name means the same rights at every level; level 0 has its own numbers for them.
        const std::optional<std::int32_t> number = encrypt.Version == core::kLevelRc4_40
                                                       ? Level0ChangeNumberForName(*o.ChangeName)
                                                       : ChangeNumberForName(*o.ChangeName);
        if (!number)
            return Problem(ids::CliChangeAtLevel0, {*o.ChangeName});
        encrypt.ChangeAllowed = *number;
    }
    if (o.Copy)
        encrypt.Copy = *o.Copy;
    if (o.Access)
        encrypt.Access = *o.Access;
    if (o.NoOpenPassword || o.Decrypt)
        encrypt.UseOpenPassword = 0;
    if (o.NoOwnerPassword || o.Decrypt)
        encrypt.UseOwnerPassword = 0;
    if (o.OpenPasswordFile)
        encrypt.UseOpenPassword = 1;
    if (o.OwnerPasswordFile)
        encrypt.UseOwnerPassword = 1;
    // Each file brings its own passwords: those of the settings are not used, nor checked.
    const bool ownPasswords = o.PasswordsFrom || o.GeneratePasswords;
    if (ownPasswords) {
        core::WipePasswords(encrypt);
        encrypt.UseOpenPassword = 0;
        encrypt.UseOwnerPassword = 0;
    }

    if (o.OutputDir) {
        output.CoverSourceFile = 0;
        output.OutputPath = NativeToUtf16(WithTrailingSeparator(AbsolutePath(*o.OutputDir)));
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
    if (output.CoverSourceFile == 0) {
        std::string folder = Utf16ToNative(output.OutputPath);
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (SettingsProblem p = CheckOutputFolder(folder))
            return p;
    } else if (output.AddTimeToEnd == 0) {
        return Problem(ids::CliBesideSourceNeedsSuffix);
    }

    // What the encryption dialog cannot produce, refused before anybody is asked for a password
    // (--show-settings reads the passwords all the same, to show the whole run, and tells it after).
    const bool protecting = ownPasswords || encrypt.UseOpenPassword == 1 || encrypt.UseOwnerPassword == 1;
    SettingsProblem refusal;
    if (encrypt.Components == core::kEncryptAttachmentsOnly && !o.Decrypt && !ownPasswords &&
        !(encrypt.UseOpenPassword == 1 && (o.OpenPasswordFile || !encrypt.AttachPassword.empty())))
        refusal = Problem(ids::CliAttachmentsNeedPassword);
    // The attachments-only form is an update appended to the file, which would undo a
    // linearization: the engine refuses every file of such a run.
    else if (protecting && encrypt.Components == core::kEncryptAttachmentsOnly && output.LineOut == 1)
        refusal = Problem(ids::CliAttachmentsNotLinearized);
    else if (protecting && encrypt.Version == core::kLevelRc4_40 &&
             (encrypt.Components == core::kEncryptAllButMetadata ||
              encrypt.Components == core::kEncryptAttachmentsOnly))
        refusal =
            Problem(ids::CliComponentsNeedLevel,
                    {encrypt.Components == core::kEncryptAllButMetadata ? "no-metadata" : "attachments"});
    refusal.RunWouldRefuse = true;
    if (refusal && !o.ShowSettings)
        return refusal;

    if (o.OpenPasswordFile) {
        const bool attachments = encrypt.Components == core::kEncryptAttachmentsOnly;
        if (SettingsProblem p =
                ReadInto("--open-password-file", *o.OpenPasswordFile,
                         attachments ? encrypt.AttachPassword : encrypt.OpenPassword,
                         attachments ? ids::NeedAttachPassword : ids::NeedOpenPassword, prompt))
            return p;
    }
    if (o.OwnerPasswordFile) {
        if (SettingsProblem p = ReadInto("--owner-password-file", *o.OwnerPasswordFile, encrypt.OwnerPassword,
                                         ids::NeedOwnerPassword, prompt))
            return p;
    }
    // A password the run cannot use as it stands, at the level of the run: from a file, a NUL or
    // another control character (a UTF-16 file without its byte-order mark, say) would have cut or
    // changed it; a character the level cannot carry would end the run at its first file.
    if (const std::optional<core::PasswordRefusal> unusable = core::CheckSettingPasswords(encrypt)) {
        const bool owner = unusable->field == core::PasswordField::Owner;
        const std::optional<std::string>& file = owner ? o.OwnerPasswordFile : o.OpenPasswordFile;
        // No level takes a NUL: naming the level would send the user to the wrong mend.
        if (file && unusable->characters.find(u'\0') != std::u16string::npos)
            return {ids::PasswordHoldsNul, *file, {}, 0, {}};
        return {0,
                file.value_or(std::string()),
                Utf16ToUtf8(core::RefusalMessage(*unusable, [](UINT id) { return LangString(id); })),
                0,
                {}};
    }
    // A permissions password equal to the open password would give every reader every right.
    if ((o.OpenPasswordFile || o.OwnerPasswordFile) && encrypt.Components != core::kEncryptAttachmentsOnly &&
        encrypt.UseOpenPassword == 1 && encrypt.UseOwnerPassword == 1 &&
        encrypt.OpenPassword == encrypt.OwnerPassword)
        return {ids::SamePasswords, {}, {}, 0, {}};
    return refusal ? refusal : SettingsProblem{};
}

SettingsProblem CheckDroppedSettings(const SettingsLoadResult& loaded, const CommandLine& o,
                                     const EncryptSetting& e)
{
    for (const DroppedSetting& dropped : loaded.Dropped) {
        const std::u16string_view key = dropped.Key;
        bool used = false;
        if (key == u"OpenPassword")
            used = e.UseOpenPassword == 1 && e.Components != core::kEncryptAttachmentsOnly &&
                   e.OpenPassword.empty();
        else if (key == u"AttachPassword")
            used = e.UseOpenPassword == 1 && e.Components == core::kEncryptAttachmentsOnly &&
                   e.AttachPassword.empty();
        else if (key == u"OwnerPassword")
            used = e.UseOwnerPassword == 1 && e.Components != core::kEncryptAttachmentsOnly &&
                   e.OwnerPassword.empty();
        else if (key == u"OutputPath")
            used = !o.OutputDir && !o.BesideSource;
        // The load switched the option off, but the file asks for that password: the run must
        // not go on without it unless the command line gives it again or switches it off.
        if (dropped.SwitchedOff && !o.Decrypt) {
            if (key == u"OpenPassword" || key == u"AttachPassword")
                used =
                    used || ((key == u"AttachPassword") == (e.Components == core::kEncryptAttachmentsOnly) &&
                             !o.OpenPasswordFile && !o.NoOpenPassword);
            else if (key == u"OwnerPassword")
                used = used || (e.Components != core::kEncryptAttachmentsOnly && !o.OwnerPasswordFile &&
                                !o.NoOwnerPassword);
        }
        if (!used)
            continue;
        const bool password = key != u"OutputPath";
        return {0,
                {},
                Utf16ToUtf8(DroppedSettingText(dropped)),
                password ? core::ids::StoredPasswordOptions : 0u,
                {}};
    }
    return {};
}

SettingsProblem CheckMissingPasswords(const EncryptSetting& e)
{
    if (const UINT id = core::MissingPasswordId(e))
        return {id, {}, {}, ids::StoredPasswordOptions, {}};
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

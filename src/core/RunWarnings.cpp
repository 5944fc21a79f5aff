/*
 * Works out which cautions apply to files before a run. WarningsFor judges one item against the
 * run's setting with the item's own passwords merged in, and CountWarnings adds up its results
 * over the items still waiting. WarningName and WarningTextId then turn a warning into its fixed
 * word or its string-table id.
 */
#include "core/RunWarnings.h"

#include "core/PasswordList.h"
#include "core/Permissions.h"
#include "core/SecretWipe.h"
#include "core/StringIds.h"

namespace core {

namespace {

// True when the settings' permissions take away anything a reader could otherwise do.
bool RestrictsSomething(const EncryptSetting& s)
{
    // Compares the resulting permission values rather than the single choices, so choices that
    // PermissionValue maps to the same value do not count as a restriction.
    EncryptSetting all = s;
    all.PrintAllowed = 2;
    all.ChangeAllowed = s.Version == kLevelRc4_40 ? 4 : 5;
    all.Copy = 1;
    all.Access = 1;
    return PermissionValue(s) != PermissionValue(all);
}

} // namespace

std::string_view WarningName(RunWarning warning)
{
    switch (warning) {
    case RunWarning::Signed:
        return "signed";
    case RunWarning::PdfA:
        return "pdfa";
    case RunWarning::Attachments:
        return "attachments";
    case RunWarning::MetadataClear:
        return "metadata-clear";
    case RunWarning::WeakLevel:
        return "weak-level";
    case RunWarning::PermissionsUnprotected:
        return "permissions-unprotected";
    case RunWarning::SamePasswords:
        return "same-passwords";
    case RunWarning::OutputExists:
        return "output-exists";
    }
    return "";
}

std::vector<RunWarning> WarningsFor(const FileItem& item, const EncryptSetting& runSetting)
{
    EncryptSetting s = SettingForItem(runSetting, item);
    // Declared after s, so it is destroyed first and wipes the merged passwords while s still
    // exists.
    ScopedPasswords wipe(s);
    const bool attachmentsOnly = s.Components == kEncryptAttachmentsOnly;
    // A password counts only when its option is on and its text is not empty. For attachments
    // only, the attachment password takes the place of the open one.
    const bool open =
        s.UseOpenPassword != 0 && !(attachmentsOnly ? s.AttachPassword : s.OpenPassword).empty();
    const bool owner = !attachmentsOnly && s.UseOwnerPassword != 0 && !s.OwnerPassword.empty();
    const bool protects = open || owner;

    std::vector<RunWarning> warnings;
    // Does not depend on protects: a copy written without passwords gets this warning too.
    if (item.Signed)
        warnings.push_back(RunWarning::Signed);
    if (protects && item.Content.PdfA)
        warnings.push_back(RunWarning::PdfA);
    if (protects && item.Content.Attachments)
        warnings.push_back(RunWarning::Attachments);
    if (protects && item.Content.Metadata && s.Components != kEncryptEverything)
        warnings.push_back(RunWarning::MetadataClear);
    // Relies on the level constants being in ascending order, with the weak ones from kLevelRc4_40
    // to kLevelAes128 next to each other.
    if (protects && s.Version >= kLevelRc4_40 && s.Version <= kLevelAes128)
        warnings.push_back(RunWarning::WeakLevel);
    // Needs owner to be false, while SamePasswords below needs it true, so one file never gets
    // both.
    if (open && !owner && !attachmentsOnly && RestrictsSomething(s))
        warnings.push_back(RunWarning::PermissionsUnprotected);
    // Comparing OpenPassword is right here: owner is true only outside the attachments-only scope,
    // where open was judged by OpenPassword as well.
    if (open && owner && s.OpenPassword == s.OwnerPassword)
        warnings.push_back(RunWarning::SamePasswords);
    return warnings;
}

WarningCounts CountWarnings(const FileItemList& items, const EncryptSetting& setting)
{
    WarningCounts counts{};
    for (const FileItem& item : items) {
        if (item.ProcessState != WaitingConversion)
            continue;
        // The enum value is the array index, so a new warning also needs a larger
        // kRunWarningKinds.
        for (RunWarning warning : WarningsFor(item, setting))
            ++counts[static_cast<std::size_t>(warning)];
    }
    return counts;
}

UINT WarningTextId(RunWarning warning, const EncryptSetting& setting)
{
    switch (warning) {
    case RunWarning::Signed:
        return ids::WarnSigned;
    case RunWarning::PdfA:
        return ids::WarnPdfA;
    case RunWarning::Attachments:
        return setting.Components == kEncryptAttachmentsOnly ? ids::WarnAttachmentsOnly
                                                             : ids::WarnAttachments;
    case RunWarning::MetadataClear:
        return ids::WarnMetadataClear;
    case RunWarning::WeakLevel:
        return ids::WarnWeakLevel;
    case RunWarning::PermissionsUnprotected:
        return ids::WarnPermissionsUnprotected;
    case RunWarning::SamePasswords:
        return ids::WarnSamePasswords;
    case RunWarning::OutputExists:
        return ids::WarnOutputExists;
    }
    return 0;
}

} // namespace core

// The one check of a password against the encryption level that will carry it. The encryption
// dialog runs it when the user saves, the settings layer when it loads, and tessaro-batch before a
// run, so that a password the engine would refuse (3002) or change is caught while the user can
// still fix it, and the message can name the characters that cannot be used.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/JobModel.h"
#include "platform/WinDefs.h"

namespace core {

// The characters of `password` that a password at the level `version` (EncryptSetting::Version)
// cannot hold, each once, in the order of their first appearance. NUL and every other control
// character (U+0000 to U+001F, U+007F to U+009F) at every level: such text is a password cut or
// garbled on its way (a file read in the wrong encoding), never one a person typed. Beyond them
// the engine's own encoding rules: at levels 0 to 3 every character without a PDFDocEncoding code,
// at level 4 (256-bit AES) what SASLprep refuses. A level outside 0 to 4 is checked as the engine's
// default level would encode it (128-bit AES). Empty when the password can be used.
std::u16string RefusedPasswordCharacters(const std::u16string& password, std::int32_t version);

// The part of RefusedPasswordCharacters that holds at every level: the control characters of
// `password` (U+0000 to U+001F, U+007F to U+009F), each once, in the order of their first
// appearance. Empty when it has none.
std::u16string ControlCharacters(const std::u16string& password);

enum class PasswordField { Open, Attach, Owner };

struct PasswordRefusal {
    PasswordField field = PasswordField::Open;
    std::u16string characters; // as RefusedPasswordCharacters gives them
    bool usableAt256 = false;  // the same password would be taken at 256-bit AES
};

// Checks the passwords that a run with `setting` applies, exactly as the worker picks them: with
// Components 3 the attachment password (when UseOpenPassword is set), otherwise the open password
// (when UseOpenPassword is set) and then the permissions password (when UseOwnerPassword is set).
// A password whose option is off is not looked at. The first refusal, or nothing.
std::optional<PasswordRefusal> CheckSettingPasswords(const EncryptSetting& setting);

// The password a run with `setting` would apply empty, as the string-table id of the encryption
// dialog's own refusal (NeedAttachPassword, NeedOpenPassword, NeedOwnerPassword), or 0 when every
// password that is switched on has a value. The passwords are picked as CheckSettingPasswords
// picks them. An option that is on with an empty password would protect the copies with a
// password everybody knows: no run starts with it, from the window or from tessaro-batch.
UINT MissingPasswordId(const EncryptSetting& setting);

// The refused characters as a message shows them: printable ones in quotes with their code
// ("é" U+00E9), invisible ones by their code only (U+0000), separated by ", ".
std::u16string DescribeCharacters(const std::u16string& characters);

// The message for a refusal in the current language: the field's text (ids PasswordCharsOpen,
// PasswordCharsAttach, PasswordCharsOwner) with "%1" replaced by DescribeCharacters, followed on a
// new line by PasswordCharsAt256 when the password would be taken at 256-bit AES. `text` looks up
// a string-table id (LangString of the settings layer; the core has no string tables of its own).
std::u16string RefusalMessage(const PasswordRefusal& refusal,
                              const std::function<std::u16string(UINT)>& text);

// The string-table id of a field's refusal text.
UINT RefusalMessageId(PasswordField field);

} // namespace core

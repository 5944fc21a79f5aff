#include "core/Permissions.h"

namespace core {

using namespace permission;

std::int32_t PermissionValue(const EncryptSetting& s)
{
    std::uint32_t p = AlwaysSet;
    if (s.Version == kLevelRc4_40) {
        // 40-bit RC4 knows no printing resolution and no separate screen-reader access: printing
        // and copying grant them with it.
        if (s.PrintAllowed != 0)
            p |= Print | PrintHighQuality;
        if (s.Copy == 1)
            p |= Copy | Accessibility;
        switch (s.ChangeAllowed) {
        case 1:
            p |= FillForms | Annotate;
            break;
        case 2:
            p |= FillForms | Annotate | Modify;
            break;
        case 3:
            p |= FillForms | Modify;
            break;
        case 4:
            p |= Assemble | FillForms | Annotate | Modify;
            break;
        default:
            if (s.ChangeAllowed >= 5)
                p |= FillForms;
            break; // 0 (and anything below it) grants no change
        }
    } else {
        if (s.PrintAllowed == 1)
            p |= Print;
        else if (s.PrintAllowed != 0)
            p |= Print | PrintHighQuality;
        if (s.Copy == 1)
            p |= Copy | Accessibility;
        if (s.Access == 1)
            p |= Accessibility;
        switch (s.ChangeAllowed) {
        case 1:
            p |= FillForms;
            break;
        case 2:
            p |= FillForms | Annotate;
            break;
        case 3:
            p |= FillForms | Annotate | Modify;
            break;
        case 4:
            p |= Assemble;
            break;
        case 5:
            p |= Assemble | FillForms | Annotate | Modify;
            break;
        default:
            if (s.ChangeAllowed >= 6)
                p |= FillForms | Annotate | Modify;
            break;
        }
    }
    return static_cast<std::int32_t>(p);
}

} // namespace core

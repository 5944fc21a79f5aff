#include "core/PasswordUnlock.h"

#include <exception>

#include "core/CoreMessages.h"
#include "core/PdfProbe.h"
#include "core/SecretWipe.h"
#include "pdfengine/PdfTk.h"

namespace core {

using namespace PdfTk;

namespace {

void Accept(FileItem& item, const PtlProbeResult& probe, const std::u16string& password)
{
    item.PageTo = probe.pageCount;
    item.Password = password;
    item.Signed = probe.hasSignatures; // an open password hid it until now
    item.Content = ContentOf(probe.content);
    item.EncryptState = Decrypted;
}

} // namespace

bool CheckFilePassword(FileItem& item, const std::u16string& password)
{
    try {
        // The handler's values and the page tree's counts only: the run loads the file itself.
        PtlParamInput input(PtlParamString(ToAnsiPath(item.FullPath()).c_str()));
        const PtlPasswordProbe checked = PtlProbeFileWithPassword(input, PtlParamString(password));
        const PtlProbeResult& probe = checked.probe;
        if (probe.encrypted && !probe.opens)
            return password.empty(); // no password given: no verdict; else neither password
        item.PageTo = probe.pageCount;
        if (probe.objectCount != 0)
            item.ObjectCount = probe.objectCount;

        bool accepted = false;
        if (probe.hasOwnerPassword && !password.empty()) {
            accepted = checked.isOwnerPassword;
            if (accepted)
                Accept(item, probe, password);
        }
        // Where an owner password exists the open password alone never unlocks the file.
        if (!probe.hasOwnerPassword && probe.hasUserPassword) {
            accepted = checked.isUserPassword;
            if (accepted)
                Accept(item, probe, password);
        }
        return accepted;
    } catch (const PtlException& e) {
        switch (e.getErrorCode()) {
        case PTL_ERR_READ:
        case PTL_ERR_PASSWORD_WRONG:
        case PTL_ERR_SECURITY:
        case PTL_ERR_PASSWORD_OTHER:
            return false;
        default:
            return true;
        }
    } catch (const std::exception&) {
        return true; // like any code outside the table
    }
}

PasswordCheck::~PasswordCheck()
{
    WipeItemSecrets(item);
}

UnlockOutcome UnlockItem(IBatchOwner& owner, std::size_t index, const std::u16string& password,
                         const PasswordCheck* ahead)
{
    FileItemList& list = owner.FileList();
    if (index >= list.Count())
        return UnlockOutcome::NoItem;
    FileItem& item = list.At(index);
    bool accepted = false;
    if (ahead && ahead->done && ahead->item.FullPath() == item.FullPath()) {
        item = ahead->item; // a copy of this item, taken when the check was made
        accepted = ahead->accepted;
    } else {
        accepted = CheckFilePassword(item, password);
    }
    if (accepted) {
        item.ProcessState = WaitingConversion;
        owner.PostMessage(WM_REFRESH_LIST, 0, 0);
        return UnlockOutcome::Accepted;
    }
    owner.UnlockRefused(index, item.FullPath());
    return UnlockOutcome::Refused;
}

bool UnlockSelectedFile(IBatchOwner& owner, const std::u16string& password)
{
    const std::ptrdiff_t row = owner.GetSelectedRow();
    if (row < 0)
        return false;
    return UnlockItem(owner, static_cast<std::size_t>(row), password) != UnlockOutcome::NoItem;
}

} // namespace core

#include "core/PasswordUnlock.h"

#include <exception>

#include "core/CoreMessages.h"
#include "pdfengine/PdfTk.h"

namespace core {

using namespace PdfTk;

namespace {

void Accept(FileItem& item, const PtlPDFDocument& document, const std::u16string& password)
{
    item.PageTo = document.getPageCount();
    item.Password = password;
    item.Signed = document.hasSignatures(); // an open password hid it until now
    item.EncryptState = Decrypted;
}

} // namespace

bool CheckFilePassword(FileItem& item, const std::u16string& password)
{
    try {
        PtlParamInput input(PtlParamString(ToAnsiPath(item.FullPath()).c_str()));
        PtlPDFDocument document;
        if (!password.empty())
            document.setPassword(PtlParamString(password));
        if (!document.load(input, false))
            return true; // no verdict: nothing recorded
        item.PageTo = document.getPageCount();

        PtlToolEncryptStandard tool(document);
        const bool ownerExists = tool.hasOwnerPassword();
        bool accepted = false;
        if (ownerExists && !password.empty()) {
            accepted = tool.isValidOwnerPassword(PtlParamString(password));
            if (accepted)
                Accept(item, document, password);
        }
        // Where an owner password exists the open password alone never unlocks the file.
        if (!ownerExists && tool.hasUserPassword()) {
            accepted = tool.isValidUserPassword(PtlParamString(password));
            if (accepted)
                Accept(item, document, password);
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

UnlockOutcome UnlockItem(IBatchOwner& owner, std::size_t index, const std::u16string& password)
{
    FileItemList& list = owner.FileList();
    if (index >= list.Count())
        return UnlockOutcome::NoItem;
    FileItem& item = list.At(index);
    if (CheckFilePassword(item, password)) {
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

/*
 * Default behaviour for an owner with a screen: the worker's questions and reports become message
 * boxes, and state changes become posted messages. All of it goes through the owner's own
 * overrides of ShowLangMessage, ShowLangMessageFormatted and PostMessage, and nothing is stored
 * here. A box holds the calling thread until it is answered; a posted message does not.
 */
#include "core/IBatchOwner.h"

#include "core/CoreMessages.h"
#include "platform/Utf8.h"

namespace {

std::u16string NameOf(const std::u16string& path)
{
    const std::size_t slash = path.find_last_of(u'/');
    // "/in/a.pdf" gives "a.pdf"; a path without a slash comes back whole.
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace

OverwriteAnswer IBatchOwner::AskOverwrite(std::size_t /*index*/, const std::u16string& outputPath)
{
    // Any result but IDOK keeps the existing file. The answers for the whole run never come from
    // here, so each taken name is asked about again.
    return ShowLangMessageFormatted(core::ids::FileExistsNamed, core::ids::Notice, MB_OKCANCEL,
                                    {outputPath}) == IDOK
               ? OverwriteAnswer::Replace
               : OverwriteAnswer::Skip;
}

bool IBatchOwner::GoOnAfterFailure(std::size_t /*index*/, const std::u16string& sourcePath, UINT textId,
                                   UINT captionId)
{
    // A textId of 0 shows no box, and the run still goes on.
    if (textId == core::ids::PasswordError)
        ShowLangMessageFormatted(core::ids::PasswordErrorNamed, captionId, MB_OK, {NameOf(sourcePath)});
    else if (textId != 0)
        ShowLangMessage(textId, captionId, MB_OK);
    return true;
}

void IBatchOwner::ItemStateChanged(std::size_t index, std::int32_t state)
{
    PostMessage(WM_ITEM_STATE, static_cast<WPARAM>(state), static_cast<LPARAM>(index));
    PostMessage(WM_REFRESH_LIST, 0, 0);
}

void IBatchOwner::OutputGetsTimeSuffix(std::size_t /*index*/)
{
    ShowLangMessage(core::ids::WillCoverSource, core::ids::Notice, MB_OK);
}

void IBatchOwner::RunFinished(std::size_t total, std::size_t notConverted)
{
    if (notConverted == 0)
        ShowLangMessage(core::ids::Success, core::ids::Notice, MB_OK);
    else // never "Success!" over a failure: the numbers, and the list shows which files
        ShowLangMessageFormatted(core::ids::FilesNotConverted, core::ids::Warning, MB_OK,
                                 {DecimalText(notConverted), DecimalText(total)});
}

void IBatchOwner::UnlockRefused(std::size_t /*index*/, const std::u16string& sourcePath)
{
    ShowLangMessageFormatted(core::ids::InvalidPasswordNamed, core::ids::Notice, MB_OK, {NameOf(sourcePath)});
}

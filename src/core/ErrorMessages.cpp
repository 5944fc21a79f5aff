#include "core/ErrorMessages.h"

#include "core/StringIds.h"
#include "pdfengine/PdfTk.h"

namespace core {

using namespace PdfTk;

unsigned int ErrorMessageId(int code)
{
    switch (code) {
    case PTL_ERR_PAGE_RANGE:
    case PTL_ERR_PAGE_RANGE2:
        return ids::PageRangeError;
    case PTL_ERR_PASSWORD_NEEDED:
    case PTL_ERR_PASSWORD_WRONG:
    case PTL_ERR_SECURITY:
    case PTL_ERR_PASSWORD_OTHER:
        return ids::PasswordError;
    case PTL_ERR_READ:
        return ids::CannotRead;
    case PTL_ERR_WRITE:
        return ids::CannotWrite;
    case PTL_ERR_CLOSE:
        return ids::CannotClose;
    case PTL_ERR_OPEN:
        return ids::CannotOpen;
    case PTL_ERR_PARAMETER:
        return ids::ParameterError;
    case PTL_ERR_MEMORY:
        return ids::OutOfMemory;
    case PTL_ERR_IMAGE:
        return ids::ImageError;
    case PTL_ERR_FONT:
        return ids::FontError;
    case PTL_ERR_TOO_DEEP:
        return ids::PageTreeTooDeep;
    case PTL_ERR_NO_PAGES:
        return ids::NoReadablePage;
    case PTL_ERR_COPY_OPEN:
        return ids::CopyCheckOpen;
    case PTL_ERR_COPY_PROTECTION:
        return ids::CopyCheckProtection;
    case PTL_ERR_COPY_PAGES:
        return ids::CopyCheckPages;
    case PTL_ERR_COPY_ATTACHMENTS:
        return ids::CopyCheckAttachments;
    default:
        return ids::OtherError;
    }
}

} // namespace core

#include "pdfengine/PdfTk.h"

#include "pdfengine/EngineImpl.h"

#include <limits>

namespace PdfTk {

PtlProbeResult PtlProbeFile(const PtlParamInput& input)
{
    PtlProbeResult result;
    try {
        detail::OpenedFile opened = detail::openFile(ToAnsiPath(input.path().str()), std::u16string());
        result.encrypted = opened.security.encrypted;
        result.encOpt = opened.param.getEncOpt();
        if (result.encrypted) {
            result.opens = opened.match.opens;
            result.hasUserPassword = !opened.match.opens;
            result.hasOwnerPassword = !opened.match.owner;
            if (!opened.qpdf) {
                return result;
            }
        }
        const long long pages = detail::pageTreeCount(*opened.qpdf, detail::kMaxPageTreeDepth);
        if (pages == 0) {
            throw PtlException(PTL_ERR_NO_PAGES, "no readable page");
        }
        result.pageCount = static_cast<int>(std::min<long long>(pages, std::numeric_limits<int>::max()));
        result.hasSignatures = detail::hasSignatureFields(*opened.qpdf);
    } catch (...) {
        detail::rethrowAsPtl(PTL_ERR_NOT_PDF);
    }
    return result;
}

} // namespace PdfTk

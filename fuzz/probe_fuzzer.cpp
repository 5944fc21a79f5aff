// The intake probe and the engine's load on arbitrary bytes. The probe must answer (add or refuse)
// and every engine call on what it loaded must either answer or raise one of its own codes.
#include "FuzzInput.h"

#include "core/PdfProbe.h"
#include "pdfengine/PdfTk.h"
#include "platform/Utf8.h"

#include <cstdlib>

using namespace PdfTk;

namespace {

void ReadLoaded(PtlPDFDocument& document)
{
    PtlToolDocInfo info(document);
    const PtlDocInfo doc = info.getDocInfo();
    (void)doc.getTitle().utf8();
    (void)doc.getCreationDate().getDateString().utf8();
    (void)document.getFileHeader().getVersion().utf8();
    PtlToolEncryptStandard tool(document);
    (void)tool.getParamEncypt();
    (void)tool.hasOwnerPassword();
    (void)tool.hasUserPassword();
    (void)document.hasSignatures();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::InputFile file;
    file.Set(data, size);

    FileItem item;
    item.FolderPath = Utf8ToUtf16(fuzz::InputFile::Folder());
    item.FileName = Utf8ToUtf16(file.Name());
    const bool added = core::ProbePdfFile(item);
    if (added && item.PageTo < 0)
        std::abort(); // a page count the list would show as negative

    PtlParamInput input(PtlParamString(file.Path().c_str()));
    PtlPDFDocument document;
    try {
        if (document.load(input, false))
            ReadLoaded(document);
        (void)document.getPageCount();
    } catch (const PtlException&) {
        // a refusal with a code is an answer
    }
    return 0;
}

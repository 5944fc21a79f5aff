/*
 * Opens one listed PDF with the engine and gathers its name, document information and version as
 * text for display. The outcome is told by loaded, errorCode and fields together, and no engine or
 * standard exception leaves the function.
 */
#include "core/DocInfoReader.h"

#include <exception>

#include "pdfengine/PdfTk.h"

namespace core {

using namespace PdfTk;

DocInfoRead ReadDocInfo(const FileItem& item)
{
    DocInfoRead read;
    try {
        PtlParamInput input(PtlParamString(ToAnsiPath(item.FullPath()).c_str()));
        PtlPDFDocument document;
        if (item.EncryptState == Decrypted && !item.Password.empty())
            document.setPassword(PtlParamString(item.Password));
        // A plain refusal returns the untouched result: no fields and no error code set here.
        if (!document.load(input, false))
            return read;
        read.loaded = true;
        // The name alone, whatever the item holds: the dialog never shows the folder.
        const std::size_t slash = item.FileName.find_last_of(u'/');
        read.fields.push_back(slash == std::u16string::npos ? item.FileName
                                                            : item.FileName.substr(slash + 1));
        PtlToolDocInfo tool(document);
        const PtlDocInfo info = tool.getDocInfo();
        // The fields carry no labels, so a reader can tell them apart only by position: name
        // first, version tenth and last.
        read.fields.push_back(info.getTitle().str());
        read.fields.push_back(info.getSubject().str());
        read.fields.push_back(info.getAuthor().str());
        read.fields.push_back(info.getKeywords().str());
        read.fields.push_back(info.getCreator().str());
        read.fields.push_back(info.getProducer().str());
        read.fields.push_back(info.getCreationDate().getDateString().str());
        read.fields.push_back(info.getModDate().getDateString().str());
        read.fields.push_back(document.getFileHeader().getVersion().str());
    } catch (const PtlException& e) {
        // If the engine throws after the load, loaded stays true and the fields read so far are
        // kept, so there can be fewer than ten.
        read.errorCode = e.getErrorCode();
    } catch (const std::exception&) {
        // Not the engine's own error: a failure without a code, like a load that returns false.
        read.errorCode.reset();
        read.loaded = false;
        read.fields.clear();
    }
    return read;
}

} // namespace core

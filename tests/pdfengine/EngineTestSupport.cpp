/*
 * Builds a complete ten-object PDF in memory and opens files for the tests. makeFixturePdf writes
 * the objects as plain text and derives the cross-reference table and trailer from the byte
 * offsets it notes on the way; a test saves that string to disk, sometimes after damaging it, and
 * passes the path to loadDoc. Nothing is compressed, so tests can search the raw bytes for the
 * markers and keys written here.
 */
#include "EngineTestSupport.h"

#include <cstdio>
#include <vector>

namespace enginetest {

std::string makeFixturePdf(const std::string& attachment, const std::string& infoDict)
{
    const std::string xmp =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about=''"
        " xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>application/pdf</dc:format>"
        "<dc:source>CatalogXmpMarker</dc:source></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    const std::string pageXmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>PageXmpMarker</x:xmpmeta>";
    const std::string content = "BT /F1 24 Tf 72 700 Td (Fixture page) Tj ET";
    // Position decides the number: entry i becomes object i + 1, so infoDict at index 9 is the 10
    // 0 that the trailer names. Inserting an entry earlier breaks the references to those after
    // it.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R /Names << /EmbeddedFiles << /Names [(note.txt) 7 0 "
        "R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Metadata 6 0 R"
        " /Resources << /Font << /F1 9 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >>\nstream\n" + xmp +
            "\nendstream",
        "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(pageXmp.size()) + " >>\nstream\n" +
            pageXmp + "\nendstream",
        "<< /Type /Filespec /F (note.txt) /UF (note.txt) /EF << /F 8 0 R >> >>",
        "<< /Type /EmbeddedFile /Length " + std::to_string(attachment.size()) + " >>\nstream\n" + attachment +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        infoDict,
    };
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before appending, so it points at the object number; the header is 15 bytes long,
        // which makes the first offset 15.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // A table entry must be exactly 20 bytes, trailing space included: 15 becomes 0000000015
        // 00000 n, a space and the line feed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /Info 10 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void loadDoc(PdfTk::PtlPDFDocument& doc, const fs::path& file, const std::string& password)
{
    // The password is set before load, which needs it to open a protected file; an empty one is
    // never passed on.
    if (!password.empty()) {
        doc.setPassword(PdfTk::PtlParamString(password.c_str()));
    }
    PdfTk::PtlParamInput input{PdfTk::PtlParamString(file.string().c_str())};
    doc.load(input, false);
}

} // namespace enginetest

/*
 * Builds PDF files as strings: PdfFromObjects numbers the object texts and derives the
 * cross-reference table from where each one landed, and the other builders prepare object lists
 * for it. An object's number is its index plus one, so the references inside the texts depend on
 * the order of the list.
 */
#include "support/PdfFixtures.h"

#include <cstdio>

namespace tessaro::test {

std::string PdfFromObjects(const std::vector<std::string>& objects, const std::string& trailerEntries)
{
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Entry 0 heads the list of free objects, so the table and /Size count one more than there are
    // objects: three objects give "0 4".
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // An entry is exactly 20 bytes, with the space before the newline, because readers may
        // compute an entry's position from its number.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" +
           (trailerEntries.empty() ? "" : " " + trailerEntries) + " >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return out;
}

std::string PageTreeChainPdf(int depth, int pages, long long rootCount, int loopAt)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    // The catalog is object 1 and the chain takes 2 to depth + 1: with depth 3 the nodes are 2, 3
    // and 4, and the first page is 5.
    const int firstPage = depth + 2;
    for (int level = 0; level < depth; ++level) {
        const int self = level + 2;
        std::string kids;
        if (level + 1 < depth) {
            kids = std::to_string(self + 1) + " 0 R";
        } else {
            for (int p = 0; p < pages; ++p)
                kids += (p ? " " : "") + std::to_string(firstPage + p) + " 0 R";
        }
        if (loopAt == level + 1)
            kids += " 2 0 R";
        // Each node of the chain has all the pages below it, so the right count is the same at
        // every level.
        const long long count = level == 0 && rootCount >= 0 ? rootCount : pages;
        objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                          (level ? " /Parent " + std::to_string(self - 1) + " 0 R" : std::string()) + " >>");
    }
    for (int p = 0; p < pages; ++p)
        objects.push_back("<< /Type /Page /Parent " + std::to_string(depth + 1) +
                          " 0 R /MediaBox [0 0 200 200] >>");
    return PdfFromObjects(objects);
}

std::string FormPdf(const std::string& fields, const std::vector<std::string>& more)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return PdfFromObjects(objects);
}

std::string SignedPdf()
{
    // Object 4 is the field and its widget in one, and its /V leads to object 5. The two bytes of
    // /Contents give that dictionary the shape of a signature, not one that can be verified.
    return FormPdf("4 0 R", {"<< /FT /Sig /T (Signature1) /V 5 0 R /Type /Annot /Subtype /Widget "
                             "/Rect [0 0 0 0] /P 3 0 R >>",
                             "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                             "/ByteRange [0 10 20 30] /Contents <3082> /M (D:20240101120000Z) >>"});
}

} // namespace tessaro::test

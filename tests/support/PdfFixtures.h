// Small PDF files written by the tests themselves, with a correct cross-reference table.
#pragma once

#include <string>
#include <vector>

namespace tessaro::test {

// A PDF whose objects 1, 2, ... are the given texts (object 1 is the catalog, which the trailer
// names as /Root).
std::string PdfFromObjects(const std::vector<std::string>& objects);

// A one-page PDF with an interactive form: its catalog carries
// /AcroForm << /Fields [fields] >> with `fields` as written (references to objects 4, 5, ...),
// and `more` are objects 4, 5, ... (the fields themselves, their values).
std::string FormPdf(const std::string& fields, const std::vector<std::string>& more);

// A one-page PDF with one signed signature field (a signature dictionary as its value).
std::string SignedPdf();

} // namespace tessaro::test

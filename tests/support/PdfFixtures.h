// Small PDF files written by the tests themselves, with a correct cross-reference table.
#pragma once

#include <string>
#include <vector>

namespace tessaro::test {

// A PDF whose objects 1, 2, ... are the given texts (object 1 is the catalog, which the trailer
// names as /Root); trailerEntries are added to the trailer as written ("/Encrypt 4 0 R").
std::string PdfFromObjects(const std::vector<std::string>& objects, const std::string& trailerEntries = {});

// A page tree of `depth` /Pages nodes in a chain, the last holding `pages` pages. Every /Count is
// right except the root's, which is rootCount when it is 0 or more. loopAt > 0 makes node
// number loopAt (the root is 1) also list the root among its kids.
std::string PageTreeChainPdf(int depth, int pages, long long rootCount = -1, int loopAt = 0);

// A one-page PDF with an interactive form: its catalog carries
// /AcroForm << /Fields [fields] >> with `fields` as written (references to objects 4, 5, ...),
// and `more` are objects 4, 5, ... (the fields themselves, their values).
std::string FormPdf(const std::string& fields, const std::vector<std::string>& more);

// A one-page PDF with one signed signature field (a signature dictionary as its value).
std::string SignedPdf();

} // namespace tessaro::test

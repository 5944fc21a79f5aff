// Helpers of the engine tests: a fixture PDF written by hand and opening a document. Folders, files,
// the corpus and the independent readers come from the shared test support.
#pragma once

#include "pdfengine/PdfTk.h"

#include "support/Corpus.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/Readers.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>

namespace enginetest {

namespace fs = std::filesystem;
using namespace tessaro::test;

// A small PDF written by hand: one page, an XMP stream in the catalog, another XMP stream on the
// page, and one embedded file with the given content.
std::string
makeFixturePdf(const std::string& attachment,
               const std::string& infoDict = "<< /Title (Fixture) /Author <FEFF00C400F80020004A0061> >>");

// Open, optionally with a password; throws PtlException like the engine.
void loadDoc(PdfTk::PtlPDFDocument& doc, const fs::path& file, const std::string& password = "");

} // namespace enginetest

// Helpers for the engine tests: temporary folders, running the independent readers, the corpus.
#pragma once

#include "pdfengine/PdfTk.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace enginetest {

namespace fs = std::filesystem;

struct CommandResult {
    int exitCode = -1;
    std::string output; // stdout and stderr
};

// Runs argv without a shell; output is captured. The arguments are never interpreted.
CommandResult run(const std::vector<std::string>& argv);

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

fs::path corpusDir();
fs::path corpusFile(const std::string& name);
bool haveCorpus();

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& data);

// One row of the corpus manifest, by column name.
using ManifestRow = std::map<std::string, std::string>;
std::vector<ManifestRow> readManifest();

// The fields of `pdfinfo` output ("Encrypted", "Pages", ...).
std::map<std::string, std::string> pdfinfo(const fs::path& file, const std::string& userPw = "",
                                           const std::string& ownerPw = "", int* exitCode = nullptr);

// A small PDF written by hand: one page, an XMP stream in the catalog, another XMP stream on the
// page, and one embedded file with the given content.
std::string
makeFixturePdf(const std::string& attachment,
               const std::string& infoDict = "<< /Title (Fixture) /Author <FEFF00C400F80020004A0061> >>");

// Open, optionally with a password; throws PtlException like the engine.
void loadDoc(PdfTk::PtlPDFDocument& doc, const fs::path& file, const std::string& password = "");

} // namespace enginetest

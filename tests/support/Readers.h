// The independent readers a test asks about a PDF it wrote: poppler's pdfinfo and qpdf's
// command-line tool, run without a shell.
#pragma once

#include <filesystem>
#include <string>

namespace tessaro::test {

namespace fs = std::filesystem;

// "pdfinfo" with an optional user (-upw) and owner (-opw) password.
struct PdfInfo {
    int exitCode = -1;
    std::string text; // standard output and error
    // The value of a "Key: value" line ("Pages", "Encrypted", "Producer"), or "" when missing.
    std::string Value(const std::string& key) const;
};
PdfInfo Pdfinfo(const fs::path& file, const std::string& userPassword = {},
                const std::string& ownerPassword = {});

// "qpdf --show-encryption" with an optional password.
struct QpdfEncryption {
    int exitCode = -1;
    bool encrypted = false;
    std::string text;
    std::string Value(const std::string& key) const;  // "R", "P", "User password"
    std::string Method(const std::string& key) const; // "stream encryption method", ...
    bool PasswordAccepted() const { return text.find("Incorrect password supplied") == std::string::npos; }
};
QpdfEncryption QpdfShowEncryption(const fs::path& file, const std::string& password = {});

// The page count, or -1 when qpdf cannot open the file (with that password).
int QpdfPageCount(const fs::path& file, const std::string& password = {});

} // namespace tessaro::test

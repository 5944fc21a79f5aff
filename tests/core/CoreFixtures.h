// Shared helpers of the core tests: unique temporary folders, corpus files, items, and reading
// output files back with qpdf's and poppler's command-line tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/JobModel.h"

namespace fs = std::filesystem;

std::u16string U16(const std::string& utf8);
std::string U8(const std::u16string& utf16);

// A fresh folder under the build tree, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const fs::path& path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    // A sub-folder, created.
    fs::path Sub(const std::string& name) const;

private:
    fs::path m_path;
};

fs::path CorpusFile(const std::string& name);
bool HaveCorpus();
fs::path CopyCorpusFile(const std::string& name, const fs::path& folder, const std::string& as = {});

// A new item for the file at folder/name, as the intake makes it.
FileItem MakeItem(const fs::path& folder, const std::string& name);

std::string ReadAll(const fs::path& file);
void WriteAll(const fs::path& file, const std::string& bytes);
std::vector<std::string> FileNames(const fs::path& folder); // sorted

struct CommandResult {
    int exitCode = -1;
    std::string output; // stdout and stderr
};
CommandResult RunCommand(const std::string& commandLine);
std::string ShellQuote(const std::string& text);

// "qpdf --show-encryption" with a password; the value of a "Key = value" line, or "" when missing.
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

// "pdfinfo" with a user or owner password; the value of a "Key: value" line.
struct PdfInfo {
    int exitCode = -1;
    std::string text;
    std::string Value(const std::string& key) const;
};
PdfInfo Pdfinfo(const fs::path& file, const std::string& userPassword = {},
                const std::string& ownerPassword = {});

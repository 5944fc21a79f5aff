#include "CoreFixtures.h"

#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

std::u16string U16(const std::string& s) { return Utf8ToUtf16(s); }

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

TempDir::TempDir()
{
    fs::path base = fs::path(TESSARO_BINARY_DIR) / "test-tmp";
    fs::create_directories(base);
    std::string pattern = (base / "core-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

fs::path TempDir::Sub(const std::string& name) const
{
    fs::path p = m_path / name;
    fs::create_directories(p);
    return p;
}

fs::path CorpusFile(const std::string& name)
{
    return fs::path(TESSARO_CORPUS_DIR) / name;
}

bool HaveCorpus()
{
    return std::string(TESSARO_CORPUS_DIR).size() > 0 && fs::exists(CorpusFile("MANIFEST.tsv"));
}

fs::path CopyCorpusFile(const std::string& name, const fs::path& folder, const std::string& as)
{
    fs::path target = folder / (as.empty() ? name : as);
    fs::copy_file(CorpusFile(name), target, fs::copy_options::overwrite_existing);
    return target;
}

FileItem MakeItem(const fs::path& folder, const std::string& name)
{
    FileItem item;
    std::string f = folder.string();
    if (f.empty() || f.back() != '/')
        f += '/';
    item.FolderPath = U16(f);
    item.FileName = U16(name);
    return item;
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

std::vector<std::string> FileNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

CommandResult RunCommand(const std::string& commandLine)
{
    CommandResult result;
    std::string full = commandLine + " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string ShellQuote(const std::string& text)
{
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

static std::string LineValue(const std::string& text, const std::string& key, const std::string& separator)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + separator, 0) == 0) {
            std::string v = line.substr(key.size() + separator.size());
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    }
    return {};
}

std::string QpdfEncryption::Value(const std::string& key) const
{
    return LineValue(text, key, " =");
}

std::string QpdfEncryption::Method(const std::string& key) const
{
    return LineValue(text, key, ":");
}

QpdfEncryption QpdfShowEncryption(const fs::path& file, const std::string& password)
{
    QpdfEncryption e;
    std::string cmd = "qpdf --show-encryption";
    if (!password.empty())
        cmd += " --password=" + ShellQuote(password);
    CommandResult r = RunCommand(cmd + " " + ShellQuote(file.string()));
    e.exitCode = r.exitCode;
    e.text = r.output;
    e.encrypted = r.output.find("File is not encrypted") == std::string::npos;
    return e;
}

int QpdfPageCount(const fs::path& file, const std::string& password)
{
    std::string cmd = "qpdf --show-npages";
    if (!password.empty())
        cmd += " --password=" + ShellQuote(password);
    CommandResult r = RunCommand(cmd + " " + ShellQuote(file.string()));
    if (r.exitCode != 0 && r.exitCode != 3)
        return -1;
    try {
        return std::stoi(r.output);
    } catch (...) {
        return -1;
    }
}

std::string PdfInfo::Value(const std::string& key) const
{
    return LineValue(text, key, ":");
}

PdfInfo Pdfinfo(const fs::path& file, const std::string& userPassword, const std::string& ownerPassword)
{
    PdfInfo info;
    std::string cmd = "pdfinfo";
    if (!userPassword.empty())
        cmd += " -upw " + ShellQuote(userPassword);
    if (!ownerPassword.empty())
        cmd += " -opw " + ShellQuote(ownerPassword);
    CommandResult r = RunCommand(cmd + " " + ShellQuote(file.string()));
    info.exitCode = r.exitCode;
    info.text = r.output;
    return info;
}

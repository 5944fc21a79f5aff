/*
 * Asks pdfinfo and qpdf about a PDF through RunProcess, passing a password argument only when one
 * is given, and turns the printed text into values. Pdfinfo and QpdfShowEncryption keep the whole
 * output, and the lookups on their results search it again each time through LineValue, with the
 * separator that follows the key in that kind of line.
 */
#include "support/Readers.h"

#include "support/Process.h"

#include <sstream>
#include <vector>

namespace tessaro::test {

namespace {

std::string LineValue(const std::string& text, const std::string& key, const std::string& separator)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The match has to be at the start of the line, so a key inside a longer one is not taken.
        // For key "Pages" and separator ":", the line "Pages:   3" gives "3".
        if (line.rfind(key + separator, 0) == 0) {
            std::string v = line.substr(key.size() + separator.size());
            // When only spaces follow the separator, the search gives npos and erase empties the
            // string.
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    }
    return {};
}

} // namespace

std::string PdfInfo::Value(const std::string& key) const
{
    return LineValue(text, key, ":");
}

PdfInfo Pdfinfo(const fs::path& file, const std::string& userPassword, const std::string& ownerPassword)
{
    std::vector<std::string> argv = {TESSARO_PDFINFO};
    if (!userPassword.empty())
        argv.insert(argv.end(), {"-upw", userPassword});
    if (!ownerPassword.empty())
        argv.insert(argv.end(), {"-opw", ownerPassword});
    argv.push_back(file.string());
    const ProcessResult r = RunProcess(argv);
    return PdfInfo{r.exitCode, r.output};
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
    std::vector<std::string> argv = {TESSARO_QPDF, "--show-encryption"};
    if (!password.empty())
        argv.push_back("--password=" + password);
    argv.push_back(file.string());
    const ProcessResult r = RunProcess(argv);
    QpdfEncryption e;
    e.exitCode = r.exitCode;
    e.text = r.output;
    // Any output without this sentence counts as encrypted, that of a failed run too, so read it
    // together with exitCode.
    e.encrypted = r.output.find("File is not encrypted") == std::string::npos;
    return e;
}

int QpdfPageCount(const fs::path& file, const std::string& password)
{
    std::vector<std::string> argv = {TESSARO_QPDF, "--show-npages"};
    if (!password.empty())
        argv.push_back("--password=" + password);
    argv.push_back(file.string());
    const ProcessResult r = RunProcess(argv);
    if (r.exitCode != 0 && r.exitCode != 3) // 3: qpdf repaired warnings
        return -1;
    try {
        // Only standard output is parsed, so warnings on standard error do not disturb the number;
        // text that does not start with one makes stoi throw.
        return std::stoi(r.out);
    } catch (...) {
        return -1;
    }
}

} // namespace tessaro::test

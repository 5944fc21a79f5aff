#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace enginetest {

CommandResult run(const std::vector<std::string>& argv)
{
    CommandResult result;
    int pipefd[2];
    if (::pipe(pipefd) != 0) {
        return result;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipefd[1], 1);
        ::dup2(pipefd[1], 2);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    std::array<char, 65536> buffer;
    ssize_t n;
    while ((n = ::read(pipefd[0], buffer.data(), buffer.size())) > 0) {
        result.output.append(buffer.data(), static_cast<size_t>(n));
    }
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TempDir::TempDir()
{
    std::random_device rd;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "engine";
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    m_path = fs::temp_directory_path() /
             ("tessaro-engine-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(m_path);
}

TempDir::~TempDir()
{
    std::error_code ec;
    // A test may have made a folder read-only.
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_path, ec);
}

fs::path corpusDir()
{
    return fs::path(TESSARO_CORPUS_DIR);
}
fs::path corpusFile(const std::string& name)
{
    return corpusDir() / name;
}
bool haveCorpus()
{
    return !std::string(TESSARO_CORPUS_DIR).empty() && fs::exists(corpusDir() / "MANIFEST.tsv");
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

std::vector<ManifestRow> readManifest()
{
    std::vector<ManifestRow> rows;
    std::ifstream in(corpusDir() / "MANIFEST.tsv");
    std::string line;
    std::vector<std::string> header;
    auto split = [](const std::string& l) {
        std::vector<std::string> out;
        std::string field;
        std::istringstream s(l);
        while (std::getline(s, field, '\t')) {
            out.push_back(field);
        }
        if (!l.empty() && l.back() == '\t') {
            out.emplace_back();
        }
        return out;
    };
    while (std::getline(in, line)) {
        auto fields = split(line);
        if (header.empty()) {
            header = fields;
            continue;
        }
        ManifestRow row;
        for (size_t i = 0; i < header.size(); ++i) {
            row[header[i]] = i < fields.size() ? fields[i] : std::string();
        }
        rows.push_back(row);
    }
    return rows;
}

std::map<std::string, std::string> pdfinfo(const fs::path& file, const std::string& userPw,
                                           const std::string& ownerPw, int* exitCode)
{
    std::vector<std::string> argv = {"pdfinfo"};
    if (!userPw.empty()) {
        argv.insert(argv.end(), {"-upw", userPw});
    }
    if (!ownerPw.empty()) {
        argv.insert(argv.end(), {"-opw", ownerPw});
    }
    argv.push_back(file.string());
    CommandResult r = run(argv);
    if (exitCode) {
        *exitCode = r.exitCode;
    }
    std::map<std::string, std::string> fields;
    std::istringstream s(r.output);
    std::string line;
    while (std::getline(s, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        fields[line.substr(0, colon)] = value;
    }
    return fields;
}

std::string makeFixturePdf(const std::string& attachment, const std::string& infoDict)
{
    const std::string xmp =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about=''"
        " xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>application/pdf</dc:format>"
        "<dc:source>CatalogXmpMarker</dc:source></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    const std::string pageXmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>PageXmpMarker</x:xmpmeta>";
    const std::string content = "BT /F1 24 Tf 72 700 Td (Fixture page) Tj ET";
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
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /Info 10 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void loadDoc(PdfTk::PtlPDFDocument& doc, const fs::path& file, const std::string& password)
{
    if (!password.empty()) {
        doc.setPassword(PdfTk::PtlParamString(password.c_str()));
    }
    PdfTk::PtlParamInput input{PdfTk::PtlParamString(file.string().c_str())};
    doc.load(input, false);
}

} // namespace enginetest

// The include graph of src/ against the layers the libraries stand in:
//   platform <- pdfengine <- core <- settings <- cli and dialogs
//   platform <- platform/qt <- ui <- shell <- dialogs <- mainwnd <- app
// A layer includes its own headers and those of the layers below it. Qt is for ui/ and
// platform/qt/ only, qpdf and OpenSSL for pdfengine/, libsodium for platform/, libzip for ui/.
// The shell serves every window and knows none; the dialogs know their owner only as
// IDialogOwner, never the main window; app/, the program, stands above all. A header a
// library keeps to itself (all of the engine's but PdfTk.h) is for its own layer only. The build
// gives each library only the include roots of what it links; this test also catches what the
// compiler cannot (system headers, a header included by a library that links its owner anyway).
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tessaro::test;

const std::map<std::string, std::set<std::string>> kMayInclude = [] {
    std::map<std::string, std::set<std::string>> below;
    below["platform"] = {"platform"};
    below["pdfengine"] = {"pdfengine", "platform"};
    below["core"] = {"core", "pdfengine", "platform"};
    below["settings"] = {"settings", "core", "pdfengine", "platform"};
    below["cli"] = {"cli", "settings", "core", "pdfengine", "platform"};
    below["platform/qt"] = {"platform/qt", "platform"};
    below["ui"] = {"ui", "platform/qt", "platform"};
    below["shell"] = {"shell", "ui", "platform/qt", "platform"};
    below["dialogs"] = {"dialogs", "shell", "ui", "platform/qt", "settings", "core", "pdfengine", "platform"};
    below["mainwnd"] = below["dialogs"];
    below["mainwnd"].insert("mainwnd");
    below["app"] = below["mainwnd"];
    below["app"].insert("app");
    return below;
}();

// The libraries whose headers only some layers may include.
struct Library {
    const char* name;
    std::regex header;
    std::set<std::string> users;
};
const std::vector<Library> kLibraries = {
    {"Qt", std::regex(R"(Q[A-Za-z0-9]*|Qt[A-Za-z]+/.*)"), {"ui", "platform/qt"}},
    {"qpdf", std::regex(R"(qpdf/.*)"), {"pdfengine"}},
    {"OpenSSL", std::regex(R"(openssl/.*)"), {"pdfengine"}},
    {"libsodium", std::regex(R"(sodium(\.h|/.*))"), {"platform"}},
    {"libzip", std::regex(R"(zip(conf)?\.h)"), {"ui"}},
};

// The layer of a path below src/: a source file, or the folder part of a quoted include.
std::string LayerOf(const std::string& path)
{
    if (path.rfind("platform/qt/", 0) == 0)
        return "platform/qt";
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos)
        return {};
    const std::string folder = path.substr(0, slash);
    return kMayInclude.count(folder) ? folder : std::string();
}

std::string Join(const std::set<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The headers the build keeps inside their libraries, "<folder>/X.h" each.
std::set<std::string> PrivateHeaders()
{
    std::set<std::string> headers;
    std::istringstream list(TESSARO_PRIVATE_HEADERS);
    for (std::string header; std::getline(list, header, ',');)
        headers.insert(header);
    return headers;
}

// Every include of the tree's src/ that breaks the layers, one line each ("src/file:line: ...").
std::vector<std::string> ForbiddenIncludes(const fs::path& tree, const std::set<std::string>& privateHeaders)
{
    std::vector<std::string> problems;
    const fs::path src = tree / "src";
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
            files.push_back(fs::relative(entry.path(), src).generic_string());
    }
    std::sort(files.begin(), files.end());
    const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    for (const std::string& file : files) {
        const std::string from = LayerOf(file);
        if (from.empty()) {
            problems.push_back("src/" + file + ": in no layer (a new folder needs its place in the layers)");
            continue;
        }
        std::istringstream lines(ReadAll(src / file));
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            const std::string where = "src/" + file + ":" + std::to_string(number) + ": ";
            const std::string header = m[2].str();
            if (m[1].str() == "\"") {
                const std::string to = LayerOf(header);
                if (to.empty())
                    problems.push_back(where + "\"" + header + "\" names no layer; write it as \"<folder>/" +
                                       fs::path(header).filename().string() + "\"");
                else if (!kMayInclude.at(from).count(to))
                    problems.push_back(where + from + " may not include \"" + header + "\" (" + to + "); " +
                                       from + " uses only " + Join(kMayInclude.at(from)));
                else if (to != from && privateHeaders.count(header))
                    problems.push_back(where + "\"" + header + "\" is private to " + to + ", not for " +
                                       from);
                continue;
            }
            for (const Library& library : kLibraries) {
                if (std::regex_match(header, library.header) && !library.users.count(from))
                    problems.push_back(where + from + " may not include <" + header + ">: " + library.name +
                                       " is for " + Join(library.users) + " only");
            }
        }
    }
    return problems;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

TEST(IncludeGraph, TheSourcesFollowTheLayers)
{
    ASSERT_TRUE(fs::exists(fs::path(TESSARO_SOURCE_DIR) / "src" / "core"));
    const std::set<std::string> privateHeaders = PrivateHeaders();
    // The engine's public face is PdfTk.h alone; its other headers reach qpdf.
    ASSERT_TRUE(privateHeaders.count("pdfengine/EngineImpl.h")) << TESSARO_PRIVATE_HEADERS;
    ASSERT_FALSE(privateHeaders.count("pdfengine/PdfTk.h")) << TESSARO_PRIVATE_HEADERS;
    const std::vector<std::string> problems = ForbiddenIncludes(TESSARO_SOURCE_DIR, privateHeaders);
    EXPECT_TRUE(problems.empty()) << Lines(problems);
}

// The check itself, on a small tree with one file per kind of fault and one that is fine.
TEST(IncludeGraph, EachForbiddenIncludeIsNamedWithItsLine)
{
    TempDir tree;
    const auto write = [&](const std::string& file, const std::string& text) {
        fs::create_directories((tree / "src" / file).parent_path());
        WriteAll(tree / "src" / file, text);
    };
    write("core/Good.cpp", "#include \"core/Good.h\"\n#include \"pdfengine/PdfTk.h\"\n#include <vector>\n");
    write("core/Inside.cpp", "#include \"core/Good.h\"\n#include \"pdfengine/EngineImpl.h\"\n");
    write("pdfengine/Own.cpp", "#include \"pdfengine/EngineImpl.h\"\n#include <qpdf/QPDF.hh>\n");
    write("core/Toolkit.cpp", "#include \"core/Good.h\"\n\n  #  include \"ui/CButtonUI.h\"\n");
    write("core/Widgets.h", "#pragma once\n#include <QWidget>\n");
    write("ui/Engine.cpp", "#include <qpdf/QPDF.hh>\n");
    write("shell/Windows.cpp", "#include \"mainwnd/CTessaroForm.h\"\n");
    // The program may include every layer; the shell, where it lived once, none of the windows.
    write("app/main.cpp", "#include \"mainwnd/CTessaroForm.h\"\n#include \"dialogs/EncryptDialog.h\"\n"
                          "#include \"settings/LangString.h\"\n#include \"shell/ZipResource.h\"\n");
    write("shell/main.cpp", "#include \"mainwnd/CTessaroForm.h\"\n#include \"settings/LangString.h\"\n");
    write("shell/Dialogs.cpp",
          "#include \"shell/ModalDialogBase.h\"\n#include \"dialogs/EncryptDialog.h\"\n");
    // The main window opens the dialogs; a dialog knows only its owner interface.
    write("mainwnd/Form.cpp", "#include \"dialogs/EncryptDialog.h\"\n#include \"dialogs/IDialogOwner.h\"\n");
    write("dialogs/Owner.cpp", "#include \"dialogs/IDialogOwner.h\"\n#include \"mainwnd/CTessaroForm.h\"\n");
    write("dialogs/Flat.cpp", "#include \"CTessaroForm.h\"\n");
    write("extra/Stray.cpp", "int x;\n");
    const std::vector<std::string> expected = {
        "src/core/Inside.cpp:2: \"pdfengine/EngineImpl.h\" is private to pdfengine, not for core",
        "src/core/Toolkit.cpp:3: core may not include \"ui/CButtonUI.h\" (ui); core uses only core, "
        "pdfengine, "
        "platform",
        "src/core/Widgets.h:2: core may not include <QWidget>: Qt is for platform/qt, ui only",
        "src/dialogs/Flat.cpp:1: \"CTessaroForm.h\" names no layer; write it as \"<folder>/CTessaroForm.h\"",
        "src/dialogs/Owner.cpp:2: dialogs may not include \"mainwnd/CTessaroForm.h\" (mainwnd); dialogs uses "
        "only core, dialogs, pdfengine, platform, platform/qt, settings, shell, ui",
        "src/extra/Stray.cpp: in no layer (a new folder needs its place in the layers)",
        "src/shell/Dialogs.cpp:2: shell may not include \"dialogs/EncryptDialog.h\" (dialogs); shell uses "
        "only "
        "platform, platform/qt, shell, ui",
        "src/shell/Windows.cpp:1: shell may not include \"mainwnd/CTessaroForm.h\" (mainwnd); shell uses "
        "only "
        "platform, platform/qt, shell, ui",
        "src/shell/main.cpp:1: shell may not include \"mainwnd/CTessaroForm.h\" (mainwnd); shell uses only "
        "platform, platform/qt, shell, ui",
        "src/shell/main.cpp:2: shell may not include \"settings/LangString.h\" (settings); shell uses only "
        "platform, platform/qt, shell, ui",
        "src/ui/Engine.cpp:1: ui may not include <qpdf/QPDF.hh>: qpdf is for pdfengine only",
    };
    EXPECT_EQ(ForbiddenIncludes(tree.path(), {"pdfengine/EngineImpl.h"}), expected);
}

} // namespace

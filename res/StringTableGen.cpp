// Build-time tool: turns resource-script STRINGTABLE sources into a C++ source that embeds them
// in the resource compiler's RT_STRING layout (per language, blocks of 16 counted UTF-16 strings,
// block number id / 16 + 1, only blocks that hold at least one string).
//
//   StringTableGen <output.cpp> [--ids <StringIds.h>] <langid>=<file.rc> ...
//
// The scripts are UTF-8 (StringTableScript.h says what they may hold). Anything else stops the
// build with the file and line, and so does a duplicate id.
//
// With --ids, every id the header names (`constexpr UINT Name = 123;`, 0 aside: it stands for the
// default caption) must have a text in every table, or the build stops naming the id and the
// table; the names are embedded too (NamedStringIds), so that the tests walk the same list.
#include "StringTableScript.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using stringtable::MakeBlocks;
using stringtable::StringTableError;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw StringTableError(path + ": cannot be read");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    return text;
}

struct NamedId {
    std::string name;
    unsigned id;
    int line;
};

// The named ids of the header, in the order written.
std::vector<NamedId> ReadNamedIds(const std::string& path)
{
    std::vector<NamedId> ids;
    std::istringstream in(ReadFile(path));
    const std::regex named(R"(^\s*constexpr\s+UINT\s+(\w+)\s*=\s*(\d+)\s*;)");
    int line = 0;
    for (std::string text; std::getline(in, text);) {
        ++line;
        std::smatch m;
        if (!std::regex_search(text, m, named))
            continue;
        const unsigned long id = std::stoul(m[2].str());
        if (id > 0xFFFF)
            throw StringTableError(path + ":" + std::to_string(line) + ": id " + m[2].str() +
                                   " is beyond 16 bits");
        if (id != 0)
            ids.push_back({m[1].str(), static_cast<unsigned>(id), line});
    }
    if (ids.empty())
        throw StringTableError(path + ": names no id");
    return ids;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: StringTableGen <output.cpp> [--ids <StringIds.h>] <langid>=<file.rc> ...\n";
        return 2;
    }
    try {
        std::ostringstream out;
        out << "// Generated at build time by StringTableGen from the string-table scripts; do not edit.\n"
               "#include \"settings/StringTableData.h\"\n\n"
               "#include <iterator>\n\n"
               "namespace {\n\n";
        int first = 2;
        std::string idsPath;
        std::vector<NamedId> named;
        if (std::string(argv[2]) == "--ids") {
            if (argc < 5)
                throw StringTableError("--ids needs a header and at least one table");
            idsPath = argv[3];
            named = ReadNamedIds(idsPath);
            first = 4;
        }
        std::vector<std::string> missing;
        std::vector<std::string> rows;
        for (int i = first; i < argc; ++i) {
            const std::string arg = argv[i];
            const std::size_t eq = arg.find('=');
            if (eq == std::string::npos)
                throw StringTableError("argument '" + arg + "' is not <langid>=<file.rc>");
            const unsigned long langId = std::stoul(arg.substr(0, eq));
            if (langId == 0 || langId > 0xFFFF)
                throw StringTableError("bad language id in '" + arg + "'");
            const std::string path = arg.substr(eq + 1);
            const std::map<unsigned, std::u16string> strings =
                stringtable::ParseStringTable(path, ReadFile(path));
            for (const NamedId& n : named) {
                const auto found = strings.find(n.id);
                if (found == strings.end() || found->second.empty())
                    missing.push_back(idsPath + ":" + std::to_string(n.line) + ": core::ids::" + n.name +
                                      " (" + std::to_string(n.id) + ") has no text in " + path);
            }
            for (const auto& [block, data] : MakeBlocks(strings)) {
                const std::string name = "kBlock" + std::to_string(langId) + "_" + std::to_string(block);
                out << "constexpr char16_t " << name << "[] = {";
                for (std::size_t k = 0; k < data.size(); ++k) {
                    if (k % 12 == 0)
                        out << "\n   ";
                    char hex[16];
                    std::snprintf(hex, sizeof hex, " 0x%04X,", static_cast<unsigned>(data[k]));
                    out << hex;
                }
                out << "\n};\n";
                rows.push_back("    {" + std::to_string(langId) + ", " + std::to_string(block) + ", " + name +
                               ", sizeof(" + name + ")},\n");
            }
        }
        if (!missing.empty()) {
            for (const std::string& line : missing)
                std::cerr << line << "\n";
            throw StringTableError(std::to_string(missing.size()) +
                                   " named id(s) without a text; add them to every table");
        }
        out << "\nconstexpr StringBlock kBlocks[] = {\n";
        for (const std::string& row : rows)
            out << row;
        out << "};\n\n";
        // An empty array is ill-formed: without --ids the list holds one id 0 that nothing names.
        out << "constexpr NamedStringId kNamedIds[] = {\n";
        for (const NamedId& n : named)
            out << "    {\"" << n.name << "\", " << n.id << "},\n";
        if (named.empty())
            out << "    {\"\", 0},\n";
        out << "};\n\n"
               "}  // namespace\n\n"
               "std::span<const StringBlock> EmbeddedStringBlocks() { return {kBlocks, std::size(kBlocks)}; "
               "}\n\n"
               "std::span<const NamedStringId> NamedStringIds()\n{\n"
               "    return {kNamedIds, "
            << (named.empty() ? "0" : "std::size(kNamedIds)") << "};\n}\n";

        // Written beside the target and renamed, so that a failed run leaves no half table behind.
        const std::string output = argv[1];
        const std::string temporary = output + ".tmp";
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file << out.str();
            if (!file.flush())
                throw StringTableError(temporary + ": cannot be written");
        }
        if (std::rename(temporary.c_str(), output.c_str()) != 0) {
            std::remove(temporary.c_str());
            throw StringTableError(output + ": cannot be written");
        }
    } catch (const std::exception& e) {
        std::cerr << "StringTableGen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// Build-time tool: turns resource-script STRINGTABLE sources into a C++ source that embeds them
// in the resource compiler's RT_STRING layout (per language, blocks of 16 counted UTF-16 strings,
// block number id / 16 + 1, only blocks that hold at least one string).
//
//   StringTableGen <output.cpp> [--ids <StringIds.h>] <langid>=<file.rc> ...
//
// The scripts are UTF-8 (StringTableScript.h says what they may hold). Anything else stops the
// build with the file and line, and so does a duplicate id.
//
// With --ids, every id the header names (`constexpr UINT Name = 123;`, over one line or several;
// 0 aside: it stands for the default caption) must have a text in every table, or the build stops
// naming the id and the table; the names are embedded too (NamedStringIds), so that the tests walk
// the same list.
#include "StringTableScript.h"

#include <algorithm>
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

// The header with its comments blanked out (line ends kept, so that positions keep their lines):
// an id named only in a comment is no id.
std::string WithoutComments(const std::string& text)
{
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '"' || out[i] == '\'') { // a literal may hold "//"
            const char quote = out[i];
            for (++i; i < out.size() && out[i] != quote && out[i] != '\n'; ++i)
                if (out[i] == '\\')
                    ++i;
        } else if (out.compare(i, 2, "//") == 0) {
            for (; i < out.size() && out[i] != '\n'; ++i)
                out[i] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            const std::size_t end = out.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (; i < stop; ++i)
                if (out[i] != '\n')
                    out[i] = ' ';
            --i;
        }
    }
    return out;
}

// The named ids of the header, in the order written. A declaration may be laid out over several
// lines (clang-format breaks a long one after the type or after "="); every `constexpr UINT`
// must give a number (read as C++ reads it), so that none is passed over unread.
std::vector<NamedId> ReadNamedIds(const std::string& path)
{
    std::vector<NamedId> ids;
    const std::string text = WithoutComments(ReadFile(path));
    const std::regex declaration(R"(\bconstexpr\s+UINT\s+(\w+)\s*=\s*([^;]*);)");
    const std::regex number(R"(\s*(0[xX][0-9a-fA-F]+|[0-9]+)[uU]?\s*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + m.position(0), '\n'));
        const std::string where = path + ":" + std::to_string(line) + ": ";
        std::smatch value;
        const std::string given = m[2].str();
        if (!std::regex_match(given, value, number))
            throw StringTableError(where + m[1].str() + " is not given as a number");
        const unsigned long id = std::stoul(value[1].str(), nullptr, 0);
        if (id > 0xFFFF)
            throw StringTableError(where + "id " + value[1].str() + " is beyond 16 bits");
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

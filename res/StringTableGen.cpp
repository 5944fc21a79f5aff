// Build-time tool: turns resource-script STRINGTABLE sources into a C++ source that embeds them
// in the resource compiler's RT_STRING layout (per language, blocks of 16 counted UTF-16 strings,
// block number id / 16 + 1, only blocks that hold at least one string).
//
//   StringTableGen <output.cpp> <langid>=<file.rc> ...
//
// The scripts are UTF-8 (StringTableScript.h says what they may hold). Anything else stops the
// build with the file and line, and so does a duplicate id.
#include "StringTableScript.h"

#include <cstdio>
#include <fstream>
#include <iostream>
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: StringTableGen <output.cpp> <langid>=<file.rc> ...\n";
        return 2;
    }
    try {
        std::ostringstream out;
        out << "// Generated at build time by StringTableGen from the string-table scripts; do not edit.\n"
               "#include \"settings/StringTableData.h\"\n\n"
               "#include <iterator>\n\n"
               "namespace {\n\n";
        std::vector<std::string> rows;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            const std::size_t eq = arg.find('=');
            if (eq == std::string::npos)
                throw StringTableError("argument '" + arg + "' is not <langid>=<file.rc>");
            const unsigned long langId = std::stoul(arg.substr(0, eq));
            if (langId == 0 || langId > 0xFFFF)
                throw StringTableError("bad language id in '" + arg + "'");
            const std::string path = arg.substr(eq + 1);
            for (const auto& [block, data] :
                 MakeBlocks(stringtable::ParseStringTable(path, ReadFile(path)))) {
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
        out << "\nconstexpr StringBlock kBlocks[] = {\n";
        for (const std::string& row : rows)
            out << row;
        out << "};\n\n"
               "}  // namespace\n\n"
               "std::span<const StringBlock> EmbeddedStringBlocks() { return {kBlocks, std::size(kBlocks)}; "
               "}\n";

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

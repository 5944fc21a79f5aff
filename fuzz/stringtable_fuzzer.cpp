// The string-table generator's reader on arbitrary resource-script text: it either gives strings
// or raises its own error, and every string it gives lands in its block at its place.
#include "StringTableScript.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto strings =
            stringtable::ParseStringTable("fuzz.rc", std::string(reinterpret_cast<const char*>(data), size));
        const auto blocks = stringtable::MakeBlocks(strings);
        for (const auto& [id, text] : strings) {
            const auto block = blocks.find(id / 16 + 1);
            if (block == blocks.end())
                std::abort();
            // Walk the counted strings of the block to the id's entry.
            std::size_t at = 0;
            for (unsigned entry = 0; entry < id % 16; ++entry)
                at += 1 + block->second.at(at);
            if (block->second.at(at) != text.size() ||
                std::u16string(block->second.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                               block->second.begin() + static_cast<std::ptrdiff_t>(at + 1 + text.size())) !=
                    text)
                std::abort();
        }
    } catch (const stringtable::StringTableError&) {
        // a refusal with the file and line is an answer
    }
    return 0;
}

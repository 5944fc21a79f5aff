// The string tables embedded at build time, in the resource compiler's RT_STRING layout: per
// language, blocks of 16 entries, each a 16-bit length followed by that many UTF-16 characters;
// block number id / 16 + 1; a block exists only when one of its ids has a text.
#pragma once

#include "platform/WinDefs.h"

#include <cstddef>
#include <span>

struct StringBlock {
    LANGID langId;
    WORD blockId;
    const char16_t* data;
    std::size_t bytes;
};

// Every block of every language, from the generated source.
std::span<const StringBlock> EmbeddedStringBlocks();

struct NamedStringId {
    const char* name; // as core/StringIds.h names it, without the namespace
    UINT id;
};

// Every id that core/StringIds.h names, in the header's order (its caption sentinel 0 aside). The
// build stops when one of them has no text in one of the tables, so each has a text in all.
std::span<const NamedStringId> NamedStringIds();

// The block of `blockId` in language `langId`, or nullptr when that language has none.
const StringBlock* FindStringBlock(LANGID langId, WORD blockId);

// Copies entry `entry` (0..15) of a block of `bytes` bytes into `buffer` as LoadLangString does:
// at most capacity - 1 characters, then a terminator. False, with the buffer untouched, when the
// block is 2 bytes or shorter, when the walk would leave the block (a damaged block is never read
// past its end), or when there is no room even for the terminator.
bool CopyStringBlockEntry(const char16_t* data, std::size_t bytes, unsigned entry, char16_t* buffer,
                          std::size_t capacity);

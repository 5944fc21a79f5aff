// The P value of the standard security handler for the settings' permission choices.
#pragma once

#include <cstdint>

#include "core/JobModel.h"

namespace core {

// The bits of P (bit 1 is the lowest), as the PDF standard names them.
namespace permission {
constexpr std::uint32_t Print = 1u << 2;             // bit 3: print (low resolution alone at R >= 3)
constexpr std::uint32_t Modify = 1u << 3;            // bit 4: change the document otherwise
constexpr std::uint32_t Copy = 1u << 4;              // bit 5: copy or extract text and graphics
constexpr std::uint32_t Annotate = 1u << 5;          // bit 6: comments, and fill in forms
constexpr std::uint32_t FillForms = 1u << 8;         // bit 9: fill in forms, sign
constexpr std::uint32_t Accessibility = 1u << 9;     // bit 10: extract for accessibility
constexpr std::uint32_t Assemble = 1u << 10;         // bit 11: insert, rotate, delete pages
constexpr std::uint32_t PrintHighQuality = 1u << 11; // bit 12: print faithfully
// Bits 7 and 8 and 13 to 32 are set whatever is granted; bits 1 and 2 are clear.
constexpr std::uint32_t AlwaysSet = 0xFFFFF000u | (1u << 6) | (1u << 7);
} // namespace permission

// The P value for the settings' printing, changing, copying and screen-reader choices at the
// settings' level (Version 0 has its own table).
std::int32_t PermissionValue(const EncryptSetting& setting);

} // namespace core

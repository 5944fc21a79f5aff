// Shared helpers of the core tests: text conversions and items as the intake makes them. Folders,
// files, the corpus and the readers come from the shared test support.
#pragma once

#include <filesystem>
#include <string>

#include "core/JobModel.h"
#include "core/StringIds.h"
#include "support/Corpus.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/Readers.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace tessaro::test;
namespace ids = core::ids;

std::u16string U16(const std::string& utf8);
std::string U8(const std::u16string& utf16);

// A new item for the file at folder/name, as the intake makes it.
FileItem MakeItem(const fs::path& folder, const std::string& name);

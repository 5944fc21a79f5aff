// The public corpus of PDF files written by other tools (read-only), and its manifest.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/Skip.h"

namespace tessaro::test {

namespace fs = std::filesystem;

fs::path CorpusDir();
// False when the build found no corpus; tests that need it skip (TESSARO_SKIP).
bool HaveCorpus();
fs::path CorpusFile(const std::string& name);
// A copy of a corpus file in `folder` (named `as` when given) that the test may change.
fs::path CopyCorpusFile(const std::string& name, const fs::path& folder, const std::string& as = {});

// One row of MANIFEST.tsv, by column name ("file", "user_password", ...).
using ManifestRow = std::map<std::string, std::string>;
std::vector<ManifestRow> ReadManifest();

} // namespace tessaro::test

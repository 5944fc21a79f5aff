/*
 * Finds the corpus through the folder path compiled in as TESSARO_CORPUS_DIR, copies files out of
 * it, and parses its tab-separated manifest into rows keyed by the header's column names.
 * HaveCorpus is the check to make first: without the corpus a copy throws, while a missing
 * manifest just reads as no rows.
 */
#include "support/Corpus.h"

#include <fstream>
#include <sstream>

namespace tessaro::test {

fs::path CorpusDir()
{
    return fs::path(TESSARO_CORPUS_DIR);
}

bool HaveCorpus()
{
    return !std::string(TESSARO_CORPUS_DIR).empty() && fs::exists(CorpusDir() / "MANIFEST.tsv");
}

fs::path CorpusFile(const std::string& name)
{
    return CorpusDir() / name;
}

fs::path CopyCorpusFile(const std::string& name, const fs::path& folder, const std::string& as)
{
    const fs::path target = folder / (as.empty() ? name : as);
    fs::copy_file(CorpusFile(name), target, fs::copy_options::overwrite_existing);
    // Writable, whatever the corpus folder's rights are: the intake skips read-only files.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    return target;
}

std::vector<ManifestRow> ReadManifest()
{
    auto split = [](const std::string& line) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        // An empty field between two tabs is kept, so the columns stay aligned: "a\t\tb" gives
        // "a", "" and "b".
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        return fields;
    };
    std::vector<ManifestRow> rows;
    std::ifstream in(CorpusDir() / "MANIFEST.tsv");
    std::vector<std::string> header;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> fields = split(line);
        if (header.empty()) {
            header = fields;
            continue;
        }
        ManifestRow row;
        // A line shorter than the header gets empty strings for the columns it lacks, so each
        // header name is a key in every row; fields beyond the header are dropped.
        for (std::size_t i = 0; i < header.size(); ++i)
            row[header[i]] = i < fields.size() ? fields[i] : std::string();
        rows.push_back(row);
    }
    return rows;
}

} // namespace tessaro::test

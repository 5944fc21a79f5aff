// The report of a run: one record per file of the run (its source, the output written, the
// result, the last message about it and the protection of the output), as CSV or as JSON. The
// words are fixed English whatever the language; no record holds a password. JSON strings are
// written as tessaro-batch's --json lines write them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/IBatchOwner.h"

namespace core {

// `text` as a JSON string with its quotes. Quotes, backslashes and control characters are
// escaped (\n, \t, \r, \b, \f, every other C0 and C1 control and U+2028/U+2029 as \uXXXX); a lone
// surrogate, which is how a byte of a file name that is not UTF-8 travels (U+DC80 to U+DCFF),
// stays a \uDCXX escape, so that a reader that undoes it (Python's os.fsencode) gets the name's
// bytes back; everything else is written as UTF-8.
std::string JsonString(std::u16string_view text);

// A protection as a JSON object ({"encrypted":false}, or the cipher, bits, scope, which
// passwords and the permission value), "null" when it is not known.
std::string ProtectionJson(const ProtectionFacts& p);
// The same in words for one CSV cell: "unknown", "none", or for instance
// "AES-256 all; open password; permissions password; P=-3904".
std::string ProtectionWords(const ProtectionFacts& p);

enum class RunResult { NotConverted, Completed, Failed };
// "not-converted", "completed" or "failed".
const char* RunResultWord(RunResult result);

struct RunRecord {
    std::u16string source; // the source's full path
    std::u16string output; // the output written; empty when none was
    RunResult result = RunResult::NotConverted;
    std::u16string message;     // the last message about the file; empty for none
    ProtectionFacts protection; // the output's protection (known for a written output)
};

// A header line "source,output,state,message,protection" and one line per record, fields quoted
// where they hold a comma, a quote or a line break (RFC 4180, CRLF line ends), UTF-8.
std::string ReportCsv(const std::vector<RunRecord>& records);
// {"files":[{"source":...,"output":...|null,"state":...,"message":...|null,"protection":...}, ...]}
// with a line break after each record.
std::string ReportJson(const std::vector<RunRecord>& records);

} // namespace core

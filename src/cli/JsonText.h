// The JSON form of tessaro-batch's stdout lines (--json): one object per input, names escaped by
// JSON itself, and the same fixed English words whatever the language of the messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/OutputText.h"
#include "core/IBatchOwner.h"

namespace cli {

// `text` as a JSON string with its quotes. Quotes, backslashes and control characters are
// escaped (\n, \t, \r, \b, \f, every other C0 and C1 control and U+2028/U+2029 as \uXXXX); a lone
// surrogate, which is how a byte of a file name that is not UTF-8 travels (U+DC80 to U+DCFF),
// stays a \uDCXX escape, so that a reader that undoes it (Python's os.fsencode) gets the name's
// bytes back; everything else is written as UTF-8.
std::string JsonString(std::u16string_view text);

// One input's line as a JSON object, in a fixed key order:
//   {"state": ..., "source": ..., "output": ..., "pages": ..., "message_id": ..., "message": ...,
//    "before": ..., "after": ..., "passwords": ..., "writer": ...[, "warnings": [...]]}
// `output` only for a completed input, else null; the message is the last one about the input, in
// English, null when there was none; a protection is null when unknown; writer names the engine's
// writer of a completed input's copy ("stream" or "qpdf"), else null.
struct JsonLineFields {
    LineState state = LineState::Failed;
    std::u16string source;
    std::optional<std::u16string> output;
    std::optional<int> pages;
    UINT messageId = 0; // 0: none
    std::u16string message;
    ProtectionFacts before;
    ProtectionFacts after;
    std::string passwords;                            // "settings", "list" or "generated"; empty: null
    std::optional<std::vector<std::string>> warnings; // a dry run's: the warnings' words
    std::optional<bool> verified; // completed: whether the copy was checked before it was named
    std::string writer;           // empty: null
};
std::string JsonLine(const JsonLineFields& fields);

} // namespace cli

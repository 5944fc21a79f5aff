/*
 * Builds each input's line by appending key after key to one string; text that may hold anything
 * goes through the core's JSON escaping, and the protection facts through its ProtectionJson.
 */
#include "cli/JsonText.h"

#include <cstdio>

#include "core/RunReport.h"

namespace cli {

namespace {

std::string Protection(const ProtectionFacts& p)
{
    return core::ProtectionJson(p);
}

} // namespace

std::string JsonString(std::u16string_view text)
{
    return core::JsonString(text);
}

std::string JsonLine(const JsonLineFields& f)
{
    std::string out = "{\"state\":\"" + std::string(StateWord(f.state)) + "\"";
    out += ",\"source\":" + JsonString(f.source);
    out += ",\"output\":" + (f.output ? JsonString(*f.output) : std::string("null"));
    out += ",\"pages\":" + (f.pages ? std::to_string(*f.pages) : std::string("null"));
    out += ",\"message_id\":" + (f.messageId != 0 ? std::to_string(f.messageId) : std::string("null"));
    out += ",\"message\":" + (f.messageId != 0 ? JsonString(f.message) : std::string("null"));
    out += ",\"before\":" + Protection(f.before);
    out += ",\"after\":" + Protection(f.after);
    // Put between quotes unescaped, as are the writer and the warnings below: these must be plain
    // words without quotes, backslashes or control characters.
    out += ",\"passwords\":" + (f.passwords.empty() ? std::string("null") : "\"" + f.passwords + "\"");
    out +=
        ",\"verified\":" + (f.verified ? std::string(*f.verified ? "true" : "false") : std::string("null"));
    out += ",\"writer\":" + (f.writer.empty() ? std::string("null") : "\"" + f.writer + "\"");
    // Without a list the key is left out; an empty list still gives "warnings":[], and two words a
    // and b give ["a","b"].
    if (f.warnings) {
        out += ",\"warnings\":[";
        for (std::size_t i = 0; i < f.warnings->size(); ++i)
            out += (i == 0 ? "\"" : ",\"") + (*f.warnings)[i] + "\"";
        out += "]";
    }
    out += "}\n";
    return out;
}

} // namespace cli

#include "cli/JsonText.h"

#include <cstdio>

#include "platform/Utf8.h"

namespace cli {

namespace {

void AppendEscape(std::string& out, unsigned unit)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", unit);
    out += text;
}

const char* Scope(int encOpt)
{
    switch (encOpt) {
    case 1:
        return "all";
    case 2:
        return "all-but-metadata";
    case 3:
        return "attachments";
    }
    return "unknown";
}

std::string Protection(const ProtectionFacts& p)
{
    if (!p.known)
        return "null";
    if (!p.encrypted)
        return "{\"encrypted\":false}";
    std::string out = "{\"encrypted\":true";
    out += ",\"cipher\":";
    out += p.method == 1 ? "\"RC4\"" : p.method == 2 ? "\"AES\"" : "null";
    out += ",\"bits\":" + std::to_string(p.keyLength);
    out += ",\"scope\":\"" + std::string(Scope(p.encOpt)) + "\"";
    out += ",\"open_password\":" + std::string(p.openPassword ? "true" : "false");
    out += ",\"owner_password\":" + std::string(p.ownerPassword ? "true" : "false");
    out += ",\"permissions\":" + std::to_string(p.permission);
    out += "}";
    return out;
}

} // namespace

std::string JsonString(std::u16string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\b':
            out += "\\b";
            continue;
        case u'\f':
            out += "\\f";
            continue;
        default:
            break;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            AppendEscape(out, c);
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            out += Utf16ToUtf8(text.substr(i, 2));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            AppendEscape(out, c); // a lone surrogate: a byte of a name that is not UTF-8
        } else {
            out += Utf16ToUtf8(text.substr(i, 1));
        }
    }
    out += "\"";
    return out;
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
    out += ",\"passwords\":" + (f.passwords.empty() ? std::string("null") : "\"" + f.passwords + "\"");
    out +=
        ",\"verified\":" + (f.verified ? std::string(*f.verified ? "true" : "false") : std::string("null"));
    out += ",\"writer\":" + (f.writer.empty() ? std::string("null") : "\"" + f.writer + "\"");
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

/*
 * Turns the records of a run into one CSV or JSON text. ReportCsv and ReportJson walk the records
 * in order and share the result word, but a protection goes through ProtectionWords into one CSV
 * cell and through ProtectionJson into a nested object. Texts arrive as UTF-16 and leave as UTF-8:
 * JsonString escapes while it converts, whereas the CSV side converts first and quotes afterwards.
 * No state is kept between calls, and the caller gets the whole text as a string.
 */
#include "core/RunReport.h"

#include <cstdio>

#include "pdfengine/PdfTk.h"
#include "platform/Utf8.h"

namespace core {

namespace {

// ProtectionFacts hold the engine's values of a protection.
using Param = PdfTk::PtlParamEncryptStandard;
constexpr int kMethodRC4 = Param::MethodRC4;
constexpr int kMethodAES = Param::MethodAES;

void AppendEscape(std::string& out, unsigned unit)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", unit);
    out += text;
}

const char* Scope(int encOpt)
{
    switch (encOpt) {
    case Param::EncryptAll:
        return "all";
    case Param::EncryptAllButMetadata:
        return "all-but-metadata";
    case Param::EncryptAttachmentsOnly:
        return "attachments";
    }
    // encOpt is a plain int, so a value outside the three cases still needs a word.
    return "unknown";
}

} // namespace

std::string ProtectionJson(const ProtectionFacts& p)
{
    // Unknown is tested first, so that a protection nobody has read is not reported as
    // "encrypted":false.
    if (!p.known)
        return "null";
    if (!p.encrypted)
        return "{\"encrypted\":false}";
    std::string out = "{\"encrypted\":true";
    out += ",\"cipher\":";
    out += p.method == kMethodRC4 ? "\"RC4\"" : p.method == kMethodAES ? "\"AES\"" : "null";
    out += ",\"bits\":" + std::to_string(p.keyLength);
    out += ",\"scope\":\"" + std::string(Scope(p.encOpt)) + "\"";
    out += ",\"open_password\":" + std::string(p.openPassword ? "true" : "false");
    out += ",\"owner_password\":" + std::string(p.ownerPassword ? "true" : "false");
    out += ",\"permissions\":" + std::to_string(p.permission);
    out += "}";
    return out;
}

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
        // JSON demands escapes only below U+0020 here. The others include U+0085, U+2028 and
        // U+2029, at which some readers break lines, which would cut a record in two.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            AppendEscape(out, c);
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            // Both halves of a pair are converted in one call, since neither has a UTF-8 form
            // alone, and the extra ++i steps over the low half. U+D83D U+DE00 thus comes out as
            // the one character U+1F600.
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

std::string ProtectionWords(const ProtectionFacts& p)
{
    if (!p.known)
        return "unknown";
    if (!p.encrypted)
        return "none";
    std::string out = p.method == kMethodRC4 ? "RC4" : p.method == kMethodAES ? "AES" : "unknown cipher";
    out += "-" + std::to_string(p.keyLength) + " " + Scope(p.encOpt);
    // The openPassword flag covers both kinds of password; the scope decides which of the two is
    // named.
    if (p.openPassword)
        out += p.encOpt == Param::EncryptAttachmentsOnly ? "; attachments password" : "; open password";
    if (p.ownerPassword)
        out += "; permissions password";
    out += "; P=" + std::to_string(p.permission);
    return out;
}

const char* RunResultWord(RunResult result)
{
    switch (result) {
    case RunResult::Completed:
        return "completed";
    case RunResult::Failed:
        return "failed";
    case RunResult::NotConverted:
        // Leaves the switch to share the last return with a value outside the enum, so the caller
        // gets a word in every case.
        break;
    }
    return "not-converted";
}

namespace {

std::string CsvField(const std::string& text)
{
    // One such character is enough to quote the whole field, and quotes inside are doubled:
    // a"b.pdf becomes "a""b.pdf". Other text, the empty one included, passes unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string ReportCsv(const std::vector<RunRecord>& records)
{
    std::string out = "source,output,state,message,protection\r\n";
    for (const RunRecord& r : records) {
        out += CsvField(Utf16ToUtf8(r.source)) + "," + CsvField(Utf16ToUtf8(r.output)) + "," +
               RunResultWord(r.result) + "," + CsvField(Utf16ToUtf8(r.message)) + "," +
               CsvField(ProtectionWords(r.protection)) + "\r\n";
    }
    return out;
}

std::string ReportJson(const std::vector<RunRecord>& records)
{
    std::string out = "{\"files\":[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RunRecord& r = records[i];
        // The separator goes before a record and not after it, so that no comma follows the last
        // one, which JSON forbids. An empty list gives {"files":[]} on one line.
        out += i == 0 ? "\n" : ",\n";
        out += "{\"source\":" + JsonString(r.source);
        out += ",\"output\":" + (r.output.empty() ? std::string("null") : JsonString(r.output));
        out += ",\"state\":\"" + std::string(RunResultWord(r.result)) + "\"";
        out += ",\"message\":" + (r.message.empty() ? std::string("null") : JsonString(r.message));
        out += ",\"protection\":" + ProtectionJson(r.protection) + "}";
    }
    out += records.empty() ? "]}\n" : "\n]}\n";
    return out;
}

} // namespace core

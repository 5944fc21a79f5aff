#include "pdfengine/StreamingWriter.h"

#include "pdfengine/EngineCipher.h"
#include "pdfengine/PdfSyntax.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace PdfTk::detail {

namespace {

// Raised wherever the writer meets something it cannot be sure of; the engine then writes the
// file with qpdf.
struct Unsure : std::runtime_error {
    explicit Unsure(const std::string& why) : std::runtime_error(why) {}
};

// The source file, read through qpdf's own input (its descriptor) with one window that follows
// the objects in order.
class Source {
public:
    explicit Source(FastFileInput& input) : m_input(input), m_size(static_cast<size_t>(input.fileSize())) {}

    size_t size() const { return m_size; }
    // At least `want` bytes from offset (fewer only at the end of the file).
    std::string_view view(size_t offset, size_t want)
    {
        if (offset > m_size) {
            return {};
        }
        want = std::min(want, m_size - offset);
        if (offset < m_start || offset + want > m_start + m_data.size()) {
            const size_t read = std::min(std::max(want, kWindow), m_size - offset);
            m_data.resize(read);
            if (m_input.readAt(m_data.data(), read, static_cast<qpdf_offset_t>(offset)) != read) {
                throw Unsure("the source became shorter");
            }
            m_start = offset;
        }
        return std::string_view(m_data).substr(offset - m_start,
                                               std::min(want, m_data.size() - (offset - m_start)));
    }
    // Exactly `count` bytes from offset, into their own string.
    std::string copy(size_t offset, size_t count)
    {
        if (offset > m_size || count > m_size - offset) {
            throw Unsure("data beyond the end of the file");
        }
        if (count <= kWindow) {
            return std::string(view(offset, count));
        }
        std::string out(count, '\0');
        if (m_input.readAt(out.data(), count, static_cast<qpdf_offset_t>(offset)) != count) {
            throw Unsure("the source became shorter");
        }
        return out;
    }

private:
    static constexpr size_t kWindow = 256 * 1024;
    FastFileInput& m_input;
    size_t m_size = 0;
    size_t m_start = 0;
    std::string m_data;
};

// --- One object's tokens --------------------------------------------------------------------

enum class Tok : unsigned char {
    Name,
    Integer,
    Real,
    Word,
    String,
    HexString,
    DictOpen,
    DictClose,
    ArrOpen,
    ArrClose
};

struct Token {
    Tok kind;
    size_t start, end; // in the object's text
};

struct Entry {
    std::string key;       // decoded name
    size_t valueFirst = 0; // token indexes
    size_t valueEnd = 0;
};

// The object's body as tokens, its dictionaries' entries, and where it ends.
struct ParsedObject {
    std::vector<Token> tokens;
    std::vector<std::pair<size_t, size_t>> comments; // spans to leave out
    std::vector<std::vector<Entry>> dicts;           // dicts[0] is the top-level one, when it is one
    bool topIsDict = false;
    size_t bodyStart = 0, bodyEnd = 0; // the value, between "obj" and its end keyword
    bool stream = false;
    size_t afterKeyword = 0; // just after "endobj", or where stream data starts

    // Empty again, keeping what its vectors hold room for: objects come by the hundred thousand.
    void clear()
    {
        tokens.clear();
        comments.clear();
        dicts.clear();
        topIsDict = stream = false;
        bodyStart = bodyEnd = afterKeyword = 0;
    }
};

enum class Lex { Ok, More, Bad };

std::string decodeName(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '#' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// A literal or hex string token's bytes, as qpdf's tokenizer decodes them.
std::string decodeString(std::string_view t, Tok kind)
{
    std::string out;
    if (kind == Tok::HexString) {
        int high = -1;
        for (size_t i = 1; i + 1 < t.size(); ++i) {
            const int v = hexValue(t[i]);
            if (v < 0) {
                continue; // white space (checked by the lexer)
            }
            if (high < 0) {
                high = v;
            } else {
                out += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
        if (high >= 0) {
            out += static_cast<char>(high * 16);
        }
        return out;
    }
    // (...) without the outer parentheses.
    const size_t end = t.size() - 1;
    for (size_t i = 1; i < end; ++i) {
        char c = t[i];
        if (c == '\r') {
            out += '\n';
            if (i + 1 < end && t[i + 1] == '\n') {
                ++i;
            }
            continue;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= end) {
            break;
        }
        c = t[i];
        switch (c) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case '\n':
            break;
        case '\r':
            if (i + 1 < end && t[i + 1] == '\n') {
                ++i;
            }
            break;
        default:
            if (c >= '0' && c <= '7') {
                int code = c - '0';
                for (int k = 0; k < 2 && i + 1 < end && t[i + 1] >= '0' && t[i + 1] <= '7'; ++k) {
                    code = code * 8 + (t[++i] - '0');
                }
                out += static_cast<char>(code % 256);
            } else {
                out += c;
            }
        }
    }
    return out;
}

bool isInteger(std::string_view w)
{
    size_t i = (!w.empty() && (w[0] == '-' || w[0] == '+')) ? 1 : 0;
    if (i >= w.size()) {
        return false;
    }
    for (; i < w.size(); ++i) {
        if (w[i] < '0' || w[i] > '9') {
            return false;
        }
    }
    return true;
}

bool isReal(std::string_view w)
{
    size_t i = (!w.empty() && (w[0] == '-' || w[0] == '+')) ? 1 : 0;
    bool dot = false, digit = false;
    for (; i < w.size(); ++i) {
        if (w[i] == '.' && !dot) {
            dot = true;
        } else if (w[i] >= '0' && w[i] <= '9') {
            digit = true;
        } else {
            return false;
        }
    }
    return dot && digit;
}

constexpr int kMaxDepth = 500; // qpdf's own limit for nested containers

// "N G obj" with any white space between, the numbers the entry's; p is left after it.
Lex lexHeader(std::string_view text, bool atEof, int number, int generation, size_t& p)
{
    p = 0;
    const size_t n = text.size();
    auto skipSpace = [&] {
        while (p < n && isSpace(text[p])) {
            ++p;
        }
    };
    auto word = [&]() -> std::string_view {
        const size_t s = p;
        while (p < n && !isDelimiter(text[p])) {
            ++p;
        }
        return text.substr(s, p - s);
    };
    skipSpace();
    std::string_view a = word();
    skipSpace();
    std::string_view b = word();
    skipSpace();
    std::string_view c = word();
    if (p >= n && !atEof) {
        return Lex::More;
    }
    if (a != std::to_string(number) || b != std::to_string(generation) || c != "obj") {
        return Lex::Bad;
    }
    return Lex::Ok;
}

// Reads "N G obj" and the object's tokens up to endobj or stream. More when the text ends first
// (and more text exists: atEof false).
Lex lexObject(std::string_view text, bool atEof, int number, int generation, ParsedObject& out)
{
    size_t p = 0;
    const size_t n = text.size();
    auto skipSpace = [&] {
        while (p < n && isSpace(text[p])) {
            ++p;
        }
    };
    auto word = [&]() -> std::string_view {
        const size_t s = p;
        while (p < n && !isDelimiter(text[p])) {
            ++p;
        }
        return text.substr(s, p - s);
    };
    if (const Lex header = lexHeader(text, atEof, number, generation, p); header != Lex::Ok) {
        return header;
    }
    out.bodyStart = p;
    int depth = 0;
    while (true) {
        skipSpace();
        if (p >= n) {
            return atEof ? Lex::Bad : Lex::More;
        }
        const size_t s = p;
        const char c = text[p];
        if (c == '%') {
            while (p < n && text[p] != '\r' && text[p] != '\n') {
                ++p;
            }
            if (p >= n) {
                return atEof ? Lex::Bad : Lex::More;
            }
            out.comments.emplace_back(s, p);
            continue;
        }
        if (c == '(') {
            int nest = 0;
            for (; p < n; ++p) {
                if (text[p] == '\\') {
                    ++p;
                } else if (text[p] == '(') {
                    ++nest;
                } else if (text[p] == ')' && --nest == 0) {
                    break;
                }
            }
            if (p >= n) {
                return atEof ? Lex::Bad : Lex::More;
            }
            ++p;
            out.tokens.push_back({Tok::String, s, p});
            continue;
        }
        if (c == '<') {
            if (p + 1 >= n) {
                return atEof ? Lex::Bad : Lex::More;
            }
            if (text[p + 1] == '<') {
                p += 2;
                out.tokens.push_back({Tok::DictOpen, s, p});
                if (++depth > kMaxDepth) {
                    return Lex::Bad;
                }
                continue;
            }
            for (++p; p < n && text[p] != '>'; ++p) {
                if (hexValue(text[p]) < 0 && !isSpace(text[p])) {
                    return Lex::Bad;
                }
            }
            if (p >= n) {
                return atEof ? Lex::Bad : Lex::More;
            }
            ++p;
            out.tokens.push_back({Tok::HexString, s, p});
            continue;
        }
        if (c == '>') {
            if (p + 1 >= n) {
                return atEof ? Lex::Bad : Lex::More;
            }
            if (text[p + 1] != '>' || --depth < 0) {
                return Lex::Bad;
            }
            p += 2;
            out.tokens.push_back({Tok::DictClose, s, p});
            continue;
        }
        if (c == '[' || c == ']') {
            ++p;
            if (c == '[' && ++depth > kMaxDepth) {
                return Lex::Bad;
            }
            if (c == ']' && --depth < 0) {
                return Lex::Bad;
            }
            out.tokens.push_back({c == '[' ? Tok::ArrOpen : Tok::ArrClose, s, p});
            continue;
        }
        if (c == '/') {
            ++p;
            word();
            if (p >= n && !atEof) {
                return Lex::More;
            }
            out.tokens.push_back({Tok::Name, s, p});
            continue;
        }
        if (c == ')' || c == '{' || c == '}') {
            return Lex::Bad;
        }
        const std::string_view w = word();
        if (p >= n && !atEof) {
            return Lex::More;
        }
        if (depth == 0 && (w == "endobj" || w == "stream")) {
            out.bodyEnd = s;
            out.stream = w == "stream";
            out.afterKeyword = p;
            break;
        }
        if (isInteger(w)) {
            out.tokens.push_back({Tok::Integer, s, p});
        } else if (isReal(w)) {
            out.tokens.push_back({Tok::Real, s, p});
        } else if (w == "true" || w == "false" || w == "null" || w == "R") {
            out.tokens.push_back({Tok::Word, s, p});
        } else {
            return Lex::Bad;
        }
    }
    if (depth != 0 || out.tokens.empty()) {
        return Lex::Bad;
    }
    if (out.stream) {
        // The data starts after CR LF or LF.
        if (p + 2 > n) {
            return atEof ? Lex::Bad : Lex::More;
        }
        if (text[p] == '\r' && text[p + 1] == '\n') {
            p += 2;
        } else if (text[p] == '\n') {
            p += 1;
        } else {
            return Lex::Bad;
        }
        out.afterKeyword = p;
    }
    return Lex::Ok;
}

// Groups the tokens into values and collects every dictionary's entries. False when they do not
// form exactly one value.
class ValueParser {
public:
    ValueParser(std::string_view text, ParsedObject& obj) : m_text(text), m_obj(obj) {}
    bool run()
    {
        size_t end = 0;
        if (!value(0, 0, end) || end != m_obj.tokens.size()) {
            return false;
        }
        m_obj.topIsDict = m_obj.tokens[0].kind == Tok::DictOpen;
        return true;
    }

private:
    std::string_view tokenText(size_t i) const
    {
        const Token& t = m_obj.tokens[i];
        return m_text.substr(t.start, t.end - t.start);
    }
    bool value(size_t i, int depth, size_t& end)
    {
        auto& toks = m_obj.tokens;
        if (i >= toks.size() || depth > kMaxDepth) {
            return false;
        }
        switch (toks[i].kind) {
        case Tok::Integer:
            if (i + 2 < toks.size() && toks[i + 1].kind == Tok::Integer && toks[i + 2].kind == Tok::Word &&
                tokenText(i + 2) == "R") {
                end = i + 3;
                return true;
            }
            end = i + 1;
            return true;
        case Tok::Word:
            if (tokenText(i) == "R") {
                return false;
            }
            end = i + 1;
            return true;
        case Tok::Name:
        case Tok::Real:
        case Tok::String:
        case Tok::HexString:
            end = i + 1;
            return true;
        case Tok::ArrOpen: {
            size_t k = i + 1;
            while (k < toks.size() && toks[k].kind != Tok::ArrClose) {
                if (!value(k, depth + 1, k)) {
                    return false;
                }
            }
            if (k >= toks.size()) {
                return false;
            }
            end = k + 1;
            return true;
        }
        case Tok::DictOpen: {
            const size_t index = m_obj.dicts.size();
            m_obj.dicts.emplace_back();
            size_t k = i + 1;
            while (k < toks.size() && toks[k].kind != Tok::DictClose) {
                if (toks[k].kind != Tok::Name) {
                    return false;
                }
                Entry e;
                e.key = decodeName(tokenText(k));
                e.valueFirst = k + 1;
                if (e.valueFirst >= toks.size() || toks[e.valueFirst].kind == Tok::DictClose ||
                    !value(e.valueFirst, depth + 1, e.valueEnd)) {
                    return false;
                }
                k = e.valueEnd;
                m_obj.dicts[index].push_back(std::move(e));
            }
            if (k >= toks.size()) {
                return false;
            }
            end = k + 1;
            return true;
        }
        default:
            return false;
        }
    }

    std::string_view m_text;
    ParsedObject& m_obj;
};

const Entry* findEntry(const std::vector<Entry>& dict, const char* key)
{
    const Entry* found = nullptr;
    for (const Entry& e : dict) {
        if (e.key == key) {
            found = &e; // the last one counts, as in qpdf
        }
    }
    return found;
}

// The object whose cross-reference entry says offset, in windows that grow until it fits; text
// holds its bytes (a stream's up to its data). Unsure when it does not read cleanly.
void readObjectAt(Source& src, QPDFObjGen og, size_t offset, ParsedObject& obj, std::string_view& text,
                  std::string& owned)
{
    for (size_t want = 16 * 1024;; want *= 4) {
        text = src.view(offset, want);
        obj.clear();
        const bool atEof = offset + text.size() >= src.size();
        const Lex lex = lexObject(text, atEof, og.getObj(), og.getGen(), obj);
        if (lex == Lex::Ok) {
            break;
        }
        if (lex == Lex::Bad || atEof) {
            throw Unsure("object " + std::to_string(og.getObj()) + " does not read cleanly");
        }
    }
    // Reading a stream's data moves the window: a stream's text is kept apart first.
    if (obj.stream) {
        owned.assign(text.substr(0, obj.afterKeyword));
        text = owned;
    }
    if (!ValueParser(text, obj).run()) {
        throw Unsure("object " + std::to_string(og.getObj()) + " does not parse");
    }
}

// --- Ciphers --------------------------------------------------------------------------------

enum class Cipher { None, Rc4, Aes };

Cipher cipherOf(QPDF::encryption_method_e m)
{
    switch (m) {
    case QPDF::e_none:
        return Cipher::None;
    case QPDF::e_rc4:
        return Cipher::Rc4;
    case QPDF::e_aes:
    case QPDF::e_aesv3:
        return Cipher::Aes;
    default:
        throw Unsure("an unknown crypt filter");
    }
}

std::string decryptWith(Cipher c, const std::string& key, const std::string& data)
{
    if (c == Cipher::None) {
        return data;
    }
    if (c == Cipher::Rc4) {
        return rc4(key, data);
    }
    if (data.empty()) {
        return data; // as qpdf reads it
    }
    auto clear = aesCbcDecrypt(key, data);
    if (!clear) {
        throw Unsure("data that does not decrypt");
    }
    return std::move(*clear);
}

std::string hexOf(const std::string& bytes)
{
    return hexString(bytes);
}

// --- The writer -----------------------------------------------------------------------------

constexpr size_t kFlushBytes = 1 << 20;
// Streams larger than this are copied piece by piece (so is each piece's size).
constexpr size_t kPieceBytes = 4 << 20;

// Parts of a file copied on helper threads: at most this many objects and source bytes each.
constexpr size_t kPartObjects = 4096;
constexpr size_t kPartBytes = 1 << 20;

// The threads the process lets the writer borrow (PtlSetWriterThreads), less those at work:
// each write in progress holds one, and a split file the helpers it borrowed.
std::atomic<int> g_writerThreads{0};
std::atomic<int> g_threadsInUse{0};
std::atomic<size_t> g_copiedInParts{0};
SplitLimits g_split{20000, size_t{64} << 20,
                    kPartObjects}; // a file with as many objects is split, or one as large

// One write in progress, and the helpers it borrowed for its parts (none for a small file,
// or when the other writes hold the threads).
class HelperThreads {
public:
    HelperThreads(size_t objects, size_t bytes)
    {
        g_threadsInUse.fetch_add(1);
        if (objects < 2 || (objects < g_split.objects && bytes < g_split.bytes)) {
            return;
        }
        const int spare = g_writerThreads.load() - g_threadsInUse.load();
        if (spare > 0) {
            m_count = static_cast<unsigned>(std::min(spare, kMaxHelpers));
            g_threadsInUse.fetch_add(static_cast<int>(m_count));
        }
    }
    ~HelperThreads() { g_threadsInUse.fetch_sub(1 + static_cast<int>(m_count)); }
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;
    unsigned count() const { return m_count; }

private:
    static constexpr int kMaxHelpers = 3; // more add memory, hardly speed: one thread writes the output
    unsigned m_count = 0;
};

class Writer {
public:
    Writer(const StreamingSource& s, AtomicFile& file) : m_s(s), m_q(s.q), m_file(file), m_src(s.input) {}

    void run();

private:
    struct OutEntry {
        int type = 0; // 1 offset, 2 in an object stream
        size_t field2 = 0;
        int field3 = 0;
    };

    // Objects [first, end) of the list in file order, copied on a helper thread into bytes of
    // their own; the offsets placed are within those bytes. From `stopped` on, the objects are
    // left to the writer's own thread (one that needs qpdf or goes through in pieces).
    struct Part {
        size_t first = 0, end = 0, stopped = 0;
        std::string bytes;
        std::vector<std::pair<int, OutEntry>> placed;
        ParsedObject scratch; // each object's tokens in turn
    };
    using Objects = std::vector<std::pair<size_t, QPDFObjGen>>;

    void checkDocument();
    void prepareKeys();
    void computeVersion(bool objectStreams);
    // part null: into the output, on the writer's own thread; else into part, which raises
    // NeedsOwnThread before it writes anything of an object that needs that thread.
    void copyObject(QPDFObjGen og, size_t offset, Source& src, Part* part);
    void copyInParts(const Objects& objects, unsigned helpers);
    long long lengthFromBytes(int number, int generation, Source& src) const;
    void writeModelObjects();
    void writeStreamFromModel(QPDFObjGen og, const std::string& type);
    void copyInPieces(QPDFObjGen og, size_t start, size_t count, bool clearIn, size_t clearLength);
    void writeXref();

    std::string inputKeyFor(QPDFObjGen og, Cipher c) const;
    std::string outputKeyFor(QPDFObjGen og) const;
    std::string recryptString(const std::string& clear, const std::string& outKey) const;
    void emit(const std::string& text) { emit(text.data(), text.size()); }
    void emit(const char* data, size_t size)
    {
        if (size >= kFlushBytes) {
            flush();
            m_file.writeAll(data, size);
            return;
        }
        m_buffer.append(data, size);
        if (m_buffer.size() >= kFlushBytes) {
            flush();
        }
    }
    void flush()
    {
        m_file.writeAll(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }
    size_t position() const { return m_file.size() + m_buffer.size(); }
    void serialize(QPDFObjectHandle o, const std::string& key, std::string& out, int depth, bool top = false);
    std::string rootText();

    const StreamingSource& m_s;
    QPDF& m_q;
    AtomicFile& m_file;
    Source m_src;
    std::string m_buffer;

    bool m_inEncrypted = false;
    Cipher m_inStrings = Cipher::None, m_inStreams = Cipher::None;
    std::string m_inKey;
    bool m_outEncrypted = false;
    std::string m_outKey, m_encryptDict;
    std::string m_id0, m_id1;

    QPDFObjGen m_root, m_info, m_oldEncrypt, m_catalogMetadata;
    bool m_clearMetadataOut = false; // the catalog's metadata is written in clear
    ClearMetadata m_md;
    std::string m_version;
    int m_extension = 0;

    std::map<int, OutEntry> m_out; // by object number
    std::map<QPDFObjGen, QPDFXRefEntry> m_xref;
    ParsedObject m_scratch; // each object's tokens in turn, on the writer's own thread
};

// Raised on a helper thread for an object the writer's own thread must copy.
struct NeedsOwnThread {};

void Writer::checkDocument()
{
    if (m_src.view(0, 5) != "%PDF-") {
        throw Unsure("the header is not at the start");
    }
    QPDFObjectHandle trailer = m_q.getTrailer();
    static const char* const known[] = {"/Size",   "/Root",        "/Info",  "/ID", "/Encrypt",
                                        "/Prev",   "/XRefStm",     "/Index", "/W",  "/Length",
                                        "/Filter", "/DecodeParms", "/Type"};
    for (const std::string& key : trailer.getKeys()) {
        if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return key == k; }) ==
            std::end(known)) {
            throw Unsure("a trailer entry of its own");
        }
    }
    QPDFObjectHandle root = trailer.getKey("/Root");
    if (!root.isIndirect() || !root.isDictionary()) {
        throw Unsure("no indirect catalog");
    }
    m_root = root.getObjGen();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (info.isIndirect() && info.isDictionary()) {
        m_info = info.getObjGen();
    } else if (!info.isNull()) {
        throw Unsure("document information that is no indirect dictionary");
    }
    QPDFObjectHandle pages = root.getKey("/Pages");
    // What qpdf met while loading. A key twice in the catalog or the document information is
    // harmless here: both are written anew from what qpdf read (its last occurrence), as qpdf's
    // writer writes them. Anything else (a repaired cross-reference table above all) is left to
    // qpdf's writer.
    auto label = [](QPDFObjGen og) {
        return "object " + std::to_string(og.getObj()) + " " + std::to_string(og.getGen());
    };
    for (const QPDFExc& w : m_q.getWarnings()) {
        const bool rewritten =
            w.getObject() == label(m_root) || (m_info.isIndirect() && w.getObject() == label(m_info));
        if (!rewritten || w.getMessageDetail().rfind("dictionary has duplicated key", 0) != 0) {
            throw Unsure("qpdf had to repair the file");
        }
    }
    QPDFObjectHandle count = pages.isDictionary() ? pages.getKey("/Count") : QPDFObjectHandle::newNull();
    if (!count.isInteger() || count.getIntValue() != m_s.pageCount) {
        throw Unsure("a page count that needs mending");
    }
    QPDFObjectHandle encrypt = trailer.getKey("/Encrypt");
    if (encrypt.isIndirect()) {
        m_oldEncrypt = encrypt.getObjGen();
    }
    QPDFObjectHandle md = root.getKey("/Metadata");
    if (md.isIndirect() && md.isStream()) {
        m_catalogMetadata = md.getObjGen();
    }
}

void Writer::prepareKeys()
{
    const LoadedSecurity& in = m_s.security;
    m_inEncrypted = in.encrypted;
    if (in.encrypted) {
        int R = 0, P = 0, V = 0;
        QPDF::encryption_method_e stream = QPDF::e_none, string = QPDF::e_none, file = QPDF::e_none;
        m_q.isEncrypted(R, P, V, stream, string, file);
        if (V < 4) {
            m_inStrings = m_inStreams = Cipher::Rc4;
        } else {
            m_inStrings = cipherOf(string);
            m_inStreams = cipherOf(stream);
            if (file != stream) {
                throw Unsure("embedded files under their own crypt filter");
            }
        }
        if (in.encOpt == scope::kAttachmentsOnly) {
            throw Unsure("an attachments-only input");
        }
        m_inKey = m_q.getEncryptionKey();
    }
    QPDFObjectHandle id = m_q.getTrailer().getKey("/ID");
    if (id.isArray() && id.getArrayNItems() >= 1 && id.getArrayItem(0).isString() &&
        !id.getArrayItem(0).getStringValue().empty()) {
        m_id0 = id.getArrayItem(0).getStringValue();
    }
    m_id1 = randomBytes(16);
    if (m_id0.empty()) {
        m_id0 = m_id1;
    }
    if (m_s.plan) {
        if (m_s.plan->attachmentsOnly) {
            throw Unsure("attachments-only output");
        }
        m_outEncrypted = true;
        m_encryptDict = buildEncryptDict(*m_s.plan, m_id0, m_outKey);
        if (!m_s.plan->encryptMetadata && m_catalogMetadata.isIndirect()) {
            if (!prepareClearMetadata(m_q, m_md)) {
                throw Unsure("catalog metadata that cannot be written in clear");
            }
            m_clearMetadataOut = true;
        }
    }
}

int compareVersions(const std::string& a, const std::string& b)
{
    int amaj = 0, amin = 0, bmaj = 0, bmin = 0;
    std::sscanf(a.c_str(), "%d.%d", &amaj, &amin);
    std::sscanf(b.c_str(), "%d.%d", &bmaj, &bmin);
    return amaj != bmaj ? (amaj < bmaj ? -1 : 1) : amin != bmin ? (amin < bmin ? -1 : 1) : 0;
}

void Writer::computeVersion(bool objectStreams)
{
    // As qpdf's writer settles it: the minimum of the protection, then 1.5 for object streams,
    // then the document's own version and extension level.
    bool set = false;
    auto atLeast = [&](const std::string& version, int level) {
        if (!set) {
            m_version = version;
            m_extension = level;
            set = true;
            return;
        }
        const int c = compareVersions(version, m_version);
        if (c > 0) {
            m_version = version;
            m_extension = level;
        } else if (c == 0 && level > m_extension) {
            m_extension = level;
        }
    };
    if (const EncryptionPlan* plan = m_s.plan) {
        if (plan->R >= 6) {
            atLeast("1.7", 8);
        } else if (plan->R == 4) {
            atLeast(plan->aes ? "1.6" : "1.5", 0);
        } else if (plan->R == 3) {
            atLeast("1.4", 0);
        } else {
            atLeast("1.3", 0);
        }
    }
    if (objectStreams) {
        atLeast("1.5", 0);
    }
    atLeast(m_q.getPDFVersion(), m_q.getExtensionLevel());
    for (char c : m_version) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) {
            throw Unsure("a header version of unusual form");
        }
    }
}

std::string Writer::inputKeyFor(QPDFObjGen og, Cipher c) const
{
    const LoadedSecurity& in = m_s.security;
    if (in.R >= 5) {
        return m_inKey;
    }
    return QPDF::compute_data_key(m_inKey, og.getObj(), og.getGen(), c == Cipher::Aes, in.V, in.R);
}

std::string Writer::outputKeyFor(QPDFObjGen og) const
{
    const EncryptionPlan& p = *m_s.plan;
    if (p.R >= 5) {
        return m_outKey;
    }
    return QPDF::compute_data_key(m_outKey, og.getObj(), og.getGen(), p.aes, p.V, p.R);
}

std::string Writer::recryptString(const std::string& clear, const std::string& outKey) const
{
    if (!m_outEncrypted) {
        return hexOf(clear);
    }
    return hexOf(m_s.plan->aes ? aesCbcEncrypt(outKey, clear) : rc4(outKey, clear));
}

void Writer::copyObject(QPDFObjGen og, size_t offset, Source& src, Part* part)
{
    ParsedObject& obj = part ? part->scratch : m_scratch;
    std::string_view text;
    std::string owned;
    readObjectAt(src, og, offset, obj, text, owned);
    const std::vector<Entry>* top = obj.topIsDict ? &obj.dicts[0] : nullptr;
    auto topName = [&](const char* key) -> std::string {
        const Entry* e = top ? findEntry(*top, key) : nullptr;
        if (e && e->valueEnd == e->valueFirst + 1 && obj.tokens[e->valueFirst].kind == Tok::Name) {
            const Token& t = obj.tokens[e->valueFirst];
            return decodeName(text.substr(t.start, t.end - t.start));
        }
        return {};
    };
    if (obj.stream && !top) {
        throw Unsure("a stream without a dictionary");
    }
    const std::string type = topName("/Type");
    if (obj.stream && type == "/XRef") {
        return; // the old cross-reference stream: a new one is written
    }
    if (top && findEntry(*top, "/Linearized") && !obj.stream) {
        return; // the output is not linearized
    }
    if (obj.stream) {
        if (const Entry* filter = findEntry(*top, "/Filter")) {
            for (size_t i = filter->valueFirst; i < filter->valueEnd; ++i) {
                const Token& t = obj.tokens[i];
                if (t.kind == Tok::Name && decodeName(text.substr(t.start, t.end - t.start)) == "/Crypt") {
                    // Its own crypt filter (the Identity of clear metadata): qpdf reads such a
                    // stream by rules of its own, so it is written from what qpdf reads.
                    if (part) {
                        throw NeedsOwnThread();
                    }
                    writeStreamFromModel(og, type);
                    return;
                }
            }
        }
    }

    // Replacements in the body: strings, comments, and the stream's /Length.
    struct Piece {
        size_t start, end;
        std::string text;
    };
    std::vector<Piece> pieces;
    for (auto& c : obj.comments) {
        pieces.push_back({c.first, c.second, std::string()});
    }
    if (obj.stream && type == "/Metadata" && m_outEncrypted && !m_s.plan->encryptMetadata &&
        og != m_catalogMetadata) {
        // Only the catalog's metadata stays clear; qpdf 11.3 would read every stream typed
        // /Metadata as clear, so the others lose that (optional) type, as in qpdf's copies.
        const Entry* t = findEntry(*top, "/Type");
        pieces.push_back({obj.tokens[t->valueFirst - 1].start, obj.tokens[t->valueEnd].start, std::string()});
    }
    // Signature /Contents stay as they are, as qpdf reads and writes them.
    std::vector<bool> verbatim(obj.tokens.size(), false);
    for (const auto& dict : obj.dicts) {
        const Entry* t = findEntry(dict, "/Type");
        const Entry* c = findEntry(dict, "/Contents");
        if (t && c && findEntry(dict, "/ByteRange") && t->valueEnd == t->valueFirst + 1 &&
            obj.tokens[t->valueFirst].kind == Tok::Name &&
            decodeName(text.substr(obj.tokens[t->valueFirst].start,
                                   obj.tokens[t->valueFirst].end - obj.tokens[t->valueFirst].start)) ==
                "/Sig" &&
            c->valueEnd == c->valueFirst + 1) {
            verbatim[c->valueFirst] = true;
        }
    }
    const bool touchStrings = m_inEncrypted ? m_inStrings != Cipher::None || m_outEncrypted : m_outEncrypted;
    if (touchStrings) {
        std::string inKey, outKey;
        if (m_inEncrypted && m_inStrings != Cipher::None) {
            inKey = inputKeyFor(og, m_inStrings);
        }
        if (m_outEncrypted) {
            outKey = outputKeyFor(og);
        }
        for (size_t i = 0; i < obj.tokens.size(); ++i) {
            const Token& t = obj.tokens[i];
            if ((t.kind != Tok::String && t.kind != Tok::HexString) || verbatim[i]) {
                continue;
            }
            std::string value = decodeString(text.substr(t.start, t.end - t.start), t.kind);
            if (m_inEncrypted) {
                value = decryptWith(m_inStrings, inKey, value);
            }
            pieces.push_back({t.start, t.end, recryptString(value, outKey)});
        }
    }

    std::string data;
    bool chunked = false, chunkClearIn = true;
    size_t chunkStart = 0, chunkCount = 0, chunkClear = 0;
    if (obj.stream) {
        const Entry* length = findEntry(*top, "/Length");
        if (!length) {
            throw Unsure("a stream without /Length");
        }
        long long count = -1;
        const Token& first = obj.tokens[length->valueFirst];
        if (length->valueEnd == length->valueFirst + 1 && first.kind == Tok::Integer) {
            count = std::stoll(std::string(text.substr(first.start, first.end - first.start)));
        } else if (length->valueEnd == length->valueFirst + 3) {
            const int num = std::stoi(std::string(text.substr(first.start, first.end - first.start)));
            const Token& g = obj.tokens[length->valueFirst + 1];
            const int gen = std::stoi(std::string(text.substr(g.start, g.end - g.start)));
            if (part) {
                count = lengthFromBytes(num, gen, src);
            } else if (QPDFObjectHandle value = m_q.getObjectByID(num, gen); value.isInteger()) {
                count = value.getIntValue();
            }
        }
        if (count < 0) {
            throw Unsure("a stream length that is no number");
        }
        const size_t dataStart = offset + obj.afterKeyword;
        if (static_cast<size_t>(count) > src.size()) {
            throw Unsure("a stream longer than the file");
        }
        // "endstream" (after optional white space), then "endobj".
        std::string_view tail = src.view(dataStart + static_cast<size_t>(count), 64);
        size_t k = 0;
        while (k < tail.size() && isSpace(tail[k])) {
            ++k;
        }
        if (tail.substr(k, 9) != "endstream") {
            throw Unsure("a stream whose length does not end it");
        }
        k += 9;
        while (k < tail.size() && isSpace(tail[k])) {
            ++k;
        }
        if (tail.substr(k, 6) != "endobj") {
            throw Unsure("a stream object without endobj");
        }
        // What qpdf decrypts when it reads the stream, and what its writer encrypts.
        if (type == "/Metadata" && m_inEncrypted && !m_s.security.handler.encryptMetadata &&
            og != m_catalogMetadata) {
            throw Unsure("metadata besides the catalog's in a file that leaves metadata clear");
        }
        const bool clearIn = !m_inEncrypted || m_inStreams == Cipher::None ||
                             (type == "/Metadata" && !m_s.security.handler.encryptMetadata);
        // A large stream goes through in pieces. Its clear length is that of its data, or at AES
        // what the padding in its last block leaves.
        chunked = static_cast<size_t>(count) > kPieceBytes;
        if (chunked && part) {
            throw NeedsOwnThread(); // its pieces go straight to the output
        }
        size_t written = 0;
        if (chunked) {
            chunkStart = dataStart;
            chunkCount = static_cast<size_t>(count);
            chunkClearIn = clearIn;
            size_t clear = chunkCount;
            if (!clearIn && m_inStreams == Cipher::Aes) {
                if (chunkCount % 16 != 0) {
                    throw Unsure("data that does not decrypt");
                }
                const std::string lastTwo = src.copy(dataStart + chunkCount - 32, 32);
                const std::string last =
                    aesCbcRaw(false, inputKeyFor(og, Cipher::Aes), lastTwo.substr(0, 16), lastTwo.substr(16));
                const auto pad = static_cast<unsigned char>(last[15]);
                if (pad < 1 || pad > 16) {
                    throw Unsure("data that does not decrypt");
                }
                clear = chunkCount - 16 - pad;
            }
            chunkClear = clear;
            written = !m_outEncrypted || !m_s.plan->aes ? clear : 16 + (clear / 16 + 1) * 16;
        } else {
            data = src.copy(dataStart, static_cast<size_t>(count));
            if (!clearIn) {
                data = decryptWith(m_inStreams, inputKeyFor(og, m_inStreams), data);
            }
            if (m_outEncrypted) {
                const std::string key = outputKeyFor(og);
                data = m_s.plan->aes ? aesCbcEncrypt(key, data) : rc4(key, data);
            }
            written = data.size();
        }
        pieces.push_back({first.start, obj.tokens[length->valueEnd - 1].end, std::to_string(written)});
    }

    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.start < b.start; });
    auto put = [&](const char* bytes, size_t size) {
        if (part) {
            part->bytes.append(bytes, size);
        } else {
            emit(bytes, size);
        }
    };
    auto putText = [&](const std::string& bytes) { put(bytes.data(), bytes.size()); };
    if (part) {
        part->placed.emplace_back(og.getObj(), OutEntry{1, part->bytes.size(), og.getGen()});
    } else {
        m_out[og.getObj()] = {1, position(), og.getGen()};
    }
    putText(std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n");
    size_t at = obj.bodyStart;
    for (const Piece& piece : pieces) {
        if (piece.start < at) {
            throw Unsure("overlapping tokens"); // cannot happen with a sound lexer
        }
        put(text.data() + at, piece.start - at);
        putText(piece.text);
        at = piece.end;
    }
    put(text.data() + at, obj.bodyEnd - at);
    if (obj.stream) {
        putText("\nstream\n");
        if (chunked) {
            copyInPieces(og, chunkStart, chunkCount, chunkClearIn, chunkClear);
        } else {
            putText(data);
        }
        putText("\nendstream\nendobj\n");
    } else {
        putText("\nendobj\n");
    }
}

long long Writer::lengthFromBytes(int number, int generation, Source& src) const
{
    // An indirect /Length as qpdf would read it, from its bytes: an integer object at an offset
    // of its own (one in an object stream is the writer's own thread's to ask qpdf for).
    auto entry = m_xref.find(QPDFObjGen(number, generation));
    if (entry == m_xref.end() || entry->second.getType() != 1) {
        throw NeedsOwnThread();
    }
    ParsedObject obj;
    std::string_view text;
    std::string owned;
    readObjectAt(src, entry->first, static_cast<size_t>(entry->second.getOffset()), obj, text, owned);
    if (obj.stream || obj.tokens.size() != 1 || obj.tokens[0].kind != Tok::Integer) {
        throw NeedsOwnThread();
    }
    return std::stoll(std::string(text.substr(obj.tokens[0].start, obj.tokens[0].end - obj.tokens[0].start)));
}

void Writer::copyInParts(const Objects& objects, unsigned helpers)
{
    // Parts of consecutive objects, bounded in number and in source bytes, so that the parts in
    // flight hold a few megabytes each. Each object's output depends only on its own bytes and
    // keys: the parts are copied side by side and written in order, their offsets shifted.
    ++g_copiedInParts;
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t i = 0; i < objects.size();) {
        size_t j = i + 1;
        while (j < objects.size() && j - i < g_split.partObjects &&
               objects[j].first - objects[i].first < kPartBytes) {
            ++j;
        }
        ranges.emplace_back(i, j);
        i = j;
    }
    auto copyPart = [this, &objects](size_t first, size_t end) {
        Part part;
        part.first = first;
        part.end = end;
        part.stopped = end;
        Source src(m_s.input);
        for (size_t i = first; i < end; ++i) {
            try {
                copyObject(objects[i].second, objects[i].first, src, &part);
            } catch (NeedsOwnThread&) {
                part.stopped = i;
                break;
            }
        }
        return part;
    };
    std::deque<std::future<Part>> running; // destroyed first: its threads end before what they use
    size_t next = 0;
    while (next < ranges.size() || !running.empty()) {
        while (next < ranges.size() && running.size() < helpers) {
            try {
                running.push_back(
                    std::async(std::launch::async, copyPart, ranges[next].first, ranges[next].second));
            } catch (std::system_error&) {
                helpers = static_cast<unsigned>(running.size()); // no more threads to be had
                break;
            }
            ++next;
        }
        if (running.empty()) {
            // Not one helper thread: this thread copies the part itself.
            for (size_t i = ranges[next].first; i < ranges[next].second; ++i) {
                copyObject(objects[i].second, objects[i].first, m_src, nullptr);
            }
            ++next;
            continue;
        }
        Part part = running.front().get();
        running.pop_front();
        const size_t base = position();
        for (auto& [number, entry] : part.placed) {
            entry.field2 += base;
            m_out[number] = entry;
        }
        emit(part.bytes);
        for (size_t i = part.stopped; i < part.end; ++i) {
            copyObject(objects[i].second, objects[i].first, m_src, nullptr);
        }
    }
}

void Writer::serialize(QPDFObjectHandle o, const std::string& key, std::string& out, int depth, bool top)
{
    if (depth > kMaxDepth) {
        throw Unsure("objects nested too deeply");
    }
    if (!top && o.isIndirect()) {
        out += std::to_string(o.getObjectID()) + " " + std::to_string(o.getGeneration()) + " R";
        return;
    }
    if (o.isString()) {
        out += m_outEncrypted ? recryptString(o.getStringValue(), key) : hexOf(o.getStringValue());
        return;
    }
    if (o.isArray()) {
        out += "[";
        for (auto& item : o.aitems()) {
            out += " ";
            serialize(item, key, out, depth + 1);
        }
        out += " ]";
        return;
    }
    if (o.isDictionary()) {
        const bool sig = o.isDictionaryOfType("/Sig") && o.hasKey("/ByteRange");
        out += "<<";
        for (auto& [k, v] : o.ditems()) {
            if (v.isNull()) {
                continue;
            }
            out += " " + QPDFObjectHandle::newName(k).unparse() + " ";
            if (sig && k == "/Contents" && v.isString()) {
                out += hexOf(v.getStringValue());
            } else {
                serialize(v, key, out, depth + 1);
            }
        }
        out += " >>";
        return;
    }
    if (o.isStream() || o.isOperator() || o.isInlineImage() || o.isReserved()) {
        throw Unsure("an unexpected object in a dictionary written anew");
    }
    out += o.unparse();
}

std::string Writer::rootText()
{
    // The catalog, with the document extensions qpdf's writer gives the output's version.
    QPDFObjectHandle root = m_q.getRoot().shallowCopy();
    QPDFObjectHandle ext = root.getKey("/Extensions");
    const bool need = m_extension > 0;
    bool haveAdbe = false, haveOther = false;
    if (ext.isDictionary()) {
        ext = ext.shallowCopy();
        for (const std::string& k : ext.getKeys()) {
            (k == "/ADBE" ? haveAdbe : haveOther) = true;
        }
    } else {
        ext = QPDFObjectHandle();
    }
    if (need && !ext.isInitialized()) {
        ext = QPDFObjectHandle::newDictionary();
    } else if (!need && !haveOther && haveAdbe) {
        ext = QPDFObjectHandle();
        root.removeKey("/Extensions");
    }
    if (ext.isInitialized()) {
        QPDFObjectHandle adbe = ext.getKey("/ADBE");
        const bool keep = adbe.isDictionary() &&
                          adbe.getKey("/BaseVersion").isNameAndEquals("/" + m_version) &&
                          adbe.getKey("/ExtensionLevel").isInteger() &&
                          adbe.getKey("/ExtensionLevel").getIntValue() == m_extension;
        if (keep) {
            ext.replaceKey("/ADBE", adbe.isIndirect() ? adbe.shallowCopy() : adbe);
        } else if (need) {
            QPDFObjectHandle fresh = QPDFObjectHandle::newDictionary();
            fresh.replaceKey("/BaseVersion", QPDFObjectHandle::newName("/" + m_version));
            fresh.replaceKey("/ExtensionLevel", QPDFObjectHandle::newInteger(m_extension));
            ext.replaceKey("/ADBE", fresh);
        } else {
            ext.removeKey("/ADBE");
        }
        root.replaceKey("/Extensions", ext);
    }
    std::string out;
    serialize(root, m_outEncrypted ? outputKeyFor(m_root) : std::string(), out, 0, true);
    return out;
}

void Writer::copyInPieces(QPDFObjGen og, size_t start, size_t count, bool clearIn, size_t clearLength)
{
    // A few pieces in memory at a time, whatever the stream's size. The ciphers of one piece run
    // on a thread of their own while this one writes the piece before and reads the next: on a
    // large stream the reading and writing then cost little beyond the cipher (CBC is one chain).
    std::optional<Rc4Stream> in, outRc4;
    std::optional<AesCbcDecryptStream> inAes;
    std::optional<AesCbcEncryptStream> outAes;
    if (!clearIn && m_inStreams == Cipher::Aes) {
        inAes.emplace(inputKeyFor(og, Cipher::Aes));
    } else if (!clearIn) {
        in.emplace(inputKeyFor(og, Cipher::Rc4));
    }
    if (m_outEncrypted) {
        if (m_s.plan->aes) {
            outAes.emplace(outputKeyFor(og));
        } else {
            outRc4.emplace(outputKeyFor(og));
        }
    }
    size_t clearDone = 0;
    auto encrypt = [&](std::string bytes) {
        clearDone += bytes.size();
        if (outAes) {
            bytes = outAes->update(bytes);
        } else if (outRc4) {
            outRc4->apply(bytes);
        }
        return bytes;
    };
    // One piece through both ciphers; last adds what the ciphers hold back at the end.
    auto transform = [&](std::string bytes, bool last) {
        if (inAes) {
            bytes = inAes->update(bytes);
        } else if (in) {
            in->apply(bytes);
        }
        std::string out = encrypt(std::move(bytes));
        if (last && inAes) {
            std::string rest;
            try {
                rest = inAes->finish();
            } catch (std::runtime_error&) {
                throw Unsure("data that does not decrypt");
            }
            out += encrypt(std::move(rest));
        }
        if (last && outAes) {
            out += outAes->finish();
        }
        return out;
    };
    auto piece = [&](size_t done) { return std::min(kPieceBytes, count - done); };
    std::string next = m_src.copy(start, piece(0));
    size_t done = next.size();
    std::string ready; // the piece before, ciphered and not yet written
    while (true) {
        const bool last = done == count;
        // Whatever raises below, the future's destructor waits for the thread first.
        std::future<std::string> ciphered = std::async(std::launch::async, transform, std::move(next), last);
        emit(ready);
        ready.clear();
        if (!last) {
            next = m_src.copy(start + done, piece(done));
            done += next.size();
        }
        ready = ciphered.get();
        if (last) {
            break;
        }
    }
    emit(ready);
    if (clearDone != clearLength) {
        throw Unsure("data whose length changed while it was copied"); // the /Length written is wrong
    }
}

void Writer::writeStreamFromModel(QPDFObjGen og, const std::string& type)
{
    QPDFObjectHandle stream = m_q.getObjectByObjGen(og);
    if (!stream.isStream()) {
        throw Unsure("a stream that qpdf does not read as one");
    }
    if (type == "/Metadata" && m_inEncrypted && !m_s.security.handler.encryptMetadata &&
        og != m_catalogMetadata) {
        throw Unsure("metadata besides the catalog's in a file that leaves metadata clear");
    }
    // The dictionary as qpdf's writer leaves it: no /Length (written below), no empty
    // /DecodeParms, no /Crypt among the filters.
    QPDFObjectHandle dict = stream.getDict().shallowCopy();
    dict.removeKey("/Length");
    if (dict.getKey("/DecodeParms").isArray() && dict.getKey("/DecodeParms").getArrayNItems() == 0) {
        dict.removeKey("/DecodeParms");
    }
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isName()) {
        dict.removeKey("/Filter");
        dict.removeKey("/DecodeParms");
    } else if (filter.isArray()) {
        filter = filter.shallowCopy();
        QPDFObjectHandle parms = dict.getKey("/DecodeParms");
        parms = parms.isArray() ? parms.shallowCopy() : parms;
        for (int i = 0; i < filter.getArrayNItems(); ++i) {
            if (filter.getArrayItem(i).isNameAndEquals("/Crypt")) {
                filter.eraseItem(i);
                if (parms.isArray() && i < parms.getArrayNItems()) {
                    parms.eraseItem(i);
                }
                break;
            }
        }
        dict.replaceKey("/Filter", filter);
        if (parms.isArray()) {
            dict.replaceKey("/DecodeParms", parms);
        }
    }
    if (type == "/Metadata" && m_outEncrypted && !m_s.plan->encryptMetadata && og != m_catalogMetadata) {
        dict.removeKey("/Type"); // as in copyObject
    }
    std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    std::string key;
    if (m_outEncrypted) {
        key = outputKeyFor(og);
        data = m_s.plan->aes ? aesCbcEncrypt(key, data) : rc4(key, data);
    }
    std::string text;
    serialize(dict, key, text, 0, true);
    text.erase(text.size() - 3); // the length goes before " >>"
    text += " /Length " + std::to_string(data.size()) + " >>";
    m_out[og.getObj()] = {1, position(), og.getGen()};
    emit(std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n" + text + "\nstream\n");
    emit(data);
    emit("\nendstream\nendobj\n");
}

void Writer::writeModelObjects()
{
    auto object = [&](QPDFObjGen og, const std::string& body) {
        m_out[og.getObj()] = {1, position(), og.getGen()};
        emit(std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n" + body +
             "\nendobj\n");
    };
    object(m_root, rootText());
    if (m_info.isIndirect()) {
        std::string info;
        serialize(m_q.getObjectByObjGen(m_info), m_outEncrypted ? outputKeyFor(m_info) : std::string(), info,
                  0, true);
        object(m_info, info);
    }
    if (m_clearMetadataOut) {
        std::string dict = clearMetadataDictionary(m_md);
        dict.erase(dict.size() - 3); // the length goes before " >>"
        dict += " /Length " + std::to_string(m_md.data.size()) + " >>";
        m_out[m_catalogMetadata.getObj()] = {1, position(), m_catalogMetadata.getGen()};
        emit(std::to_string(m_catalogMetadata.getObj()) + " " + std::to_string(m_catalogMetadata.getGen()) +
             " obj\n" + dict + "\nstream\n");
        emit(m_md.data);
        emit("\nendstream\nendobj\n");
    }
}

void Writer::writeXref()
{
    const int encryptNumber = m_out.empty() ? 1 : m_out.rbegin()->first + 1;
    if (m_outEncrypted) {
        m_out[encryptNumber] = {1, position(), 0};
        emit(std::to_string(encryptNumber) + " 0 obj\n" + m_encryptDict + "\nendobj\n");
    }
    bool compressed = false;
    for (auto& [n, e] : m_out) {
        compressed = compressed || e.type == 2;
    }
    std::string trailer =
        " /Root " + std::to_string(m_root.getObj()) + " " + std::to_string(m_root.getGen()) + " R";
    if (m_info.isIndirect()) {
        trailer += " /Info " + std::to_string(m_info.getObj()) + " " + std::to_string(m_info.getGen()) + " R";
    }
    if (m_outEncrypted) {
        trailer += " /Encrypt " + std::to_string(encryptNumber) + " 0 R";
    }
    trailer += " /ID [" + hexOf(m_id0) + hexOf(m_id1) + "]";
    const size_t xrefAt = position();
    if (!compressed) {
        const int size = m_out.rbegin()->first + 1;
        std::string text = "xref\n0 1\n0000000000 65535 f \n";
        for (auto it = m_out.begin(); it != m_out.end();) {
            auto end = it;
            int count = 0;
            while (end != m_out.end() && end->first == it->first + count) {
                ++end;
                ++count;
            }
            text += std::to_string(it->first) + " " + std::to_string(count) + "\n";
            for (; it != end; ++it) {
                char line[32];
                std::snprintf(line, sizeof line, "%010zu %05d n \n", it->second.field2, it->second.field3);
                text += line;
            }
        }
        text += "trailer\n<< /Size " + std::to_string(size) + trailer + " >>\nstartxref\n" +
                std::to_string(xrefAt) + "\n%%EOF\n";
        emit(text);
        return;
    }
    // A cross-reference stream (never encrypted), with its own entry.
    const int xrefNumber = m_out.rbegin()->first + 1;
    m_out[xrefNumber] = {1, xrefAt, 0};
    const int size = xrefNumber + 1;
    size_t maxOffset = xrefAt, maxThird = 0;
    for (auto& [n, e] : m_out) {
        maxOffset = std::max(maxOffset, e.field2);
        maxThird = std::max(maxThird, static_cast<size_t>(e.field3));
    }
    auto bytesFor = [](size_t v) {
        int b = 1;
        while (v >>= 8) {
            ++b;
        }
        return b;
    };
    const int w2 = bytesFor(maxOffset), w3 = std::max(bytesFor(maxThird), 2);
    std::string rows;
    rows.reserve(static_cast<size_t>(size) * static_cast<size_t>(1 + w2 + w3));
    auto put = [&](size_t v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            rows += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    auto it = m_out.begin();
    for (int n = 0; n < size; ++n) {
        if (it != m_out.end() && it->first == n) {
            put(static_cast<size_t>(it->second.type), 1);
            put(it->second.field2, w2);
            put(static_cast<size_t>(it->second.field3), w3);
            ++it;
        } else {
            put(0, 1);
            put(0, w2);
            put(n == 0 ? 65535 : 0, w3);
        }
    }
    std::string packed;
    {
        Pl_String sink("xref data", nullptr, packed);
        Pl_Flate deflate("xref deflate", &sink, Pl_Flate::a_deflate);
        deflate.write(reinterpret_cast<const unsigned char*>(rows.data()), rows.size());
        deflate.finish();
    }
    emit(std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) + " /W [1 " +
         std::to_string(w2) + " " + std::to_string(w3) + "]" + trailer + " /Filter /FlateDecode /Length " +
         std::to_string(packed.size()) + " >>\nstream\n");
    emit(packed);
    emit("\nendstream\nendobj\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n");
}

void Writer::run()
{
    checkDocument();
    prepareKeys();

    m_xref = m_q.getXRefTable();
    const std::map<QPDFObjGen, QPDFXRefEntry>& xref = m_xref;
    Objects direct;
    bool objectStreams = false;
    for (const auto& [og, entry] : xref) {
        if (og.getObj() <= 0 || og.getGen() < 0) {
            throw Unsure("an object number out of range");
        }
        if (og == m_oldEncrypt || og == m_root || og == m_info ||
            (m_clearMetadataOut && og == m_catalogMetadata)) {
            continue;
        }
        if (entry.getType() == 1) {
            direct.emplace_back(static_cast<size_t>(entry.getOffset()), og);
        } else if (entry.getType() == 2) {
            if (og.getGen() != 0) {
                throw Unsure("a compressed object with a generation");
            }
            m_out[og.getObj()] = {2, static_cast<size_t>(entry.getObjStreamNumber()),
                                  entry.getObjStreamIndex()};
            objectStreams = true;
        } else {
            throw Unsure("an unknown cross-reference entry");
        }
    }
    computeVersion(objectStreams);
    std::sort(direct.begin(), direct.end());

    emit("%PDF-" + m_version + "\n%\xbf\xf7\xa2\xfe\n");
    const HelperThreads helpers(direct.size(), m_src.size());
    if (helpers.count() > 0) {
        copyInParts(direct, helpers.count());
    } else {
        for (const auto& [offset, og] : direct) {
            copyObject(og, offset, m_src, nullptr);
        }
    }
    writeModelObjects();
    // Every object stream that a compressed entry names must have been written.
    for (auto& [n, e] : m_out) {
        if (e.type == 2) {
            auto container = m_out.find(static_cast<int>(e.field2));
            if (container == m_out.end() || container->second.type != 1) {
                throw Unsure("a compressed object whose object stream is missing");
            }
        }
    }
    if (m_q.anyWarnings()) {
        throw Unsure("qpdf met damage in an object the writer asked for");
    }
    writeXref();
    flush();
}

// The page tree from the source's bytes, for the page count of the load. qpdf's walk parses every
// page object, which on a file of many pages costs more than the whole copy; here each node and
// page is read with the writer's own lexer. The walk is taken only where it is plain what qpdf's
// would find and that qpdf would neither warn nor mend anything: every node and page an
// uncompressed indirect dictionary at its cross-reference entry, no key twice in it, nodes typed
// /Pages with /Kids a direct array of references, pages typed /Page without /Kids, each object
// reached once, the root without /Parent, no deeper than limit. Anything else is Unsure.
long long walkPageTree(QPDF& q, FastFileInput& input, int limit)
{
    QPDFObjectHandle root = q.getRoot().getKey("/Pages");
    if (!root.isIndirect()) {
        throw Unsure("a page tree root that is no indirect object");
    }
    const std::map<QPDFObjGen, QPDFXRefEntry> xref = q.getXRefTable();
    Source src(input);
    // qpdf rebuilds its cross-reference table when an object it reads is not at its entry's
    // offset, and then may read other pages than these: every entry's header is checked first,
    // so that qpdf will read the page tree that is walked here, whenever it reads it.
    {
        std::vector<std::pair<size_t, QPDFObjGen>> offsets;
        offsets.reserve(xref.size());
        for (const auto& [og, entry] : xref) {
            if (entry.getType() == 1) {
                offsets.emplace_back(static_cast<size_t>(entry.getOffset()), og);
            }
        }
        std::sort(offsets.begin(), offsets.end());
        for (const auto& [offset, og] : offsets) {
            std::string_view text;
            size_t after = 0;
            Lex header = Lex::More;
            for (size_t want = 64; header == Lex::More && want <= 4096; want *= 4) {
                text = src.view(offset, want);
                header = lexHeader(text, offset + text.size() >= src.size(), og.getObj(), og.getGen(), after);
            }
            if (offset == 0 || header != Lex::Ok) {
                throw Unsure("a cross-reference entry that misses its object");
            }
        }
    }
    std::set<QPDFObjGen> reached;
    struct Pending {
        QPDFObjGen og;
        int depth;
    };
    std::vector<Pending> pending{{root.getObjGen(), 1}};
    reached.insert(root.getObjGen());
    long long pages = 0;
    ParsedObject obj;
    std::string_view text;
    std::string owned;
    std::set<std::string_view> keys;
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        auto entry = xref.find(item.og);
        if (entry == xref.end() || entry->second.getType() != 1) {
            throw Unsure("a page tree object that is not at an offset of its own");
        }
        readObjectAt(src, item.og, static_cast<size_t>(entry->second.getOffset()), obj, text, owned);
        if (obj.stream || !obj.topIsDict) {
            throw Unsure("a page tree object that is no dictionary");
        }
        auto tokenText = [&](size_t i) {
            return text.substr(obj.tokens[i].start, obj.tokens[i].end - obj.tokens[i].start);
        };
        for (const auto& dict : obj.dicts) {
            keys.clear();
            for (const Entry& e : dict) {
                if (!keys.insert(e.key).second) {
                    throw Unsure("a key twice in a page tree object");
                }
            }
        }
        const std::vector<Entry>& top = obj.dicts[0];
        const Entry* type = findEntry(top, "/Type");
        const std::string typeName =
            type && type->valueEnd == type->valueFirst + 1 && obj.tokens[type->valueFirst].kind == Tok::Name
                ? decodeName(tokenText(type->valueFirst))
                : std::string();
        const Entry* kids = findEntry(top, "/Kids");
        if (!kids) {
            if (typeName != "/Page" || item.depth == 1) {
                throw Unsure("a page that qpdf would mend");
            }
            ++pages;
            continue;
        }
        if (typeName != "/Pages" || (item.depth == 1 && findEntry(top, "/Parent")) || item.depth > limit ||
            obj.tokens[kids->valueFirst].kind != Tok::ArrOpen) {
            throw Unsure("a page tree node that qpdf would mend or refuse");
        }
        // The array's values, each "N G R"; taken in their order, which is mostly the file's,
        // so that the reading window follows the file.
        const size_t firstKid = pending.size();
        for (size_t i = kids->valueFirst + 1; i + 1 < kids->valueEnd; i += 3) {
            if (i + 3 >= kids->valueEnd || obj.tokens[i].kind != Tok::Integer ||
                obj.tokens[i + 1].kind != Tok::Integer || obj.tokens[i + 2].kind != Tok::Word ||
                tokenText(i + 2) != "R") {
                throw Unsure("a kid that is no reference");
            }
            const long long number = std::stoll(std::string(tokenText(i)));
            const long long generation = std::stoll(std::string(tokenText(i + 1)));
            if (number <= 0 || number > std::numeric_limits<int>::max() || generation < 0 ||
                generation > std::numeric_limits<int>::max()) {
                throw Unsure("a kid out of range");
            }
            const QPDFObjGen kid(static_cast<int>(number), static_cast<int>(generation));
            if (!reached.insert(kid).second) {
                throw Unsure("an object reached twice in the page tree");
            }
            pending.push_back({kid, item.depth + 1});
        }
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(firstKid), pending.end());
    }
    return pages;
}

thread_local bool g_allowed = true; // per thread, so that a test may compare both writers on several threads

} // namespace

void setWriterThreads(unsigned count)
{
    g_writerThreads = static_cast<int>(std::min(count, 1024u));
}

} // namespace PdfTk::detail

void PdfTk::PtlSetWriterThreads(unsigned count)
{
    detail::setWriterThreads(count);
}

namespace PdfTk::detail {

SplitLimits setSplitLimitsForTests(SplitLimits limits)
{
    return std::exchange(g_split, limits);
}

size_t filesCopiedInPartsForTests()
{
    return g_copiedInParts.load();
}

void setStreamingWriterAllowed(bool allowed)
{
    g_allowed = allowed;
}

bool streamingWriterAllowed()
{
    return g_allowed;
}

bool writeStreaming(const StreamingSource& source, AtomicFile& file, std::string* why)
{
    try {
        Writer(source, file).run();
        return true;
    } catch (Unsure& e) {
        if (why) {
            *why = e.what();
        }
        return false;
    } catch (std::system_error&) {
        throw; // the output could not be written: no other writer would do better
    } catch (std::bad_alloc&) {
        throw;
    } catch (std::exception& e) {
        // qpdf met damage while the writer asked it for an object, or a number in the file is
        // out of range: not sure either way.
        if (why) {
            *why = e.what();
        }
        return false;
    }
}

std::optional<long long> readPageTreeCount(QPDF& q, FastFileInput& input, int limit)
{
    if (!g_allowed) {
        return std::nullopt;
    }
    try {
        return walkPageTree(q, input, limit);
    } catch (std::bad_alloc&) {
        throw;
    } catch (std::exception&) {
        return std::nullopt; // Unsure, or qpdf met damage while the root was found
    }
}

} // namespace PdfTk::detail

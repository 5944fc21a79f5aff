// The attachments-only form (Acrobat's layout): strings and streams stay in clear, and every
// embedded file stream names its own /Crypt filter. qpdf's writer cannot produce it, so the
// document is written in clear with empty placeholders for the embedded files, and an
// incremental update then holds the encrypted embedded files, the /Encrypt dictionary and a
// trailer that refers to it.
#include "pdfengine/AtomicFile.h"
#include "pdfengine/EngineCipher.h"
#include "pdfengine/EngineImpl.h"

#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace PdfTk::detail {

namespace {

// Gathered before the base write and used after it. The kept values still carry the source
// document's object numbers, so they pass through unparseRenumbered on their way to the file.
struct EmbeddedFile {
    QPDFObjectHandle stream;
    QPDFObjectHandle original; // a copy that keeps the data while the stream is a placeholder
    std::vector<std::pair<std::string, QPDFObjectHandle>> entries; // dictionary without filter keys
    // Parallel lists: parms[i] belongs to filters[i] and is null when that filter has no
    // parameters.
    std::vector<QPDFObjectHandle> filters, parms;
};

// Writes a value as PDF text, recursing through direct arrays and dictionaries. A reference gets
// the writer's new number: source object 7 0 written as 12 becomes "12 0 R".
std::string unparseRenumbered(QPDFObjectHandle obj, QPDFWriter& w)
{
    // This test comes first because isArray and isDictionary look through a reference: the target
    // would be written inline, and a reference cycle would never end.
    if (obj.isIndirect()) {
        QPDFObjGen og = w.getRenumberedObjGen(obj.getObjGen());
        if (og.getObj() == 0) {
            throw std::runtime_error("an attachment refers to an object that was not written");
        }
        return std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " R";
    }
    if (obj.isArray()) {
        std::string out = "[";
        for (int i = 0; i < obj.getArrayNItems(); ++i) {
            out += (i ? " " : "") + unparseRenumbered(obj.getArrayItem(i), w);
        }
        return out + "]";
    }
    if (obj.isDictionary()) {
        std::string out = "<<";
        for (const std::string& key : obj.getKeys()) {
            out +=
                " " + QPDFObjectHandle::newName(key).unparse() + " " + unparseRenumbered(obj.getKey(key), w);
        }
        return out + " >>";
    }
    return obj.unparse();
}

// The trailer's /ID and the offset of the last xref section, from the end of the written file.
void readTail(const AtomicFile& file, std::string& id0, std::string& id1, size_t& xrefOffset,
              std::string* trailerText = nullptr)
{
    // The size counts only what reached writeAll, so the pipeline has to be flushed before. pread
    // leaves the descriptor's position alone, so later writes still append at the end.
    const size_t size = file.size();
    const size_t want = std::min<size_t>(size, 8192);
    std::string tail(want, '\0');
    if (::pread(file.fd(), tail.data(), want, static_cast<off_t>(size - want)) !=
        static_cast<ssize_t>(want)) {
        throw std::runtime_error("cannot read back the written file");
    }
    // Decodes the next hex string and moves pos behind it, so a second call reads the second half
    // of /ID. For 0aff in its brackets, open is 0, close is 5, and the pairs at 1 and 3 give two
    // bytes.
    auto hex = [](const std::string& text, size_t& pos) {
        size_t open = text.find('<', pos), close = text.find('>', open);
        if (open == std::string::npos || close == std::string::npos) {
            throw std::runtime_error("no /ID in the written trailer");
        }
        pos = close + 1;
        std::string bytes;
        for (size_t i = open + 1; i + 1 < close; i += 2) {
            bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
        }
        return bytes;
    };
    size_t trailer = tail.rfind("trailer");
    size_t idPos = trailer == std::string::npos ? std::string::npos : tail.find("/ID", trailer);
    size_t startxref = tail.rfind("startxref");
    if (idPos == std::string::npos || startxref == std::string::npos || startxref < idPos) {
        throw std::runtime_error("unexpected end of the written file");
    }
    if (trailerText) {
        *trailerText = tail.substr(trailer, startxref - trailer);
    }
    id0 = hex(tail, idPos);
    id1 = hex(tail, idPos);
    xrefOffset = std::stoull(tail.substr(startxref + 9));
}

// True for a value that can go into the update as it stands: at any depth, a reference would need
// renumbering and a string encrypting.
bool onlyPlainValues(QPDFObjectHandle obj)
{
    if (obj.isIndirect() || obj.isString() || obj.isStream()) {
        return false;
    }
    if (obj.isArray()) {
        for (int i = 0; i < obj.getArrayNItems(); ++i) {
            if (!onlyPlainValues(obj.getArrayItem(i))) {
                return false;
            }
        }
    }
    if (obj.isDictionary()) {
        for (const std::string& key : obj.getKeys()) {
            if (!onlyPlainValues(obj.getKey(key))) {
                return false;
            }
        }
    }
    return true;
}

// Appends filters and parameters as lists of equal length, whichever form the dictionary uses.
// /Filter [/Crypt /FlateDecode] with /DecodeParms [null P] gives [/FlateDecode] and [P].
void splitFilters(QPDFObjectHandle dict, std::vector<QPDFObjectHandle>& filters,
                  std::vector<QPDFObjectHandle>& parms)
{
    QPDFObjectHandle filter = dict.getKey("/Filter"), decodeParms = dict.getKey("/DecodeParms");
    std::vector<QPDFObjectHandle> fl, pl;
    if (filter.isName()) {
        fl.push_back(filter);
        pl.push_back(decodeParms.isDictionary() ? decodeParms : QPDFObjectHandle::newNull());
    } else if (filter.isArray()) {
        for (int i = 0; i < filter.getArrayNItems(); ++i) {
            fl.push_back(filter.getArrayItem(i));
            pl.push_back(decodeParms.isArray() && i < decodeParms.getArrayNItems()
                             ? decodeParms.getArrayItem(i)
                             : QPDFObjectHandle::newNull());
        }
    }
    for (size_t i = 0; i < fl.size(); ++i) {
        // A crypt filter of the source is already undone in the data we hold.
        if (!fl[i].isNameAndEquals("/Crypt")) {
            filters.push_back(fl[i]);
            parms.push_back(pl[i]);
        }
    }
}

// From R 5 on the file key encrypts directly. Below that each object's key is derived from its
// number and generation, so og must be the number in the written file, or readers would derive
// another key.
std::string encryptData(const EncryptionPlan& plan, const std::string& key, QPDFObjGen og,
                        const std::string& data)
{
    if (plan.R >= 5) {
        return aesCbcEncrypt(key, data);
    }
    std::string objectKey = QPDF::compute_data_key(key, og.getObj(), og.getGen(), plan.aes, plan.V, plan.R);
    return plan.aes ? aesCbcEncrypt(objectKey, data) : rc4(objectKey, data);
}

// Serves a stream's data from the copy that kept it.
class CopiedData : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit CopiedData(QPDFObjectHandle copy) : m_copy(copy) {}
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override
    {
        // No encoding and no decoding: the bytes must stay as stored, because the restored
        // dictionary names the same filters again.
        m_copy.pipeStreamData(pipeline, 0, qpdf_dl_none);
    }

private:
    QPDFObjectHandle m_copy;
};

// Null stands for no filter, which in a PDF dictionary equals a missing key. A single filter comes
// back as an array of one, with the same meaning.
QPDFObjectHandle filterValue(const std::vector<QPDFObjectHandle>& items)
{
    if (items.empty()) {
        return QPDFObjectHandle::newNull();
    }
    return QPDFObjectHandle::newArray(items);
}

// The placeholders live only for the base write: afterwards (and on every failure) the
// embedded files get their data back, so that the document can be saved again.
class PlaceholderGuard {
public:
    explicit PlaceholderGuard(std::map<QPDFObjGen, EmbeddedFile>& files) : m_files(files) {}
    ~PlaceholderGuard()
    {
        for (auto& [og, ef] : m_files) {
            // When preparation stopped halfway, the files it had not reached have no copy yet and
            // still hold their own data.
            if (ef.original.isInitialized()) {
                // No exception may leave a destructor, and one file that fails must not keep the
                // rest from being restored.
                try {
                    ef.stream.replaceStreamData(std::make_shared<CopiedData>(ef.original),
                                                filterValue(ef.filters), filterValue(ef.parms));
                } catch (...) {
                }
            }
        }
    }
    PlaceholderGuard(const PlaceholderGuard&) = delete;
    PlaceholderGuard& operator=(const PlaceholderGuard&) = delete;

private:
    std::map<QPDFObjGen, EmbeddedFile>& m_files;
};

} // namespace

// The order is fixed: blank the embedded files, write the base, read its /ID, derive the key, then
// append the encrypted streams, the dictionary, the table and the trailer. The file must be empty
// and unfinished, since offsets count from its start and the base is read back through its
// descriptor. The caller keeps originals for later saves of the same document.
void writeAttachmentsOnly(QPDF& q, const EncryptionPlan& plan, AtomicFile& file,
                          std::map<QPDFObjGen, QPDFObjectHandle>& originals)
{
    std::map<QPDFObjGen, EmbeddedFile> files;
    // Declared after files, so it is destroyed first, while the map it refers to still exists.
    PlaceholderGuard restore(files);
    for (auto& [og, stream] : findEmbeddedFiles(q)) {
        files[og].stream = stream;
    }
    for (auto& [og, ef] : files) {
        // The first copy stays with the document: it reads the source file, while a copy of a
        // restored stream would read our own placeholder machinery.
        auto known = originals.find(og);
        if (known == originals.end()) {
            known = originals.emplace(og, ef.stream.copyStream()).first;
        }
        ef.original = known->second;
        QPDFObjectHandle dict = ef.stream.getDict();
        // Filters and entries are taken before replaceStreamData below, which overwrites the
        // filter keys of this stream.
        splitFilters(dict, ef.filters, ef.parms);
        for (const std::string& key : dict.getKeys()) {
            if (key != "/Filter" && key != "/DecodeParms" && key != "/Length") {
                ef.entries.emplace_back(key, dict.getKey(key));
            }
        }
        ef.stream.replaceStreamData(std::string(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }

    AtomicFilePipeline pipe(file);
    QPDFWriter w(q);
    w.setOutputPipeline(&pipe);
    w.setPreserveEncryption(false);
    // The update appends an xref table, so the base needs one too.
    w.setObjectStreamMode(qpdf_o_disable);
    // Crypt filters need PDF 1.5 and AES in them 1.6; R 6 is declared as 1.7 with extension level
    // 8.
    if (plan.R >= 6) {
        w.setMinimumPDFVersion("1.7", 8);
    } else {
        w.setMinimumPDFVersion(plan.aes ? "1.6" : "1.5");
    }
    w.write();
    pipe.finish();
    // The pipeline records a write error instead of throwing it, so without this check the update
    // would be built on a short file.
    file.throwIfFailed();

    std::map<QPDFObjGen, QPDFXRefEntry> written = w.getWrittenXRefTable();
    // Ends one above the highest number. With objects 1 to 41 written, size is 42: the encryption
    // dictionary takes number 42 and the new trailer's /Size is 43.
    int size = 1;
    for (const auto& entry : written) {
        size = std::max(size, entry.first.getObj() + 1);
    }
    std::string id0, id1;
    size_t prev = 0;
    readTail(file, id0, id1, prev);
    std::string key;
    // Needs the /ID that qpdf wrote, so it follows the base write, and it precedes the loop, which
    // encrypts with the key obtained here.
    const std::string encryptDict = buildEncryptDict(plan, id0, key);

    std::map<int, size_t> offsets;
    for (auto& [og, ef] : files) {
        QPDFObjGen out = w.getRenumberedObjGen(og);
        if (out.getObj() == 0) {
            continue; // not reachable from the document, so not written
        }
        // One attachment in memory at a time, as stored (still compressed).
        std::string data;
        {
            std::shared_ptr<Buffer> raw = ef.original.getRawStreamData();
            data = encryptData(plan, key, out,
                               std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()));
        }
        // Readers apply filters from left to right, so /Crypt stands first and decrypts before
        // anything is unpacked. A Flate file gets [/Crypt /FlateDecode], and its parameters are
        // the /StdCF dictionary followed by null.
        std::string filters = "[/Crypt", parms = "[<< /Name /StdCF >>";
        for (size_t i = 0; i < ef.filters.size(); ++i) {
            filters += " " + unparseRenumbered(ef.filters[i], w);
            parms += " " + unparseRenumbered(ef.parms[i], w);
        }
        std::string dict = "<<";
        for (auto& [k, v] : ef.entries) {
            dict += " " + QPDFObjectHandle::newName(k).unparse() + " " + unparseRenumbered(v, w);
        }
        dict += " /Filter " + filters + "] /DecodeParms " + parms + "] /Length " +
                std::to_string(data.size()) + " >>";
        // Taken before the header is written, as the table must point at the object's first digit.
        // Keeping the base's number makes this object replace the placeholder.
        offsets[out.getObj()] = file.size();
        std::string head = std::to_string(out.getObj()) + " " + std::to_string(out.getGen()) + " obj\n" +
                           dict + "\nstream\n";
        file.writeAll(head.data(), head.size());
        file.writeAll(data.data(), data.size());
        static const char tailText[] = "\nendstream\nendobj\n";
        file.writeAll(tailText, sizeof tailText - 1);
    }
    const int encryptNum = size;
    offsets[encryptNum] = file.size();
    std::string text = std::to_string(encryptNum) + " 0 obj\n" + encryptDict + "\nendobj\n";
    file.writeAll(text.data(), text.size());

    const size_t xref = file.size();
    text = "xref\n";
    for (auto& [num, offset] : offsets) {
        char line[64];
        // Each object forms a subsection of its own, and an entry must be exactly 20 bytes,
        // counting the blank before the line break. Object 42 at offset 51300 gives "42 1" and
        // "0000051300 00000 n ".
        std::snprintf(line, sizeof line, "%d 1\n%010zu 00000 n \n", num, offset);
        text += line;
    }
    QPDFObjGen root = w.getRenumberedObjGen(q.getRoot().getObjGen());
    text += "trailer\n<< /Size " + std::to_string(encryptNum + 1) + " /Root " +
            std::to_string(root.getObj()) + " " + std::to_string(root.getGen()) + " R";
    QPDFObjectHandle info = q.getTrailer().getKey("/Info");
    if (info.isIndirect()) {
        QPDFObjGen i = w.getRenumberedObjGen(info.getObjGen());
        if (i.getObj() != 0) {
            text += " /Info " + std::to_string(i.getObj()) + " " + std::to_string(i.getGen()) + " R";
        }
    }
    // The /ID is repeated unchanged because the key may depend on it. /Prev leads to the base
    // table, where readers find the objects that the update does not replace.
    text += " /ID [" + hexString(id0) + hexString(id1) + "] /Encrypt " + std::to_string(encryptNum) +
            " 0 R /Prev " + std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    file.writeAll(text.data(), text.size());
}

} // namespace PdfTk::detail

namespace PdfTk::detail {

// Collects what is needed to write the metadata stream again without encryption. After false, md
// may hold part of the entries; its stream is set last.
bool prepareClearMetadata(QPDF& q, ClearMetadata& md)
{
    QPDFObjectHandle stream = q.getRoot().getKey("/Metadata");
    if (!stream.isStream() || !stream.isIndirect()) {
        return false;
    }
    QPDFObjectHandle dict = stream.getDict();
    for (const std::string& key : dict.getKeys()) {
        if (key == "/Filter" || key == "/DecodeParms" || key == "/Length") {
            continue;
        }
        if (!onlyPlainValues(dict.getKey(key))) {
            return false; // strings would need encrypting; qpdf's own form then stays
        }
        md.entries.emplace_back(key, dict.getKey(key));
    }
    splitFilters(dict, md.filters, md.parms);
    for (auto& p : md.parms) {
        if (!onlyPlainValues(p)) {
            return false;
        }
    }
    std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    md.data.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    md.stream = stream;
    return true;
}

// Appends to a file that w has already written with encryption, replacing the metadata stream, the
// encryption dictionary or both under their existing numbers. Either pointer may be null.
void appendAllButMetadataUpdate(QPDF& q, QPDFWriter& w, ClearMetadata* md, const std::string* encryptDict,
                                AtomicFile& file)
{
    file.throwIfFailed();
    std::string id0, id1, trailer;
    size_t prev = 0;
    readTail(file, id0, id1, prev, &trailer);
    auto enc = trailer.find("/Encrypt ");
    if (enc == std::string::npos) {
        throw std::runtime_error("no /Encrypt in the written trailer");
    }
    // The 9 is the length of "/Encrypt " with its blank. With enc at 20, "12 0 R" starts at 29 and
    // its R is at 34, so the length is 34 + 1 - 20 - 9 = 6.
    const std::string encryptRef = trailer.substr(enc + 9, trailer.find('R', enc) + 1 - enc - 9);
    int size = 1;
    for (const auto& entry : w.getWrittenXRefTable()) {
        size = std::max(size, entry.first.getObj() + 1);
    }
    std::string xrefText = "xref\n";
    // Records the current end of the file as the object's offset, so it must be called right
    // before the object is written.
    auto entry = [&](int num, int gen) {
        char line[64];
        std::snprintf(line, sizeof line, "%d 1\n%010zu %05d n \n", num, file.size(), gen);
        xrefText += line;
    };
    // Without md the number is 0, the same as for metadata the writer left out, so one test covers
    // both.
    QPDFObjGen og = md ? w.getRenumberedObjGen(md->stream.getObjGen()) : QPDFObjGen();
    if (og.getObj() != 0) {
        // A /Crypt filter without a name means Identity in the PDF standard, so readers leave this
        // one stream undecrypted.
        std::string filters = "[/Crypt", parms = "[null";
        for (size_t i = 0; i < md->filters.size(); ++i) {
            filters += " " + md->filters[i].unparse();
            parms += " " + md->parms[i].unparse();
        }
        std::string dict = "<<";
        for (auto& [k, v] : md->entries) {
            dict += " " + QPDFObjectHandle::newName(k).unparse() + " " + v.unparse();
        }
        dict += " /Filter " + filters + "]";
        if (!md->filters.empty()) {
            dict += " /DecodeParms " + parms + "]";
        }
        dict += " /Length " + std::to_string(md->data.size()) + " >>";
        entry(og.getObj(), og.getGen());
        std::string head =
            std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n" + dict + "\nstream\n";
        file.writeAll(head.data(), head.size());
        file.writeAll(md->data.data(), md->data.size());
        static const char tailText[] = "\nendstream\nendobj\n";
        file.writeAll(tailText, sizeof tailText - 1);
    }
    if (encryptDict) {
        const int num = std::stoi(encryptRef);
        const int gen = std::stoi(encryptRef.substr(encryptRef.find(' ') + 1));
        entry(num, gen);
        std::string text =
            std::to_string(num) + " " + std::to_string(gen) + " obj\n" + *encryptDict + "\nendobj\n";
        file.writeAll(text.data(), text.size());
    }
    // Five characters are the bare "xref" line, so neither object was written.
    if (xrefText.size() == 5) {
        return; // nothing to update
    }
    const size_t xref = file.size();
    std::string tail = xrefText;
    QPDFObjGen root = w.getRenumberedObjGen(q.getRoot().getObjGen());
    tail += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root.getObj()) + " " +
            std::to_string(root.getGen()) + " R";
    QPDFObjectHandle info = q.getTrailer().getKey("/Info");
    if (info.isIndirect()) {
        QPDFObjGen i = w.getRenumberedObjGen(info.getObjGen());
        if (i.getObj() != 0) {
            tail += " /Info " + std::to_string(i.getObj()) + " " + std::to_string(i.getGen()) + " R";
        }
    }
    // Readers start from the newest trailer, so /Encrypt has to be named again; without it the
    // file would be taken as unencrypted.
    tail += " /Encrypt " + encryptRef + " /ID [" + hexString(id0) + hexString(id1) + "] /Prev " +
            std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    file.writeAll(tail.data(), tail.size());
}

} // namespace PdfTk::detail

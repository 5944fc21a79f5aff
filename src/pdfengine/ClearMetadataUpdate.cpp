// "All but metadata" as readers expect it: qpdf's writer leaves the catalog's metadata in clear
// but without the /Identity crypt filter that poppler and mupdf need to take it as clear, and
// it cannot write 128-bit RC4 with crypt filters at an exact P. An incremental update after the
// written file mends both: the metadata stream with /Crypt, the exact /Encrypt dictionary.
#include "pdfengine/EngineImpl.h"
#include "pdfengine/IncrementalUpdate.h"

#include <qpdf/QPDFWriter.hh>

namespace PdfTk::detail {

namespace {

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

} // namespace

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

std::string clearMetadataDictionary(ClearMetadata& md)
{
    // The data stays as stored; the crypt filter in front of its own filters is /Identity (a
    // /Crypt filter without parameters).
    std::string filters = "[/Crypt", parms = "[null";
    for (size_t i = 0; i < md.filters.size(); ++i) {
        filters += " " + md.filters[i].unparse();
        parms += " " + md.parms[i].unparse();
    }
    std::string dict = "<<";
    for (auto& [k, v] : md.entries) {
        dict += " " + QPDFObjectHandle::newName(k).unparse() + " " + v.unparse();
    }
    dict += " /Filter " + filters + "]";
    if (!md.filters.empty()) {
        dict += " /DecodeParms " + parms + "]";
    }
    return dict + " >>";
}

void appendAllButMetadataUpdate(QPDF& q, QPDFWriter& w, ClearMetadata* md, const std::string* encryptDict,
                                AtomicFile& file)
{
    IncrementalUpdate update(file, w, q);
    const QPDFObjGen og = md ? w.getRenumberedObjGen(md->stream.getObjGen()) : QPDFObjGen();
    if (og.getObj() != 0) {
        update.writeStream(og, clearMetadataDictionary(*md), md->data);
    }
    if (encryptDict) {
        if (update.writtenEncrypt().getObj() == 0) {
            throw std::runtime_error("the written trailer has no /Encrypt");
        }
        update.writeObject(update.writtenEncrypt(), *encryptDict);
    }
    if (!update.empty()) {
        update.finish();
    }
}

} // namespace PdfTk::detail

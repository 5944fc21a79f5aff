// The attachments-only form (Acrobat's layout): strings and streams stay in clear, and every
// embedded file stream names its own /Crypt filter. qpdf's writer cannot produce it, so the
// document is written in clear with empty placeholders for the embedded files, and an
// incremental update then holds the encrypted embedded files, the /Encrypt dictionary and a
// trailer that refers to it.
#include "pdfengine/EngineCipher.h"
#include "pdfengine/EngineImpl.h"
#include "pdfengine/IncrementalUpdate.h"

#include <qpdf/QPDFWriter.hh>

#include <map>
#include <stdexcept>

namespace PdfTk::detail {

namespace {

struct EmbeddedFile {
    QPDFObjectHandle stream;
    QPDFObjectHandle original; // a copy that keeps the data while the stream is a placeholder
    std::vector<std::pair<std::string, QPDFObjectHandle>> entries; // dictionary without filter keys
    std::vector<QPDFObjectHandle> filters, parms;
};

// An object as PDF text in the numbers of the written file.
std::string unparseRenumbered(QPDFObjectHandle obj, const IncrementalUpdate& update)
{
    if (obj.isIndirect()) {
        return update.reference(obj.getObjGen());
    }
    if (obj.isArray()) {
        std::string out = "[";
        for (int i = 0; i < obj.getArrayNItems(); ++i) {
            out += (i ? " " : "") + unparseRenumbered(obj.getArrayItem(i), update);
        }
        return out + "]";
    }
    if (obj.isDictionary()) {
        std::string out = "<<";
        for (const std::string& key : obj.getKeys()) {
            out += " " + QPDFObjectHandle::newName(key).unparse() + " " +
                   unparseRenumbered(obj.getKey(key), update);
        }
        return out + " >>";
    }
    return obj.unparse();
}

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
        m_copy.pipeStreamData(pipeline, 0, qpdf_dl_none);
    }

private:
    QPDFObjectHandle m_copy;
};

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
            if (ef.original.isInitialized()) {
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

void writeAttachmentsOnly(QPDF& q, const EncryptionPlan& plan, AtomicFile& file,
                          std::map<QPDFObjGen, QPDFObjectHandle>& originals)
{
    std::map<QPDFObjGen, EmbeddedFile> files;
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
    // The update appends a cross-reference table, so the written file needs one too.
    w.setObjectStreamMode(qpdf_o_disable);
    if (plan.R >= 6) {
        w.setMinimumPDFVersion("1.7", 8);
    } else {
        w.setMinimumPDFVersion(plan.aes ? "1.6" : "1.5");
    }
    w.write();
    pipe.finish();

    IncrementalUpdate update(file, w, q);
    std::string key;
    const std::string encryptDict = buildEncryptDict(plan, update.firstId(), key);
    for (auto& [og, ef] : files) {
        const QPDFObjGen out = w.getRenumberedObjGen(og);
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
        std::string filters = "[/Crypt", parms = "[<< /Name /StdCF >>";
        for (size_t i = 0; i < ef.filters.size(); ++i) {
            filters += " " + unparseRenumbered(ef.filters[i], update);
            parms += " " + unparseRenumbered(ef.parms[i], update);
        }
        std::string dict = "<<";
        for (auto& [k, v] : ef.entries) {
            dict += " " + QPDFObjectHandle::newName(k).unparse() + " " + unparseRenumbered(v, update);
        }
        dict += " /Filter " + filters + "] /DecodeParms " + parms + "] >>";
        update.writeStream(out, dict, data);
    }
    const QPDFObjGen encrypt = update.newObject();
    update.writeObject(encrypt, encryptDict);
    update.finish(encrypt);
}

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

} // namespace PdfTk::detail

// Embedded file streams: finding them, and decrypting those that rely on the document's /EFF
// crypt filter alone. qpdf 11.3 applies /EFF only to a stream that names a /Crypt filter of its
// own; every other embedded file stream it reads through /StmF, which for an attachments-only
// file is /Identity, so its data would stay ciphertext.
#include "pdfengine/EngineCipher.h"
#include "pdfengine/EngineImpl.h"

namespace PdfTk::detail {

namespace {

void collectFromDirect(QPDFObjectHandle obj, std::map<QPDFObjGen, QPDFObjectHandle>& out)
{
    // Direct objects only, iteratively: indirect ones are visited on their own.
    std::vector<QPDFObjectHandle> pending{obj};
    while (!pending.empty()) {
        QPDFObjectHandle item = pending.back();
        pending.pop_back();
        if (item.isArray()) {
            for (int i = 0; i < item.getArrayNItems(); ++i) {
                QPDFObjectHandle child = item.getArrayItem(i);
                if (!child.isIndirect()) {
                    pending.push_back(child);
                }
            }
            continue;
        }
        if (!item.isDictionary()) {
            continue;
        }
        QPDFObjectHandle ef = item.getKey("/EF");
        if (ef.isDictionary()) {
            for (const std::string& key : ef.getKeys()) {
                QPDFObjectHandle s = ef.getKey(key);
                if (s.isStream() && s.isIndirect()) {
                    out.emplace(s.getObjGen(), s);
                }
            }
        }
        for (const std::string& key : item.getKeys()) {
            QPDFObjectHandle child = item.getKey(key);
            if (!child.isIndirect()) {
                pending.push_back(child);
            }
        }
    }
}

bool hasOwnCryptFilter(QPDFObjectHandle dict)
{
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isNameAndEquals("/Crypt")) {
        return true;
    }
    if (filter.isArray()) {
        for (int i = 0; i < filter.getArrayNItems(); ++i) {
            if (filter.getArrayItem(i).isNameAndEquals("/Crypt")) {
                return true;
            }
        }
    }
    return false;
}

// Serves the clear data of a stream stored under /EFF, decrypted from an untouched copy of it
// whenever the writer asks (twice when linearizing), so no attachment is held in memory between.
class EffDecryptedData : public QPDFObjectHandle::StreamDataProvider {
public:
    EffDecryptedData(QPDFObjectHandle stored, std::string key, bool aes)
        : m_stored(stored), m_key(std::move(key)), m_aes(aes)
    {}
    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override
    {
        std::shared_ptr<Buffer> raw = m_stored.getRawStreamData();
        std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
        raw.reset();
        if (m_aes) {
            // Data that is no AES ciphertext at all is passed on as it is stored.
            if (std::optional<std::string> clear = aesCbcDecrypt(m_key, data)) {
                data = std::move(*clear);
            }
        } else {
            data = rc4(m_key, data);
        }
        pipeline->write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        pipeline->finish();
    }

private:
    QPDFObjectHandle m_stored;
    std::string m_key;
    bool m_aes;
};

} // namespace

std::map<QPDFObjGen, QPDFObjectHandle> findEmbeddedFiles(QPDF& q)
{
    std::map<QPDFObjGen, QPDFObjectHandle> out;
    // Only what a file specification names: the engine's own copies of embedded file streams
    // carry the same (optional) /Type and must not be taken for attachments.
    for (QPDFObjectHandle& obj : q.getAllObjects()) {
        collectFromDirect(obj.isStream() ? obj.getDict() : obj, out);
    }
    return out;
}

void decryptEmbeddedFilesUnderEff(QPDF& q, const LoadedSecurity& s,
                                  std::map<QPDFObjGen, QPDFObjectHandle>& originals)
{
    if (!s.encrypted || s.V < 4 || s.fileMethod == s.streamMethod || s.streamMethod != QPDF::e_none) {
        return; // qpdf read every embedded file through the right filter already
    }
    if (s.fileMethod != QPDF::e_rc4 && s.fileMethod != QPDF::e_aes && s.fileMethod != QPDF::e_aesv3) {
        return;
    }
    const bool aes = s.fileMethod != QPDF::e_rc4;
    const std::string fileKey = q.getEncryptionKey();
    for (auto& [og, stream] : findEmbeddedFiles(q)) {
        QPDFObjectHandle dict = stream.getDict();
        if (hasOwnCryptFilter(dict)) {
            continue;
        }
        std::string key = QPDF::compute_data_key(fileKey, og.getObj(), og.getGen(), aes, s.V, s.R);
        auto clear = std::make_shared<EffDecryptedData>(stream.copyStream(), std::move(key), aes);
        // A copy of a stream whose data comes from a provider follows that stream's later data,
        // so the attachments-only save, which puts placeholders in, keeps a stream of its own.
        QPDFObjectHandle kept = QPDFObjectHandle::newStream(&q);
        kept.replaceStreamData(clear, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
        originals[og] = kept;
        stream.replaceStreamData(clear, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
    }
}

} // namespace PdfTk::detail

#include "pdfengine/PdfTk.h"

#include "pdfengine/EngineImpl.h"

#include <qpdf/Pl_Buffer.hh>

namespace PdfTk {

namespace detail {

namespace {

// Metadata larger than this is not looked into: the facts are for warnings, never worth a load.
constexpr std::size_t kMaxMetadataBytes = 4 * 1024 * 1024;

bool NamesAnything(QPDFObjectHandle node, int depth)
{
    if (!node.isDictionary() || depth > 32)
        return false;
    if (QPDFObjectHandle names = node.getKey("/Names"); names.isArray() && names.getArrayNItems() >= 2)
        return true;
    if (QPDFObjectHandle kids = node.getKey("/Kids"); kids.isArray())
        for (QPDFObjectHandle& kid : kids.aitems())
            if (NamesAnything(kid, depth + 1))
                return true;
    return false;
}

// XMP writes a property as an element or, in its short form, as an attribute.
bool HasProperty(const std::string& xmp, const std::string& name)
{
    return xmp.find("<" + name) != std::string::npos || xmp.find(name + "=") != std::string::npos;
}

} // namespace

PtlContentFacts contentFacts(QPDF& q)
{
    PtlContentFacts facts;
    try {
        QPDFObjectHandle root = q.getRoot();
        QPDFObjectHandle names = root.getKey("/Names");
        if (names.isDictionary())
            facts.attachments = NamesAnything(names.getKey("/EmbeddedFiles"), 0);
        QPDFObjectHandle metadata = root.getKey("/Metadata");
        if (metadata.isStream()) {
            facts.metadata = true;
            QPDFObjectHandle length = metadata.getDict().getKey("/Length");
            if (!length.isInteger() || length.getIntValue() < 0 ||
                static_cast<unsigned long long>(length.getIntValue()) <= kMaxMetadataBytes) {
                const std::shared_ptr<Buffer> data = metadata.getStreamData(qpdf_dl_generalized);
                const std::string xmp(reinterpret_cast<const char*>(data->getBuffer()),
                                      std::min(data->getSize(), kMaxMetadataBytes));
                facts.pdfa = HasProperty(xmp, "pdfaid:part");
                facts.metadataTitle = HasProperty(xmp, "dc:title");
                facts.metadataAuthor = HasProperty(xmp, "dc:creator");
            }
        }
    } catch (...) {
        // Facts that cannot be read are not there: they only ever add a warning.
    }
    return facts;
}

} // namespace detail

PtlContentFacts PtlPDFDocument::getContentFacts() const
{
    if (!m_impl->loaded())
        return {};
    return detail::contentFacts(*m_impl->qpdf);
}

} // namespace PdfTk

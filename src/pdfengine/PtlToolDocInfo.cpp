#include "pdfengine/PdfTk.h"

#include "pdfengine/EngineImpl.h"
#include "pdfengine/EngineText.h"

#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <limits>

namespace PdfTk {

namespace {

// An absent key comes back from qpdf as a null object, so a missing entry, a non-string entry and
// an empty string all give the same empty text.
std::string infoText(QPDFObjectHandle info, const char* key)
{
    QPDFObjectHandle value = info.isDictionary() ? info.getKey(key) : QPDFObjectHandle::newNull();
    return value.isString() ? detail::pdfTextToUtf8(value.getStringValue()) : std::string();
}

// A new indirect dictionary. qpdf's makeIndirectObject finds its number by resolving every object
// of the file first (QPDF::getObjectCount), which costs a large file most of its save; the first
// number past the cross-reference table and /Size that holds nothing is found without that.
QPDFObjectHandle newIndirectDictionary(QPDF& q)
{
    int next = 1;
    for (const auto& entry : q.getXRefTable()) {
        next = std::max(next, entry.first.getObj() + 1);
    }
    QPDFObjectHandle size = q.getTrailer().getKey("/Size");
    if (size.isInteger() && size.getIntValue() > next &&
        size.getIntValue() < std::numeric_limits<int>::max()) {
        next = static_cast<int>(size.getIntValue());
    }
    // Objects the engine made since the load (copies of streams) lie past the table as well.
    while (!q.getObjectByID(next, 0).isNull()) {
        ++next;
    }
    q.replaceObject(QPDFObjGen(next, 0), QPDFObjectHandle::newDictionary());
    return q.getObjectByID(next, 0);
}

PtlParamString wide(const std::string& utf8)
{
    return PtlParamString(detail::utf8ToUtf16(utf8));
}

} // namespace

PtlToolDocInfo::PtlToolDocInfo(PtlPDFDocument& document) : m_document(document) {}

PtlDocInfo PtlToolDocInfo::getDocInfo()
{
    PtlDocInfo info;
    auto& d = m_document.impl();
    if (!d.loaded()) {
        return info;
    }
    try {
        QPDFObjectHandle dict = d.qpdf->getTrailer().getKey("/Info");
        info.m_title = wide(infoText(dict, "/Title"));
        info.m_subject = wide(infoText(dict, "/Subject"));
        info.m_author = wide(infoText(dict, "/Author"));
        info.m_keywords = wide(infoText(dict, "/Keywords"));
        info.m_creator = wide(infoText(dict, "/Creator"));
        info.m_producer = wide(infoText(dict, "/Producer"));
        std::string created = infoText(dict, "/CreationDate");
        std::string modified = infoText(dict, "/ModDate");
        info.m_creationDate = PtlDate(wide(created.empty() ? created : detail::readablePdfDate(created)));
        info.m_modDate = PtlDate(wide(modified.empty() ? modified : detail::readablePdfDate(modified)));
    } catch (...) {
        detail::rethrowAsPtl(PTL_ERR_NOT_PDF);
    }
    return info;
}

void PtlToolDocInfo::setDocInfo(const PtlDocInfo& info)
{
    auto& d = m_document.impl();
    if (!d.loaded()) {
        throw PtlException(PTL_ERR_PARAMETER, "no document is loaded");
    }
    try {
        QPDF& q = *d.qpdf;
        QPDFObjectHandle dict = q.getTrailer().getKey("/Info");
        if (!dict.isDictionary()) {
            dict = newIndirectDictionary(q);
            q.getTrailer().replaceKey("/Info", dict);
        }
        // Only entries whose text differs are written, so untouched ones keep their exact bytes.
        auto put = [&](const char* key, const PtlParamString& value, bool force) {
            std::string utf8 = value.utf8();
            if (!force && utf8 == infoText(dict, key)) {
                return;
            }
            if (utf8.empty()) {
                dict.removeKey(key);
            } else {
                dict.replaceKey(key, QPDFObjectHandle::newUnicodeString(utf8));
            }
        };
        put("/Title", info.m_title, false);
        put("/Subject", info.m_subject, false);
        put("/Author", info.m_author, false);
        put("/Keywords", info.m_keywords, false);
        put("/Creator", info.m_creator, false);
        put("/Producer", info.m_producer, info.m_producerChanged);
    } catch (PtlException&) {
        throw;
    } catch (...) {
        detail::rethrowAsPtl(PTL_ERR_PARAMETER);
    }
}

} // namespace PdfTk

// Whether a loaded document carries a digital signature: rewriting it breaks the signature.
#include "pdfengine/EngineImpl.h"

#include <exception>
#include <set>
#include <utility>
#include <vector>

namespace PdfTk {

namespace {

// Bounds for a hostile field tree: fields nest a few levels in real documents.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxFields = 100000;

} // namespace

namespace detail {

bool hasSignatureFields(QPDF& q)
{
    try {
        QPDFObjectHandle acroForm = q.getRoot().getKey("/AcroForm");
        if (!acroForm.isDictionary())
            return false;
        QPDFObjectHandle fields = acroForm.getKey("/Fields");
        if (!fields.isArray())
            return false;
        struct Node {
            QPDFObjectHandle field;
            std::string inheritedType; // /FT is inherited by the kids of a field
            int depth;
        };
        std::vector<Node> pending;
        for (auto& field : fields.aitems())
            pending.push_back({field, std::string(), 0});
        std::set<QPDFObjGen> seen;
        std::size_t visited = 0;
        while (!pending.empty() && visited < kMaxFields) {
            Node node = std::move(pending.back());
            pending.pop_back();
            ++visited;
            if (!node.field.isDictionary() || node.depth > kMaxDepth)
                continue;
            if (node.field.isIndirect() && !seen.insert(node.field.getObjGen()).second)
                continue; // a loop in the tree
            std::string type = node.inheritedType;
            if (QPDFObjectHandle ft = node.field.getKey("/FT"); ft.isName())
                type = ft.getName();
            if (type == "/Sig" && !node.field.getKey("/V").isNull())
                return true;
            if (QPDFObjectHandle kids = node.field.getKey("/Kids"); kids.isArray())
                for (auto& kid : kids.aitems())
                    pending.push_back({kid, type, node.depth + 1});
        }
    } catch (const std::exception&) {
        // a tree that cannot be read carries no signature that a reader could check
    }
    return false;
}

} // namespace detail

bool PtlPDFDocument::hasSignatures() const
{
    return m_impl->loaded() && detail::hasSignatureFields(*m_impl->qpdf);
}

} // namespace PdfTk

// Whether a loaded document carries a digital signature: rewriting it breaks the signature.
#include "pdfengine/EngineImpl.h"
#include "pdfengine/FastFileInput.h"
#include "pdfengine/PdfSyntax.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <exception>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace PdfTk {

namespace {

// Bounds for a hostile field tree: fields nest a few levels in real documents.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxFields = 100000;
// After this many fields without a signature, the file's bytes are searched for the name a
// signature field needs: reading them costs less than reading every field of a large form.
constexpr std::size_t kFieldsBeforeSearch = 256;

bool IsTargetPrefix(const std::string& name)
{
    return std::string_view("Sig").starts_with(name) || std::string_view("XRef").starts_with(name);
}

// Whether the name that starts after the slash at `at` may read as /Sig or /XRef. A stray '#' (one
// without two hex digits) stays in the name as qpdf reads it, so such a name is neither. Errs
// towards yes: a target followed by anything but a letter or a digit counts.
bool MayNameATarget(const char* data, std::size_t at, std::size_t end)
{
    std::string name;
    std::size_t i = at + 1;
    while (i < end && IsTargetPrefix(name)) {
        const char c = data[i];
        if (detail::isDelimiter(c))
            return false;
        if (c == '#') {
            const int high = i + 2 < end ? detail::hexValue(data[i + 1]) : -1;
            const int low = i + 2 < end ? detail::hexValue(data[i + 2]) : -1;
            if (high < 0 || low < 0)
                return i + 2 >= end; // cut off by the end of the file: count it
            name += static_cast<char>(high * 16 + low);
            i += 3;
        } else {
            name += c;
            ++i;
        }
        if ((name == "Sig" || name == "XRef") &&
            (i >= end || !std::isalnum(static_cast<unsigned char>(data[i]))))
            return true;
    }
    return false;
}

// True when no object qpdf can read from this file has the name /Sig in it: every object comes
// from the file's own bytes (no object streams, whose objects are compressed, and no
// cross-reference stream that could point into one), and no name in those bytes reads /Sig.
bool NoSignatureNameIn(QPDF& q, detail::FastFileInput& raw)
{
    for (const auto& [objGen, entry] : q.getXRefTable())
        if (entry.getType() == 2)
            return false;
    constexpr std::size_t kChunk = 1 << 20;
    constexpr std::size_t kOverlap = 32; // more than the longest escaped spelling of a target
    std::vector<char> buffer(kChunk);
    const qpdf_offset_t size = raw.fileSize();
    for (qpdf_offset_t offset = 0; offset < size;) {
        std::size_t got = 0;
        try {
            got = raw.readAt(buffer.data(), kChunk, offset);
        } catch (const std::exception&) {
            return false; // unread bytes prove nothing: let the fields say
        }
        if (got == 0)
            return false; // the file shrank under us: let the fields say
        const bool last = offset + static_cast<qpdf_offset_t>(got) >= size;
        // A name that starts in the overlap is looked at in the next chunk, whole.
        const std::size_t scanEnd = last ? got : got - std::min(got, kOverlap);
        const char* data = buffer.data();
        for (const char* slash = static_cast<const char*>(std::memchr(data, '/', scanEnd)); slash;) {
            const auto at = static_cast<std::size_t>(slash - data);
            const char first = at + 1 < got ? data[at + 1] : '#';
            if ((first == 'S' || first == 'X' || first == '#') && MayNameATarget(data, at, got))
                return false;
            slash = at + 1 < scanEnd ? static_cast<const char*>(std::memchr(slash + 1, '/', scanEnd - at - 1))
                                     : nullptr;
        }
        if (last)
            break;
        offset += static_cast<qpdf_offset_t>(scanEnd);
    }
    return true;
}

} // namespace

namespace detail {

bool hasSignatureFields(QPDF& q, FastFileInput* raw)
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
            if (visited == kFieldsBeforeSearch && raw && NoSignatureNameIn(q, *raw))
                return false;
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

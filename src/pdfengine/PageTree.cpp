// Walks of the page tree that need no stack of their own. qpdf walks the tree recursively
// (listing the pages, pushing inherited attributes down for linearization), so a hostile tree
// thousands of levels deep would overflow the stack of the thread that loads it: the engine
// measures the tree first, with a loop of its own, and refuses such a file.
#include "pdfengine/EngineImpl.h"
#include "pdfengine/StreamingWriter.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

namespace PdfTk::detail {

namespace {

struct Frame {
    QPDFObjectHandle node;
    QPDFObjectHandle kids;
    int next = 0;
    int below = 0;       // the most levels found under this node so far
    long long pages = 0; // the pages found under this node so far
};

bool isNode(QPDFObjectHandle obj, QPDFObjectHandle& kids)
{
    kids = obj.isDictionary() ? obj.getKey("/Kids") : QPDFObjectHandle::newNull();
    return kids.isArray();
}

} // namespace

int pageTreeDepth(QPDF& q, int limit)
{
    QPDFObjectHandle root = q.getRoot().getKey("/Pages");
    QPDFObjectHandle rootKids;
    if (!isNode(root, rootKids)) {
        return 0;
    }
    // The longest chain of nodes from the root: a node reached on several paths is measured
    // once, and a kid that is one of its own ancestors ends its chain (qpdf repairs such loops).
    std::map<QPDFObjGen, int> height;
    std::set<QPDFObjGen> onPath;
    std::vector<Frame> stack;
    stack.push_back({root, rootKids});
    if (root.isIndirect()) {
        onPath.insert(root.getObjGen());
    }
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.kids.getArrayNItems()) {
            QPDFObjectHandle kid = top.kids.getArrayItem(top.next++);
            QPDFObjectHandle kids;
            if (!isNode(kid, kids)) {
                continue;
            }
            if (kid.isIndirect()) {
                const QPDFObjGen og = kid.getObjGen();
                if (onPath.count(og)) {
                    continue;
                }
                if (auto known = height.find(og); known != height.end()) {
                    top.below = std::max(top.below, known->second);
                    continue;
                }
                onPath.insert(og);
            }
            if (static_cast<int>(stack.size()) >= limit) {
                return limit + 1;
            }
            stack.push_back({kid, kids});
            continue;
        }
        const int levels = top.below + 1;
        if (top.node.isIndirect()) {
            height[top.node.getObjGen()] = levels;
            onPath.erase(top.node.getObjGen());
        }
        stack.pop_back();
        if (stack.empty()) {
            return levels;
        }
        stack.back().below = std::max(stack.back().below, levels);
    }
    return 0;
}

long long pageTreeCount(QPDF& q, int limit)
{
    struct Pending {
        QPDFObjectHandle node;
        int depth;
    };
    QPDFObjectHandle root = q.getRoot().getKey("/Pages");
    if (!root.isDictionary() || !root.hasKey("/Kids")) {
        return 0; // the load's walk finds no page under such a root
    }
    long long pages = 0;
    std::set<QPDFObjGen> seen;
    std::vector<Pending> pending{{root, 1}};
    while (!pending.empty()) {
        Pending item = pending.back();
        pending.pop_back();
        // As the load's walk takes them: a dictionary with /Kids is a node (kids that are no
        // array are none), any other one a page.
        if (!item.node.hasKey("/Kids")) {
            ++pages;
            continue;
        }
        QPDFObjectHandle kids = item.node.getKey("/Kids");
        if (!kids.isArray()) {
            kids = QPDFObjectHandle::newArray();
        }
        if (item.node.isIndirect() && !seen.insert(item.node.getObjGen()).second) {
            continue; // reached again through a loop
        }
        const int n = kids.getArrayNItems();
        QPDFObjectHandle count = item.node.getKey("/Count");
        if (count.isInteger() && count.getIntValue() == n) {
            pages += n;
            continue;
        }
        if (item.depth >= limit) {
            throw PtlException(PTL_ERR_TOO_DEEP, "the page tree nests too deeply");
        }
        for (int i = 0; i < n; ++i) {
            QPDFObjectHandle kid = kids.getArrayItem(i);
            if (kid.isDictionary()) {
                pending.push_back({kid, item.depth + 1});
            }
        }
    }
    return pages;
}

int countLoadedPages(QPDF& q)
{
    // qpdf lists every kid without /Kids as a page, also a number or a dangling reference; no
    // reader can show such a page, so only the dictionaries count.
    int pages = 0;
    for (QPDFObjectHandle page : q.getAllPages()) {
        if (page.isDictionary()) {
            ++pages;
        }
    }
    return pages;
}

int loadedPageCount(QPDF& q, FastFileInput* input)
{
    // The source's bytes first: on a plain tree they give qpdf's count without qpdf parsing
    // every page.
    if (input) {
        const std::optional<long long> raw = readPageTreeCount(q, *input, kMaxPageTreeDepth);
        if (raw && *raw <= std::numeric_limits<int>::max()) {
            return static_cast<int>(*raw);
        }
    }
    if (pageTreeDepth(q, kMaxPageTreeDepth) > kMaxPageTreeDepth) {
        throw PtlException(PTL_ERR_TOO_DEEP, "the page tree nests too deeply");
    }
    return countLoadedPages(q);
}

void repairPageCounts(QPDF& q, int pages)
{
    QPDFObjectHandle root = q.getRoot().getKey("/Pages");
    QPDFObjectHandle count = root.isDictionary() ? root.getKey("/Count") : QPDFObjectHandle::newNull();
    if (!root.isDictionary() || !root.hasKey("/Kids") ||
        (count.isInteger() && count.getIntValue() == pages)) {
        return;
    }
    // The nodes and pages as the load's walk takes them (a kid with /Kids is a node, any other
    // dictionary a page, anything else nothing), so that the counts written are the load's.
    // Every node's count is worked out before any is written, so that a tree that cannot be
    // counted keeps the counts it has.
    auto nodeKids = [](QPDFObjectHandle node) {
        QPDFObjectHandle kids = node.getKey("/Kids");
        return kids.isArray() ? kids : QPDFObjectHandle::newArray();
    };
    std::vector<std::pair<QPDFObjectHandle, long long>> counted;
    std::set<QPDFObjGen> seen;
    std::vector<Frame> stack;
    stack.push_back({root, nodeKids(root)});
    if (root.isIndirect()) {
        seen.insert(root.getObjGen());
    }
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.kids.getArrayNItems()) {
            QPDFObjectHandle kid = top.kids.getArrayItem(top.next++);
            if (!kid.isDictionary() || (kid.isIndirect() && !seen.insert(kid.getObjGen()).second)) {
                continue;
            }
            if (!kid.hasKey("/Kids")) {
                ++top.pages;
                continue;
            }
            if (static_cast<int>(stack.size()) >= kMaxPageTreeDepth) {
                return;
            }
            stack.push_back({kid, nodeKids(kid)});
            continue;
        }
        counted.emplace_back(top.node, top.pages);
        const long long below = top.pages;
        stack.pop_back();
        if (!stack.empty()) {
            stack.back().pages += below;
        }
    }
    if (counted.empty() || counted.back().second != pages) {
        return; // not the tree the load walked: its counts stay
    }
    for (auto& [node, n] : counted) {
        QPDFObjectHandle old = node.getKey("/Count");
        if (!old.isInteger() || old.getIntValue() != n) {
            node.replaceKey("/Count", QPDFObjectHandle::newInteger(n));
        }
    }
}

} // namespace PdfTk::detail

/*
 * Turns skin XML into a tree of controls in two stages: the text is parsed into plain nodes, then
 * a recursive walk creates the controls, sets their attributes, fills them with children and adds
 * them to their parent. Window attributes, fonts and default lists met on the way go straight to
 * the paint manager, so document order counts: a default list reaches only the controls built
 * after it. A whole window's skin first clears what the manager held, and the saved copy is put
 * back if no control results. A list of managers under construction tells such a skin from a part
 * built inside another build.
 */
#include "ui/CDialogBuilder.h"

#include "ui/CButtonUI.h"
#include "ui/CComboUI.h"
#include "ui/CContainerUI.h"
#include "ui/CControlUI.h"
#include "ui/CEditUI.h"
#include "ui/CHorizontalLayoutUI.h"
#include "ui/CLabelUI.h"
#include "ui/CListUI.h"
#include "ui/COptionUI.h"
#include "ui/CPaintManagerUI.h"
#include "ui/CRichEditUI.h"
#include "ui/CTextUI.h"
#include "ui/CVerticalLayoutUI.h"
#include "ui/UIRender.h"
#include "ui/UIResource.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace tessaro::ui;

namespace {

struct XmlNode {
    CStdString name;
    std::vector<std::pair<CStdString, CStdString>> attrs;
    std::vector<std::unique_ptr<XmlNode>> children;

    const CStdString* Attr(const char16_t* key) const
    {
        for (auto& [k, v] : attrs)
            if (k == key)
                return &v;
        return nullptr;
    }
};

std::unique_ptr<XmlNode> ParseXml(const QByteArray& bytes, CStdString* error)
{
    QXmlStreamReader reader(bytes);
    std::unique_ptr<XmlNode> root;
    std::vector<XmlNode*> stack;
    while (!reader.atEnd()) {
        auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Checked before the push, so 256 open elements are accepted and the 257th fails. The
            // limit also bounds the recursion when nested nodes are destroyed.
            if (stack.size() >= 256) {
                *error = u"skin nested too deeply";
                return nullptr;
            }
            auto node = std::make_unique<XmlNode>();
            node->name = FromQ(reader.name().toString());
            for (const auto& a : reader.attributes())
                node->attrs.emplace_back(FromQ(a.name().toString()), FromQ(a.value().toString()));
            // Taken before the move empties node. The address stays good while the children
            // vectors grow, because they move only the owning pointers, not the nodes.
            XmlNode* raw = node.get();
            if (stack.empty()) {
                if (root)
                    break;
                root = std::move(node);
            } else {
                stack.back()->children.push_back(std::move(node));
            }
            stack.push_back(raw);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!stack.empty())
                stack.pop_back();
        }
    }
    // atEnd() also turns true on an error, so the loop can stop with half a tree in root. That
    // half is dropped here.
    if (reader.hasError()) {
        *error = FromQ(
            QStringLiteral("XML error at line %1: %2").arg(reader.lineNumber()).arg(reader.errorString()));
        return nullptr;
    }
    if (!root)
        *error = u"empty skin";
    return root;
}

class Builder {
public:
    Builder(IDialogBuilderCallback* cb, CPaintManagerUI* pm) : m_cb(cb), m_pm(pm) {}

    // Window itself is no control, so its children are built at the same depth and go directly to
    // parent. With a parent, the controls after the first are not lost: Build has already added
    // them to it.
    CControlUI* BuildDocument(const XmlNode& doc, CControlUI* parent, int depth)
    {
        if (doc.name == u"Window") {
            // An included file brings its controls only: the window and its fonts are the includer's.
            if (depth == 0)
                ApplyWindow(doc);
            CControlUI* first = nullptr;
            for (auto& child : doc.children) {
                if (IsResourceElement(*child)) {
                    if (depth == 0)
                        ApplyResource(*child, depth);
                    continue;
                }
                Keep(first, Build(*child, parent, depth), parent);
            }
            return first;
        }
        return Build(doc, parent, depth);
    }

private:
    // Without a parent only the first control built is kept (it is the root); a further one
    // would belong to nobody.
    static void Keep(CControlUI*& first, CControlUI* built, CControlUI* parent)
    {
        // With no parent and two top-level controls, the second is deleted at once. A null result
        // changes nothing: first stays null until a control arrives.
        if (!first)
            first = built;
        else if (!parent)
            delete built;
    }

    static bool IsResourceElement(const XmlNode& n)
    {
        return n.name == u"Font" || n.name == u"Default" || n.name == u"Image";
    }

    void ApplyWindow(const XmlNode& w)
    {
        if (!m_pm)
            return;
        for (auto& [k, v] : w.attrs) {
            if (k == u"size") {
                SIZE s = ParseSize(v);
                m_pm->SetInitSize(s.cx, s.cy);
            } else if (k == u"sizebox") {
                m_pm->SetSizeBox(ParseRect(v));
            } else if (k == u"caption") {
                m_pm->SetCaptionRect(ParseRect(v));
            } else if (k == u"roundcorner") {
                SIZE s = ParseSize(v);
                m_pm->SetRoundCorner(s.cx, s.cy);
            } else if (k == u"mininfo") {
                SIZE s = ParseSize(v);
                m_pm->SetMinInfo(s.cx, s.cy);
            } else if (k == u"maxinfo") {
                SIZE s = ParseSize(v);
                m_pm->SetMaxInfo(s.cx, s.cy);
            } else if (k == u"defaultfontcolor") {
                m_pm->SetDefaultFontColor(ParseColor(v));
            } else if (k == u"disabledfontcolor") {
                m_pm->SetDefaultDisabledColor(ParseColor(v));
            } else if (k == u"selectedcolor") {
                m_pm->SetDefaultSelectedBkColor(ParseColor(v));
            }
        }
    }

    void ApplyResource(const XmlNode& n, int depth)
    {
        if (!m_pm)
            return;
        if (n.name == u"Font") {
            const CStdString* file = n.Attr(u"file");
            if (file)
                CPaintManagerUI::AddFontFile(*file);
            CStdString name = n.Attr(u"name") ? *n.Attr(u"name") : CStdString();
            int size = n.Attr(u"size") ? ParseInt(*n.Attr(u"size")) : 13;
            bool bold = n.Attr(u"bold") && ParseBool(*n.Attr(u"bold"));
            bool underline = n.Attr(u"underline") && ParseBool(*n.Attr(u"underline"));
            bool italic = n.Attr(u"italic") && ParseBool(*n.Attr(u"italic"));
            m_pm->AddFont(name, size, bold, underline, italic);
            if (n.Attr(u"default") && ParseBool(*n.Attr(u"default")))
                m_pm->SetDefaultFont(name, size, bold, underline, italic);
        } else if (n.name == u"Default") {
            // The name is the element name that Build looks up; with either part missing, nothing
            // is stored.
            const CStdString* name = n.Attr(u"name");
            const CStdString* value = n.Attr(u"value");
            if (name && value)
                m_pm->AddDefaultAttributeList(*name, *value);
        } else if (n.name == u"Image") {
            if (const CStdString* name = n.Attr(u"name"))
                m_pm->AddImage(*name);
        }
        (void)depth;
    }

    // Depth grows with nested controls and with includes, so both share one limit: an element at
    // depth 32 is still built, one at 33 is not. After a null, callers go on with the next
    // sibling.
    CControlUI* Build(const XmlNode& n, CControlUI* parent, int depth)
    {
        // A skin that includes itself, or a flood of controls, ends here instead of never.
        if (depth > 32 || m_built >= kMaxControls)
            return nullptr;
        if (n.name == u"Include") {
            const CStdString* source = n.Attr(u"source");
            if (!source)
                return nullptr;
            // A count of 0 gives one copy and 500 gives 100.
            int count = n.Attr(u"count") ? std::clamp(ParseInt(*n.Attr(u"count")), 1, 100) : 1;
            CControlUI* first = nullptr;
            // m_includes runs through the whole build, so nested includes and repeats draw on the
            // same 1000. A file that cannot be read or parsed ends the repeats, since later rounds
            // would get the same null.
            for (int i = 0; i < count && m_includes < kMaxIncludes; ++i, ++m_includes) {
                const XmlNode* doc = Included(*source);
                if (!doc)
                    return first;
                Keep(first, BuildDocument(*doc, parent, depth + 1), parent);
            }
            return first;
        }
        if (IsResourceElement(n)) {
            ApplyResource(n, depth);
            return nullptr;
        }
        // Built-in names win: the callback is asked only for names the toolkit does not know. If
        // neither gives a control, the element's children are skipped with it.
        CControlUI* control = CDialogBuilder::CreateKnownControl(n.name);
        if (!control && m_cb)
            control = m_cb->CreateControl(n.name);
        if (!control)
            return nullptr;
        ++m_built;
        // Defaults come before the element's own attributes, so where both set the same thing the
        // element has the last word.
        if (m_pm) {
            if (const CStdString* defaults = m_pm->GetDefaultAttributeList(n.name))
                control->ApplyAttributeList(*defaults);
        }
        for (auto& [k, v] : n.attrs)
            control->SetAttribute(k, v);
        // Children enter the control before it enters its own parent. Their results can be
        // ignored, because Build has either attached each child or deleted it. Under a control
        // that is no container, child elements are skipped.
        if (!n.children.empty()) {
            if (control->GetInterface(u"IContainer")) {
                for (auto& child : n.children)
                    Build(*child, control, depth + 1);
            }
        }
        if (parent) {
            if (auto* container = static_cast<IContainerUI*>(parent->GetInterface(u"IContainer"))) {
                // After a refusal the control still belongs to this method. It is deleted and null
                // returned, so callers do not get a dead pointer.
                if (!container->Add(control)) {
                    delete control;
                    return nullptr;
                }
            }
        }
        return control;
    }

    // Each included file is read and parsed once per build.
    const XmlNode* Included(const CStdString& source)
    {
        // A failed read or parse is stored as null too, so a missing file is tried once however
        // often it is included. The nodes do not move when nested includes add entries, so one can
        // be walked while others load.
        auto it = m_included.find(source.GetStdString());
        if (it == m_included.end()) {
            QByteArray bytes;
            CStdString err;
            std::unique_ptr<XmlNode> doc;
            if (ReadResource(source, &bytes))
                doc = ParseXml(bytes, &err);
            it = m_included.emplace(source.GetStdString(), std::move(doc)).first;
        }
        return it->second.get();
    }

    static constexpr int kMaxControls = 200000;
    static constexpr int kMaxIncludes = 1000;
    int m_includes = 0;
    std::map<std::u16string, std::unique_ptr<XmlNode>> m_included;
    IDialogBuilderCallback* m_cb;
    CPaintManagerUI* m_pm;
    int m_built = 0;
};

// The managers whose skin is being built right now (windows are built on the UI thread only).
std::vector<CPaintManagerUI*>& ManagersBuilding()
{
    static std::vector<CPaintManagerUI*> list;
    return list;
}

bool IsBuilding(CPaintManagerUI* pm)
{
    const auto& list = ManagersBuilding();
    return std::find(list.begin(), list.end(), pm) != list.end();
}

// Marks the manager as building for as long as the object lives. A nested build enters the same
// manager again; the destructor takes out one entry, and as equal entries are interchangeable, the
// outer build's mark remains.
struct BuildingScope {
    explicit BuildingScope(CPaintManagerUI* pm) : m_pm(pm) { ManagersBuilding().push_back(pm); }
    ~BuildingScope()
    {
        auto& list = ManagersBuilding();
        list.erase(std::find(list.begin(), list.end(), m_pm));
    }
    BuildingScope(const BuildingScope&) = delete;
    BuildingScope& operator=(const BuildingScope&) = delete;
    CPaintManagerUI* m_pm;
};

} // namespace

CControlUI* CDialogBuilder::CreateKnownControl(const CStdString& cls)
{
    if (cls == u"Control")
        return new CControlUI;
    if (cls == u"Container")
        return new CContainerUI;
    if (cls == u"VerticalLayout")
        return new CVerticalLayoutUI;
    if (cls == u"HorizontalLayout")
        return new CHorizontalLayoutUI;
    if (cls == u"Label")
        return new CLabelUI;
    if (cls == u"Text")
        return new CTextUI;
    if (cls == u"Button")
        return new CButtonUI;
    if (cls == u"Option" || cls == u"CheckBox")
        return new COptionUI;
    if (cls == u"Edit")
        return new CEditUI;
    if (cls == u"RichEdit")
        return new CRichEditUI;
    if (cls == u"Combo")
        return new CComboUI;
    if (cls == u"List")
        return new CListUI;
    if (cls == u"ListHeader")
        return new CListHeaderUI;
    if (cls == u"ListHeaderItem")
        return new CListHeaderItemUI;
    if (cls == u"ListTextElement")
        return new CListTextElementUI;
    if (cls == u"ListLabelElement")
        return new CListLabelElementUI;
    return nullptr;
}

CControlUI* CDialogBuilder::Create(const CStdString& xml, const CStdString& type,
                                   IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager,
                                   CControlUI* pParent)
{
    (void)type;
    m_error.Empty();
    QByteArray bytes;
    if (!xml.IsEmpty() && xml.GetAt(0) == u'<') {
        bytes = ToQ(xml).toUtf8();
    } else if (!ReadResource(xml, &bytes)) {
        m_error = u"skin file not found: " + xml;
        return nullptr;
    }
    auto doc = ParseXml(bytes, &m_error);
    if (!doc)
        return nullptr;
    // A window skin built on its own replaces everything the manager's last skin declared. A part
    // built from inside another build of the same manager (a custom control building its own
    // file), or into a parent control, adds to the window's declarations instead.
    const bool wholeWindow = pManager && !pParent && doc->name == u"Window" && !IsBuilding(pManager);
    // The snapshot and the reset come after the parse, so a missing or malformed skin leaves the
    // manager as it was.
    TSkinDeclarations before;
    if (wholeWindow) {
        before = pManager->GetSkinDeclarations();
        pManager->ResetSkinDeclarations();
    }
    CControlUI* root = nullptr;
    {
        // Entered only after wholeWindow is worked out: with the manager already listed,
        // IsBuilding would be true and no skin would count as a whole window. The braces take the
        // mark off before the result is handled.
        BuildingScope scope(pManager);
        Builder builder(pCallback, pManager);
        root = builder.BuildDocument(*doc, pParent, 0);
    }
    if (!root) {
        if (wholeWindow)
            pManager->SetSkinDeclarations(before);
        if (m_error.IsEmpty())
            m_error = u"skin has no controls";
    }
    return root;
}

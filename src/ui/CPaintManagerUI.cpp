/*
 * Runs one window of controls: it turns window messages into control events, lays out and paints
 * the tree, and manages focus, timers, images, fonts and notifications. MessageHandler lets
 * filters see a message first, then finds the target control and sends it an event through
 * Dispatch. The manager holds raw pointers to controls in several places, so a control that leaves
 * must pass through Unreference, and AddDelayedCleanup puts off its deletion while a message is
 * being handled. Layout is lazy: NeedUpdate sets a flag that painting and point searches act on.
 */
#include "ui/CPaintManagerUI.h"

#include "ui/CControlUI.h"
#include "ui/CListUI.h"
#include "ui/COptionUI.h"
#include "ui/UIRender.h"
#include "ui/UIResource.h"

#if __has_include("platform/qt/QtAccess.h")
#include "platform/qt/QtAccess.h"
#define TESSARO_HAVE_QTACCESS 1
#endif
#include "platform/qt/ControlMap.h"
#include "ui/IListItemUI.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>

using namespace tessaro::ui;

namespace {

HINSTANCE g_hInstance = nullptr;
HINSTANCE g_hResourceInstance = nullptr;
CStdString g_resourcePath;

// A function-local static is built at its first use, so a manager created during another file's
// static initialisation still finds a ready list.
std::vector<CPaintManagerUI*>& Managers()
{
    static std::vector<CPaintManagerUI*> list;
    return list;
}

// Milliseconds on the steady clock, which does not run backwards; only differences between two
// values mean something, not the value as a time of day.
std::uint64_t Now()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

POINT PointOf(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

// Takes the first control it is offered: the position test is left to the UIFIND_HITTEST flag of
// the walk that calls this.
CControlUI* FindByPointProc(CControlUI* c, void* data)
{
    (void)data;
    return c;
}

CControlUI* FindByNameProc(CControlUI* c, void* data)
{
    const char16_t* name = static_cast<const char16_t*>(data);
    return c->GetName() == name ? c : nullptr;
}

// State of a search for the n-th control of a class. index counts down at each match, so with 2
// the first two matches are passed over and the third is returned.
struct ClassSearch {
    const char16_t* cls;
    int index;
};

CControlUI* FindByClassProc(CControlUI* c, void* data)
{
    auto* s = static_cast<ClassSearch*>(data);
    if (CStdString(c->GetClass()) == s->cls) {
        if (s->index-- == 0)
            return c;
    }
    return nullptr;
}

// Collects every control of a subtree.
CControlUI* CollectProc(CControlUI* c, void* data)
{
    // Returning null keeps the walk going, so the whole subtree ends up in the vector; a control
    // returned here would end the search.
    static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
    return nullptr;
}

QFont MakeFont(const CStdString& name, int size, bool bold, bool underline, bool italic)
{
    QFont f;
    QStringList families;
    if (!name.IsEmpty())
        families << ToQ(name);
    // Latin first, then the CJK faces so Japanese and Chinese never fall back to boxes.
    for (const char* fam : {"Noto Sans", "Noto Sans CJK JP", "Noto Sans CJK SC", "Noto Sans CJK TC"})
        if (!families.contains(QString::fromLatin1(fam)))
            families << QString::fromLatin1(fam);
    f.setFamilies(families);
    f.setPixelSize(size > 0 ? size : 13);
    f.setBold(bold);
    f.setUnderline(underline);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// What an image string asks for. source and corner are in pixels of the normal-size image, dest is
// relative to the control's box, and fade runs from 0 (invisible) to 255 (opaque). The has flags
// tell a rectangle that was given from the all-zero default.
struct ImageDescription {
    CStdString file;
    RECT source{};
    bool hasSource = false;
    RECT dest{};
    bool hasDest = false;
    RECT corner{};
    int fade = 255;
    bool center = false;
};

ImageDescription ParseImageDescription(const CStdString& text)
{
    ImageDescription d;
    // Text without an equals sign is a plain file name. Otherwise it is a run of key='value'
    // pairs: file='a.png' fade='128' gives the file a.png and a fade of 128.
    if (text.Find(u'=') < 0) {
        d.file = text;
        return d;
    }
    const std::u16string& s = text.GetStdString();
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == u' ')
            ++i;
        size_t eq = s.find(u'=', i);
        if (eq == std::u16string::npos)
            break;
        std::u16string key = s.substr(i, eq - i);
        // A pair whose quotes are missing or not closed ends the reading, and what was read before
        // it stays. Unknown keys are passed over.
        size_t q1 = s.find(u'\'', eq);
        if (q1 == std::u16string::npos)
            break;
        size_t q2 = s.find(u'\'', q1 + 1);
        if (q2 == std::u16string::npos)
            break;
        std::u16string value = s.substr(q1 + 1, q2 - q1 - 1);
        i = q2 + 1;
        if (key == u"file" || key == u"res")
            d.file = CStdString(value);
        else if (key == u"source") {
            d.source = ParseRect(value.c_str());
            d.hasSource = true;
        } else if (key == u"dest") {
            d.dest = ParseRect(value.c_str());
            d.hasDest = true;
        } else if (key == u"corner")
            d.corner = ParseRect(value.c_str());
        else if (key == u"fade")
            d.fade = ParseInt(value.c_str());
        else if (key == u"align")
            d.center = CStdString(value).CompareNoCase(u"center") == 0;
    }
    return d;
}

// A mouse event for a control; the caller adds what only some events carry.
TEventUI MouseEvent(int type, POINT pt, WPARAM wParam, LPARAM lParam = 0)
{
    TEventUI e;
    e.Type = type;
    e.ptMouse = pt;
    e.wParam = wParam;
    e.lParam = lParam;
    return e;
}

// The notifier and filter lists hold each listener once, in the order added.
template <typename T> bool AddListener(std::vector<T*>& list, T* listener)
{
    // A null or repeated listener is refused with false. As no listener is held twice, one
    // RemoveListener call is enough to be rid of it.
    if (!listener || std::find(list.begin(), list.end(), listener) != list.end())
        return false;
    list.push_back(listener);
    return true;
}

template <typename T> bool RemoveListener(std::vector<T*>& list, T* listener)
{
    auto it = std::find(list.begin(), list.end(), listener);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

// Calls the listeners of a list in order until one answers true. A listener may add or remove
// listeners, itself included, while it is called: the walk follows the list as it was when the
// delivery began and skips every listener removed since, so a removed one is never called again
// (a window that unregisters while it closes may be deleted right after).
template <typename T, typename Call> bool DeliverToListeners(const std::vector<T*>& list, Call call)
{
    const std::vector<T*> snapshot = list;
    for (T* listener : snapshot) {
        if (std::find(list.begin(), list.end(), listener) == list.end())
            continue;
        if (call(listener))
            return true;
    }
    return false;
}

// The first filter that marks the message handled ends the walk with its result.
bool DeliverToFilters(const std::vector<IMessageFilterUI*>& filters, UINT uMsg, WPARAM wParam, LPARAM lParam,
                      LRESULT& lRes)
{
    // lRes is written only when a filter marks the message handled, so a filter that lets it pass
    // leaves the result as it was.
    return DeliverToListeners(filters, [&](IMessageFilterUI* f) {
        bool handled = false;
        const LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled)
            lRes = r;
        return handled;
    });
}

} // namespace

// Starts with the built-in skin defaults, so a font can be asked for before any skin is read, and
// joins the process-wide list that FromWindow and ReloadSkin walk.
CPaintManagerUI::CPaintManagerUI()
{
    ResetSkinDeclarations();
    Managers().push_back(this);
}

CPaintManagerUI::~CPaintManagerUI()
{
    RemoveAllTimers();
    // m_pRoot is cleared before the tree is deleted, so a destructor that calls back into the
    // manager finds no tree to search. m_depth goes to 0 after that, so a control handed to
    // AddDelayedCleanup during the flush is deleted at once instead of queued.
    CControlUI* root = m_pRoot;
    m_pRoot = nullptr;
    delete root;
    m_depth = 0;
    FlushDelayedCleanup();
    auto& list = Managers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void CPaintManagerUI::Init(HWND hWnd)
{
    m_hWndPaint = hWnd;
}

QWidget* CPaintManagerUI::GetPaintWidget() const
{
#ifdef TESSARO_HAVE_QTACCESS
    return m_hWndPaint ? PlatformWindowWidget(m_hWndPaint) : nullptr;
#else
    return nullptr;
#endif
}

// Only asks for a layout: the next Paint or point search acts on the flag, so many changes in a
// row cost one layout.
void CPaintManagerUI::NeedUpdate()
{
    m_bUpdateNeeded = true;
    if (m_hWndPaint)
        InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate()
{
    if (m_hWndPaint)
        InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(const RECT& rcItem)
{
    if (m_hWndPaint && rcItem.right > rcItem.left && rcItem.bottom > rcItem.top)
        InvalidateRect(m_hWndPaint, &rcItem, FALSE);
}

SIZE CPaintManagerUI::GetClientSize() const
{
    RECT rc{};
    if (m_hWndPaint)
        GetClientRect(m_hWndPaint, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

void CPaintManagerUI::SetInitSize(int cx, int cy)
{
    m_skin.initSize = {cx, cy};
    if (!m_pRoot && m_hWndPaint && cx > 0 && cy > 0)
        SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void CPaintManagerUI::SetRoundCorner(int cx, int cy)
{
    m_skin.roundCorner = {cx, cy};
}

void CPaintManagerUI::SetMinInfo(int cx, int cy)
{
    m_skin.minWindow = {cx, cy};
}

void CPaintManagerUI::SetMaxInfo(int cx, int cy)
{
    m_skin.maxWindow = {cx, cy};
}

// --- Process-wide ----------------------------------------------------------------------------

CPaintManagerUI* CPaintManagerUI::FromWindow(HWND hWnd)
{
    // Refused first, because a null handle would otherwise match a manager that has not been given
    // its window yet.
    if (!hWnd)
        return nullptr;
    for (CPaintManagerUI* m : Managers())
        if (m->m_hWndPaint == hWnd)
            return m;
    return nullptr;
}

HINSTANCE CPaintManagerUI::GetInstance()
{
    return g_hInstance;
}

CStdString CPaintManagerUI::GetInstancePath()
{
    std::error_code ec;
    // On Linux the link /proc/self/exe names the running program. The folder is returned with a
    // slash at its end, so a file name can be appended directly; if the link cannot be read, the
    // result is empty.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    std::u16string folder = exe.parent_path().u16string();
    if (folder.empty() || folder.back() != u'/')
        folder += u'/';
    return CStdString(folder);
}

CStdString CPaintManagerUI::GetCurrentPath()
{
    return FromQ(QDir::currentPath());
}

HINSTANCE CPaintManagerUI::GetResourceDll()
{
    return g_hResourceInstance ? g_hResourceInstance : g_hInstance;
}

const CStdString& CPaintManagerUI::GetResourcePath()
{
    return g_resourcePath;
}

const CStdString& CPaintManagerUI::GetResourceZip()
{
    return ResourceArchiveName();
}

bool CPaintManagerUI::IsCachedResourceZip()
{
    return !ResourceArchiveName().IsEmpty();
}

void CPaintManagerUI::SetInstance(HINSTANCE hInst)
{
    g_hInstance = hInst;
}

void CPaintManagerUI::SetCurrentPath(const char16_t* pStrPath)
{
    QDir::setCurrent(ToQ(CStdString(pStrPath)));
}

void CPaintManagerUI::SetResourceDll(HINSTANCE hInst)
{
    g_hResourceInstance = hInst;
}

void CPaintManagerUI::SetResourcePath(const char16_t* pStrPath)
{
    SetResourceFolder(CStdString(pStrPath).GetStdString());
    g_resourcePath = CStdString(ResourceFolder());
}

bool CPaintManagerUI::SetResourceZip(const char16_t* pstrZip, bool bCachedResourceZip)
{
    return SetResourceArchive(CStdString(pstrZip), bCachedResourceZip);
}

bool CPaintManagerUI::SetResourceZip(const void* pVoid, unsigned int len)
{
    return SetResourceArchiveBuffer(pVoid, len);
}

void CPaintManagerUI::ReloadSkin()
{
    for (CPaintManagerUI* m : Managers())
        m->ReloadAllImages();
}

int CPaintManagerUI::MessageLoop()
{
    return RunMessageLoop();
}

bool CPaintManagerUI::TranslateMessage(UINT, WPARAM, LPARAM)
{
    return false;
}

// --- Fonts and colours -----------------------------------------------------------------------

int CPaintManagerUI::AddFont(const CStdString& name, int nSize, bool bBold, bool bUnderline, bool bItalic)
{
    // The returned index is the font's place in the list, the number GetFont and a list's itemfont
    // take. Fonts are only appended, so an index holds until SetSkinDeclarations replaces the
    // whole set.
    TFontInfo info;
    info.name = name;
    info.size = nSize;
    info.bold = bBold;
    info.underline = bUnderline;
    info.italic = bItalic;
    info.font = MakeFont(name, nSize, bBold, bUnderline, bItalic);
    m_skin.fonts.push_back(info);
    return static_cast<int>(m_skin.fonts.size()) - 1;
}

void CPaintManagerUI::SetDefaultFont(const CStdString& name, int nSize, bool bBold, bool bUnderline,
                                     bool bItalic)
{
    m_skin.defaultFont.name = name;
    m_skin.defaultFont.size = nSize;
    m_skin.defaultFont.bold = bBold;
    m_skin.defaultFont.underline = bUnderline;
    m_skin.defaultFont.italic = bItalic;
    m_skin.defaultFont.font = MakeFont(name, nSize, bBold, bUnderline, bItalic);
}

TSkinDeclarations CPaintManagerUI::GetSkinDeclarations() const
{
    return m_skin;
}

void CPaintManagerUI::SetSkinDeclarations(const TSkinDeclarations& d)
{
    m_skin = d;
}

void CPaintManagerUI::ResetSkinDeclarations()
{
    TSkinDeclarations fresh;
    fresh.defaultFont.size = 13;
    fresh.defaultFont.font = MakeFont({}, 13, false, false, false);
    SetSkinDeclarations(fresh);
}

QFont CPaintManagerUI::GetFont(int index) const
{
    // An index outside the list, such as -1, falls back to the default font, so callers need not
    // check it.
    if (index >= 0 && index < static_cast<int>(m_skin.fonts.size()))
        return m_skin.fonts[static_cast<size_t>(index)].font;
    return m_skin.defaultFont.font;
}

int CPaintManagerUI::TextWidth(int index, const CStdString& text) const
{
    return QFontMetrics(GetFont(index)).horizontalAdvance(ToQ(text));
}

bool CPaintManagerUI::AddFontFile(const CStdString& file)
{
    QByteArray bytes;
    if (!ReadResource(file, &bytes))
        return false;
    return QFontDatabase::addApplicationFontFromData(bytes) >= 0;
}

// --- Images ----------------------------------------------------------------------------------

const TImageInfo* CPaintManagerUI::GetImage(const CStdString& bitmap)
{
    // A cached entry with neither image marks a file known to be missing and gives null without
    // another read. The pointer belongs to the cache: it dies when that image is removed or added
    // again, or when the images are reloaded.
    auto it = m_images.find(bitmap.GetStdString());
    if (it != m_images.end())
        return it->second->image.isNull() && it->second->image2x.isNull() ? nullptr : it->second.get();
    return AddImage(bitmap);
}

const TImageInfo* CPaintManagerUI::AddImage(const CStdString& bitmap)
{
    auto info = std::make_unique<TImageInfo>();
    QByteArray bytes;
    if (ReadResource(bitmap, &bytes))
        info->image.loadFromData(bytes);
    int dot = bitmap.ReverseFind(u'.');
    CStdString name2x = dot > 0 ? bitmap.Left(dot) + u"@2x" + bitmap.Mid(dot) : bitmap + u"@2x";
    if (ReadResource(name2x, &bytes))
        info->image2x.loadFromData(bytes);
    if (!info->image.isNull()) {
        info->width = info->image.width();
        info->height = info->image.height();
    } else if (!info->image2x.isNull()) {
        // With only the double-size image at hand, the size is still given in normal pixels: an
        // image 32 px wide reports 16.
        info->width = info->image2x.width() / 2;
        info->height = info->image2x.height() / 2;
    }
    // A missing image is remembered too, so painting does not read the archive again and again.
    TImageInfo* raw = info.get();
    m_images[bitmap.GetStdString()] = std::move(info);
    return raw->image.isNull() && raw->image2x.isNull() ? nullptr : raw;
}

bool CPaintManagerUI::RemoveImage(const CStdString& bitmap)
{
    return m_images.erase(bitmap.GetStdString()) > 0;
}

void CPaintManagerUI::RemoveAllImages()
{
    m_images.clear();
}

void CPaintManagerUI::ReloadAllImages()
{
    // The names are copied first, because AddImage writes to the map being walked. Images
    // remembered as missing are tried again too, so a file that has appeared since then is found.
    std::vector<std::u16string> names;
    for (auto& [name, info] : m_images)
        names.push_back(name);
    m_images.clear();
    for (auto& n : names)
        AddImage(CStdString(n));
    Invalidate();
}

bool CPaintManagerUI::DrawImage(QPainter& painter, const RECT& rcItem, const CStdString& description)
{
    if (description.IsEmpty())
        return false;
    ImageDescription d = ParseImageDescription(description);
    const TImageInfo* info = GetImage(d.file);
    if (!info)
        return false;
    double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The double-size image is used when the device is scaled above 1.25, or when it is the only
    // one there. scale then turns normal coordinates into its pixels: a source from 0 to 16 reads
    // 0 to 32.
    bool use2x = (dpr > 1.25 && !info->image2x.isNull()) || info->image.isNull();
    const QImage& img = use2x ? info->image2x : info->image;
    double scale = use2x ? 2.0 : 1.0;

    QRectF src(0, 0, img.width(), img.height());
    if (d.hasSource)
        src = QRectF(d.source.left * scale, d.source.top * scale, (d.source.right - d.source.left) * scale,
                     (d.source.bottom - d.source.top) * scale);
    QRectF dst(ToQRect(rcItem));
    if (d.hasDest) {
        dst = QRectF(rcItem.left + d.dest.left, rcItem.top + d.dest.top, d.dest.right - d.dest.left,
                     d.dest.bottom - d.dest.top);
    } else if (d.center) {
        // Centred at natural size and rounded to whole pixels: a 16 px image in a box from 0 to
        // 101 would start at 42.5 and is moved to 43. A dest rectangle wins over centring.
        double w = src.width() / scale, h = src.height() / scale;
        dst = QRectF(rcItem.left + (rcItem.right - rcItem.left - w) / 2,
                     rcItem.top + (rcItem.bottom - rcItem.top - h) / 2, w, h);
        dst = QRectF(std::round(dst.left()), std::round(dst.top()), w, h);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Multiplies the painter's present opacity rather than replacing it: a fade of 51 over an
    // opacity of 0.5 gives 0.1.
    if (d.fade < 255)
        painter.setOpacity(painter.opacity() * std::max(0, d.fade) / 255.0);
    const RECT& c = d.corner;
    if (c.left || c.top || c.right || c.bottom) {
        // Nine parts: corners kept, edges and middle stretched.
        double sl = c.left * scale, st = c.top * scale, sr = c.right * scale, sb = c.bottom * scale;
        double xs[4] = {src.left(), src.left() + sl, src.right() - sr, src.right()};
        double ys[4] = {src.top(), src.top() + st, src.bottom() - sb, src.bottom()};
        double xd[4] = {dst.left(), dst.left() + c.left, dst.right() - c.right, dst.right()};
        double yd[4] = {dst.top(), dst.top() + c.top, dst.bottom() - c.bottom, dst.bottom()};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                QRectF s(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
                QRectF t(QPointF(xd[col], yd[row]), QPointF(xd[col + 1], yd[row + 1]));
                if (s.width() > 0 && s.height() > 0 && t.width() > 0 && t.height() > 0)
                    painter.drawImage(t, img, s);
            }
    } else {
        painter.drawImage(dst, img, src);
    }
    painter.restore();
    return true;
}

// --- Default attributes, groups, focus, timers -----------------------------------------------

void CPaintManagerUI::AddDefaultAttributeList(const CStdString& controlName, const CStdString& attrList)
{
    m_skin.defaultAttrs[controlName.GetStdString()] = attrList;
}

const CStdString* CPaintManagerUI::GetDefaultAttributeList(const CStdString& controlName) const
{
    auto it = m_skin.defaultAttrs.find(controlName.GetStdString());
    return it == m_skin.defaultAttrs.end() ? nullptr : &it->second;
}

// Members stay in the order in which they joined, each once. The arrow keys do not use this order
// but the tab order from GetOptionGroupStops.
bool CPaintManagerUI::AddOptionGroup(const CStdString& groupName, CControlUI* pControl)
{
    auto& v = m_optionGroups[groupName.GetStdString()];
    if (std::find(v.begin(), v.end(), pControl) != v.end())
        return false;
    v.push_back(pControl);
    return true;
}

// The pointer leads straight into the map, and its vector changes when a member joins or leaves,
// so a caller that sends events while walking it has to copy it first. Null means there is no such
// group.
const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(const CStdString& groupName) const
{
    auto it = m_optionGroups.find(groupName.GetStdString());
    return it == m_optionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(const CStdString& groupName, CControlUI* pControl)
{
    auto it = m_optionGroups.find(groupName.GetStdString());
    if (it == m_optionGroups.end())
        return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), pControl), v.end());
    if (v.empty())
        m_optionGroups.erase(it);
}

void CPaintManagerUI::SetFocus(CControlUI* pControl)
{
    if (pControl == m_pFocus)
        return;
    // m_pFocus is cleared before the old control hears of it, so a handler that asks in between
    // sees no focus. pSender names the control that is to come next, and is null when the focus is
    // just taken away.
    if (m_pFocus) {
        CControlUI* old = m_pFocus;
        m_pFocus = nullptr;
        TEventUI event;
        event.Type = UIEVENT_KILLFOCUS;
        event.pSender = pControl;
        event.dwTimestamp = Now();
        old->Event(event);
        SendNotify(old, u"killfocus");
    }
    // A control that is hidden, disabled or under another manager does not get the focus. The old
    // one has lost it by now, so nothing is focused then.
    if (pControl && pControl->GetManager() == this && pControl->IsVisible() && pControl->IsEnabled()) {
        m_pFocus = pControl;
        // Remembers whether a mouse message brought the focus; the next key press clears this and
        // repaints the focused control.
        m_bFocusByMouse = m_input == Input::Mouse;
        TEventUI event;
        event.Type = UIEVENT_SETFOCUS;
        event.pSender = pControl;
        event.dwTimestamp = Now();
        pControl->Event(event);
        SendNotify(pControl, u"setfocus");
    }
}

// For a control that should get the focus only once it has been laid out: the wish waits in
// m_pFocusNeeded until UpdateLayout carries it out.
void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl)
{
    m_pFocusNeeded = pControl;
    m_bFocusNeeded = true;
    m_bUpdateNeeded = true;
    Invalidate();
}

// Tab order is the order of the tree walk. A control counts only if it is visible, enabled, has
// UIFLAG_TABSTOP and accepts both keyboard and mouse, so one that is shut off from the mouse alone
// is passed by too.
std::vector<CControlUI*> CPaintManagerUI::TabStops() const
{
    std::vector<CControlUI*> tabs;
    if (!m_pRoot)
        return tabs;
    std::vector<CControlUI*> all;
    m_pRoot->FindControl(CollectProc, &all, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
    for (CControlUI* c : all)
        if ((c->GetControlFlags() & UIFLAG_TABSTOP) && c->IsKeyboardEnabled() && c->IsMouseEnabled())
            tabs.push_back(c);
    return tabs;
}

namespace {

// The group of a radio button; empty for every other control (a check box too).
CStdString RadioGroupOf(CControlUI* c)
{
    auto* option = static_cast<COptionUI*>(c->GetInterface(COptionUI::kInterfaceName));
    return option ? option->GetGroup() : CStdString();
}

} // namespace

std::vector<CControlUI*> CPaintManagerUI::GetOptionGroupStops(const CStdString& groupName) const
{
    std::vector<CControlUI*> members;
    // An empty name would match each control that is not a radio button, since RadioGroupOf gives
    // those an empty group.
    if (groupName.IsEmpty())
        return members;
    for (CControlUI* c : TabStops())
        if (RadioGroupOf(c) == groupName)
            members.push_back(c);
    return members;
}

bool CPaintManagerUI::SetNextTabControl(bool bForward)
{
    // Each stop is one control, or the reachable members of one radio group at its first member.
    std::vector<std::vector<CControlUI*>> stops;
    std::map<std::u16string, size_t> groupStop;
    // SIZE_MAX means the focus is on none of the stops. For an edit, radio buttons A and B of one
    // group, and a button, the stops are {edit}, {A, B} and {button}, so Tab from A goes to the
    // button, not to B.
    size_t current = SIZE_MAX;
    for (CControlUI* c : TabStops()) {
        const CStdString group = RadioGroupOf(c);
        size_t at = stops.size();
        if (group.IsEmpty())
            stops.push_back({c});
        else if (auto found = groupStop.find(group.GetStdString()); found != groupStop.end())
            stops[at = found->second].push_back(c);
        else {
            groupStop.emplace(group.GetStdString(), at);
            stops.push_back({c});
        }
        if (c == m_pFocus)
            current = at;
    }
    if (stops.empty())
        return false;
    size_t i;
    // Both directions wrap: back from stop 0 of 3 gives (0 + 3 - 1) % 3 = 2. Adding the size first
    // keeps the unsigned value from running below zero.
    if (current == SIZE_MAX)
        i = bForward ? 0 : stops.size() - 1;
    else
        i = bForward ? (current + 1) % stops.size() : (current + stops.size() - 1) % stops.size();
    const std::vector<CControlUI*>& stop = stops[i];
    // A group is entered at its checked member; if none is checked, at the first when going
    // forward and at the last when going back.
    CControlUI* target = bForward ? stop.front() : stop.back();
    if (stop.size() > 1) // a radio group: every member is an option
        for (CControlUI* c : stop)
            if (static_cast<COptionUI*>(c->GetInterface(COptionUI::kInterfaceName))->IsSelected()) {
                target = c;
                break;
            }
    SetFocus(target);
    return true;
}

// Controls choose their own timer numbers, so two of them may both use 1. Each pair of control and
// number therefore gets its own window timer id, which WM_TIMER maps back to the pair. Setting a
// running timer again keeps that id and restarts it with the new interval.
bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse)
{
    if (!m_hWndPaint || !pControl)
        return false;
    for (Timer& t : m_timers)
        if (t.control == pControl && t.localId == nTimerID) {
            ::SetTimer(m_hWndPaint, t.winId, uElapse);
            return true;
        }
    Timer t{pControl, nTimerID, ++m_nextTimerId};
    if (!::SetTimer(m_hWndPaint, t.winId, uElapse))
        return false;
    m_timers.push_back(t);
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->control == pControl && it->localId == nTimerID) {
            if (m_hWndPaint)
                ::KillTimer(m_hWndPaint, it->winId);
            m_timers.erase(it);
            return true;
        }
    return false;
}

// Drops all the timers of one control, as Unreference needs when the control leaves. erase gives
// the next position itself, so the iterator is moved on only in the other branch.
void CPaintManagerUI::KillTimer(CControlUI* pControl)
{
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->control == pControl) {
            if (m_hWndPaint && IsWindow(m_hWndPaint))
                ::KillTimer(m_hWndPaint, it->winId);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::RemoveAllTimers()
{
    if (m_hWndPaint && IsWindow(m_hWndPaint))
        for (Timer& t : m_timers)
            ::KillTimer(m_hWndPaint, t.winId);
    m_timers.clear();
}

void CPaintManagerUI::SetCapture()
{
    if (m_hWndPaint)
        ::SetCapture(m_hWndPaint);
    m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture()
{
    if (m_bMouseCapture)
        ::ReleaseCapture();
    m_bMouseCapture = false;
}

// --- Notifications and filters ---------------------------------------------------------------

bool CPaintManagerUI::AddNotifier(INotifyUI* pControl)
{
    return AddListener(m_aNotifiers, pControl);
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pControl)
{
    return RemoveListener(m_aNotifiers, pControl);
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, const char16_t* pstrMessage, WPARAM wParam,
                                 LPARAM lParam, bool bAsync)
{
    TNotifyUI msg;
    msg.pSender = pControl;
    msg.sType = pstrMessage;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, bAsync);
}

// The mouse point and time are stamped when the message is sent, so an asynchronous one carries
// the state from when it was queued, not from when it is delivered. Without bAsync the listeners
// have run before this returns.
void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool bAsync)
{
    Msg.ptMouse = m_ptLastMousePos;
    Msg.dwTimestamp = Now();
    if (!bAsync) {
        DeliverNotify(Msg);
        return;
    }
    m_asyncNotify.push_back(Msg);
    // One post per notification: a delivery takes whatever is queued, later posts find nothing.
    if (m_hWndPaint)
        PostMessageW(m_hWndPaint, UIMSG_ASYNCNOTIFY, 0, 0);
}

void CPaintManagerUI::DeliverNotify(TNotifyUI& msg)
{
    // Answering false each time lets the message reach the next listener; a notification cannot be
    // ended by one of them.
    DeliverToListeners(m_aNotifiers, [&msg](INotifyUI* n) {
        n->Notify(msg);
        return false;
    });
}

void CPaintManagerUI::DeliverAsyncNotifications()
{
    while (!m_asyncNotify.empty()) {
        // Taken off the queue before it is delivered: a listener may run a nested message loop
        // that comes back here, and must not get the same message again. Messages queued meanwhile
        // are delivered by this loop too.
        TNotifyUI msg = m_asyncNotify.front();
        m_asyncNotify.pop_front();
        DeliverNotify(msg);
    }
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter)
{
    return AddListener(m_aPreMessageFilters, pFilter);
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter)
{
    return RemoveListener(m_aPreMessageFilters, pFilter);
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter)
{
    return AddListener(m_aMessageFilters, pFilter);
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter)
{
    return RemoveListener(m_aMessageFilters, pFilter);
}

// --- The control tree ------------------------------------------------------------------------

bool CPaintManagerUI::AttachDialog(CControlUI* pControl)
{
    // The old root is detached before the focus is taken away and then goes to AddDelayedCleanup,
    // because this call may come from an event of one of its own controls. Attaching the present
    // root again deletes nothing and just sets it up anew.
    if (m_pRoot && m_pRoot != pControl) {
        CControlUI* old = m_pRoot;
        m_pRoot = nullptr;
        SetFocus(nullptr);
        AddDelayedCleanup(old);
    }
    m_pEventHover = m_pEventClick = m_pEventKey = nullptr;
    m_pFocus = nullptr;
    m_pRoot = pControl;
    // Makes the next layout send windowinit, once for each attached root.
    m_bFirstLayout = true;
    m_bUpdateNeeded = true;
    if (!pControl) {
        Invalidate();
        return false;
    }
    InitControls(pControl, nullptr);
    Invalidate();
    return true;
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent)
{
    if (!pControl)
        return false;
    pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
    std::vector<CControlUI*> all;
    // FindControl by name sees only the names registered through this walk; the FindSubControl
    // searches go through the tree instead.
    pControl->FindControl(CollectProc, &all, UIFIND_ALL);
    for (CControlUI* c : all)
        RegisterName(c);
    return true;
}

void CPaintManagerUI::RegisterName(CControlUI* pControl)
{
    CStdString name = pControl->GetName();
    if (name.IsEmpty())
        return;
    m_names.emplace(name.GetStdString(), pControl); // the first of a name wins
}

// Makes the manager forget one control: its place as hover, click, key or focus target, its name,
// timers, group entries and queued notifications, so that none of these later reaches a deleted
// object. A new member that stores a control has to be cleared here as well.
void CPaintManagerUI::Unreference(CControlUI* c)
{
    if (m_pEventHover == c)
        m_pEventHover = nullptr;
    // A pressed control that goes away also gives up the mouse capture, or the window would hold
    // the mouse with no control to send it to.
    if (m_pEventClick == c) {
        m_pEventClick = nullptr;
        ReleaseCapture();
    }
    if (m_pEventKey == c)
        m_pEventKey = nullptr;
    if (m_pFocus == c)
        m_pFocus = nullptr;
    if (m_pFocusNeeded == c)
        m_pFocusNeeded = nullptr;
    if (m_pRoot == c)
        m_pRoot = nullptr;
    CStdString name = c->GetName();
    if (!name.IsEmpty()) {
        // The entry may belong to another control of the same name, as the first one wins, and
        // then it has to stay.
        auto it = m_names.find(name.GetStdString());
        if (it != m_names.end() && it->second == c)
            m_names.erase(it);
    }
    if (!m_timers.empty())
        KillTimer(c);
    for (auto it = m_optionGroups.begin(); it != m_optionGroups.end();) {
        auto& v = it->second;
        v.erase(std::remove(v.begin(), v.end(), c), v.end());
        it = v.empty() ? m_optionGroups.erase(it) : std::next(it);
    }
    if (!m_asyncNotify.empty())
        m_asyncNotify.erase(std::remove_if(m_asyncNotify.begin(), m_asyncNotify.end(),
                                           [c](const TNotifyUI& n) { return n.pSender == c; }),
                            m_asyncNotify.end());
}

// Forgets a control and its whole subtree but deletes nothing. The list is complete before the
// first Unreference, and the control itself is added if the walk left it out.
void CPaintManagerUI::ReapObjects(CControlUI* pControl)
{
    if (!pControl)
        return;
    std::vector<CControlUI*> all;
    pControl->FindControl(CollectProc, &all, UIFIND_ALL);
    if (std::find(all.begin(), all.end(), pControl) == all.end())
        all.push_back(pControl);
    bool wasRoot = pControl == m_pRoot;
    for (CControlUI* c : all)
        Unreference(c);
    if (wasRoot)
        m_pRoot = pControl; // the root stays attached until a new one replaces it
}

// Takes over a control and deletes it: at once outside message handling, otherwise when the
// outermost MessageHandler call ends, since the control may be in the middle of its own event.
// m_pRoot has to be cleared here because ReapObjects puts it back. SetManager with null then cuts
// the control off from the manager while it waits.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl)
{
    if (!pControl)
        return;
    ReapObjects(pControl);
    if (m_pRoot == pControl)
        m_pRoot = nullptr;
    pControl->SetManager(nullptr, nullptr, false);
    if (m_depth == 0)
        delete pControl;
    else
        m_delayedCleanup.push_back(pControl);
}

void CPaintManagerUI::FlushDelayedCleanup()
{
    // The list is swapped out first, because a destructor may hand in further controls; the loop
    // goes on until no more are added.
    while (!m_delayedCleanup.empty()) {
        std::vector<CControlUI*> list;
        list.swap(m_delayedCleanup);
        for (CControlUI* c : list)
            delete c;
    }
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const
{
    if (!m_pRoot)
        return nullptr;
    if (m_bUpdateNeeded)
        const_cast<CPaintManagerUI*>(this)->UpdateLayout();
    // Checked again because the layout may send windowinit, and a listener can take the root away.
    if (!m_pRoot)
        return nullptr;
    return m_pRoot->FindControl(FindByPointProc, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(const char16_t* pstrName) const
{
    if (!pstrName || !m_pRoot)
        return nullptr;
    auto it = m_names.find(pstrName);
    if (it != m_names.end())
        return it->second;
    return nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const
{
    if (!pParent)
        pParent = m_pRoot;
    if (!pParent)
        return nullptr;
    return pParent->FindControl(FindByPointProc, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, const char16_t* pstrName) const
{
    if (!pParent)
        pParent = m_pRoot;
    if (!pParent || !pstrName)
        return nullptr;
    return pParent->FindControl(FindByNameProc, const_cast<char16_t*>(pstrName), UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, const char16_t* pstrClass, int iIndex)
{
    if (!pParent)
        pParent = m_pRoot;
    if (!pParent || !pstrClass)
        return nullptr;
    ClassSearch s{pstrClass, iIndex};
    return pParent->FindControl(FindByClassProc, &s, UIFIND_ALL);
}

// --- Layout and painting ---------------------------------------------------------------------

void CPaintManagerUI::UpdateLayout()
{
    if (!m_pRoot || !m_hWndPaint)
        return;
    // A window without area is left for later: m_bUpdateNeeded stays set, so the next paint or
    // point search tries again.
    SIZE sz = GetClientSize();
    if (sz.cx <= 0 || sz.cy <= 0)
        return;
    // Cleared before SetPos, so a change that a control makes while it is being placed sets it
    // again and gets another layout.
    m_bUpdateNeeded = false;
    m_pRoot->SetPos(CRect(0, 0, sz.cx, sz.cy));
    if (m_bFirstLayout && m_pRoot) {
        m_bFirstLayout = false;
        SendNotify(m_pRoot, u"windowinit");
    }
    if (m_bFocusNeeded) {
        // Asked for before the controls had their places (an edit needs its box for its editor).
        m_bFocusNeeded = false;
        // Flag and pointer are both reset before SetFocus, so a handler that calls SetFocusNeeded
        // again has its wish kept for the next layout.
        if (CControlUI* c = m_pFocusNeeded) {
            m_pFocusNeeded = nullptr;
            SetFocus(c);
        }
    }
}

void CPaintManagerUI::Paint(QPainter& painter, const RECT& rcPaint)
{
    if (m_bUpdateNeeded)
        UpdateLayout();
    painter.fillRect(ToQRect(rcPaint), ToQColor(look::Window));
    if (m_pRoot)
        m_pRoot->DoPaint(painter, rcPaint);
    PublishControlMap();
}

namespace {

// The name a script knows a control by: its own, or for an unnamed row of a list the list's name
// and the row's index ("filelist#2").
CStdString MapName(CControlUI* control)
{
    CStdString name = control->GetName();
    if (!name.IsEmpty())
        return name;
    auto* item = static_cast<IListItemUI*>(control->GetInterface(u"ListItem"));
    if (!item)
        return name;
    for (CControlUI* up = control->GetParent(); up; up = up->GetParent()) {
        // A combo's rows are laid out in its drop-down, which maps them itself.
        if (up->GetInterface(u"Combo"))
            return name;
        if (up->GetInterface(u"List")) {
            if (up->GetName().IsEmpty())
                return name;
            std::u16string index;
            for (char digit : std::to_string(item->GetIndex()))
                index += static_cast<char16_t>(digit);
            return up->GetName() + u"#" + CStdString(index);
        }
    }
    return name;
}

struct MapWalk {
    std::vector<tessaro::platform::MappedControl> controls;
};

CControlUI* CollectForMap(CControlUI* control, void* data)
{
    const CStdString name = MapName(control);
    if (name.IsEmpty())
        return nullptr;
    // What shows of it: inside every container that holds it (a list scrolls its rows out).
    CRect shown(control->GetPos());
    // Takes a click: enabled, and its mouse too (a window can refuse the mouse alone for a while).
    bool enabled = control->IsEnabled() && control->IsMouseEnabled();
    for (CControlUI* up = control->GetParent(); up && !shown.IsEmpty(); up = up->GetParent()) {
        // A row from 90 to 120 in a body that ends at 100 is mapped as 90 to 100; one scrolled out
        // altogether becomes empty and is not mapped.
        shown.Intersect(CRect(up->GetPos()));
        enabled = enabled && up->IsEnabled();
    }
    if (shown.IsEmpty())
        return nullptr;
    static_cast<MapWalk*>(data)->controls.push_back(
        {std::u16string(name.GetData()), static_cast<int>(shown.left), static_cast<int>(shown.top),
         static_cast<int>(shown.GetWidth()), static_cast<int>(shown.GetHeight()), enabled});
    return nullptr;
}

} // namespace

void CPaintManagerUI::PublishControlMap()
{
    // This runs on each paint, so it ends early unless the map is wanted; gathering it walks the
    // whole tree.
    if (!m_pRoot || !tessaro::platform::ControlMapWanted())
        return;
    QWidget* widget = GetPaintWidget();
    if (!widget)
        return;
    MapWalk walk;
    m_pRoot->FindControl(CollectForMap, &walk, UIFIND_VISIBLE);
    tessaro::platform::MapControls(widget, std::move(walk.controls));
}

QImage CPaintManagerUI::RenderToImage()
{
    SIZE sz = GetClientSize();
    // At least 1 by 1 pixel, since a QImage without a size cannot be painted on.
    QImage img(std::max<long>(1, sz.cx), std::max<long>(1, sz.cy), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    Paint(p, CRect(0, 0, sz.cx, sz.cy));
    return img;
}

// --- Messages --------------------------------------------------------------------------------

void CPaintManagerUI::UpdateToolTip()
{
    // Starts the tip over for the control now under the mouse: hides the old one and arms a 600 ms
    // timer, whose WM_TIMER shows the new one. m_toolTipText keeps the text it was armed for, and
    // HandleMouseMove compares with it to notice a change within one control.
    if (!m_hWndPaint)
        return;
    if (m_bToolTipShown) {
        QToolTip::hideText();
        m_bToolTipShown = false;
    }
    ::KillTimer(m_hWndPaint, kToolTipTimer);
    m_toolTipText = m_pEventHover ? m_pEventHover->GetToolTip() : CStdString();
    if (!m_toolTipText.IsEmpty())
        ::SetTimer(m_hWndPaint, kToolTipTimer, 600);
}

namespace {

// Tooltips in the house look (a white panel, the body text's colour and font) rather than the
// desktop theme's yellow; set once for the process.
void ApplyToolTipLook()
{
    static bool applied = false;
    if (applied)
        return;
    applied = true;
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, ToQColor(look::Panel));
    palette.setColor(QPalette::ToolTipText, ToQColor(look::Text));
    palette.setColor(QPalette::Window, ToQColor(look::Panel));
    palette.setColor(QPalette::WindowText, ToQColor(look::Text));
    QToolTip::setPalette(palette);
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(12);
    QToolTip::setFont(font);
}

} // namespace

void CPaintManagerUI::SuppressToolTips(bool suppress)
{
    // A count, not a flag, so nested requests add up: after two calls with true, one with false
    // still suppresses. It stops at 0, so a surplus false does not weaken a later true.
    m_toolTipsSuppressed = std::max(0, m_toolTipsSuppressed + (suppress ? 1 : -1));
    if (m_toolTipsSuppressed > 0) {
        if (m_bToolTipShown) {
            QToolTip::hideText();
            m_bToolTipShown = false;
        }
        if (m_hWndPaint)
            ::KillTimer(m_hWndPaint, kToolTipTimer);
    }
}

void CPaintManagerUI::ShowToolTip()
{
    ApplyToolTipLook();
    QWidget* widget = GetPaintWidget();
    if (!widget || !m_pEventHover || m_bMouseCapture || m_toolTipsSuppressed > 0)
        return;
    // Asked for again, because the text may have changed since the timer was armed.
    CStdString tip = m_pEventHover->GetToolTip();
    if (tip.IsEmpty())
        return;
    const RECT& rc = m_pEventHover->GetPos();
    // Placed 4 px below the control at the mouse's x. The control's rectangle is passed along too,
    // so Qt hides the tip once the mouse leaves it.
    QPoint at =
        widget->mapToGlobal(QPoint(static_cast<int>(m_ptLastMousePos.x), static_cast<int>(rc.bottom) + 4));
    QToolTip::showText(at, ToQ(tip), widget, ToQRect(rc));
    m_bToolTipShown = true;
}

void CPaintManagerUI::ContextMenuFromKeyboard()
{
    // The menu key and Shift+F10 ask the focused control for its context menu, as a right click
    // does; it opens below the selected row of a list, else below the control's left end.
    CControlUI* control = m_pFocus;
    // m_pFocus must be set; the key handling checks that before the call. A row with left 10 and
    // bottom 60 puts the menu at 26, 60.
    RECT anchor = control->GetPos();
    if (auto* list = static_cast<CListUI*>(control->GetInterface(u"List")))
        if (CControlUI* row = list->GetItemAt(list->GetCurSel()); row && row->IsVisible())
            anchor = row->GetPos();
    const POINT pt{anchor.left + 16, anchor.bottom}; // below the row, which stays in sight
    // Notifications carry the last mouse point: for this one it is the anchor.
    const POINT mouse = m_ptLastMousePos;
    m_ptLastMousePos = pt;
    TEventUI m = MouseEvent(UIEVENT_CONTEXTMENU, pt, 0, MAKELPARAM(pt.x, pt.y));
    Dispatch(control, m);
    m_ptLastMousePos = mouse;
}

void CPaintManagerUI::Dispatch(CControlUI* pControl, TEventUI& event)
{
    if (!pControl)
        return;
    event.pSender = pControl;
    event.dwTimestamp = Now();
    pControl->Event(event);
}

void CPaintManagerUI::SetHot(CControlUI* pNew, POINT pt, WPARAM wParam)
{
    if (pNew == m_pEventHover)
        return;
    CControlUI* old = m_pEventHover;
    // Set before an event goes out, so handlers see the new hover state. If the leave handler
    // removes the new control, Unreference clears m_pEventHover, and the test below keeps the
    // enter event from going to a deleted control.
    m_pEventHover = pNew;
    UpdateToolTip();
    if (old) {
        TEventUI e = MouseEvent(UIEVENT_MOUSELEAVE, pt, wParam);
        Dispatch(old, e);
    }
    if (pNew && pNew == m_pEventHover) {
        TEventUI e = MouseEvent(UIEVENT_MOUSEENTER, pt, wParam);
        Dispatch(pNew, e);
    }
}

void CPaintManagerUI::HandleMouseMove(POINT pt, WPARAM wParam)
{
    m_ptLastMousePos = pt;
    CControlUI* under = FindControl(pt);
    if (m_bMouseCapture && m_pEventClick) {
        // While a button is held, only the pressed control follows the mouse.
        SetHot(under == m_pEventClick ? under : nullptr, pt, wParam);
        TEventUI e = MouseEvent(UIEVENT_MOUSEMOVE, pt, wParam);
        Dispatch(m_pEventClick, e);
        return;
    }
    CControlUI* before = m_pEventHover;
    SetHot(under, pt, wParam);
    if (m_pEventHover) {
        TEventUI e = MouseEvent(UIEVENT_MOUSEMOVE, pt, wParam);
        Dispatch(m_pEventHover, e);
    }
    // One control may give another tip where the mouse is now (a list row, cell by cell).
    if (m_pEventHover && m_pEventHover == before && m_pEventHover->GetToolTip() != m_toolTipText)
        UpdateToolTip();
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes)
{
    return DeliverToFilters(m_aPreMessageFilters, uMsg, wParam, lParam, lRes);
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes)
{
    // Counts nested MessageHandler calls. Only when the outermost one ends, by whichever return,
    // are the controls waiting in m_delayedCleanup deleted, so a nested loop cannot free a control
    // that an outer event still uses.
    struct Depth {
        CPaintManagerUI* m;
        explicit Depth(CPaintManagerUI* p) : m(p) { ++m->m_depth; }
        ~Depth()
        {
            if (--m->m_depth == 0)
                m->FlushDelayedCleanup();
        }
    } depth(this);

    lRes = 0;
    if (!m_hWndPaint)
        return false;
    // Which input this message is, for as long as it is handled; a message handled inside it (a
    // nested loop) says its own.
    struct InputKind {
        Input& kind;
        Input was;
        InputKind(Input& k, UINT msg) : kind(k), was(k)
        {
            // A message of neither kind leaves the value as it is, so a timer or paint message
            // handled inside a key press still counts as key input.
            if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR)
                kind = Input::Key;
            else if (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL)
                kind = Input::Mouse;
        }
        ~InputKind() { kind = was; }
        InputKind(const InputKind&) = delete;
        InputKind& operator=(const InputKind&) = delete;
    } inputKind(m_input, uMsg);
    if (PreMessageHandler(uMsg, wParam, lParam, lRes))
        return true;
    // The second round of filters: these see only what the pre-message filters let pass. One that
    // handles the message ends it here, with its result in lRes.
    if (DeliverToFilters(m_aMessageFilters, uMsg, wParam, lParam, lRes))
        return true;

    switch (uMsg) {
    case UIMSG_ASYNCNOTIFY:
        DeliverAsyncNotifications();
        return true;
    case WM_PAINT: {
        // The painter arrives in wParam; without one there is nothing to draw on, and the message
        // counts as handled.
        auto* painter = reinterpret_cast<QPainter*>(wParam);
        if (!painter)
            return true;
        SIZE sz = GetClientSize();
        CRect rc(0, 0, sz.cx, sz.cy);
        if (painter->hasClipping()) {
            QRect clip = painter->clipBoundingRect().toAlignedRect();
            // QRect's right() and bottom() name the last pixel inside, a RECT's the first one
            // outside: a clip from 0 with width 100 has right() 99, hence the added 1.
            CRect c(clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1);
            if (!c.IsEmpty())
                rc.Intersect(c);
        }
        Paint(*painter, rc);
        return true;
    }
    case WM_SIZE:
        if (m_pRoot) {
            // While the window is minimised the layout is only marked as due and is made at a
            // later paint or size change.
            m_bUpdateNeeded = true;
            if (wParam != SIZE_MINIMIZED)
                UpdateLayout();
            Invalidate();
        }
        return false;
    case WM_TIMER:
        // Window timers repeat, so this one is killed at its first tick to show the tip once.
        if (wParam == kToolTipTimer) {
            ::KillTimer(m_hWndPaint, kToolTipTimer);
            ShowToolTip();
            return true;
        }
        for (const Timer& t : m_timers)
            if (t.winId == wParam) {
                TEventUI e;
                e.Type = UIEVENT_TIMER;
                e.ptMouse = m_ptLastMousePos;
                e.wParam = t.localId;
                // Returning straight after the event matters: the handler may set or kill timers,
                // which changes the list being walked.
                Dispatch(t.control, e);
                return true;
            }
        return false;
    case WM_MOUSEMOVE:
        HandleMouseMove(PointOf(lParam), wParam);
        return false;
    case WM_MOUSELEAVE:
        // During a capture the pressed control still follows the mouse outside the window, so
        // leaving it does not end the hover here.
        if (!m_bMouseCapture)
            SetHot(nullptr, m_ptLastMousePos, 0);
        return false;
    case WM_MOUSEHOVER:
        ShowToolTip();
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (m_bToolTipShown) {
            QToolTip::hideText();
            m_bToolTipShown = false;
        }
        POINT pt = PointOf(lParam);
        m_ptLastMousePos = pt;
        CControlUI* c = FindControl(pt);
        if (!c)
            return false;
        SetHot(c, pt, wParam);
        // Noted before the focus moves: if a focus handler removes the control, Unreference clears
        // this, and the test below ends the press before the dead pointer is used.
        m_pEventClick = c;
        if (c->IsKeyboardEnabled())
            c->SetFocus();
        if (m_pEventClick != c)
            return false; // the focus change removed it
        SetCapture();
        TEventUI e =
            MouseEvent(uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, wParam, lParam);
        e.wKeyState = static_cast<WORD>(wParam);
        Dispatch(c, e);
        return false;
    }
    case WM_LBUTTONUP: {
        POINT pt = PointOf(lParam);
        m_ptLastMousePos = pt;
        // The release goes to the control that was pressed, wherever the mouse is now. The press
        // and the capture are cleared first, so the handler can open a window or delete controls
        // with neither left over.
        CControlUI* c = m_pEventClick;
        m_pEventClick = nullptr;
        ReleaseCapture();
        if (!c)
            return false;
        TEventUI e = MouseEvent(UIEVENT_BUTTONUP, pt, wParam, lParam);
        e.wKeyState = static_cast<WORD>(wParam);
        Dispatch(c, e);
        return false;
    }
    case WM_RBUTTONDOWN: {
        POINT pt = PointOf(lParam);
        m_ptLastMousePos = pt;
        CControlUI* c = FindControl(pt);
        if (!c)
            return false;
        if (c->IsKeyboardEnabled())
            c->SetFocus();
        TEventUI e = MouseEvent(UIEVENT_RBUTTONDOWN, pt, wParam, lParam);
        Dispatch(c, e);
        return false;
    }
    case WM_RBUTTONUP: {
        POINT pt = PointOf(lParam);
        m_ptLastMousePos = pt;
        CControlUI* c = FindControl(pt);
        if (!c)
            return false;
        TEventUI e = MouseEvent(UIEVENT_RBUTTONUP, pt, wParam, lParam);
        Dispatch(c, e);
        // The context menu request follows the release, like WM_CONTEXTMENU on Windows.
        c = FindControl(pt);
        // Looked up afresh, as the release handler may have removed or moved the control.
        if (!c)
            return false;
        TEventUI m = MouseEvent(UIEVENT_CONTEXTMENU, pt, 0, MAKELPARAM(pt.x, pt.y));
        Dispatch(c, m);
        return false;
    }
    case WM_MOUSEWHEEL: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Unlike the other mouse messages, WM_MOUSEWHEEL brings its point in screen coordinates.
        ScreenToClient(m_hWndPaint, &pt);
        m_ptLastMousePos = pt;
        CControlUI* c = FindControl(pt);
        if (!c)
            return false;
        TEventUI e = MouseEvent(UIEVENT_SCROLLWHEEL, pt, wParam,
                                static_cast<short>(HIWORD(wParam))); // the wheel delta, in 120ths
        Dispatch(c, e);
        return true;
    }
    case WM_SETCURSOR: {
        // The low word of lParam is the hit-test code; over borders and other parts outside the
        // client area the cursor is not the controls' to choose.
        if (LOWORD(static_cast<std::uintptr_t>(lParam)) != HTCLIENT)
            return false;
        CControlUI* c = FindControl(m_ptLastMousePos);
        if (!c || !(c->GetControlFlags() & UIFLAG_SETCURSOR))
            return false;
        TEventUI e;
        e.Type = UIEVENT_SETCURSOR;
        e.ptMouse = m_ptLastMousePos;
        Dispatch(c, e);
        lRes = TRUE;
        return true;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: {
        if (uMsg == WM_KEYDOWN && m_bFocusByMouse) {
            // The keyboard is in use: the focus shows again.
            m_bFocusByMouse = false;
            if (m_pFocus)
                m_pFocus->Invalidate();
        }
        // Tab moves the focus unless the focused control has UIFLAG_WANTRETURN, which then gets
        // the key itself. The 0x8000 bit of GetKeyState means the key is down, so holding Shift
        // turns the direction round.
        if (uMsg == WM_KEYDOWN && wParam == VK_TAB &&
            (!m_pFocus || !(m_pFocus->GetControlFlags() & UIFLAG_WANTRETURN))) {
            SetNextTabControl(!(GetKeyState(VK_SHIFT) & 0x8000));
            return true;
        }
        if (!m_pFocus)
            return false;
        if (uMsg == WM_KEYDOWN &&
            (wParam == VK_APPS || (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)))) {
            ContextMenuFromKeyboard();
            return true;
        }
        TEventUI e;
        e.Type = uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN : uMsg == WM_KEYUP ? UIEVENT_KEYUP : UIEVENT_CHAR;
        e.chKey = static_cast<char16_t>(wParam);
        e.ptMouse = m_ptLastMousePos;
        e.wParam = wParam;
        e.lParam = lParam;
        m_pEventKey = m_pFocus;
        Dispatch(m_pFocus, e);
        m_pEventKey = nullptr;
        return false;
    }
    case WM_GETMINMAXINFO: {
        // The skin's mininfo and maxinfo bound what the user can size the window to.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (!info)
            return false;
        // 0 means the skin sets no bound on that side, and the value already in info stays.
        if (m_skin.minWindow.cx > 0)
            info->ptMinTrackSize.x = m_skin.minWindow.cx;
        if (m_skin.minWindow.cy > 0)
            info->ptMinTrackSize.y = m_skin.minWindow.cy;
        if (m_skin.maxWindow.cx > 0)
            info->ptMaxTrackSize.x = m_skin.maxWindow.cx;
        if (m_skin.maxWindow.cy > 0)
            info->ptMaxTrackSize.y = m_skin.maxWindow.cy;
        return false;
    }
    case WM_CLOSE:
        // Edits hand back their text before the window goes.
        SetFocus(nullptr);
        return false;
    case WM_NCDESTROY:
        RemoveAllTimers();
        return false;
    default:
        return false;
    }
}

/*
 * Arranges a container's children along one axis, with the same routine for either direction.
 * StackChildren first collects the visible, non-floating children and adds up their fixed lengths
 * and paddings, then divides the remaining length among those without a length of their own, and
 * last walks the collected slots in order to position them. The layout's SetPos supplies the inset
 * rectangle and afterwards places the floating children, which the stacking leaves out.
 */
#include "ui/CVerticalLayoutUI.h"

#include <algorithm>

namespace tessaro::ui {

void StackChildren(CContainerUI& owner, const std::vector<CControlUI*>& items, const CRect& inner,
                   int childPadding, bool vertical, UINT crossAlign)
{
    auto along = [vertical](SIZE s) { return vertical ? s.cy : s.cx; };
    auto minAlong = [vertical](CControlUI* c) { return vertical ? c->GetMinHeight() : c->GetMinWidth(); };
    auto maxAlong = [vertical](CControlUI* c) { return vertical ? c->GetMaxHeight() : c->GetMaxWidth(); };
    auto minCross = [vertical](CControlUI* c) { return vertical ? c->GetMinWidth() : c->GetMinHeight(); };
    auto maxCross = [vertical](CControlUI* c) { return vertical ? c->GetMaxWidth() : c->GetMaxHeight(); };

    const int length = vertical ? inner.GetHeight() : inner.GetWidth();
    const int cross = vertical ? inner.GetWidth() : inner.GetHeight();
    SIZE avail{inner.GetWidth(), inner.GetHeight()};

    struct Slot {
        CControlUI* c;
        SIZE sz;
        RECT pad;
        bool flexible;
    };
    std::vector<Slot> slots;
    int fixedTotal = 0, flexCount = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        CControlUI* c = items[i];
        if (!c->IsVisible() || c->IsFloat())
            continue;
        Slot s{c, c->EstimateSize(avail), c->GetPadding(), false};
        int a = along(s.sz);
        // No length along the axis marks the child as flexible; its padding still counts as fixed
        // below.
        if (a <= 0) {
            s.flexible = true;
            ++flexCount;
        } else {
            // std::clamp needs an upper bound that is not below the lower one, so a maximum
            // smaller than the minimum gives way to the minimum.
            a = std::clamp(a, minAlong(c), std::max(minAlong(c), maxAlong(c)));
            (vertical ? s.sz.cy : s.sz.cx) = a;
            fixedTotal += a;
        }
        fixedTotal += vertical ? s.pad.top + s.pad.bottom : s.pad.left + s.pad.right;
        slots.push_back(s);
    }
    if (!slots.empty())
        fixedTotal += childPadding * static_cast<int>(slots.size() - 1);

    // Share what is left; a flexible child held by its minimum or maximum leaves the rest to the others.
    int remaining = std::max(0, length - fixedTotal);
    // -1 means not settled yet, since 0 is a valid settled length.
    std::vector<int> share(slots.size(), -1);
    // Each pass settles the children whose limits exclude the equal share, then divides again.
    // With 300 pixels, three flexible children and one maximum of 50, the first share of 100
    // settles that child at 50; the next pass offers 250 / 2 = 125 to the others and ends the loop
    // if their limits allow it.
    for (int pass = 0; pass < 3 && flexCount > 0; ++pass) {
        int each = remaining / flexCount;
        bool changed = false;
        for (size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i].flexible || share[i] >= 0)
                continue;
            CControlUI* c = slots[i].c;
            if (each < minAlong(c) || each > maxAlong(c)) {
                share[i] = std::clamp(each, minAlong(c), std::max(minAlong(c), maxAlong(c)));
                remaining = std::max(0, remaining - share[i]);
                --flexCount;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    int each = flexCount > 0 ? remaining / flexCount : 0;
    // Integer division leaves a remainder: 100 pixels for three children give 33 each and 1 extra.
    int extra = flexCount > 0 ? remaining - each * flexCount : 0;

    int pos = vertical ? inner.top : inner.left;
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        int a = along(s.sz);
        if (s.flexible) {
            if (share[i] >= 0)
                a = share[i];
            else {
                a = each;
                // The last flexible child takes the pixels that the division left over.
                bool lastFlex = true;
                for (size_t j = i + 1; j < slots.size(); ++j)
                    if (slots[j].flexible && share[j] < 0)
                        lastFlex = false;
                if (lastFlex)
                    a += extra;
            }
        }
        int padBefore = vertical ? s.pad.top : s.pad.left;
        int padAfter = vertical ? s.pad.bottom : s.pad.right;
        int crossBefore = vertical ? s.pad.left : s.pad.top;
        int crossAfter = vertical ? s.pad.right : s.pad.bottom;
        int crossAvail = std::max(0, cross - crossBefore - crossAfter);
        int cs = vertical ? s.sz.cx : s.sz.cy;
        if (cs <= 0)
            cs = crossAvail;
        // The limits apply first and the box last, so a minimum larger than the available space is
        // cut to it.
        cs = std::clamp(cs, minCross(s.c), std::max(minCross(s.c), maxCross(s.c)));
        cs = std::min(cs, crossAvail);
        int crossStart = (vertical ? inner.left : inner.top) + crossBefore;
        // Left and top are zero flags, so with no matching bit the child stays at the start edge.
        if (vertical ? (crossAlign & DT_CENTER) : (crossAlign & DT_VCENTER))
            crossStart += (crossAvail - cs) / 2;
        else if (vertical ? (crossAlign & DT_RIGHT) : (crossAlign & DT_BOTTOM))
            crossStart += crossAvail - cs;
        pos += padBefore;
        CRect rc = vertical ? CRect(crossStart, pos, crossStart + cs, pos + a)
                            : CRect(pos, crossStart, pos + a, crossStart + cs);
        s.c->SetPos(rc);
        pos += a + padAfter + childPadding;
    }
    (void)owner;
}

} // namespace tessaro::ui

void* CVerticalLayoutUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return CContainerUI::GetInterface(pstrName);
}

void CVerticalLayoutUI::SetPos(RECT rc)
{
    // The base call comes first because the inner area is derived from m_rcItem.
    CControlUI::SetPos(rc);
    CRect inner = m_rcItem;
    inner.Deflate(m_rcInset);
    tessaro::ui::StackChildren(*this, m_items, inner, m_iChildPadding, true, m_uChildAlign);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->IsVisible() && m_items[i]->IsFloat())
            SetFloatPos(static_cast<int>(i));
}

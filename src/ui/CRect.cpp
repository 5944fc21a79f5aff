/*
 * Edits the rectangle's four edges in place; no operation limits its result, so large insets can
 * leave right below left, which IsEmpty reports as empty.
 */
#include "ui/CRect.h"

#include <algorithm>
#include <utility>

void CRect::ResetOffset()
{
    // Width and height are taken before left and top are zeroed: (10,20,50,80) becomes
    // (0,0,40,60).
    right -= left;
    bottom -= top;
    left = top = 0;
}

void CRect::Normalize()
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

void CRect::Offset(int cx, int cy)
{
    left += cx;
    right += cx;
    top += cy;
    bottom += cy;
}

void CRect::Inflate(int cx, int cy)
{
    left -= cx;
    right += cx;
    top -= cy;
    bottom += cy;
}

void CRect::Deflate(int cx, int cy)
{
    Inflate(-cx, -cy);
}

void CRect::Deflate(const RECT& insets)
{
    left += insets.left;
    top += insets.top;
    right -= insets.right;
    bottom -= insets.bottom;
}

void CRect::Union(const CRect& other)
{
    if (other.IsEmpty())
        return;
    if (IsEmpty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

bool CRect::Intersect(const CRect& other)
{
    // Edges are exclusive, so (0,0,10,10) and (10,0,20,10) only touch: left and right both become
    // 10, and the result is empty.
    CRect r(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom));
    if (r.IsEmpty()) {
        Empty();
        return false;
    }
    *this = r;
    return true;
}

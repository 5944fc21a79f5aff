// The toolkit's rectangle: a RECT with the operations the layout needs. Right and bottom are
// exclusive, as on Windows.
#pragma once

#include "platform/qt/Window.h"

class CRect : public RECT {
public:
    CRect() = default;
    CRect(const RECT& src) : RECT(src) {}
    CRect(long l, long t, long r, long b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    int GetWidth() const { return static_cast<int>(right - left); }
    int GetHeight() const { return static_cast<int>(bottom - top); }
    void Empty() { left = top = right = bottom = 0; }
    bool IsNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Moves the rectangle so that its top-left corner is at the origin.
    void ResetOffset();
    void Normalize();
    void Offset(int cx, int cy);
    void Inflate(int cx, int cy);
    void Deflate(int cx, int cy);
    void Deflate(const RECT& insets); // each side moved inwards by its own inset
    // The smallest rectangle holding both; an empty one takes the other's place.
    void Union(const CRect& other);
    // The common part; false (and an empty rectangle) when there is none.
    bool Intersect(const CRect& other);
    bool PtInRect(POINT pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }
    bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }
};

inline bool IntersectRect(CRect* dest, const RECT& a, const RECT& b)
{
    *dest = CRect(a);
    return dest->Intersect(CRect(b));
}

#include "platform/qt/Dispatcher.h"
#include "platform/qt/PlatformWindow.h"
#include "platform/qt/Window.h"

#include <QRegion>

#include <cmath>

struct HRGN__ {
    QRegion region;
};

using tessaro::platform::FindWindow;
using tessaro::platform::IsUiThreadNow;
using tessaro::platform::OnUiThread;
using tessaro::platform::PlatformWindow;

namespace {

// As on Windows, a region's right and bottom coordinates are outside it.
QRegion RectRegion(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return {};
    return QRegion(left, top, right - left, bottom - top);
}

int KindOf(const QRegion& region)
{
    if (region.isEmpty())
        return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace

namespace tessaro::platform {

QRegion RoundedRectRegion(int w, int h, int ellipseWidth, int ellipseHeight)
{
    if (w <= 0 || h <= 0)
        return {};
    const int ew = std::min(ellipseWidth, w), eh = std::min(ellipseHeight, h);
    if (ew < 2 || eh < 2)
        return QRegion(0, 0, w, h);
    // A corner ellipse n pixels across runs through the centres of its outermost pixels (radius
    // (n - 1) / 2 about the middle of the corner box), as a pixel grid draws an ellipse; a quarter
    // pixel more keeps the pixels the curve just touches. A pixel stays when its centre is inside.
    // So even a 3 by 3 ellipse cuts the corner pixel, and wide and tall corners are cut alike.
    const double rx = (ew - 1) / 2.0 + 0.25, ry = (eh - 1) / 2.0 + 0.25;
    const double cx = (ew - 1) / 2.0, cy = (eh - 1) / 2.0;
    QRegion region;
    for (int row = 0; row < h; ++row) {
        const int fromEdge = std::min(row, h - 1 - row);
        int inset = 0;
        if (fromEdge < cy) {
            const double dy = cy - fromEdge;
            const double dx = rx * std::sqrt(std::max(0.0, 1.0 - (dy * dy) / (ry * ry)));
            // The first pixel index whose centre is within dx of the ellipse's middle.
            inset = std::max(0, static_cast<int>(std::ceil(cx - dx - 1e-9)));
        }
        if (w - 2 * inset > 0)
            region += QRect(inset, row, w - 2 * inset, 1);
    }
    return region;
}

} // namespace tessaro::platform

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    return new HRGN__{RectRegion(std::min(left, right), std::min(top, bottom), std::max(left, right),
                                 std::max(top, bottom))};
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    if (ellipseWidth == 0 || ellipseHeight == 0)
        return CreateRectRgn(left, top, right, bottom);
    // As on Windows, a rounded region stops one pixel short of its right and bottom coordinates
    // (callers pass the window size plus one to cover it exactly).
    const int w = right - left - 1, h = bottom - top - 1;
    if (w <= 0 || h <= 0)
        return new HRGN__{};
    QRegion region =
        tessaro::platform::RoundedRectRegion(w, h, std::abs(ellipseWidth), std::abs(ellipseHeight));
    region.translate(left, top);
    return new HRGN__{region};
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode)
{
    if (!dest || !src1)
        return 0;
    const QRegion a = src1->region;
    if (mode == RGN_COPY) {
        dest->region = a;
        return KindOf(dest->region);
    }
    if (!src2)
        return 0;
    const QRegion b = src2->region;
    switch (mode) {
    case RGN_AND:
        dest->region = a.intersected(b);
        break;
    case RGN_OR:
        dest->region = a.united(b);
        break;
    case RGN_XOR:
        dest->region = a.xored(b);
        break;
    case RGN_DIFF:
        dest->region = a.subtracted(b);
        break;
    default:
        return 0;
    }
    return KindOf(dest->region);
}

BOOL DeleteObject(HRGN region)
{
    if (!region)
        return FALSE;
    delete region;
    return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return SetWindowRgn(hwnd, region, redraw); }, 0);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return 0; // the caller keeps the region
    if (region) {
        pw->region = region->region;
        pw->hasRegion = true;
        pw->setMask(pw->region);
        delete region;
    } else {
        pw->region = QRegion();
        pw->hasRegion = false;
        pw->clearMask();
    }
    if (redraw)
        pw->update();
    return 1;
}

BOOL WindowHasRegion(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return WindowHasRegion(hwnd); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    return pw && pw->hasRegion ? TRUE : FALSE;
}

BOOL PtInWindowRegion(HWND hwnd, POINT clientPoint)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return PtInWindowRegion(hwnd, clientPoint); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return FALSE;
    if (!pw->hasRegion)
        return TRUE;
    return pw->region.contains(QPoint(static_cast<int>(clientPoint.x), static_cast<int>(clientPoint.y)))
               ? TRUE
               : FALSE;
}

#pragma once
// A map canvas without a frame for the layer tests: a back buffer of the
// given size showing a world rectangle with y growing northwards, so that
// world (x, y) lands on device (x - left, top - y) when one world unit is
// one pixel.

#include "viewer/canvas/draw_ctrl.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace shapetest {

class TestView : public CDrawCtrl {
public:
    TestView(int width, int height, double left, double bottom, double right, double top)
    {
        resize(width, height);
        UpPlus = 1;
        EXPECT_EQ(CreateBackBuffer(GetWindowDC(), RECT{0, 0, width, height}), TRUE);
        SetWorldRect(left, top, right, bottom);
    }

    void Fill(QRgb color)
    {
        QPainter* painter = GetBackBufferDC()->Painter();
        ASSERT_NE(painter, nullptr);
        painter->fillRect(0, 0, ViewWidth, ViewHeight, QColor::fromRgb(color));
    }

    // The back buffer as drawn so far.
    QImage Buffer()
    {
        GetBackBufferDC()->EndPainting();
        return BackBuffer().copy();
    }

    QRgb Pixel(int x, int y) { return Buffer().pixel(x, y) & 0xFFFFFF; }

protected:
    void OnDraw(DeviceContext*) override {}
};

// The COLORREF as the back buffer's pixel value.
inline QRgb Rgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF;
}

} // namespace shapetest

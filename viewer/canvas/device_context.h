#pragma once
// A drawing target as the canvas and the layers see it: a paint device with
// its resolution and whether it is a printer, and a painter on it. The
// painter is either borrowed from the caller or begun on first use and ended
// with the context (or by EndPainting, before the surface is resized or
// reallocated). Where the painting goes may differ from the device that is
// measured: the canvas's window context measures the widget and paints on
// the layer that the widget shows over its back buffer.

#include "platform/system/win_types.h"

#include <QColor>
#include <Qt>

#include <functional>
#include <memory>

class QPainter;
class QPaintDevice;

class DeviceContext {
public:
    // Measures and paints the same device (an image, a printer).
    explicit DeviceContext(QPaintDevice* device);
    // Measures `device`, paints on `surface`.
    DeviceContext(QPaintDevice* device, QPaintDevice* surface);
    // Borrows an active painter; its device is measured.
    explicit DeviceContext(QPainter* painter);
    ~DeviceContext();

    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    QPaintDevice* Device() const { return m_device; }

    // Null when the surface cannot be painted (a null image, no surface).
    QPainter* Painter();
    bool IsPainting() const;
    // Ends a painter begun here; a borrowed painter is left alone.
    void EndPainting();

    // Called before a painter is begun, so that the owner can make sure the
    // surface exists and has the right size.
    void SetBeforePaint(std::function<void()> hook) { m_beforePaint = std::move(hook); }

    // A printer: its resolution measures paper, and the canvas draws on it
    // directly instead of through the back buffer.
    bool IsPrinting() const;
    // Logical dots per inch; 0 when the device has none.
    int LogicalDpiX() const;
    int LogicalDpiY() const;

private:
    QPaintDevice* m_device = nullptr;
    QPaintDevice* m_surface = nullptr;
    QPainter* m_borrowed = nullptr;
    std::unique_ptr<QPainter> m_owned;
    std::function<void()> m_beforePaint;
};

// COLORREF (0x00BBGGRR) as the painter's colour.
inline QColor ColorFromRef(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

// The platform's pen styles (0 solid, 1 dash, 2 dot, 3 dash-dot,
// 4 dash-dot-dot, 5 none) as the painter's; another value draws solid.
inline Qt::PenStyle QtPenStyle(int style)
{
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

/*
 * Resolution queries go to m_device and painting goes to m_surface. Painter begins an owned
 * painter on demand and returns the same one until EndPainting or the destructor ends it; a
 * borrowed painter takes precedence.
 */
#include "viewer/canvas/device_context.h"

#include <QPaintDevice>
#include <QPainter>

DeviceContext::DeviceContext(QPaintDevice* device)
    : DeviceContext(device, device)
{
}

DeviceContext::DeviceContext(QPaintDevice* device, QPaintDevice* surface)
    : m_device(device)
    , m_surface(surface)
{
}

DeviceContext::DeviceContext(QPainter* painter)
    : m_device(painter ? painter->device() : nullptr)
    , m_surface(m_device)
    , m_borrowed(painter)
{
}

DeviceContext::~DeviceContext()
{
    EndPainting();
}

QPainter* DeviceContext::Painter()
{
    if (m_borrowed)
        return m_borrowed;
    if (m_owned)
        return m_owned.get();
    // Runs before the surface is painted on, while it may still be resized.
    if (m_beforePaint)
        m_beforePaint();
    if (!m_surface)
        return nullptr;
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(m_surface))
        return nullptr;
    // Stored only after begin succeeds, so a failure leaves IsPainting false and the next call
    // tries again.
    m_owned = std::move(painter);
    return m_owned.get();
}

bool DeviceContext::IsPainting() const
{
    return m_borrowed || m_owned;
}

void DeviceContext::EndPainting()
{
    if (m_owned) {
        m_owned->end();
        m_owned.reset();
    }
}

bool DeviceContext::IsPrinting() const
{
    return m_device && m_device->devType() == QInternal::Printer;
}

int DeviceContext::LogicalDpiX() const
{
    return m_device ? m_device->logicalDpiX() : 0;
}

int DeviceContext::LogicalDpiY() const
{
    return m_device ? m_device->logicalDpiY() : 0;
}

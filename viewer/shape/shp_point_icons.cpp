/*
 * Reads the images of an icon file into memory and draws the selected one stretched into a
 * rectangle. LoadFile empties the group before reading, but neither it nor Clear touches
 * CurrentIndex; the index is checked at each draw, so it may be set before or after loading.
 */
#include "viewer/shape/shp_point_icons.h"

#include "viewer/canvas/device_context.h"

#include <QImageReader>
#include <QPainter>

void CIcon::Draw(DeviceContext* dc, int x, int y, int width, int height) const
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter || m_image.isNull())
        return;
    QImage image = m_image.convertToFormat(QImage::Format_ARGB32);
    if (dc->IsPrinting()) {
        // Clears white to fully transparent on the converted copy, so m_image keeps its white for
        // the screen. The mask ignores alpha.
        for (int row = 0; row < image.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
            for (int column = 0; column < image.width(); ++column)
                if ((line[column] & 0xFFFFFF) == 0xFFFFFF)
                    line[column] = 0;
        }
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRect(x, y, width, height), image);
    painter->restore();
}

int CGroupIcon::LoadFile(const std::string& path)
{
    Clear();
    QImageReader reader(QString::fromStdString(path));
    reader.setDecideFormatFromContent(true);
    const int count = reader.imageCount();
    // A reader that reports no count still gets one attempt. Images read before a failure are
    // kept.
    for (int i = 0; i < std::max(count, 1); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        QImage image = reader.read();
        if (image.isNull())
            break;
        m_icons.emplace_back(std::move(image));
    }
    return m_icons.empty() ? 0 : 1;
}

void CGroupIcon::Clear()
{
    m_icons.clear();
}

const CIcon* CGroupIcon::GetCurrentIcon() const
{
    if (CurrentIndex < 0 || CurrentIndex >= Count())
        return nullptr;
    // Points into m_icons, so LoadFile and Clear make it invalid.
    return &m_icons[static_cast<std::size_t>(CurrentIndex)];
}

void CGroupIcon::Draw(DeviceContext* dc, int x, int y, int width, int height) const
{
    if (const CIcon* icon = GetCurrentIcon())
        icon->Draw(dc, x, y, width, height);
}

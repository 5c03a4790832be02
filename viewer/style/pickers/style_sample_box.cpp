/*
 * Sends both screen painting and Render through PaintSample, so the image shows what the widget
 * paints.
 */
#include "viewer/style/pickers/style_sample_box.h"

#include <QImage>
#include <QPainter>

StyleSampleBox::StyleSampleBox(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void StyleSampleBox::PaintSample(QPainter& painter) const
{
    const QRect area = rect();
    // Covers every pixel, which Render relies on: its new image starts uninitialised.
    painter.fillRect(area, palette().color(QPalette::Button));
    if (m_drawer)
        m_drawer(painter, area);
}

QImage StyleSampleBox::Render() const
{
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    PaintSample(painter);
    return image;
}

void StyleSampleBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintSample(painter);
}

/*
 * Paints a push button with a swatch of its COLORREF and routes dialog choices through Choose,
 * which stores the colour before signalling it.
 */
#include "tools/raster/colours/colour_picker.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>

namespace raster {

CColourPicker::CColourPicker(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, [this] {
        const QColor current(m_colour & 0xFF, (m_colour >> 8) & 0xFF, (m_colour >> 16) & 0xFF);
        const QColor chosen = QColorDialog::getColor(current, this);
        // Cancelling the dialog returns an invalid colour, which leaves the swatch unchanged and
        // signals nothing.
        if (chosen.isValid())
            Choose(RGB(chosen.red(), chosen.green(), chosen.blue()));
    });
}

void CColourPicker::SetColour(COLORREF colour)
{
    m_colour = colour;
    update();
}

void CColourPicker::Choose(COLORREF colour)
{
    SetColour(colour);
    emit SelEndOk(colour);
}

void CColourPicker::paintEvent(QPaintEvent* event)
{
    // The button is drawn first; the swatch then covers its face inside the margins.
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QRect swatch = rect().adjusted(5, 4, -5, -4);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(m_colour & 0xFF, (m_colour >> 8) & 0xFF, (m_colour >> 16) & 0xFF));
    painter.drawRect(swatch);
}

} // namespace raster

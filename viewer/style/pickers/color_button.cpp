/*
 * Shows the current colour as a swatch on a button bevel. A click opens the colour dialog, and an
 * accepted colour goes through Choose, which stores it, repaints and emits the signal.
 */
#include "viewer/style/pickers/color_button.h"

#include "viewer/style/pickers/style_pens.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &CColorButton::PickWithDialog);
}

void CColorButton::SetColor(COLORREF color)
{
    // Drops the top byte, so GetColor and ColourChosen carry just the three colour bytes.
    m_color = color & 0xFFFFFF;
    update();
}

void CColorButton::Choose(COLORREF color)
{
    SetColor(color);
    emit ColourChosen(m_color);
}

void CColorButton::PickWithDialog()
{
    const QColor chosen = QColorDialog::getColor(SampleColor(m_color), this);
    // A cancelled dialog returns an invalid colour; the old one then stays and nothing is emitted.
    if (chosen.isValid())
        Choose(RGB(chosen.red(), chosen.green(), chosen.blue()));
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    // The one-pixel outline reaches a pixel past the rectangle at the right and bottom, so 5 there
    // leaves the same 4-pixel margin as at the left and top.
    const QRect swatch = rect().adjusted(4, 4, -5, -5);
    painter.setPen(isEnabled() ? Qt::black : Qt::gray);
    painter.setBrush(isEnabled() ? SampleColor(m_color) : palette().color(QPalette::Button));
    painter.drawRect(swatch);
}

/*
 * Paints a push button in a freely chosen face colour, with its frame, caption and focus mark
 * drawn by hand, and converts between packed colour values and QColor. The button keeps its
 * colours packed and converts them while painting.
 */
#include "apps/sheetwarp/color_button.h"

#include <QPainter>
#include <QPalette>

namespace sheetwarp_app {

QColor ColourFromValue(unsigned value)
{
    // Red sits in the lowest byte: 0x00336699 gives red 153, green 102 and blue 51. The top byte
    // is ignored.
    return QColor(static_cast<int>(value & 0xff), static_cast<int>((value >> 8) & 0xff),
                  static_cast<int>((value >> 16) & 0xff));
}

// The inverse of ColourFromValue; alpha is dropped and the top byte stays zero.
unsigned ValueFromColour(const QColor& colour)
{
    return static_cast<unsigned>(colour.red()) | (static_cast<unsigned>(colour.green()) << 8) |
           (static_cast<unsigned>(colour.blue()) << 16);
}

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent)
{
    const QPalette p = palette();
    text_ = ValueFromColour(p.color(QPalette::ButtonText));
    face_ = ValueFromColour(p.color(QPalette::Button));
}

void CColorButton::SetColours(unsigned textColour, unsigned faceColour)
{
    text_ = textColour;
    face_ = faceColour;
    update();
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette p = palette();
    const QRect r = rect();
    painter.fillRect(r, isEnabled() ? ColourFromValue(face_) : p.color(QPalette::Button));
    // The bottom and right lines come second, so they own the two corners shared with the top and
    // left lines.
    auto frame = [&](const QRect& box, const QColor& topLeft, const QColor& bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
    };
    const QRect inner = r.adjusted(1, 1, -1, -1);
    if (isDown()) {
        frame(r, p.color(QPalette::Shadow), p.color(QPalette::Shadow));
        frame(inner, p.color(QPalette::Dark), p.color(QPalette::Dark));
    } else {
        // The focus outline takes the outermost pixel, and the raised edge moves in by one to stay
        // visible.
        QRect raised = r;
        if (hasFocus()) {
            frame(r, Qt::black, Qt::black);
            raised = inner;
        }
        frame(raised, p.color(QPalette::Light), p.color(QPalette::Shadow));
        frame(raised.adjusted(1, 1, -1, -1), p.color(QPalette::Midlight), p.color(QPalette::Dark));
    }
    if (!text().isEmpty()) {
        // The caption rests one pixel up and left, so pressing seems to push it in.
        const QRect t = isDown() ? r : r.translated(-1, -1);
        painter.setPen(isEnabled() ? ColourFromValue(text_) : QColor(128, 128, 128));
        painter.drawText(t.adjusted(3, 0, -3, 0), Qt::AlignCenter, text());
    }
    if (hasFocus()) {
        painter.setPen(QPen(p.color(QPalette::WindowText), 1, Qt::DotLine));
        // A one-pixel pen draws one pixel past the width and height, so -5 leaves the same
        // four-pixel gap as on the left and top.
        painter.drawRect(r.adjusted(4, 4, -5, -5));
    }
}

} // namespace sheetwarp_app

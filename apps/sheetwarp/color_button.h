#pragma once
// CColorButton: the swatch of one layer colour, a push button painted in its
// face colour with a raised, pressed or focused frame.

#include <QPushButton>

namespace sheetwarp_app {

class CColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit CColorButton(QWidget* parent = nullptr);

    // Colours as 0x00BBGGRR.
    void SetColours(unsigned textColour, unsigned faceColour);
    unsigned FaceColour() const { return face_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned text_;
    unsigned face_;
};

// A 0x00BBGGRR value as a colour.
QColor ColourFromValue(unsigned value);
unsigned ValueFromColour(const QColor& colour);

} // namespace sheetwarp_app

#pragma once
// A button that shows a colour; a click opens the desktop's colour dialog and
// a colour chosen there with OK becomes the button's colour and is reported
// by SelEndOk. Setting the colour from code reports nothing.

#include "platform/system/win_types.h"

#include <QPushButton>

namespace raster {

class CColourPicker : public QPushButton {
    Q_OBJECT
public:
    explicit CColourPicker(QWidget* parent = nullptr);

    COLORREF GetColour() const { return m_colour; }
    void SetColour(COLORREF colour);
    // As an OK in the colour dialog.
    void Choose(COLORREF colour);

signals:
    void SelEndOk(COLORREF colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_colour = 0;
};

} // namespace raster

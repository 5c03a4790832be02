#pragma once
// A push button showing a colour; a click lets the user pick another with the
// desktop's colour dialog. A colour chosen there (or through Choose) becomes
// the button's colour and is reported by ColourChosen, the point at which the
// style dialogs read their colour fields.

#include "platform/system/win_types.h"

#include <QPushButton>

class CColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit CColorButton(QWidget* parent = nullptr);

    COLORREF GetColor() const { return m_color; }
    // Shows the colour; reports nothing.
    void SetColor(COLORREF color);
    // As a choice in the colour dialog: sets the colour and reports it.
    void Choose(COLORREF color);

signals:
    void ColourChosen(COLORREF color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PickWithDialog();

    COLORREF m_color = 0;
};

#pragma once
// Base of the report lists whose rows preview a style: the dialogs fill them
// with text only, and the list decides by column which cells it draws as
// pictures. A sample cell shows its number at the left and the picture of
// that style beside it; a colour cell holds its colour as hexadecimal text
// ("0x%06x") and is filled with it, the text in the inverse colour. Rows
// alternate light grey (first row) and the window colour; a selected row is
// highlighted and keeps the window-text colour.

#include <QStyledItemDelegate>
#include <QTreeWidget>

enum class StyleListCell {
    Plain,
    LineStyle,
    LineWidth,
    FillStyle,
    Colour,
    Symbol,
};

class COwnerDrawStyleList : public QTreeWidget {
    Q_OBJECT
public:
    explicit COwnerDrawStyleList(QWidget* parent = nullptr);

    // What the list draws in `column`.
    virtual StyleListCell CellOf(int column) const = 0;
    // Draws the picture of a sample cell; the default draws nothing.
    virtual void DrawSample(QPainter& painter, StyleListCell kind, const QRect& area, int value) const;

    // Paints one cell as the list shows it (the delegate's work).
    void PaintCell(QPainter& painter, const QRect& cell, int row, int column, bool selected) const;

protected:
    // How far the text of a column is moved in from the cell's left edge.
    virtual int TextIndent(int column) const;
    // Margin of the text above the cell's bottom.
    virtual int TextBottomMargin() const { return 0; }
    // Plain text keeps the painter's colour instead of the window-text colour.
    virtual bool KeepsPainterTextColour() const { return false; }
    // Bottom inset of the sample area.
    virtual int SampleBottomInset() const { return 0; }
};

// The colour cells' text as a colour: hexadecimal, "0x" allowed; anything
// else reads as black.
unsigned int StyleListColour(const QString& text);

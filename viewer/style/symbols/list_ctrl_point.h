#pragma once
// The class list of the point classification: the symbol column drawn with
// the symbol picker in its current mode, the next three columns indented
// past the picture, once the owner has set the drawer and the mode (0: the
// symbol in column 3; 1: in column 4). Text keeps the painter's colour.

#include "viewer/style/pickers/owner_draw_list.h"

class CPickerIconStyle;

class CListCtrlPoint : public COwnerDrawStyleList {
    Q_OBJECT
public:
    explicit CListCtrlPoint(QWidget* parent = nullptr);

    // Modes other than 0 and 1 keep the columns as they were.
    void SetDrawer(CPickerIconStyle* picker, int mode);

    StyleListCell CellOf(int column) const override;
    void DrawSample(QPainter& painter, StyleListCell kind, const QRect& area, int value) const override;

protected:
    int TextIndent(int column) const override;
    bool KeepsPainterTextColour() const override { return true; }
    int SampleBottomInset() const override { return 2; }

private:
    CPickerIconStyle* m_drawer = nullptr;
    int m_symbolColumn = -1;
    int m_indented[3] = {-1, -1, -1};
};

#pragma once
// The class list of the polygon classification: fill style and colour
// columns drawn as pictures once the owner has set the drawer and the mode
// (0: samples from column 3; 1: one column further on).

#include "viewer/style/pickers/owner_draw_list.h"

class CPickerFillStyle;

class CListCtrlPolygon : public COwnerDrawStyleList {
    Q_OBJECT
public:
    explicit CListCtrlPolygon(QWidget* parent = nullptr);

    // Modes other than 0 and 1 keep the columns as they were.
    void SetDrawer(CPickerFillStyle* picker, int mode);

    StyleListCell CellOf(int column) const override;
    void DrawSample(QPainter& painter, StyleListCell kind, const QRect& area, int value) const override;

private:
    CPickerFillStyle* m_drawer = nullptr;
    int m_fillColumn = -1;
    int m_colourColumn = -1;
};

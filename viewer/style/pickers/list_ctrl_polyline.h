#pragma once
// The class list of the polyline classification: line style, line width,
// colour, back width and back colour columns drawn as pictures once the
// owner has set the drawer and the mode (0: one class per value, samples
// from column 3; 1: classes by value ranges, one column further on).

#include "viewer/style/pickers/owner_draw_list.h"

class CPickerLineStyle;
class CPickerLineWidth;

class CListCtrlPolyline : public COwnerDrawStyleList {
    Q_OBJECT
public:
    explicit CListCtrlPolyline(QWidget* parent = nullptr);

    // Modes other than 0 and 1 keep the columns as they were.
    void SetDrawer(CPickerLineStyle* picker, int mode);
    void SetWidthDrawer(CPickerLineWidth* drawer);

    StyleListCell CellOf(int column) const override;
    void DrawSample(QPainter& painter, StyleListCell kind, const QRect& area, int value) const override;

private:
    CPickerLineStyle* m_drawer = nullptr;
    CPickerLineWidth* m_widthDrawer = nullptr;
    int m_styleColumn = -1;
    int m_widthColumn = -1;
    int m_colourColumn = -1;
    int m_backWidthColumn = -1;
    int m_backColourColumn = -1;
};

#pragma once
// The per-feature font list of the text layer: plain text, except the
// columns headed "tcolor" and "tbkcolor" (any letter case; the last column
// of each name counts, never the first column), which are colour cells.

#include "viewer/style/pickers/owner_draw_list.h"

class CListCtrlText : public COwnerDrawStyleList {
    Q_OBJECT
public:
    explicit CListCtrlText(QWidget* parent = nullptr);

    StyleListCell CellOf(int column) const override;

protected:
    int TextBottomMargin() const override { return 2; }
};

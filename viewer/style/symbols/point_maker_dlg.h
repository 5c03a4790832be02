#pragma once
// The marker page of the point symbol dialog (template 166): one of the
// eight marker shapes with its size, outline width and colour and fill.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

class CColorButton;
class StyleSampleBox;
class SymbolListView;

// The names of marker shapes 0-7.
const QStringList& MarkerNames();

// A marker shape (0..7; others draw nothing) of radius r about (x, y) with the
// painter's pen and brush, as the point layers draw their markers.
void DrawMarkerShape(QPainter& painter, int x, int y, int r, int shape);

class CPointMakerDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CPointMakerDlg(QWidget* parent = nullptr);

    int LineWidth = 1;
    int MarkerPointID = 0;
    int MarkerSize = 5;
    COLORREF LineColor = 0;
    COLORREF FillColor = RGB(255, 255, 255);

    void SelectItem(int index);
    StyleSampleBox* Sample() const { return m_sample; }

protected:
    bool OnInitDialog() override;

private:
    void Changed();

    SymbolListView* m_list = nullptr;
    CColorButton* m_lineColor = nullptr;
    CColorButton* m_fillColor = nullptr;
    StyleSampleBox* m_sample = nullptr;
};

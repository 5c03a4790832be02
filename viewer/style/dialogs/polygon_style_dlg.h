#pragma once
// The polygon style dialog (template 160): outline style, width and colour,
// one of the 44 fill styles (solid, none, six hatches, 36 patterns) chosen
// from a list of pictures or by name, the fill's foreground and background
// colours and whether its background is transparent; a sample shows the
// current settings.
//
// The caller fills the seven public values, runs DoModal and takes them back
// unless it ended with IDCANCEL (the polygon brush then follows BrushStyle,
// ApplyFillStyle).

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

class CColorButton;
class CPickerLineStyle;
class CPickerLineWidth;
class StylePictureList;
class StyleSampleBox;

// The polygon sample: the rectangle `box` inset by 5 pixels, outlined and
// filled as a polygon layer with these settings fills. With a transparent
// background a pattern is combined with what lies beneath (white pattern
// pixels leave it as it is). A style outside 0..43 draws no fill.
void DrawPolygonSample(QPainter& painter, const QRect& box, int penStyle, int penWidth, COLORREF penColor,
                       int brushStyle, COLORREF brushColor, COLORREF brushBKColor, int brushBKMode);

class PolygonStyleDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit PolygonStyleDlg(QWidget* parent = nullptr);

    int PenStyle = 0;
    int PenWidth = 1;
    COLORREF PenColor = 0;
    int BrushStyle = 1;
    COLORREF BrushColor = 0;
    COLORREF BrushBKColor = RGB(255, 255, 255);
    int BrushBKMode = 1;

    static constexpr int FillCount = 44;
    static constexpr int PictureWidth = 40;
    static constexpr int PictureHeight = 32;

    StyleSampleBox* Sample() const { return m_sample; }

protected:
    bool OnInitDialog() override;

private:
    void SetBrushStyle(int style);
    void RedrawSample();

    StylePictureList* m_fillList = nullptr;
    CPickerLineStyle* m_lineStyle = nullptr;
    CPickerLineWidth* m_lineWidth = nullptr;
    CColorButton* m_lineColor = nullptr;
    CColorButton* m_foreColor = nullptr;
    CColorButton* m_backColor = nullptr;
    StyleSampleBox* m_sample = nullptr;
};

#pragma once
// The polygon classification dialog (189, "ポリゴン分類/段階描画設定"): the
// classified polygon layer's field and mode, its classes with a fill style
// ("模様") and a colour ("前景色") each, new class colours from a colour
// ramp, and the layer's outline and fill settings.
//
// New classes take fill style BrushStyle when BrushStyleFix is 1, else row
// modulo 44, and colour BrushColor when both LineColorFix and BrushColorFix
// are 1, else the ramp's colour of the row (the colour fills and outlines a
// class unless the matching flag is set). The rest as CClassifyRampDlg.

#include "viewer/style/classify/classify_ramp_dlg.h"

class CColorButton;
class CListCtrlPolygon;
class CPickerFillStyle;

inline constexpr int IDD_POLYGON_CLASSIFY = 189;
inline constexpr int IDC_PGCF_MODE = 1078;
inline constexpr int IDC_PGCF_FIELD = 1079;
inline constexpr int IDC_PGCF_RAMP = 1084;
inline constexpr int IDC_PGCF_COUNT = 1154;
inline constexpr int IDC_PGCF_COUNT_UNIT = 1156;
inline constexpr int IDC_PGCF_LINE_STYLE = 1081;
inline constexpr int IDC_PGCF_LINE_WIDTH = 1082;
inline constexpr int IDC_PGCF_LINE_COLOR = 1083;
inline constexpr int IDC_PGCF_LINE_COLOR_FIX = 1089;
inline constexpr int IDC_PGCF_FILL_STYLE = 1090;
inline constexpr int IDC_PGCF_FILL_STYLE_FIX = 1092;
inline constexpr int IDC_PGCF_FORE_COLOR = 1085;
inline constexpr int IDC_PGCF_FORE_COLOR_FIX = 1091;
inline constexpr int IDC_PGCF_BACK_COLOR = 1086;
inline constexpr int IDC_PGCF_TRANSPARENT = 1087;
inline constexpr int IDC_PGCF_LIST = 1088;
inline constexpr int IDC_PGCF_EDITOR = 1155;

class CPolygonClassifyDlg : public CClassifyRampDlg {
    Q_OBJECT
public:
    explicit CPolygonClassifyDlg(QWidget* parent = nullptr);

    int BrushColorFix = 1;
    int BrushStyleFix = 1;
    int BrushStyle = 0;
    COLORREF BrushColor = 0;
    COLORREF BrushBKColor = RGB(255, 255, 255); // the back colour button's
    int BrushBKMode = 1;

    void OnPickerChosen() override;
    void OnColourChosen() override;

    CPickerFillStyle* FillStylePicker() const { return m_fillStyle; }
    CColorButton* ForeColourButton() const { return m_foreColour; }
    int PatternColumn() const { return FirstSymbolColumn(); }
    int ColourColumn() const { return FirstSymbolColumn() + 1; }

protected:
    void InitSymbolControls() override;
    void SymbolColumns(QStringList& headings, QList<int>& widths) const override;
    void SetListDrawer() override;
    void NewSymbolCells(QStringList& cells, int row, int count) const override;
    void StoredSymbolCells(QStringList& cells, const ClassifyItem& item) const override;
    void ReadSymbolCells(ClassifyItem& item, int row) const override;
    void ShowRowSymbols(int row, int columns) override;

private:
    CListCtrlPolygon* m_list = nullptr;
    CPickerFillStyle* m_fillStyle = nullptr;
    CColorButton* m_foreColour = nullptr;
};

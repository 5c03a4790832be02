#pragma once
// The polygon classification dialog (189, "ポリゴン分類/段階描画設定"): the
// classified polygon layer's field and mode, its classes with a fill style
// ("模様") and a colour ("前景色") each, new class colours from a colour
// ramp, and the layer's outline and fill settings.
//
// New classes take fill style BrushStyle when BrushStyleFix is 1, else row
// modulo 44, and colour BrushColor when both LineColorFix and BrushColorFix
// are 1, else the ramp's colour of the row (the colour fills and outlines a
// class unless the matching flag is set). The rest as CClassfyRampDlg.

#include "viewer/style/classify/classfy_ramp_dlg.h"

class CColorButton;
class CListCtrlPlygon;
class CPickerFillStyle;
class CPickerLineStyle;
class CPickerLineWidth;

inline constexpr int IDD_POLYGON_CLASSFY = 189;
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

class CPolygonClassfyDlg : public CClassfyRampDlg {
    Q_OBJECT
public:
    explicit CPolygonClassfyDlg(QWidget* parent = nullptr);

    int BrushColorFix = 1;
    int BrushStyleFix = 1;
    int LineColorFix = 1;
    int PenStyle = 0;
    int PenWidth = 1;
    COLORREF PenColor = 0;
    int BrushStyle = 0;
    COLORREF BrushColor = 0;
    COLORREF BrushBKColor = RGB(255, 255, 255);
    int BrushBKMode = 1;

    void SelectClassRow(int row) override;
    // A picker choice ended; a colour button reported a choice.
    void OnPickerChosen();
    void OnColourChosen();

    CPickerLineStyle* LineStylePicker() const { return m_lineStyle; }
    CPickerLineWidth* LineWidthPicker() const { return m_lineWidth; }
    CPickerFillStyle* FillStylePicker() const { return m_fillStyle; }
    CColorButton* LineColourButton() const { return m_lineColour; }
    CColorButton* ForeColourButton() const { return m_foreColour; }
    CColorButton* BackColourButton() const { return m_backColour; }
    int PatternColumn() const { return FirstSymbolColumn(); }
    int ColourColumn() const { return FirstSymbolColumn() + 1; }

protected:
    void InitSymbolControls() override;
    void SymbolColumns(QStringList& headings, QList<int>& widths) const override;
    void SetListDrawer() override;
    void NewSymbolCells(QStringList& cells, int row, int count) const override;
    void StoredSymbolCells(QStringList& cells, const ClassfyItem& item) const override;
    void ReadSymbolCells(ClassfyItem& item, int row) const override;

private:
    CListCtrlPlygon* m_list = nullptr;
    CPickerLineStyle* m_lineStyle = nullptr;
    CPickerLineWidth* m_lineWidth = nullptr;
    CPickerFillStyle* m_fillStyle = nullptr;
    CColorButton* m_lineColour = nullptr;
    CColorButton* m_foreColour = nullptr;
    CColorButton* m_backColour = nullptr;
};

// "0x%06x", the colour cells' text.
QString ClassColourText(COLORREF colour);

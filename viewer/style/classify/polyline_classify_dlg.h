#pragma once
// The polyline classification dialog (190, "ポリラン分類/段階描画設定"): the
// classified polyline layer's field and mode and its classes, each with a
// line style (0..13), a line width, a line colour, a fill width and a fill
// colour (the last two drawn by the two-colour styles); line colours of new
// classes come from a colour ramp.
//
// New classes take style PenStyle when LineStyleFix is 1, else row modulo
// 14; width PenWidth when LineWidthFix is 1, else row modulo 2; line colour
// PenColor when LineColorFix is 1, else the ramp's colour of the row; fill
// width PenBWidth; fill colour PenBColor when LineBColorFix is 1, else
// white. LineBWidthFix and LineBColorFix have no boxes and go back as they
// came. The rest as CClassifyRampDlg.

#include "viewer/style/classify/classify_ramp_dlg.h"

class CListCtrlPolyline;

inline constexpr int IDD_POLYLINE_CLASSIFY = 190;
inline constexpr int IDC_PLCF_MODE = 1098;
inline constexpr int IDC_PLCF_FIELD = 1099;
inline constexpr int IDC_PLCF_RAMP = 1100;
inline constexpr int IDC_PLCF_COUNT = 1158;
inline constexpr int IDC_PLCF_COUNT_UNIT = 1159;
inline constexpr int IDC_PLCF_LINE_STYLE = 1101;
inline constexpr int IDC_PLCF_LINE_STYLE_FIX = 1105;
inline constexpr int IDC_PLCF_LINE_WIDTH = 1102;
inline constexpr int IDC_PLCF_LINE_WIDTH_FIX = 1109;
inline constexpr int IDC_PLCF_LINE_COLOR = 1103;
inline constexpr int IDC_PLCF_LINE_COLOR_FIX = 1104;
inline constexpr int IDC_PLCF_BACK_WIDTH = 1195;
inline constexpr int IDC_PLCF_BACK_COLOR = 1106;
inline constexpr int IDC_PLCF_OPTION = 1107;
inline constexpr int IDC_PLCF_OPTION_LABEL = 1196;
inline constexpr int IDC_PLCF_LIST = 1108;
inline constexpr int IDC_PLCF_EDITOR = 1157;

class CPolylineClassifyDlg : public CClassifyRampDlg {
    Q_OBJECT
public:
    explicit CPolylineClassifyDlg(QWidget* parent = nullptr);

    // Beside the ramp dialog's PenStyle (the line style 0..14), PenWidth,
    // PenColor and LineColorFix.
    int LineStyleFix = 1;
    int LineWidthFix = 1;
    int LineBWidthFix = 0;
    int LineBColorFix = 0;
    int PenBWidth = 0;
    COLORREF PenBColor = RGB(255, 255, 0); // the back colour button's
    int PenOption = 0;

    void OnPickerChosen() override;
    void OnColourChosen() override;
    // The fill width was typed.
    void OnBackWidthEdited();

    int StyleColumn() const { return FirstSymbolColumn(); }
    int WidthColumn() const { return FirstSymbolColumn() + 1; }
    int ColourColumn() const { return FirstSymbolColumn() + 2; }
    int BackWidthColumn() const { return FirstSymbolColumn() + 3; }
    int BackColourColumn() const { return FirstSymbolColumn() + 4; }

    // The styles that draw the fill width (7, 12) and the fill colour (7, 8, 9, 12).
    static bool UsesBackWidth(int style) { return style == 7 || style == 12; }
    static bool UsesBackColour(int style) { return style == 7 || style == 8 || style == 9 || style == 12; }

protected:
    void InitSymbolControls() override;
    void SymbolColumns(QStringList& headings, QList<int>& widths) const override;
    void SetListDrawer() override;
    void NewSymbolCells(QStringList& cells, int row, int count) const override;
    void StoredSymbolCells(QStringList& cells, const ClassifyItem& item) const override;
    void ReadSymbolCells(ClassifyItem& item, int row) const override;
    void ShowRowSymbols(int row, int columns) override;

private:
    void EnableBackControls(int style);

    CListCtrlPolyline* m_list = nullptr;
};

/*
 * Lets the user give each polygon class a fill pattern and a colour, on top of the field, mode,
 * ramp and line controls of the ramp dialog it derives from. Settings pass from the public members
 * into the controls, and user choices pass back into the members and the list's symbol cells. The
 * cells are the working store of the classes: new or stored classes are turned into cell text,
 * selecting a row copies its cells to the members and controls, and reading back parses the text
 * again. The column order therefore has to agree in all these methods.
 */
#include "viewer/style/classify/polygon_classify_dlg.h"

#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/list_ctrl_polygon.h"
#include "viewer/style/pickers/picker_fill_style.h"
#include "viewer/style/pickers/picker_line_style.h"
#include "viewer/style/pickers/picker_line_width.h"

#include <QCheckBox>

namespace {

using platform::ControlKind;
namespace style = platform::style;

// The Custom entries reserve an id and a rectangle. The constructor below puts widgets in place of
// the fill pattern and fore colour ones; the ids of the others go to the base class through kIds.
constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "描画設定", 7, 5, 150, 80},
    {IDC_STATIC, ControlKind::Static, "種類：", 14, 20, 40, 8},
    {IDC_PGCF_MODE, ControlKind::ComboBox, "", 56, 18, 60, 60, style::DropDownList},
    {IDC_PGCF_COUNT, ControlKind::Edit, "", 120, 18, 20, 12, style::Number},
    {IDC_PGCF_COUNT_UNIT, ControlKind::Static, "段", 143, 20, 10, 8},
    {IDC_STATIC, ControlKind::Static, "フィルド：", 14, 40, 40, 8},
    {IDC_PGCF_FIELD, ControlKind::ComboBox, "", 56, 38, 94, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "配色：", 14, 60, 40, 8},
    {IDC_PGCF_RAMP, ControlKind::Custom, "", 56, 58, 94, 14},

    {IDC_STATIC, ControlKind::GroupBox, "線設定", 163, 5, 200, 36},
    {IDC_STATIC, ControlKind::Static, "線種：", 170, 21, 22, 8},
    {IDC_PGCF_LINE_STYLE, ControlKind::Custom, "", 194, 19, 40, 14},
    {IDC_STATIC, ControlKind::Static, "線幅：", 238, 21, 22, 8},
    {IDC_PGCF_LINE_WIDTH, ControlKind::Custom, "", 262, 19, 36, 14},
    {IDC_STATIC, ControlKind::Static, "線色：", 302, 21, 22, 8},
    {IDC_PGCF_LINE_COLOR, ControlKind::Custom, "", 326, 19, 30, 14},
    {IDC_PGCF_LINE_COLOR_FIX, ControlKind::CheckBox, "線色固定：", 290, 6, 66, 10},

    {IDC_STATIC, ControlKind::GroupBox, "模様設定", 163, 45, 200, 60},
    {IDC_STATIC, ControlKind::Static, "模様：", 170, 60, 30, 8},
    {IDC_PGCF_FILL_STYLE, ControlKind::Custom, "", 202, 58, 40, 14},
    {IDC_PGCF_FILL_STYLE_FIX, ControlKind::CheckBox, "模様固定：", 250, 60, 60, 10},
    {IDC_STATIC, ControlKind::Static, "前景色：", 170, 78, 30, 8},
    {IDC_PGCF_FORE_COLOR, ControlKind::Custom, "", 202, 76, 40, 14},
    {IDC_PGCF_FORE_COLOR_FIX, ControlKind::CheckBox, "前景色固定：", 250, 78, 70, 10},
    {IDC_STATIC, ControlKind::Static, "背景色：", 170, 92, 30, 8},
    {IDC_PGCF_BACK_COLOR, ControlKind::Custom, "", 202, 90, 40, 13},
    {IDC_PGCF_TRANSPARENT, ControlKind::CheckBox, "背景透明：", 250, 92, 70, 10},

    {IDC_PGCF_LIST, ControlKind::ListView, "", 7, 110, 356, 130, style::SingleSel},
    {IDC_PGCF_EDITOR, ControlKind::Edit, "", 0, 0, 40, 12, style::Hidden},

    {IDOK, ControlKind::DefPushButton, "OK", 252, 246, 50, 14, style::Group},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 313, 246, 50, 14},
};

constexpr platform::DialogTemplate kTemplate{
    IDD_POLYGON_CLASSIFY, "ポリゴン分類/段階描画設定", 370, 266, "MS UI Gothic", 10, kControls,
};

// The ids are matched by position and are all plain integers, so two swapped entries would still
// compile and wire the wrong controls. The last one makes the common back colour button serve as
// the pattern's background here.
constexpr CClassifyRampDlg::CommonIds kIds{
    IDC_PGCF_MODE, IDC_PGCF_FIELD, IDC_PGCF_RAMP, IDC_PGCF_COUNT, IDC_PGCF_COUNT_UNIT, IDC_PGCF_LIST, IDC_PGCF_EDITOR,
    IDC_PGCF_LINE_STYLE, IDC_PGCF_LINE_WIDTH, IDC_PGCF_LINE_COLOR, IDC_PGCF_LINE_COLOR_FIX, IDC_PGCF_BACK_COLOR};

} // namespace

CPolygonClassifyDlg::CPolygonClassifyDlg(QWidget* parent)
    : CClassifyRampDlg(kTemplate, kIds, new CListCtrlPolygon, parent)
{
    // The base constructor receives the list as its own argument, so the typed pointer is fetched
    // back from it instead of being kept beforehand.
    m_list = qobject_cast<CListCtrlPolygon*>(ClassList());
    m_fillStyle = new CPickerFillStyle;
    ReplaceDlgItem(IDC_PGCF_FILL_STYLE, m_fillStyle);
    m_foreColour = new CColorButton;
    ReplaceDlgItem(IDC_PGCF_FORE_COLOR, m_foreColour);

    OnPickerChoice(m_fillStyle, [this] { OnPickerChosen(); });
    connect(m_foreColour, &CColorButton::ColourChosen, this, [this] { OnColourChosen(); });
    // Qt emits clicked for user action but not for setChecked, so loading the box does not write
    // the mode back. Checked stores 1 for a transparent background, unchecked stores 2.
    connect(CheckBox(IDC_PGCF_TRANSPARENT), &QCheckBox::clicked, this,
            [this](bool checked) { BrushBKMode = checked ? 1 : 2; });
    ConnectFixBox(IDC_PGCF_FORE_COLOR_FIX, BrushColorFix);
    ConnectFixBox(IDC_PGCF_FILL_STYLE_FIX, BrushStyleFix);
}

// Loads the controls from the public members, so a caller's values must be in place before this
// runs; the constructor sees only their defaults.
void CPolygonClassifyDlg::InitSymbolControls()
{
    InitLineControls();
    m_fillStyle->SetFillIndex(BrushStyle);
    CheckFixBox(IDC_PGCF_FILL_STYLE_FIX, BrushStyleFix);
    m_foreColour->SetColor(BrushColor);
    CheckFixBox(IDC_PGCF_FORE_COLOR_FIX, BrushColorFix);
    BackColourButton()->SetColor(BrushBKColor);
    CheckDlgButton(IDC_PGCF_TRANSPARENT, BrushBKMode == 1 ? platform::BST_CHECKED : platform::BST_UNCHECKED);
}

void CPolygonClassifyDlg::SymbolColumns(QStringList& headings, QList<int>& widths) const
{
    // Pattern first, colour second: PatternColumn and ColourColumn count on this order, as do the
    // cells appended below.
    headings << QStringLiteral("模様") << QStringLiteral("前景色");
    widths << 70 << 80;
}

void CPolygonClassifyDlg::SetListDrawer()
{
    m_list->SetDrawer(m_fillStyle, DrawType);
}

void CPolygonClassifyDlg::NewSymbolCells(QStringList& cells, int row, int) const
{
    // Without a fixed pattern the rows cycle through 0 to 43, so row 43 gets 43, row 44 gets 0 and
    // row 45 gets 1.
    const int pattern = BrushStyleFix == 1 ? BrushStyle : row % 44;
    // Both flags must be 1 for the single colour. With LineColorFix 1 and BrushColorFix 0, row 2
    // still takes ramp colour 2.
    const COLORREF colour = LineColorFix == 1 && BrushColorFix == 1 ? BrushColor : RampColour(row);
    cells << QString::number(pattern) << ClassColourText(colour);
}

void CPolygonClassifyDlg::StoredSymbolCells(QStringList& cells, const ClassifyItem& item) const
{
    // The class colour travels in Color2, not Color; ReadSymbolCells must use the same fields or a
    // stored class would not come back unchanged.
    cells << QString::number(item.Style) << ClassColourText(item.Color2);
}

void CPolygonClassifyDlg::ReadSymbolCells(ClassifyItem& item, int row) const
{
    item.Style = CellInt(row, PatternColumn());
    item.Color2 = CellColour(row, ColourColumn());
}

void CPolygonClassifyDlg::ShowRowSymbols(int row, int columns)
{
    // Cells at or beyond the given column count are skipped, leaving their members and controls as
    // they were.
    if (PatternColumn() < columns) {
        // Updating the member along with the picker matters, because OnPickerChosen compares the
        // two to find out whether the pattern changed.
        BrushStyle = CellInt(row, PatternColumn());
        m_fillStyle->SetFillIndex(BrushStyle);
    }
    if (ColourColumn() < columns) {
        BrushColor = CellColour(row, ColourColumn());
        m_foreColour->SetColor(BrushColor);
        // PenColor itself follows only when a colour button next reports.
        if (LineColorFix == 0)
            LineColourButton()->SetColor(BrushColor);
    }
}

// Serves the fill picker and the line pickers alike without being told which one reported. The
// line settings are simply read again; the fill pattern is compared with BrushStyle. If it is
// unchanged, the ramp is reread. If it went from 3 to 7, "7" goes to the pattern cell and the ramp
// is left alone.
void CPolygonClassifyDlg::OnPickerChosen()
{
    PenStyle = LineStylePicker()->GetLineStyle();
    PenWidth = LineWidthPicker()->GetLineWidth();
    const int fill = m_fillStyle->GetFillIndex();
    if (fill == BrushStyle) {
        RereadRamp();
        return;
    }
    BrushStyle = fill;
    SetSymbolCell(PatternColumn(), QString::number(fill), BrushStyleFix == 1);
}

void CPolygonClassifyDlg::OnColourChosen()
{
    // The reporting button is not identified, so all three colours are read. With no current row
    // they stay in the members only and no cell is written.
    BrushColor = m_foreColour->GetColor();
    BrushBKColor = BackColourButton()->GetColor();
    PenColor = LineColourButton()->GetColor();
    if (CurrentRow >= 0)
        SetSymbolCell(ColourColumn(), ClassColourText(BrushColor), BrushColorFix == 1);
}

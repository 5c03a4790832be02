/*
 * Lets the user give each polyline class a line style, width and colour plus a fill width and fill
 * colour, extending the ramp dialog with these five list columns. The public members hold the
 * current settings: they fill the controls at the start, supply the cells of new classes, and
 * follow both the selected row and the user's choices. Class values live as text in the list cells
 * and are parsed back into items when read. The line style also decides whether the fill width and
 * fill colour controls are enabled, so it has to be current before those two are handled.
 */
#include "viewer/style/classify/polyline_classify_dlg.h"

#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/list_ctrl_polyline.h"
#include "viewer/style/pickers/picker_line_style.h"
#include "viewer/style/pickers/picker_line_width.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

using platform::ControlKind;
namespace style = platform::style;

// The option label and its combo box start hidden, yet the code below still fills and sets the
// box. The fill width field has the Number style.
constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "描画設定", 7, 5, 150, 80},
    {IDC_STATIC, ControlKind::Static, "種類：", 14, 20, 40, 8},
    {IDC_PLCF_MODE, ControlKind::ComboBox, "", 56, 18, 60, 60, style::DropDownList},
    {IDC_PLCF_COUNT, ControlKind::Edit, "", 120, 18, 20, 12, style::Number},
    {IDC_PLCF_COUNT_UNIT, ControlKind::Static, "段", 143, 20, 10, 8},
    {IDC_STATIC, ControlKind::Static, "フィルド：", 14, 40, 40, 8},
    {IDC_PLCF_FIELD, ControlKind::ComboBox, "", 56, 38, 94, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "配色：", 14, 60, 40, 8},
    {IDC_PLCF_RAMP, ControlKind::Custom, "", 56, 58, 94, 14},

    {IDC_STATIC, ControlKind::GroupBox, "線設定", 163, 5, 200, 60},
    {IDC_STATIC, ControlKind::Static, "線種：", 170, 20, 22, 8},
    {IDC_PLCF_LINE_STYLE, ControlKind::Custom, "", 194, 18, 60, 14},
    {IDC_PLCF_LINE_STYLE_FIX, ControlKind::CheckBox, "線種固定：", 260, 20, 60, 10},
    {IDC_STATIC, ControlKind::Static, "線幅：", 170, 36, 22, 8},
    {IDC_PLCF_LINE_WIDTH, ControlKind::Custom, "", 194, 34, 60, 14},
    {IDC_PLCF_LINE_WIDTH_FIX, ControlKind::CheckBox, "線幅固定：", 260, 36, 60, 10},
    {IDC_STATIC, ControlKind::Static, "線色：", 170, 52, 22, 8},
    {IDC_PLCF_LINE_COLOR, ControlKind::Custom, "", 194, 50, 60, 13},
    {IDC_PLCF_LINE_COLOR_FIX, ControlKind::CheckBox, "線色固定：", 260, 52, 60, 10},

    {IDC_STATIC, ControlKind::GroupBox, "オプション設定", 163, 68, 200, 38},
    {IDC_STATIC, ControlKind::Static, "塗幅：", 170, 84, 22, 8},
    {IDC_PLCF_BACK_WIDTH, ControlKind::Edit, "", 194, 82, 30, 12, style::Number},
    {IDC_STATIC, ControlKind::Static, "塗色：", 230, 84, 22, 8},
    {IDC_PLCF_BACK_COLOR, ControlKind::Custom, "", 254, 82, 40, 13},
    {IDC_PLCF_OPTION_LABEL, ControlKind::Static, "方向：", 300, 84, 22, 8, style::Hidden},
    {IDC_PLCF_OPTION, ControlKind::ComboBox, "", 322, 82, 36, 60, style::DropDownList | style::Hidden},

    {IDC_PLCF_LIST, ControlKind::ListView, "", 7, 110, 356, 130, style::SingleSel},
    {IDC_PLCF_EDITOR, ControlKind::Edit, "", 0, 0, 40, 12, style::Hidden},

    {IDOK, ControlKind::DefPushButton, "OK", 252, 246, 50, 14, style::Group},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 313, 246, 50, 14},
};

constexpr platform::DialogTemplate kTemplate{
    IDD_POLYLINE_CLASSIFY, "ポリラン分類/段階描画設定", 370, 266, "MS UI Gothic", 10, kControls,
};

// Matched by position, with nothing but the order to tell the integers apart. The common back
// colour button stands for the fill colour in this dialog.
constexpr CClassifyRampDlg::CommonIds kIds{
    IDC_PLCF_MODE, IDC_PLCF_FIELD, IDC_PLCF_RAMP, IDC_PLCF_COUNT, IDC_PLCF_COUNT_UNIT, IDC_PLCF_LIST, IDC_PLCF_EDITOR,
    IDC_PLCF_LINE_STYLE, IDC_PLCF_LINE_WIDTH, IDC_PLCF_LINE_COLOR, IDC_PLCF_LINE_COLOR_FIX, IDC_PLCF_BACK_COLOR};

} // namespace

CPolylineClassifyDlg::CPolylineClassifyDlg(QWidget* parent)
    : CClassifyRampDlg(kTemplate, kIds, new CListCtrlPolyline, parent)
{
    m_list = qobject_cast<CListCtrlPolyline*>(ClassList());
    // The items run from 0 to 4 in order, so an item's index equals its value and can be stored in
    // PenOption directly.
    for (int option = 0; option <= 4; ++option)
        ComboBox(IDC_PLCF_OPTION)->addItem(QString::number(option));

    // textEdited and activated report user input only, so setting the field or the box from code
    // does not come back through these handlers.
    connect(Edit(IDC_PLCF_BACK_WIDTH), &QLineEdit::textEdited, this, [this] { OnBackWidthEdited(); });
    connect(ComboBox(IDC_PLCF_OPTION), &QComboBox::activated, this, [this](int option) { PenOption = option; });
    ConnectFixBox(IDC_PLCF_LINE_STYLE_FIX, LineStyleFix);
    ConnectFixBox(IDC_PLCF_LINE_WIDTH_FIX, LineWidthFix);
}

void CPolylineClassifyDlg::InitSymbolControls()
{
    // Fourteen rows match styles 0 to 13, the same range that NewSymbolCells cycles through.
    LineStylePicker()->SetRowCount(14);
    InitLineControls();
    CheckFixBox(IDC_PLCF_LINE_STYLE_FIX, LineStyleFix);
    CheckFixBox(IDC_PLCF_LINE_WIDTH_FIX, LineWidthFix);
    {
        const QSignalBlocker blocker(Edit(IDC_PLCF_BACK_WIDTH));
        SetDlgItemInt(IDC_PLCF_BACK_WIDTH, PenBWidth);
    }
    BackColourButton()->SetColor(PenBColor);
    // A value outside 0 to 4 shows as no selection. PenOption itself is not altered, so 7 stays 7
    // until the user picks an entry.
    ComboBox(IDC_PLCF_OPTION)->setCurrentIndex(PenOption >= 0 && PenOption <= 4 ? PenOption : -1);
}

void CPolylineClassifyDlg::SymbolColumns(QStringList& headings, QList<int>& widths) const
{
    // The order of these headings must match StyleColumn to BackColourColumn and the order in
    // which the cells are appended.
    headings << QStringLiteral("線種") << QStringLiteral("線幅") << QStringLiteral("線色") << QStringLiteral("塗幅")
             << QStringLiteral("塗色");
    widths << 60 << 50 << 60 << 50 << 60;
}

void CPolylineClassifyDlg::SetListDrawer()
{
    // The list takes two drawers, one for styles and one for widths, and both are the dialog's own
    // pickers.
    m_list->SetDrawer(LineStylePicker(), DrawType);
    m_list->SetWidthDrawer(LineWidthPicker());
}

void CPolylineClassifyDlg::NewSymbolCells(QStringList& cells, int row, int) const
{
    // With the style, width and colour flags all off, row 15 gets style 1 (15 modulo 14), width 1
    // (15 modulo 2) and ramp colour 15. The fill width is PenBWidth for every new row, whatever
    // LineBWidthFix says.
    cells << QString::number(LineStyleFix == 1 ? PenStyle : row % 14)
          << QString::number(LineWidthFix == 1 ? PenWidth : row % 2)
          << ClassColourText(LineColorFix == 1 ? PenColor : RampColour(row)) << QString::number(PenBWidth)
          << ClassColourText(LineBColorFix == 1 ? PenBColor : RGB(255, 255, 255));
}

void CPolylineClassifyDlg::StoredSymbolCells(QStringList& cells, const ClassifyItem& item) const
{
    // Size carries the line width and Width2 the fill width. ReadSymbolCells relies on the same
    // pairing and column order.
    cells << QString::number(item.Style) << QString::number(item.Size) << ClassColourText(item.Color)
          << QString::number(item.Width2) << ClassColourText(item.Color2);
}

void CPolylineClassifyDlg::ReadSymbolCells(ClassifyItem& item, int row) const
{
    item.Style = CellInt(row, StyleColumn());
    item.Size = CellInt(row, WidthColumn());
    item.Color = CellColour(row, ColourColumn());
    item.Width2 = CellInt(row, BackWidthColumn());
    item.Color2 = CellColour(row, BackColourColumn());
}

// Copies a row's cells into the members and controls, skipping columns at or beyond the given
// count. The style comes first because the last two blocks test the PenStyle it has just set; in
// another order they would judge by the previous row's style.
void CPolylineClassifyDlg::ShowRowSymbols(int row, int columns)
{
    if (StyleColumn() < columns) {
        PenStyle = CellInt(row, StyleColumn());
        LineStylePicker()->SetLineStyle(PenStyle);
    }
    if (WidthColumn() < columns) {
        PenWidth = CellInt(row, WidthColumn());
        LineWidthPicker()->SetLineWidth(PenWidth);
    }
    if (ColourColumn() < columns) {
        PenColor = CellColour(row, ColourColumn());
        LineColourButton()->SetColor(PenColor);
    }
    if (BackWidthColumn() < columns) {
        const bool used = UsesBackWidth(PenStyle);
        EnableDlgItem(IDC_PLCF_BACK_WIDTH, used);
        // When the style does not use the fill width, PenBWidth keeps its earlier value and the
        // cell is not read. A row of style 8 thus disables the width field but still loads its
        // fill colour.
        if (used) {
            PenBWidth = CellInt(row, BackWidthColumn());
            const QSignalBlocker blocker(Edit(IDC_PLCF_BACK_WIDTH));
            SetDlgItemText(IDC_PLCF_BACK_WIDTH, CellText(row, BackWidthColumn()).trimmed());
        }
    }
    if (BackColourColumn() < columns) {
        const bool used = UsesBackColour(PenStyle);
        EnableDlgItem(IDC_PLCF_BACK_COLOR, used);
        if (used) {
            PenBColor = CellColour(row, BackColourColumn());
            BackColourButton()->SetColor(PenBColor);
        }
    }
}

// Called after a new style is picked. A control that becomes usable is refilled from its member,
// since ShowRowSymbols may have left it untouched while the style did not need it. Style 9 enables
// the colour only, style 12 both, style 3 neither.
void CPolylineClassifyDlg::EnableBackControls(int style)
{
    EnableDlgItem(IDC_PLCF_BACK_WIDTH, UsesBackWidth(style));
    if (UsesBackWidth(style)) {
        const QSignalBlocker blocker(Edit(IDC_PLCF_BACK_WIDTH));
        SetDlgItemInt(IDC_PLCF_BACK_WIDTH, PenBWidth);
    }
    EnableDlgItem(IDC_PLCF_BACK_COLOR, UsesBackColour(style));
    if (UsesBackColour(style))
        BackColourButton()->SetColor(PenBColor);
}

// One handler serves both pickers, so each value is compared with its member to see which changed.
// Only a changed value is written to the list; otherwise choosing a width would rewrite the style
// cell too.
void CPolylineClassifyDlg::OnPickerChosen()
{
    const int style = LineStylePicker()->GetLineStyle();
    if (style != PenStyle) {
        PenStyle = style;
        SetSymbolCell(StyleColumn(), QString::number(style), LineStyleFix == 1);
        // Runs after PenStyle is set, so that the fill controls agree with the style just written.
        EnableBackControls(style);
    }
    const int width = LineWidthPicker()->GetLineWidth();
    if (width != PenWidth) {
        PenWidth = width;
        SetSymbolCell(WidthColumn(), QString::number(width), LineWidthFix == 1);
    }
    // Reached on every report, whether or not the style or width changed, so a new ramp choice is
    // picked up here as well.
    RereadRamp();
}

void CPolylineClassifyDlg::OnColourChosen()
{
    // Both colours are read because the handler is not told which button reported. The members
    // change even with no current row; the cells are written only when there is one.
    PenBColor = BackColourButton()->GetColor();
    PenColor = LineColourButton()->GetColor();
    if (CurrentRow >= 0) {
        SetSymbolCell(ColourColumn(), ClassColourText(PenColor), LineColorFix == 1);
        SetSymbolCell(BackColourColumn(), ClassColourText(PenBColor), LineBColorFix == 1);
    }
}

void CPolylineClassifyDlg::OnBackWidthEdited()
{
    const int width = CellInt(GetDlgItemText(IDC_PLCF_BACK_WIDTH));
    // A width of zero or less is dropped, and PenBWidth and the cell keep the last accepted value
    // while the typing goes on.
    if (width <= 0)
        return;
    // Each keystroke is applied at once: typing 12 first stores 1, then 12.
    PenBWidth = width;
    // Unlike the other symbol cells, this one passes a constant false instead of a fix flag, so
    // LineBWidthFix has no influence here.
    if (CurrentRow >= 0)
        SetSymbolCell(BackWidthColumn(), QString::number(width), false);
    AutoSizeColumns();
}

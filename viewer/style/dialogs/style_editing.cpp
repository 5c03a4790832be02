/*
 * Moves style settings between a layer's records and the modal style dialogs. Each Edit function
 * fills a local dialog from the records, runs it and copies the result back unless it was
 * cancelled; the dialog works on its own fields, so Cancel needs no undo. The two Run functions
 * wrap the polyline and polygon versions for callers that expect a dialog result.
 */
#include "viewer/style/dialogs/style_editing.h"

#include "platform/desktop/button_ids.h"
#include "viewer/style/dialogs/polygon_style_dlg.h"
#include "viewer/style/dialogs/polyline_style_dlg.h"
#include "viewer/style/symbols/point_style.h"

bool EditPolylineStyle(QWidget* parent, VectorStyle& style)
{
    PolylineStyleDlg dialog(parent);
    dialog.StyleID = style.StyleID;
    dialog.PenStyle = style.PenStyle;
    dialog.PenWidth = style.PenWidth;
    dialog.PenColor = style.PenColor;
    dialog.PenBWidth = style.PenBWidth;
    dialog.PenBColor = style.PenBColor;
    dialog.PenOption = style.PenOption;
    // Any result other than IDCANCEL counts as acceptance.
    if (dialog.DoModal() == IDCANCEL)
        return false;
    style.StyleID = dialog.StyleID;
    style.PenStyle = dialog.PenStyle;
    style.PenWidth = dialog.PenWidth;
    style.PenColor = dialog.PenColor;
    style.PenBWidth = dialog.PenBWidth;
    style.PenBColor = dialog.PenBColor;
    style.PenOption = dialog.PenOption;
    return true;
}

// For a polygon the record's StyleID holds the fill style, which the dialog calls BrushStyle.
bool EditPolygonStyle(QWidget* parent, VectorStyle& style)
{
    PolygonStyleDlg dialog(parent);
    dialog.PenStyle = style.PenStyle;
    dialog.PenWidth = style.PenWidth;
    dialog.PenColor = style.PenColor;
    dialog.BrushStyle = style.StyleID;
    dialog.BrushColor = style.Brush.lbColor;
    dialog.BrushBKColor = style.BrushBKColor;
    dialog.BrushBKMode = style.BrushBKMode;
    if (dialog.DoModal() == IDCANCEL)
        return false;
    style.PenStyle = dialog.PenStyle;
    style.PenWidth = dialog.PenWidth;
    style.PenColor = dialog.PenColor;
    style.StyleID = dialog.BrushStyle;
    style.Brush.lbColor = dialog.BrushColor;
    style.BrushBKColor = dialog.BrushBKColor;
    style.BrushBKMode = dialog.BrushBKMode;
    // This has to come after StyleID is stored, because the brush is derived from it: fill style 5
    // ends as a hatched brush with hatch 3.
    ApplyFillStyle(style);
    return true;
}

// The answer is reduced to two values: any ending other than Cancel is reported as IDOK.
int RunPolylineStyleDialog(VectorStyle& style)
{
    return EditPolylineStyle(nullptr, style) ? IDOK : IDCANCEL;
}

int RunPolygonStyleDialog(VectorStyle& style)
{
    return EditPolygonStyle(nullptr, style) ? IDOK : IDCANCEL;
}

// All four kinds are loaded, so the user can switch between them in the dialog and find the
// current settings of each. On acceptance the settings of the kinds not chosen are dropped.
bool EditPointStyle(QWidget* parent, VectorStyle& style, PointStyle& symbol)
{
    CPointStyle dialog(parent);
    dialog.PointType = symbol.PointType;
    dialog.MarkerPointID = symbol.MarkerPointID;
    dialog.MarkerLineWidth = style.PenWidth;
    dialog.MarkerSize = symbol.MarkerSize;
    dialog.MarkerLineColor = style.PenColor;
    dialog.MarkerFillColor = style.Brush.lbColor;
    dialog.GlyphPointID = symbol.GlyphPointID;
    dialog.GlyphFace = QString::fromStdString(style.Font.lfFaceName);
    // A negative lfHeight in a Windows font record means character height. The dialog works with
    // the positive size, so the sign is turned here and back again on writing: -12 is shown as 12.
    dialog.GlyphSize = -style.Font.lfHeight;
    dialog.GlyphAngle = style.Align;
    dialog.GlyphColor = style.TextColor;
    dialog.BitmapPointID = symbol.BitmapPointID;
    dialog.BitmapFrontColor = style.FrontColor;
    dialog.BitmapBackColor = style.BrushBKColor;
    dialog.IconPointID = symbol.IconPointID;
    dialog.IconGroupIndex = symbol.IconGroupIndex;
    dialog.IconPath = QString::fromStdString(symbol.IconPath);
    dialog.IconFileName = QString::fromStdString(symbol.IconFileName);
    dialog.IconOffsetX = symbol.IconOffsetX;
    dialog.IconOffsetY = symbol.IconOffsetY;
    if (dialog.DoModal() == IDCANCEL)
        return false;
    symbol.PointType = dialog.PointType;
    // Some targets serve more than one purpose, such as PenColor or BrushBKColor in the layer
    // style, so writing back just the chosen kind keeps edits made under another kind from
    // reaching the layer. A type outside 1-4 changes PointType alone.
    switch (dialog.PointType) {
    case 1:
        symbol.MarkerPointID = dialog.MarkerPointID;
        style.PenWidth = dialog.MarkerLineWidth;
        symbol.MarkerSize = dialog.MarkerSize;
        style.PenColor = dialog.MarkerLineColor;
        style.Brush.lbColor = dialog.MarkerFillColor;
        break;
    case 2:
        // The face name keeps the record's 31-character limit.
        style.Font.lfFaceName = dialog.GlyphFace.left(31).toStdString();
        symbol.GlyphPointID = dialog.GlyphPointID;
        style.Font.lfHeight = -dialog.GlyphSize;
        style.Align = dialog.GlyphAngle;
        style.TextColor = dialog.GlyphColor;
        break;
    case 3:
        symbol.BitmapPointID = dialog.BitmapPointID;
        style.FrontColor = dialog.BitmapFrontColor;
        style.BrushBKColor = dialog.BitmapBackColor;
        break;
    case 4:
        symbol.IconPointID = dialog.IconPointID;
        symbol.IconGroupIndex = dialog.IconGroupIndex;
        symbol.IconPath = dialog.IconPath.toStdString();
        symbol.IconFileName = dialog.IconFileName.toStdString();
        symbol.IconOffsetX = dialog.IconOffsetX;
        symbol.IconOffsetY = dialog.IconOffsetY;
        break;
    }
    return true;
}

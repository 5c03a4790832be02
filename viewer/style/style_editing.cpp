/*
 * Runs a modal style dialog over a layer's line or polygon style. Both functions work in the same
 * three steps: copy the edited fields into the dialog, run it, and copy them back unless it was
 * cancelled. Because the dialog never holds the style itself, a cancel needs no undo.
 */
#include "viewer/style/style_editing.h"

#include "platform/button_ids.h"
#include "viewer/style/polygon_attibute_dlg.h"
#include "viewer/style/polyline_attibute_dlg.h"

bool EditPolylineStyle(QWidget* parent, VectorStyle& style)
{
    PolylineAttibuteDlg dialog(parent);
    dialog.StyleID = style.StyleID;
    dialog.PenStyle = style.PenStyle;
    dialog.PenWidth = style.PenWidth;
    dialog.PenColor = style.PenColor;
    dialog.PenBWidth = style.PenBWidth;
    dialog.PenBColor = style.PenBColor;
    dialog.PenOption = style.PenOption;
    // Only IDCANCEL skips the write-back; whatever else DoModal returns counts as accepted.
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

bool EditPolygonStyle(QWidget* parent, VectorStyle& style)
{
    PolygonAttibuteDlg dialog(parent);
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
    // Must come after StyleID and the brush fields are written, because it works on the style as
    // it now stands.
    ApplyFillStyle(style);
    return true;
}

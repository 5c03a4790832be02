#pragma once
// How a layer has its style edited: each function runs the style dialog of
// its geometry on a copy of the fields that dialog edits and writes them back
// only when the dialog does not end with Cancel. True when they were written
// back (the caller then redraws); false after Cancel, with `style` untouched.

#include "viewer/style/dialogs/vector_style.h"

class QWidget;

// StyleID, PenStyle, PenWidth, PenColor, PenBWidth, PenBColor, PenOption.
bool EditPolylineStyle(QWidget* parent, VectorStyle& style);
// The same without a parent window, answering the modal result (IDOK or
// IDCANCEL), as the polyline layers call their style dialog.
int RunPolylineStyleDialog(VectorStyle& style);

// PenStyle, PenWidth, PenColor, StyleID (the fill style), Brush.lbColor,
// BrushBKColor, BrushBKMode; then the brush follows the fill style
// (ApplyFillStyle).
bool EditPolygonStyle(QWidget* parent, VectorStyle& style);
// The same without a parent window, answering IDOK or IDCANCEL.
int RunPolygonStyleDialog(VectorStyle& style);

// The point symbol dialog: PointType and the fields of each kind (markers
// MarkerPointID, PenWidth, MarkerSize, PenColor, Brush.lbColor; glyphs
// GlyphPointID, Font.lfFaceName, -Font.lfHeight, Align, TextColor; strip
// bitmaps BitmapPointID, FrontColor, BrushBKColor; icons IconPointID,
// IconGroupIndex, IconPath, IconFileName, IconOffsetX, IconOffsetY). After
// OK the new PointType and only the fields of that kind are written back.
bool EditPointStyle(QWidget* parent, VectorStyle& style, PointStyle& symbol);

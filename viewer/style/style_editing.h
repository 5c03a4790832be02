#pragma once
// How a layer has its style edited: each function runs the style dialog of
// its geometry on a copy of the fields that dialog edits and writes them back
// only when the dialog does not end with Cancel. True when they were written
// back (the caller then redraws); false after Cancel, with `style` untouched.

#include "viewer/style/vector_style.h"

class QWidget;

// StyleID, PenStyle, PenWidth, PenColor, PenBWidth, PenBColor, PenOption.
bool EditPolylineStyle(QWidget* parent, VectorStyle& style);

// PenStyle, PenWidth, PenColor, StyleID (the fill style), Brush.lbColor,
// BrushBKColor, BrushBKMode; then the brush follows the fill style
// (ApplyFillStyle).
bool EditPolygonStyle(QWidget* parent, VectorStyle& style);

/*
 * Builds the starting records of the three vector layer kinds and of the point symbol, and derives
 * a polygon brush from its fill style. Each builder starts from a default record and returns it by
 * value, so callers share no state.
 */
#include "viewer/style/dialogs/vector_style.h"

#include "viewer/canvas/program_folder.h"

#include <QApplication>
#include <QPalette>

namespace {

// The button-face colour of the running desktop, as the point layers take it
// for their glyph background; light grey without an application.
COLORREF ButtonFaceColor()
{
    // The palette is read through the application object, so a fixed grey stands in when there is
    // none.
    if (!qApp)
        return RGB(0xF0, 0xF0, 0xF0);
    const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
    return RGB(face.red(), face.green(), face.blue());
}

} // namespace

VectorStyle PointLayerStyle()
{
    VectorStyle style;
    style.PenStyle = 0;
    style.PenWidth = 1;
    style.PenColor = RGB(0, 0, 0);
    style.Brush = LOGBRUSH{BS_SOLID, RGB(255, 255, 255), -1};
    style.BrushBKColor = RGB(255, 255, 255);
    style.FrontColor = RGB(0, 0, 0);
    style.TextColor = RGB(255, 0, 0);
    style.Align = 0;
    style.BKColor = ButtonFaceColor();
    style.BKMode = TRANSPARENT;
    style.Shade = 0;
    style.OffsetX = 0;
    style.OffsetY = 0;
    // With the default GlyphPointID of 64 this draws character 33 + 64 = 97.
    style.GlyphBase = 33;
    LOGFONT& font = style.Font;
    font.lfHeight = -16;
    font.lfWeight = 700;
    font.lfCharSet = 2; // symbol
    font.lfClipPrecision = 0x40;
    font.lfFaceName = "zqMapFont";
    return style;
}

VectorStyle PolygonLayerStyle()
{
    VectorStyle style;
    style.StyleID = 1; // hollow
    style.PenStyle = 0;
    style.PenWidth = 1;
    style.PenColor = RGB(0, 0, 0);
    // Matches what ApplyFillStyle gives for style 1: hollow, with hatch 1 - 2 = -1. Change the
    // brush and StyleID together.
    style.Brush = LOGBRUSH{BS_HOLLOW, RGB(0, 0, 0), -1};
    style.BrushBKColor = RGB(255, 255, 255);
    style.BrushBKMode = TRANSPARENT;
    return style;
}

VectorStyle PolylineLayerStyle()
{
    VectorStyle style;
    style.StyleID = 0; // solid line
    style.PenStyle = 0;
    style.PenWidth = 1;
    style.PenColor = RGB(0, 0, 0);
    style.PenBColor = RGB(255, 255, 0);
    style.PenOption = 0;
    style.PenBWidth = 0;
    // StyleID is a line style here, so this brush is set directly and not derived from it.
    style.Brush = LOGBRUSH{BS_HOLLOW, RGB(0, 0, 0), 0};
    style.BrushBKColor = RGB(255, 255, 255);
    style.BrushBKMode = TRANSPARENT;
    return style;
}

PointStyle PointLayerSymbol()
{
    PointStyle symbol;
    // The names are appended without a separator, so the folder has to end with one. IconPath
    // itself ends without a slash.
    const std::string folder = GetProgramFolder();
    symbol.IconPath = folder + "icon16";
    symbol.IconFileName = folder + "icon16/002町村役場C.ico";
    return symbol;
}

// Call it again after each change of StyleID, as nothing else here keeps the brush in step. Style
// 20, for example, becomes BS_HATCHED with hatch 18. The colour is left as it was, and the range
// of StyleID is not checked.
void ApplyFillStyle(VectorStyle& style)
{
    if (style.StyleID == 0)
        style.Brush.lbStyle = BS_SOLID;
    else if (style.StyleID == 1)
        style.Brush.lbStyle = BS_HOLLOW;
    else
        style.Brush.lbStyle = BS_HATCHED;
    style.Brush.lbHatch = style.StyleID - 2;
}

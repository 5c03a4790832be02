/*
 * Checks how a fill style turns into a polygon brush and which defaults the point, polygon and
 * polyline layers start with. The background colour taken from the desktop, which varies with the
 * palette, is not compared.
 */
#include "viewer/style/dialogs/vector_style.h"

#include <gtest/gtest.h>

namespace {

TEST(VectorStyle, FillStyleGivesTheBrush)
{
    static const struct {
        const char* name;
        int fillStyle;
        UINT style;
        // Signed, because styles 0 and 1 give 0 - 2 = -2 and 1 - 2 = -1.
        LONG hatch;
    } cases[] = {
        {"solid", 0, BS_SOLID, -2},
        {"hollow", 1, BS_HOLLOW, -1},
        {"first_hatch", 2, BS_HATCHED, 0},
        {"backward_diagonal", 5, BS_HATCHED, 3},
        {"pattern_cell_13", 20, BS_HATCHED, 18},
        {"last_pattern", 43, BS_HATCHED, 41},
    };
    for (const auto& c : cases) {
        VectorStyle style = PolygonLayerStyle();
        style.StyleID = c.fillStyle;
        ApplyFillStyle(style);
        EXPECT_EQ(style.Brush.lbStyle, c.style) << c.name;
        EXPECT_EQ(style.Brush.lbHatch, c.hatch) << c.name;
        EXPECT_EQ(style.Brush.lbColor, PolygonLayerStyle().Brush.lbColor) << c.name << ": the colour stays";
    }
}

TEST(VectorStyle, LayerDefaultsDifferWhereTheKindsDo)
{
    const VectorStyle point = PointLayerStyle();
    const VectorStyle polygon = PolygonLayerStyle();
    const VectorStyle polyline = PolylineLayerStyle();
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(point.Brush, (LOGBRUSH{BS_SOLID, 0xFFFFFF, -1}));
    EXPECT_EQ(polygon.Brush, (LOGBRUSH{BS_HOLLOW, 0x000000, -1}));
    EXPECT_EQ(polyline.Brush, (LOGBRUSH{BS_HOLLOW, 0x000000, 0}));
    EXPECT_EQ(polygon.StyleID, 1);
    // Red lies in the low byte of a COLORREF, so RGB(255, 255, 0) reads 0x00FFFF.
    EXPECT_EQ(polyline.PenBColor, 0x00FFFFu) << "yellow";
    EXPECT_EQ(point.TextColor, 0x0000FFu) << "red";
    EXPECT_EQ(point.GlyphBase + PointLayerSymbol().GlyphPointID, 97);
    EXPECT_EQ(point.Font.lfHeight, -16);
    EXPECT_EQ(point.Font.lfCharSet, 2);
    EXPECT_EQ(point.Font.lfFaceName, "zqMapFont");

    const PointStyle symbol = PointLayerSymbol();
    EXPECT_EQ(symbol.PointType, 1);
    EXPECT_EQ(symbol.MarkerSize, 5);
    // ASSERT ends the test here on a short path; otherwise size() - 6 would wrap around and substr
    // would throw.
    ASSERT_GE(symbol.IconPath.size(), 6u);
    EXPECT_EQ(symbol.IconPath.substr(symbol.IconPath.size() - 6), "icon16");
    EXPECT_EQ(symbol.IconFileName, symbol.IconPath + "/002町村役場C.ico");
}

} // namespace

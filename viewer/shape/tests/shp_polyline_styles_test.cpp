/*
 * Compares polyline drawing, pixel by pixel, with a stored reference picture. Each entry of kCases
 * becomes one row of a sheet, drawn by DrawRow from three separate layers: a full Draw of a
 * shapefile, a legend symbol and a direct call of DrawStyledPolyline. The test stacks the rows,
 * checks the size of the reference first and then counts differing pixels row by row, so a failure
 * names its style. The order and number of the cases are part of the reference: inserting one
 * shifts the rows after it.
 */
#include "viewer/shape/shp_polyline.h"

#include "viewer/canvas/device_context.h"
#include "viewer/shape/tests/layer_test_view.h"
#include "viewer/shape/tests/shape_test_tools.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Every line style drawn three ways (the layer's pass, the legend sample,
// the highlight of one line) must keep the pixels of the reference sheet.
// The sheet was drawn once by this code and is kept as it stands; a change
// that moves one pixel of a style shows here with the style's row.
constexpr int kViewW = 80, kViewH = 40, kLegendW = 60, kLegendH = 20;
// 80 + 60 + 80 = 220 pixels: pass, legend and highlight from left to right.
constexpr int kSheetW = kViewW + kLegendW + kViewW;

// Styles 1 to 4 also set penStyle to the same number; the other cases leave it at 0.
const struct StyleCase {
    const char* name;
    int style;
    int width;
    int option;
    int backWidth;
    int penStyle = 0;
} kCases[] = {
    {"solid", 0, 2, 0, 0},
    {"dash", 1, 1, 0, 0, 1},
    {"dot", 2, 1, 0, 0, 2},
    {"dash dot", 3, 1, 0, 0, 3},
    {"dash dot dot", 4, 1, 0, 0, 4},
    {"dashed core", 5, 4, 0, 0},
    {"crossing ticks", 6, 1, 0, 0},
    {"double line, derived band", 7, 2, 0, 0},
    {"double line, set band", 7, 1, 0, 3},
    {"three pens", 8, 6, 0, 0},
    {"road", 9, 6, 0, 0},
    {"side ticks left", 10, 1, 0, 0},
    {"side ticks right", 10, 2, 1, 0},
    {"half discs left", 11, 1, 0, 0},
    {"half discs right", 11, 1, 1, 0},
    {"boundary", 12, 2, 0, 0},
    {"arrow backwards at the start", 13, 1, 0, 0},
    {"arrow forwards at the end", 13, 2, 1, 0},
    {"arrows at both ends", 13, 1, 2, 0},
    {"arrow midway backwards", 13, 1, 3, 0},
    {"arrow midway forwards", 13, 1, 4, 0},
    {"waves", 14, 1, 0, 0},
};

VectorStyle StyleOf(const StyleCase& c)
{
    // Whatever a case does not set, such as the colours, comes from the layer's default style, so
    // a change of those defaults also shows against the reference.
    VectorStyle style = PolylineLayerStyle();
    style.StyleID = c.style;
    style.PenWidth = c.width;
    style.PenOption = c.option;
    style.PenBWidth = c.backWidth;
    style.PenStyle = c.penStyle;
    return style;
}

// One row of the sheet: the pass, the legend sample and the highlight side
// by side.
QImage DrawRow(const std::string& shp, const StyleCase& c)
{
    QImage row(kSheetW, kViewH, QImage::Format_RGB32);
    row.fill(Qt::white);
    QPainter sheet(&row);

    shapetest::TestView view(kViewW, kViewH, 0, 0, kViewW, kViewH);
    view.Fill(0xFFFFFF);
    CShpPolyline layer;
    EXPECT_EQ(layer.Open(shp), TRUE);
    layer.Style = StyleOf(c);
    EXPECT_EQ(layer.Draw(&view), 1);
    sheet.drawImage(0, 0, view.Buffer());

    CShpPolyline legend;
    legend.Style = StyleOf(c);
    QImage sample(kLegendW, kLegendH, QImage::Format_RGB32);
    sample.fill(Qt::white);
    {
        DeviceContext dc(&sample);
        // The rectangle spans x 8 to 56 in a sample 60 wide, so ink that spills past its left or
        // right edge lands on the sheet too.
        legend.DrawLegendSymbol(&dc, RECT{8, 0, kLegendW - 4, kLegendH});
    }
    sheet.drawImage(kViewW, 0, sample);

    CShpPolyline highlight;
    highlight.Style = StyleOf(c);
    // DrawStyledPolyline is called here without a Draw before it, so the test supplies the scaled
    // width itself.
    highlight.ScaledPenWidth = c.width;
    QImage lit(kViewW, kViewH, QImage::Format_RGB32);
    lit.fill(Qt::white);
    {
        DeviceContext dc(&lit);
        // The first three points are the shapefile's open line in device rows (y 8 becomes 40 - 8
        // = 32). The repeated (74, 28) adds a segment of no length, which has no direction of its
        // own.
        const POINT points[] = {{6, 32}, {40, 8}, {74, 28}, {74, 28}, {60, 36}};
        highlight.DrawStyledPolyline(&dc, points, 5);
    }
    sheet.drawImage(kViewW + kLegendW, 0, lit);
    return row;
}

TEST(CShpPolylineStyles, EveryStyleKeepsItsPixels)
{
    QTemporaryDir dir;
    QString csv = "id,WKT\n";
    csv += "0,\"LINESTRING (6 8,40 32,74 12)\"\n";
    // A closed ring, so styles with ticks or arrows are also drawn on a line whose start and end
    // coincide.
    csv += "1,\"LINESTRING (10 36,30 36,30 20,10 20,10 36)\"\n";
    const std::string shp = shapetest::MakeShapeFromCsv(dir, "lines", csv, "Integer(5),WKT\n");

    const int count = static_cast<int>(std::size(kCases));
    // A new QImage holds undefined pixels; the rows, each 220 by 40, cover it completely.
    QImage actual(kSheetW, kViewH * count, QImage::Format_RGB32);
    {
        QPainter painter(&actual);
        for (int i = 0; i < count; ++i)
            painter.drawImage(0, i * kViewH, DrawRow(shp, kCases[i]));
    }

    const QString referencePath = QStringLiteral(TEST_DATA_DIR "/polyline_styles.png");
    const QString actualPath = QDir::temp().filePath("polyline_styles_actual.png");
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
    // A file that cannot be loaded gives a null image of size 0 by 0 and ends here as well. The
    // check must come before the loops, which read both images at the same coordinates.
    if (reference.size() != actual.size()) {
        actual.save(actualPath);
        FAIL() << "the reference sheet is missing or of another size; this drawing is in "
               << actualPath.toStdString();
    }
    bool saved = false;
    for (int i = 0; i < count; ++i) {
        int differing = 0;
        // The mask drops the top byte, so only red, green and blue are compared.
        for (int y = i * kViewH; y < (i + 1) * kViewH; ++y)
            for (int x = 0; x < kSheetW; ++x)
                differing += (actual.pixel(x, y) & 0xFFFFFF) != (reference.pixel(x, y) & 0xFFFFFF);
        // The whole sheet is saved at the first differing row; later rows skip this once a save
        // has succeeded.
        if (differing && !saved)
            saved = actual.save(actualPath);
        EXPECT_EQ(differing, 0) << kCases[i].name << " (row " << i << "); this drawing is in "
                                << actualPath.toStdString();
    }
}

} // namespace

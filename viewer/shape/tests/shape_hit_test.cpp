// Hit tests of the line and polygon layers, plain and classified, in views
// whose y axis points up and down, over enough records for a deep index.

#include "viewer/shape/shp_polygon.h"
#include "viewer/shape/shp_polygon_cf.h"
#include "viewer/shape/shp_polyline.h"
#include "viewer/shape/shp_polyline_cf.h"
#include "viewer/shape/tests/layer_test_view.h"
#include "viewer/shape/tests/shape_test_tools.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using shapetest::MakeShapeFromCsv;
using shapetest::TestView;

namespace {

// The world rect has as many units as the view has pixels, and cells of 20 units fill it exactly:
// 20 * 20 = 400 and 15 * 20 = 300. These numbers have to change together.
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kColumns = 20;
constexpr int kRows = 15;

// Record r = row * kColumns + column: a horizontal segment 10 units long
// at (20 column + 2, 20 row + 5) and, in the next kColumns * kRows records,
// a vertical one 10 units long at (20 column + 15, 20 row + 8).
std::string MakeAxisLines(const QTemporaryDir& dir)
{
    QString csv = "id,WKT\n";
    int id = 0;
    // The outer loop numbers the horizontal segments first, 0 to 299, then the vertical ones, 300
    // to 599. The expected record numbers in the line test rest on this order.
    for (int vertical = 0; vertical < 2; ++vertical)
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                // For row 2 and column 3 the horizontal segment runs from (62, 45) to (72, 45) and
                // the vertical one from (75, 48) to (75, 58). A click 6 units off the middle of
                // either stays at least 8 units from the neighbours, so an expected miss cannot
                // turn into a hit on another record.
                const int x = 20 * column + (vertical ? 15 : 2);
                const int y = 20 * row + (vertical ? 8 : 5);
                csv += vertical ? QString("%1,\"LINESTRING (%2 %3,%2 %4)\"\n").arg(id).arg(x).arg(y).arg(y + 10)
                                : QString("%1,\"LINESTRING (%2 %3,%4 %3)\"\n").arg(id).arg(x).arg(y).arg(x + 10);
                ++id;
            }
    return MakeShapeFromCsv(dir, "axis", csv, "Integer(5),WKT\n");
}

// Record r: the square of side 10 at (20 column + 4, 20 row + 4).
std::string MakeSquares(const QTemporaryDir& dir)
{
    QString csv = "id,WKT\n";
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            // The squares lie 10 units apart, so a point 2 units outside an edge falls in the gap:
            // in column 1 the square spans x 24 to 34, and its left neighbour ends at 14.
            const int x = 20 * column + 4;
            const int y = 20 * row + 4;
            // The last point repeats %2 and %3 because a WKT ring has to close on its first point.
            csv += QString("%1,\"POLYGON ((%2 %3,%4 %3,%4 %5,%2 %5,%2 %3))\"\n")
                       .arg(row * kColumns + column)
                       .arg(x)
                       .arg(y)
                       .arg(x + 10)
                       .arg(y + 10);
        }
    return MakeShapeFromCsv(dir, "squares", csv, "Integer(5),WKT\n");
}

std::unique_ptr<TestView> View(bool yUp)
{
    auto view = std::make_unique<TestView>(kWidth, kHeight, 0, 0, kWidth, kHeight);
    view->UpPlus = yUp ? 1 : 0;
    view->SetWorldRect(0, 0, kWidth, kHeight);
    return view;
}

// The record the click hits, -1 for none; the device point is the world
// point moved by (dx, dy) pixels.
int HitAt(CShpFile& layer, TestView& view, double x, double y, int dx, int dy)
{
    int px = 0, py = 0;
    view.WorldToDevice(x, y, &px, &py);
    // Starts at -1, so a hit test that finds nothing and leaves the number alone counts as a miss.
    int object = -1;
    layer.HitTestObject(&view, POINT{px + dx, py + dy}, &object);
    return object;
}

} // namespace

TEST(ShapeHitTest, LinesAlongAnAxisHitWithinTheBandInEitherOrientation)
{
    QTemporaryDir dir;
    const std::string shp = MakeAxisLines(dir);
    // Hits at 3 pixels and misses at 6 place the edge of the band between the two. The offsets are
    // device pixels, where y grows downwards, so -3 is above the line in both views.
    static const struct {
        const char* name;
        bool vertical;
        int dx, dy; // pixels off the middle of the segment
        bool hit;
    } cases[] = {
        {"on a horizontal line", false, 0, 0, true},
        {"3 px above a horizontal line", false, 0, -3, true},
        {"3 px below a horizontal line", false, 0, 3, true},
        {"6 px off a horizontal line", false, 0, 6, false},
        {"3 px left of a vertical line", true, -3, 0, true},
        {"3 px right of a vertical line", true, 3, 0, true},
        {"6 px off a vertical line", true, 6, 0, false},
    };
    static const struct {
        const char* name;
        std::function<std::unique_ptr<CShpFile>()> make;
    } layers[] = {
        {"plain", [] { return std::make_unique<CShpPolyline>(); }},
        {"classified", [] { return std::make_unique<CShpPolylineCF>(); }},
    };
    for (const auto& l : layers)
        for (bool yUp : {true, false}) {
            // A new layer per orientation keeps state from the other view out of the result.
            std::unique_ptr<CShpFile> layer = l.make();
            ASSERT_EQ(layer->Open(shp), TRUE);
            // Without an index the records would not be narrowed down by the tree, and the clicks
            // below would say nothing about its search.
            ASSERT_TRUE(layer->HasIndex());
            auto view = View(yUp);
            layer->SetOutputDC(view->GetBackBufferDC());
            for (const auto& c : cases) {
                // Every segment of the kind, so that each lands in its own
                // index node somewhere.
                int misses = 0;
                for (int row = 0; row < kRows; ++row)
                    for (int column = 0; column < kColumns; ++column) {
                        // Row 2 and column 3 give record 43 for the horizontal segment and 343 for
                        // the vertical one.
                        const int record = (c.vertical ? kRows * kColumns : 0) + row * kColumns + column;
                        const double x = 20 * column + (c.vertical ? 15 : 7);
                        const double y = 20 * row + (c.vertical ? 13 : 5);
                        // A hit on the wrong record counts as a failure just as no hit does.
                        // Summing them gives one message per case instead of up to 300.
                        misses += HitAt(*layer, *view, x, y, c.dx, c.dy) != (c.hit ? record : -1);
                    }
                EXPECT_EQ(misses, 0) << l.name << ", " << c.name << (yUp ? " (y up)" : " (y down)");
            }
        }
}

TEST(ShapeHitTest, PolygonsHitInEitherOrientation)
{
    QTemporaryDir dir;
    const std::string shp = MakeSquares(dir);
    static const struct {
        const char* name;
        // These are world units, unlike the pixel offsets of the line test: "above" means a larger
        // y even in the view whose y axis points down.
        double x, y; // world offset from the square's lower left corner
        bool hit;
    } cases[] = {
        {"inside", 5, 5, true},
        {"near the lower left corner", 1, 1, true},
        {"near the upper right corner", 9, 9, true},
        {"left of it", -2, 5, false},
        {"above it", 5, 12, false},
    };
    static const struct {
        const char* name;
        std::function<std::unique_ptr<CShpFile>()> make;
    } layers[] = {
        {"plain", [] { return std::make_unique<CShpPolygon>(); }},
        {"classified", [] { return std::make_unique<CShpPolygonCF>(); }},
    };
    for (const auto& l : layers)
        for (bool yUp : {true, false}) {
            std::unique_ptr<CShpFile> layer = l.make();
            ASSERT_EQ(layer->Open(shp), TRUE);
            auto view = View(yUp);
            layer->SetOutputDC(view->GetBackBufferDC());
            for (const auto& c : cases) {
                int misses = 0;
                for (int row = 0; row < kRows; ++row)
                    for (int column = 0; column < kColumns; ++column) {
                        const int record = row * kColumns + column;
                        // The 4 is the corner offset used by MakeSquares: for row 0, column 1 and
                        // the case "inside" the click is at (29, 9), and record 1 is expected.
                        misses += HitAt(*layer, *view, 20 * column + 4 + c.x, 20 * row + 4 + c.y, 0, 0)
                                  != (c.hit ? record : -1);
                    }
                EXPECT_EQ(misses, 0) << l.name << ", " << c.name << (yUp ? " (y up)" : " (y down)");
            }
        }
}

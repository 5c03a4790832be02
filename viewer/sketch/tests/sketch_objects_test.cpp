/*
 * Checks sketch objects from their geometry up to the pixels they leave. The plain tests build
 * shapes directly and need no view: figure points, vertex edits and hit tests. Those on the shared
 * fixture add objects through the tools or the Add helpers, draw them into the view's back buffer
 * and read single pixels, relying on the map of one degree over 200 pixels. Painting has to be
 * ended before the buffer is read. The shape type numbers used throughout are 1 for a point, 3 for
 * a polyline, 5 for a polygon and 7 for a text.
 */
#include "viewer/sketch/sketch_objects.h"

#include "viewer/canvas/device_context.h"

#include "platform/testing/test_hooks.h"
#include "viewer/sketch/sketch_list.h"
#include "viewer/sketch/tests/sketch_fixtures.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace {

using sketchtest::SketchTest;

TEST(SketchFigures, CircleIs51PointsAt7Point2DegreesAndRectangleIs5)
{
    std::vector<double> xs;
    std::vector<double> ys;
    // The corners (10, 20) and (30, 60) give the centre (20, 40) and the radii 10 and 20, so the
    // figure is an ellipse that fits the box.
    SketchCirclePoints(10, 20, 30, 60, xs, ys);
    ASSERT_EQ(xs.size(), 51u);
    // 50 steps of 7.2 degrees make the full 360; the 51st point closes the figure.
    for (int i = 0; i < 50; ++i) {
        const double angle = i * 7.2 * 3.14159265358979 / 180;
        EXPECT_DOUBLE_EQ(xs[i], 10 * std::cos(angle) + 20) << i;
        EXPECT_DOUBLE_EQ(ys[i], 20 * std::sin(angle) + 40) << i;
    }
    // Compared exactly: a closing point worked out at 360 degrees with the shortened pi would miss
    // the first one by a rounding error.
    EXPECT_EQ(xs[50], xs[0]);
    EXPECT_EQ(ys[50], ys[0]);
    // Point 25 lies at 25 x 7.2 = 180 degrees. The shortened pi leaves a sine of about 3.2e-15, so
    // y is about 6.5e-14 above 40. That is roughly nine steps of a double at 40, and the
    // comparison allows four, so M_PI would fail.
    EXPECT_DOUBLE_EQ(ys[25], 20 * std::sin(180 * 3.14159265358979 / 180) + 40) << "the short pi, not M_PI";

    // The vectors still hold the first circle, so a size of 51 also shows that they are replaced
    // and not appended to.
    SketchCirclePoints(5, 5, 5, 5, xs, ys);
    ASSERT_EQ(xs.size(), 51u);
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_TRUE(xs[i] == 5 && ys[i] == 5) << "a click gives 51 identical points, " << i;

    // The corners run (1, 2), (3, 2), (3, 4), (1, 4) and back to the start.
    SketchRectanglePoints(1, 2, 3, 4, xs, ys);
    EXPECT_EQ(xs, (std::vector<double> {1, 3, 3, 1, 1}));
    EXPECT_EQ(ys, (std::vector<double> {2, 2, 4, 4, 2}));
}

TEST(SketchVertices, InsertOnlyBeforeAnExistingVertexDeleteKeepsTheBounds)
{
    // The bounds start as 0 to 10 both ways. Inserting (50, -5) must widen them to a MaxX of 50
    // and a MinY of -5.
    const double x[] = {0, 10, 10};
    const double y[] = {0, 0, 10};
    static const struct {
        const char* name;
        int index;
        int count;
        double firstX;
        double maxX;
    } cases[] = {
        {"before_the_first", 0, 4, 50, 50},
        {"in_the_middle", 1, 4, 0, 50},
        {"at_the_count_nothing", 3, 3, 0, 10},
        {"negative_nothing", -1, 3, 0, 10},
    };
    for (const auto& c : cases) {
        // A new line for each case, so that one insertion does not carry over into the next.
        PolyLineRect line(x, y, 3);
        line.InsertVertex(c.index, 50, -5);
        EXPECT_EQ(line.VertexCount(), c.count) << c.name;
        EXPECT_EQ(line.Vertices.front().x, c.firstX) << c.name;
        EXPECT_EQ(line.MaxX, c.maxX) << c.name;
        // Four vertices mean that the insertion took place, and only then may MinY have moved.
        EXPECT_EQ(line.MinY, c.count == 4 ? -5 : 0) << c.name;
    }
    PolyGonRect polygon(x, y, 3);
    // Vertex 2 is the only one at y 10, so a MaxY that stays 10 shows the bounds were not
    // recomputed. Index 5 is out of range and changes nothing.
    polygon.DeleteVertex(2);
    polygon.DeleteVertex(5);
    EXPECT_EQ(polygon.VertexCount(), 2);
    EXPECT_EQ(polygon.MaxY, 10) << "the bounds are not shrunk";
    PointRect point(1, 2);
    // A point has no vertex list, so the call must leave it as it is.
    point.InsertVertex(0, 3, 4);
    EXPECT_EQ(point.MinX, 1);
    EXPECT_EQ(point.GetShapeType(), 1);
    EXPECT_EQ(polygon.GetShapeType(), 5);
    EXPECT_EQ(PolyLineRect().GetShapeType(), 3);
}

TEST(SketchHitTest, CrossingsForPolygonsDistanceForPolylinesContainmentForPoints)
{
    const double sx[] = {0, 10, 10, 0, 0};
    const double sy[] = {0, 0, 10, 10, 0};
    const double lx[] = {0, 10};
    const double ly[] = {0, 0};
    const double one[] = {5};
    static const struct {
        const char* name;
        // Kinds 6 and 7 are labels of this table, not shape types; a real type 7 is a text.
        int kind; // 1 point at (5, 5), 3 the line y = 0, 5 the square, 6 a one-vertex polygon, 7 a one-vertex line
        double x1, y1, x2, y2;
        int selected;
    } cases[] = {
        {"point_inside", 1, 4, 4, 6, 6, 1},
        {"point_on_the_edge", 1, 5, 5, 6, 6, 1},
        {"point_outside", 1, 6, 6, 7, 7, 0},
        {"square_centre_inside", 5, 4, 4, 6, 6, 1},
        {"square_centre_outside", 5, 11, 4, 13, 6, 0},
        {"square_centre_left_of_it", 5, -3, 4, -1, 6, 0},
        {"line_near", 3, 4, 0.5, 6, 1.5, 1},   // distance 1, tolerance 1.5
        {"line_far", 3, 4, 2, 6, 4, 0},        // distance 3
        {"line_beyond_its_end", 3, 19, -1, 21, 1, 1}, // the infinite line counts
        {"one_vertex_polygon", 6, 4, 4, 6, 6, 0},
        {"one_vertex_line", 7, 4, -1, 6, 1, 0},
    };
    // Polygons and lines are judged by the centre of the rectangle. The rectangle from (4, 0.5) to
    // (6, 1.5) has its centre at (5, 1), a distance of 1 from the line. The one from (19, -1) to
    // (21, 1) has it at (20, 0), past the line's end at x 10 but on its extension, and still hits.
    for (const auto& c : cases) {
        std::unique_ptr<ShapeBase> object;
        switch (c.kind) {
        case 1: object = std::make_unique<PointRect>(5, 5); break;
        case 3: object = std::make_unique<PolyLineRect>(lx, ly, 2); break;
        case 5: object = std::make_unique<PolyGonRect>(sx, sy, 5); break;
        case 6: object = std::make_unique<PolyGonRect>(one, one, 1); break;
        default: object = std::make_unique<PolyLineRect>(one, one, 1); break;
        }
        object->ToggleSelectInRect(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(object->IsSelected(), c.selected) << c.name;
        // The same rectangle hits or misses as before, so a selected object flips back to 0 and a
        // missed one stays there.
        object->ToggleSelectInRect(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(object->IsSelected(), 0) << c.name << ": a second hit flips back";
    }
}

TEST_F(SketchTest, ToolsAddDeselectedObjectsOfTheKindTheModeChooses)
{
    // The mode decides between line and polygon, the function called decides the figure: 51
    // vertices for a circle and 5 for a rectangle.
    static const struct {
        const char* name;
        MouseTool mode;
        bool circle;
        int type;
        int vertices;
    } cases[] = {
        {"circle_line", MouseTool::CircleLine, true, 3, 51},
        {"circle_polygon", MouseTool::CirclePolygon, true, 5, 51},
        {"rectangle_line", MouseTool::RectangleLine, false, 3, 5},
        {"rectangle_polygon", MouseTool::RectanglePolygon, false, 5, 5},
    };
    for (const auto& c : cases) {
        Sketches().DeleteAll();
        // Has to be set before the call, because the add functions take no kind and go by the
        // view's mode.
        view_->MouseMode = c.mode;
        if (c.circle)
            AddSketchCircle(view_.get(), 139.2, 35.2, 139.4, 35.6);
        else
            AddSketchRectangle(view_.get(), 139.2, 35.2, 139.4, 35.6);
        ASSERT_EQ(Sketches().ObjectCount(), 1) << c.name;
        ShapeBase* object = Sketches().At(0);
        EXPECT_EQ(object->GetShapeType(), c.type) << c.name;
        EXPECT_EQ(static_cast<VertexShape*>(object)->VertexCount(), c.vertices) << c.name;
        EXPECT_EQ(object->IsSelected(), 0) << c.name;
        // The left edge is met exactly, at the 180 degrees of point 25.
        EXPECT_NEAR(object->MinX, 139.2, 1e-9) << c.name;
        // The top would need 90 degrees, which is 12.5 steps. The nearest vertices are 3.6 degrees
        // off and end 0.2 x (1 - cos 3.6) = 0.0004 short of 35.6, hence the wider tolerance for
        // circles.
        EXPECT_NEAR(object->MaxY, 35.6, c.circle ? 1e-3 : 1e-9) << c.name;
    }
    AddSketchPoint(view_.get(), 139.5, 35.5);
    AddSketchText(view_.get(), 139.5, 35.5, "山頂");
    AddSketchPolyline(view_.get(), {{139.1, 35.1}, {139.9, 35.9}});
    AddSketchPolyline(view_.get(), {});
    // The rectangle of the last case is still at index 0; the point, the text and the track follow
    // it.
    ASSERT_EQ(Sketches().ObjectCount(), 4) << "an empty track adds nothing";
    EXPECT_EQ(Sketches().At(1)->GetShapeType(), 1);
    EXPECT_EQ(static_cast<PointRect*>(Sketches().At(1))->Elevation, kNoElevation);
    EXPECT_EQ(Sketches().At(1)->MaxX, 139.5) << "tools set the whole rectangle";
    EXPECT_EQ(static_cast<TextRect*>(Sketches().At(2))->Text, "山頂");
    EXPECT_EQ(Sketches().At(3)->MaxX, 139.9);

    // Counts the pixels that differ from the top left corner, which serves as the background, so a
    // figure must not cover that corner. Painting is ended first so that the image can be read.
    const auto drawnPixels = [this] {
        view_->GetBackBufferDC()->EndPainting();
        const QImage buffer = view_->BackBuffer().convertToFormat(QImage::Format_RGB32);
        int drawn = 0;
        for (int y = 0; y < buffer.height(); ++y)
            for (int x = 0; x < buffer.width(); ++x)
                drawn += buffer.pixel(x, y) != buffer.pixel(0, 0);
        return drawn;
    };
    // No draw call was made here, so the pixels come from the add functions themselves.
    ASSERT_GT(drawnPixels(), 0) << "each new figure is drawn into the back buffer";
    // Sets up a track in progress, to show that answering No keeps it and Yes drops it along with
    // the objects.
    view_->Tracking = 1;
    view_->TrackPoints = {{1, 2}, {3, 4}};
    {
        // The block ends this script before the one that answers Yes is set up.
        platform::testing::ScriptedMessageBoxes no {IDNO};
        view_->OnDeleteAllSketchObjects();
        ASSERT_EQ(no.Calls().size(), 1u);
        EXPECT_EQ(no.Calls()[0].type & MB_TYPEMASK, MB_YESNO);
        EXPECT_EQ(no.Calls()[0].type & MB_DEFMASK, MB_DEFBUTTON2) << "Enter keeps the work";
        EXPECT_EQ(view_->SketchObjectCount(), 4);
        EXPECT_EQ(view_->Tracking, 1);
    }
    platform::testing::ScriptedMessageBoxes yes {IDYES};
    view_->OnDeleteAllSketchObjects();
    EXPECT_EQ(view_->SketchObjectCount(), 0);
    EXPECT_EQ(view_->Tracking, 0);
    EXPECT_TRUE(view_->TrackPoints.empty());
    EXPECT_EQ(view_->RedrawAll, 1);
    EXPECT_EQ(drawnPixels(), 0) << "the deleted figures leave the back buffer at once";
}

// Points and texts far off the view reach the device transform's int limits;
// drawing them must stay within int arithmetic (UBSan checks it) and draw
// nothing, while one at the edge still shows.
TEST_F(SketchTest, ObjectsFarOutsideTheViewDrawNothing)
{
    // The last case maps to device x 2147483640, 7 below the largest int. The position itself
    // still fits, but adding a text's width or a few more pixels of marker would overflow.
    static const struct {
        const char* name;
        double x, y;
    } cases[] = {
        {"east_beyond_int", 1e300, 35.5},
        {"west_beyond_int", -1e300, 35.5},
        {"north_beyond_int", 139.5, 1e300},
        {"south_beyond_int", 139.5, -1e300},
        {"just_below_int_max", 139 + 2147483640.0 / 200, 35.5},
    };
    for (const auto& c : cases) {
        Sketches().DeleteAll();
        // Wipes what the previous case may have drawn, so that each count stands for its own case.
        view_->ClearBackBuffer();
        AddPoint(c.x, c.y);
        AddText(c.x, c.y, "遠く");
        DrawSketchObjects(view_.get());
        view_->GetBackBufferDC()->EndPainting();
        const QImage image = view_->BackBuffer().convertToFormat(QImage::Format_RGB32);
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixel(x, y) != image.pixel(0, 0);
        EXPECT_EQ(drawn, 0) << c.name;
    }
    Sketches().DeleteAll();
    view_->ClearBackBuffer();
    AddPoint(140.0, 35.5); // device x 200, the right edge
    DrawSketchObjects(view_.get());
    view_->GetBackBufferDC()->EndPainting();
    const QImage edge = view_->BackBuffer().convertToFormat(QImage::Format_RGB32);
    // The buffer's last column is 199. A marker of radius 5 around x 200 starts at 195, so column
    // 197 lies within its visible half.
    EXPECT_NE(edge.pixel(197, 100), edge.pixel(0, 0)) << "half the marker shows at the edge";
}

TEST_F(SketchTest, ObjectsDrawIntoTheBackBufferInTheirColours)
{
    // Outline and fill get different colours, so a pixel shows which of the two painted it.
    view_->UserDrawObjColor = RGB(0, 0, 255);
    view_->UserDrawFillColor = RGB(0, 200, 0);
    view_->ClearBackBuffer();
    // Device (100, 100) is (139.5, 35.5).
    AddPoint(139.5, 35.5);
    // On the device this is the square from (10, 10) to (90, 90); the hatch is sampled from 20 to
    // 79, clear of the outline.
    AddShape<PolyGonRect>({139.05, 139.45, 139.45, 139.05, 139.05}, {35.95, 35.95, 35.55, 35.55, 35.95});
    // Runs from x 120 to 180 at y 180, so column 150 crosses it in the middle.
    AddShape<PolyLineRect>({139.6, 139.9}, {35.1, 35.1});
    AddText(139.75, 35.75, "文字");
    DrawSketchObjects(view_.get());
    view_->GetBackBufferDC()->EndPainting();
    const QImage image = view_->BackBuffer().convertToFormat(QImage::Format_RGB32);

    EXPECT_EQ(QColor(image.pixel(100, 100)), QColor(0, 200, 0)) << "point filled with the fill colour";
    EXPECT_EQ(QColor(image.pixel(95, 100)), QColor(0, 0, 255)) << "point outlined 5 pixels out";
    // Nine pixels below the centre is beyond the marker, so the background must show.
    EXPECT_EQ(QColor(image.pixel(100, 109)), QColor(Qt::white)) << "radius 5";
    int lineRows = 0;
    for (int y = 170; y < 190; ++y)
        lineRows += QColor(image.pixel(150, y)) == QColor(0, 0, 255);
    // Counting coloured rows in one column measures the pen's width without fixing which two rows
    // it takes.
    EXPECT_EQ(lineRows, 2) << "polyline 2 wide";
    int hatch = 0;
    int gaps = 0;
    // 3600 pixels are sampled. The limits are loose, so they show a hatch with gaps without fixing
    // its pattern.
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 80; ++x) {
            const QColor c(image.pixel(x, y));
            hatch += c == QColor(0, 200, 0);
            gaps += c == QColor(Qt::white);
        }
    EXPECT_GT(hatch, 100) << "polygon hatched in the fill colour";
    EXPECT_GT(gaps, 1000) << "the hatch leaves the layers visible";
    // The window is the twelve rows just above the baseline and 15 pixels to each side of x 150.
    int black = 0;
    for (int y = 40; y < 52; ++y)
        for (int x = 135; x < 166; ++x)
            black += QColor(image.pixel(x, y)) == QColor(Qt::black);
    EXPECT_GT(black, 10) << "the text stands on its baseline at y 50, centred on x 150";
    int belowBaseline = 0;
    // Row 56 lies six pixels below the baseline, where a text hung from its top edge would leave
    // ink.
    for (int x = 120; x < 180; ++x)
        belowBaseline += QColor(image.pixel(x, 56)) == QColor(Qt::black);
    EXPECT_EQ(belowBaseline, 0);
}

TEST_F(SketchTest, PrinterPensAreBlueAndScaledByTheFactor)
{
    // Red is set so that the blue expected in print can only come from the printing rule, not from
    // this setting.
    view_->UserDrawObjColor = RGB(255, 0, 0);
    SketchDrawContext context;
    context.view = view_.get();
    context.printing = true;
    context.scaleFactor = 600.0 / 96;
    // The image only gives the painter a device; no shape is drawn on it.
    QImage page(10, 10, QImage::Format_RGB32);
    QPainter painter(&page);
    SelectSketchPenBrush(painter, context, 3);
    EXPECT_EQ(painter.pen().width(), 12) << "trunc(2 x 6.25)";
    EXPECT_EQ(painter.pen().color(), QColor(0, 0, 255));
    EXPECT_EQ(painter.brush().style(), Qt::NoBrush);
    // The factor stays at 6.25, yet the pen below must be 2 wide: it applies to printing only.
    context.printing = false;
    SelectSketchPenBrush(painter, context, 5);
    EXPECT_EQ(painter.pen().width(), 2);
    EXPECT_EQ(painter.pen().color(), QColor(255, 0, 0)) << "the setting on screen";
    EXPECT_EQ(painter.brush().style(), Qt::DiagCrossPattern);
    EXPECT_EQ(painter.brush().color(), QColor(255, 0, 0)) << "the fill colour starts pure red";
    painter.end();

    // On a printer the objects go straight onto the page.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir_.filePath("page.pdf"));
    DeviceContext printed(&printer);
    ASSERT_TRUE(printed.IsPrinting());
    // 600 / 96 = 6.25, the factor the drawing must work out for itself from these two members.
    view_->PrinterDpi = 600;
    view_->ScreenDpi = 96;
    view_->ClearBackBuffer();
    // The line passes through device (100, 100), the pixel checked at the end, so drawing into the
    // wrong target would colour it.
    AddShape<PolyLineRect>({139.1, 139.9}, {35.5, 35.5});
    view_->SetOutputDC(&printed);
    DrawSketchObjects(view_.get());
    // Read after the drawing, since the context is checked for the values that the drawing put
    // there.
    const SketchDrawContext& used = Sketches().DrawContext();
    EXPECT_EQ(used.outputDC, &printed);
    EXPECT_DOUBLE_EQ(used.scaleFactor, 6.25);
    printed.EndPainting();
    view_->GetBackBufferDC()->EndPainting();
    EXPECT_EQ(QColor(view_->BackBuffer().pixel(100, 100)), QColor(Qt::white)) << "the back buffer is left alone";
}

} // namespace

/*
 * Checks the GPX layer that shows tracks as lines, one part for each segment: reading, drawing,
 * vertex and part edits, elevation filling, saving and the work file element. A Fixture opens a
 * temporary copy with a view of one pixel per world unit, so expected pixels and hits follow
 * directly from the coordinates in the GPX text. View source, elevation lookup and save chooser
 * are hooks of the whole process; the fixture sets the first two before Open and resets all three
 * at the end. Failures of opening and saving are read from the layer's own text fields, while
 * MessageRecorder shows that no message box appeared.
 */
#include "viewer/gps/gpx/gpx_polyline.h"
#include "platform/testing/test_hooks.h"
#include "viewer/gps/gpx/gpx_time.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"
#include "viewer/shape/tests/layer_test_view.h"
#include "viewer/shape/tests/shape_test_tools.h"
#include "viewer/style/dialogs/vector_style.h"

#include <QCoreApplication>
#include <QKeyEvent>


#include <cmath>

using namespace gpstest;
using shapetest::TestView;

namespace {

// A layer opened from a copy of a fixture, editable, with the test view as
// the application's view (one world unit is one pixel: lon/lat are world).
struct Fixture {
    // Declared first and so destroyed last, after the layer that works on a file inside it.
    QTemporaryDir dir;
    std::string path;
    TestView view{400, 300, 0, 0, 400, 300};
    CGpxPolyline layer;
    GpxSaveChooser previous;

    explicit Fixture(const std::string& gpx)
    {
        path = dir.path().toStdString() + "/in.gpx";
        WriteFile(path, gpx);
        // The view is handed out by address, so the hook must not outlive the fixture.
        SetGpsViewSource([this] { return &view; });
        // -9999 marks a failed lookup, so elevations stay as they were read.
        SetGpsElevationLookup([] { return [](double, double) { return -9999.0; }; });
        EXPECT_TRUE(layer.Open(path));
        // SaveGpx refuses a layer that is not being edited.
        layer.Editing = 1;
    }
    ~Fixture()
    {
        SetGpsViewSource(nullptr);
        SetGpsElevationLookup(nullptr);
        SetGpxSaveChooser(GpxSaveChooser{});
    }
    // Stands in for the user's answer to the save question: 0 cancels, 1 overwrites the layer's
    // file, 2 saves under newPath, where an empty path also cancels. Both values are captured by
    // copy, because the chooser is called after this function has returned.
    void Answer(int choice, std::string newPath = {})
    {
        SetGpxSaveChooser(GpxSaveChooser{[choice](const GpxSaveQuestion&) { return choice; },
                                         [newPath] { return newPath; }});
    }
};

// Two parts in world pixels: a horizontal line at y 100, and a triangle.
const char* kTwoParts = R"(<gpx xmlns="http://www.topografix.com/GPX/1/1"><trk><name>A</name>
<trkseg><trkpt lat="100" lon="100"><ele>-12.30</ele><time>2019-05-03T01:02:03Z</time></trkpt>
<trkpt lat="100" lon="200"><ele>5</ele></trkpt></trkseg>
<trkseg><trkpt lat="200" lon="300"/><trkpt lat="250" lon="300"/><trkpt lat="250" lon="350"/></trkseg></trk></gpx>)";

// Takes the map positions x and y, not lon and lat, as pairs that can be compared as a whole.
std::vector<std::pair<double, double>> Points(const TrackPart& part)
{
    std::vector<std::pair<double, double>> points;
    for (const GpxTrackPoint& p : part.points)
        points.emplace_back(p.x, p.y);
    return points;
}

} // namespace

TEST(GpxPolyline, OpenCountsPartsAndWidensBoxesAsRead)
{
    Fixture f(kTwoParts);
    EXPECT_EQ(f.layer.GroupCount, 2);
    EXPECT_EQ(f.layer.DataCount, 5);
    EXPECT_EQ(f.layer.FieldCount, 1);
    // The first part's box is the layer's after it; the second's the whole box.
    EXPECT_EQ(f.layer.Parts[0].right, 200);
    // The points of the second part start at x 300, yet its left side is 100, since the box keeps
    // growing from part to part while reading.
    EXPECT_EQ(f.layer.Parts[1].left, 100);
    EXPECT_EQ(f.layer.Parts[1].top, 250);
    // The lowest elevation comes from the first point; the points without one do not count as 0,
    // nor does the 5 matter here.
    EXPECT_DOUBLE_EQ(f.layer.EleLow, -12.3);
    EXPECT_EQ(f.layer.Parts[1].points[0].time, kNoTimeText);
}

// A failed Open returns false and leaves the reason in OpenFailureText, with the path in it,
// without showing a box itself.
TEST(GpxPolyline, UnreadableFilesFailWithMessage)
{
    for (const char* name : {"truncated.gpx", "not_xml.gpx", "missing.gpx"}) {
        MessageRecorder messages;
        CGpxPolyline layer;
        // Opening has to work, and to fail in order, without a view.
        SetGpsViewSource([] { return nullptr; });
        const std::string path = DataPath(name);
        EXPECT_FALSE(layer.Open(path)) << name;
        // The caller tells it, as for every layer that fails to open.
        EXPECT_TRUE(messages.texts.empty()) << name;
        EXPECT_EQ(layer.OpenFailureText, "「" + path + "」が読めません。");
        EXPECT_FALSE(layer.ReadAsGpx);
        SetGpsViewSource(nullptr);
    }
}

TEST(GpxPolyline, DrawsEachPartAsItsOwnLine)
{
    Fixture f(kTwoParts);
    // White ground, so that the pixel between the parts shows whether a line was drawn there.
    f.view.Fill(qRgb(255, 255, 255));
    f.view.SetOutputDC(f.view.GetBackBufferDC());
    EXPECT_EQ(f.layer.Draw(&f.view), 1);
    // Device y = 300 - world y.
    EXPECT_EQ(f.view.Pixel(150, 200), shapetest::Rgb(RGB(255, 0, 0)));
    // The middle of the leg from (300, 200) to (300, 250) in world units. The pixel checked next
    // lies halfway between the end of the first part, (200, 100), and the start of the second,
    // (300, 200), just where a joining line would run.
    EXPECT_EQ(f.view.Pixel(300, 75), shapetest::Rgb(RGB(255, 0, 0)));
    // No line joins the parts.
    EXPECT_EQ(f.view.Pixel(250, 150), 0xFFFFFFu);
}

TEST(GpxPolyline, OverwriteWithoutEditsKeepsListingAndValidates)
{
    Fixture f(ReadFile(DataPath("tracks.gpx")));
    const std::vector<OgrPoint> before = OgrTrackPoints(f.path);
    f.Answer(1);
    // Every lookup fails: the elevations stay as read, the unknown ones stay unknown.
    ASSERT_TRUE(f.layer.FillElevations(&f.view, [](double, double) { return -9999.0; }));
    // Writes the layer's data directly, without the question and the elevation step that belong to
    // SaveGpx.
    ASSERT_EQ(WriteGpxFile(f.path, f.layer.ToFileData()), true);
    const std::vector<OgrPoint> after = OgrTrackPoints(f.path);
    ASSERT_EQ(after.size(), before.size());
    // Exact comparison is meant here: times and elevations are compared as text, so even a changed
    // number of decimals would show.
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].lon, before[i].lon);
        EXPECT_EQ(after[i].lat, before[i].lat);
        EXPECT_EQ(after[i].track, before[i].track);
        EXPECT_EQ(after[i].segment, before[i].segment);
        EXPECT_EQ(after[i].time, before[i].time);
        EXPECT_EQ(after[i].ele, before[i].ele);
    }
    const std::string text = ReadFile(f.path);
    EXPECT_NE(text.find("<ele>-12.30</ele>"), std::string::npos);
    EXPECT_NE(text.find("version=\"1.1\""), std::string::npos);
    EXPECT_NE(text.find("<name>朝の散歩</name>"), std::string::npos);
    const std::string xsd = GpxSchemaPath();
    // xmllint says "validates" only for a file that fits the schema; its other verdict reads
    // "fails to validate".
    EXPECT_NE(RunTool("xmllint --noout --schema " + Quote(xsd) + " " + Quote(f.path) + " 2>&1").find("validates"),
              std::string::npos);
}

TEST(GpxPolyline, SaveChoices)
{
    Fixture f(kTwoParts);
    const std::string original = ReadFile(f.path);
    MessageRecorder messages;
    // Cancelling and choosing a new file without giving a name both return false and leave the
    // file alone.
    f.Answer(0);
    EXPECT_FALSE(f.layer.SaveGpx(&f.view));
    f.Answer(2, std::string());
    EXPECT_FALSE(f.layer.SaveGpx(&f.view));
    EXPECT_EQ(ReadFile(f.path), original);

    // A new name leaves the layer on its own file.
    const std::string other = f.dir.path().toStdString() + "/B.gpx";
    f.Answer(2, other);
    ASSERT_TRUE(f.layer.SaveGpx(&f.view));
    EXPECT_EQ(f.layer.FileName, f.path);
    // The track was named A in the source; saved as B.gpx it takes its name from the new file.
    EXPECT_NE(ReadFile(other).find("<name>B</name>"), std::string::npos);
    EXPECT_EQ(ReadFile(f.path), original);

    // Without editing even the overwrite answer is refused, and still no box appears.
    f.layer.Editing = 0;
    f.Answer(1);
    EXPECT_FALSE(f.layer.SaveGpx(&f.view));
    EXPECT_TRUE(messages.texts.empty());
}

// A write that breaks off must leave the old file whole, so the target may not be emptied before
// the new content is complete.
TEST(GpxPolyline, FailedWriteIsReportedAndFileUnchanged)
{
    Fixture f(kTwoParts);
    const std::string original = ReadFile(f.path);
    MessageRecorder messages;
    f.Answer(1);
    // Starts as TRUE, so that FALSE can only come from SaveGpx.
    BOOL saved1 = TRUE;
    // The limit of 64 bytes is shorter than the GPX text, so the write fails partway.
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(64, [&] { saved1 = f.layer.SaveGpx(&f.view); }));
    EXPECT_FALSE(saved1);
    EXPECT_EQ(ReadFile(f.path), original);
    // The caller tells it, as the map view's save command does.
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(f.layer.SaveFailureText, "「" + f.path + "」に書き込めません。保存先のフォルダーと書き込みの権限を確認ください。");
}

TEST(GpxPolyline, EditingShapesAndHits)
{
    Fixture f(kTwoParts);
    int part = -1;
    // The four numbers are opposite corners of a box, which the curve fills as an ellipse with
    // centre (5, 2) and radii 5 and 2.
    f.layer.AddCircleObject(&f.view, 0, 0, 10, 4, &part);
    ASSERT_EQ(part, 2);
    const auto circle = Points(f.layer.Parts[2]);
    // Fifty steps of 7.2 degrees plus a closing point. Point 12 stands at 86.4 degrees: x = 5 + 5
    // * 0.063 = 5.31 and y = 2 + 2 * 0.998 = 4.00. Point 25 is half a turn on, at x 0.
    ASSERT_EQ(circle.size(), 51u);
    EXPECT_NEAR(circle[0].first, 10, 1e-9);
    EXPECT_NEAR(circle[0].second, 2, 1e-9);
    EXPECT_NEAR(circle[12].first, 5.31, 0.01);
    EXPECT_NEAR(circle[12].second, 4.00, 0.01);
    EXPECT_NEAR(circle[25].first, 0, 1e-9);
    // Compared exactly, since a closing point computed from the angle could miss the first one by
    // a rounding error.
    EXPECT_EQ(circle[50], circle[0]);
    // Four corners and the first one again, so a rectangle also has a closed outline.
    f.layer.AddRectangleObject(&f.view, 1, 2, 3, 4, &part);
    EXPECT_EQ(Points(f.layer.Parts[3]),
              (std::vector<std::pair<double, double>>{{1, 2}, {3, 2}, {3, 4}, {1, 4}, {1, 2}}));
    EXPECT_EQ(f.layer.DataCount, 5 + 51 + 5);
    // Drawn points have an empty time, unlike points read without one, which carry kNoTimeText.
    EXPECT_TRUE(f.layer.Parts[3].points[0].time.empty());

    // Horizontal segment at device y 200: 3 px beside hits, 5 px misses.
    int hit = -1;
    EXPECT_EQ(f.layer.HitTestObject(&f.view, POINT{150, 203}, &hit), 1);
    EXPECT_EQ(hit, 0);
    // Reset, so that the check after the miss shows that the index was left alone.
    hit = -1;
    EXPECT_EQ(f.layer.HitTestObject(&f.view, POINT{150, 205}, &hit), 0);
    EXPECT_EQ(hit, -1);

    VertexHitRecord record;
    int vertex = -1;
    // The click is two pixels off the first vertex at device (100, 200). That vertex starts the
    // part, so the record has no previous neighbour, only a next one.
    EXPECT_TRUE(f.layer.HitTestVertex(&f.view, POINT{102, 198}, 0, &vertex, &record));
    EXPECT_EQ(vertex, 0);
    EXPECT_EQ(record.previous.flag, 0);
    EXPECT_EQ(record.next.flag, 1);
    vertex = -1;
    EXPECT_TRUE(f.layer.HitTestSegment(&f.view, POINT{150, 202}, 0, &vertex, &record));
    // A segment is named by the vertex at its end, so the one from vertex 0 to vertex 1 gives 1.
    EXPECT_EQ(vertex, 1);

    // Device (50, 250) is world (50, 50). The new vertex takes index 0, the old first one moves
    // up, and the box of the part stretches left to 50.
    f.layer.InsertVertex(&f.view, POINT{50, 250}, 0, 0);
    EXPECT_EQ(f.layer.Parts[0].points[0].x, 50);
    EXPECT_EQ(f.layer.Parts[0].points[0].y, 50);
    EXPECT_EQ(f.layer.Parts[0].left, 50);
    // No point of the curve hits the bottom exactly: points 37 and 38 lie at about 0.004, hence
    // the tolerance.
    EXPECT_NEAR(f.layer.Bounds.bottom, 0, 0.01); // the circle's lowest point
}

TEST(GpxPolyline, DeletingVerticesAndPartsKeepsTableInBounds)
{
    Fixture f(kTwoParts);
    int part = 1;
    int vertex = 0;
    VertexHitRecord record;
    // Part and vertex are passed by address because the call may change them.
    f.layer.DeleteVertex(&f.view, &part, &vertex, &record);
    EXPECT_EQ(part, 1);
    EXPECT_EQ(f.layer.Parts[1].points.size(), 2u);
    f.layer.DeleteVertex(&f.view, &part, &vertex, &record);
    // The part was down to two points and a single one makes no line, so the whole part goes. The
    // index becomes -9, which tells the caller that its selection is gone.
    EXPECT_EQ(part, -9);
    ASSERT_EQ(f.layer.Parts.size(), 1u);
    EXPECT_EQ(f.layer.GroupCount, 1);
    f.layer.DeleteObject(0);
    EXPECT_EQ(f.layer.GroupCount, 0);
    // The counts follow each deletion, down to zero.
    EXPECT_EQ(f.layer.DataCount, 0);

    // Clicks on stale rows and positions of gone parts are harmless.
    for (int row : {0, 1, 2, 5}) {
        GV_DISPINFO info;
        info.row = row;
        info.col = 1;
        f.layer.GetAttributeText(&info);
        // The header row still answers in an empty layer; the other rows give an empty text.
        EXPECT_EQ(info.text, row == 0 ? "LineNo" : "");
    }
    double x = 0, y = 0;
    EXPECT_EQ(f.layer.GetObjectPosition(0, &x, &y), 0);
    EXPECT_EQ(f.layer.GetObjectPosition(-1, &x, &y), 0);
    EXPECT_FALSE(f.layer.ShowSelection(&f.view, 0, -1));
    EXPECT_FALSE(f.layer.MoveVertexTo(&f.view, 0, 0, POINT{1, 1}, &record));
    // part is still -9 from the deletion above, so this also tries an index that names no part.
    f.layer.DeleteVertex(&f.view, &part, &vertex, &record);
    // This test sets no chooser, so the one in place by default must be callable.
    EXPECT_EQ(GetGpxSaveChooser().choose != nullptr, true);
}

TEST(GpxPolyline, MovedPartWidensLayerBox)
{
    Fixture f(kTwoParts);
    // The first part runs from x 100 to 200, so it ends up at 600 to 700.
    f.layer.MoveObject(&f.view, 0, 500, 0);
    EXPECT_EQ(f.layer.Parts[0].left, 600);
    EXPECT_EQ(f.layer.Bounds.right, 700);
    // The geographic position moves along with the map position.
    EXPECT_EQ(f.layer.Parts[0].points[1].lon, 700);
}

TEST(GpxPolyline, WorkFileElementRoundTrips)
{
    CGpxPolyline layer;
    layer.FileName = "a.gpx";
    layer.LayerAlias = "散歩";
    layer.Style.StyleID = 13;
    // Together with StyleID 13 this pen style is expected in the file as 0, not 7.
    layer.Style.PenStyle = 7;
    // A zero colour is written as a plain "0", others in hexadecimal with a prefix, as 255 shows.
    layer.Style.PenColor = 0;
    layer.Style.PenBColor = 255;
    layer.Style.PenOption = 2;
    CXml document;
    CXmlNode layers = document.CreateRoot("Layers");
    layer.WriteXml(&document, layers);
    const CXmlNode element = layers.Child("Layer");
    EXPECT_EQ(element.ChildText("PenStyle"), "0");
    EXPECT_EQ(element.ChildText("PenColor"), "0");
    EXPECT_EQ(element.ChildText("PenBColor"), "0xff");
    EXPECT_EQ(element.ChildText("Index"), "152");
    CGpxPolyline back;
    back.ReadXml(element);
    EXPECT_EQ(back.FileName, "a.gpx");
    EXPECT_EQ(back.LayerAlias, "散歩");
    EXPECT_EQ(back.Style.StyleID, 13);
    EXPECT_EQ(back.Style.PenBColor, 255u);
    EXPECT_EQ(back.Style.PenOption, 2);

    // Removes one element at a time, from its opening tag to the end of the line, and expects
    // reading to throw instead of going on with a default.
    for (const char* key : {"View", "PenOption", "BrushBKMode"}) {
        CXml without;
        std::string text = document.ToText();
        const std::string open = std::string("<") + key + ">";
        const auto at = text.find(open);
        ASSERT_NE(at, std::string::npos) << key;
        text.erase(at, text.find('\n', at) - at);
        ASSERT_TRUE(without.LoadText(text));
        CGpxPolyline missing;
        EXPECT_THROW(missing.ReadXml(without.GetRoot().Child("Layer")), XmlElementMissing) << key;
    }
}

TEST(GpxPolyline, FillAsksForPointsWithoutElevationOrMovedAndEscStopsIt)
{
    Fixture f(kTwoParts);
    int calls = 0;
    // Vertex 1 of the first part has the elevation 5, but once moved from x 200 to 201 that value
    // no longer belongs to its place and is asked for again.
    ASSERT_TRUE(f.layer.MoveVertexBy(&f.view, 0, 1, 1.0, 0.0, nullptr));
    ASSERT_TRUE(f.layer.FillElevations(&f.view, [&calls](double lon, double) {
        ++calls;
        // Answering with the longitude lets each filled elevation show which point it was asked
        // for.
        return lon;
    }));
    EXPECT_EQ(calls, 4) << "the three points without one and the moved one";
    EXPECT_EQ(f.layer.Parts[0].points[0].ele, -12.3) << "recorded";
    EXPECT_EQ(f.layer.Parts[0].points[1].ele, 201);
    EXPECT_EQ(f.layer.Parts[1].points[2].ele, 350);

    // Clears all five elevations, so that a fill which ignored the key would make five calls
    // instead of two.
    for (TrackPart& part : f.layer.Parts)
        for (GpxTrackPoint& point : part.points)
            point.ele = NAN;
    calls = 0;
    const bool finished = f.layer.FillElevations(&f.view, [&](double, double) {
        // The key press is only posted during the second lookup. It takes effect because the fill
        // handles events between lookups, and it stops before a third call.
        if (++calls == 2)
            QCoreApplication::postEvent(&f.view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        return 1.0;
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(calls, 2);
    MessageRecorder messages;
    f.Answer(1);
    const std::string original = ReadFile(f.path);
    // Saving fills missing elevations through this hook first, so Esc during that step has to
    // cancel the save and leave the file as it was.
    SetGpsElevationLookup([&f] {
        return [&f](double, double) {
            QCoreApplication::postEvent(&f.view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            return 1.0;
        };
    });
    EXPECT_FALSE(f.layer.SaveGpx(&f.view));
    EXPECT_EQ(ReadFile(f.path), original);
}

// A track draws every line style and pen option to the pixel as the Shape
// line layer draws the same line.
TEST(GpxPolyline, EveryLineStyleDrawsAsTheShapeLineLayer)
{
    QTemporaryDir dir;
    // The same three vertices as in the GPX text below, here with x first.
    const std::string shp = shapetest::MakeShapeFromCsv(dir, "line", "id,WKT\n0,\"LINESTRING (6 8,40 32,74 12)\"\n",
                                                        "Integer(5),WKT\n");
    const std::string gpx = dir.filePath("line.gpx").toStdString();
    WriteFile(gpx, R"(<gpx xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>
<trkpt lat="8" lon="6"/><trkpt lat="32" lon="40"/><trkpt lat="12" lon="74"/></trkseg></trk></gpx>)");
    // Declared before both layers, which draw on it, and released from the hook at the end of the
    // test.
    TestView view {80, 40, 0, 0, 80, 40};
    SetGpsViewSource([&] { return &view; });
    CGpxPolyline track;
    ASSERT_TRUE(track.Open(gpx));
    CShpPolyline line;
    ASSERT_EQ(line.Open(shp), TRUE);
    // Fifteen styles with two pen options each make thirty pairs of pictures.
    for (int style = 0; style <= 14; ++style) {
        for (int option = 0; option <= 1; ++option) {
            VectorStyle wanted = PolylineLayerStyle();
            wanted.StyleID = style;
            wanted.PenWidth = 2;
            wanted.PenOption = option;
            // Both layers pass through the same function by their common type CShpPolyline, so
            // ground, style and view are equal and only the layer differs.
            const auto draw = [&](CShpPolyline& layer) {
                view.Fill(0xFFFFFF);
                layer.Style = wanted;
                layer.Draw(&view);
                return view.Buffer();
            };
            const QImage fromShape = draw(line);
            const QImage fromGpx = draw(track);
            int differing = 0, inked = 0;
            for (int y = 0; y < fromShape.height(); ++y)
                for (int x = 0; x < fromShape.width(); ++x) {
                    // Differences are counted over the whole picture, so a wrong style gives one
                    // message and not one for each pixel.
                    differing += fromShape.pixel(x, y) != fromGpx.pixel(x, y);
                    // The mask drops the alpha byte, leaving the colour to compare with white.
                    inked += (fromShape.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
                }
            // Two blank pictures would also be equal, so the shape layer must have drawn
            // something.
            EXPECT_GT(inked, 0) << "style " << style << " option " << option;
            EXPECT_EQ(differing, 0) << "style " << style << " option " << option;
        }
    }
    SetGpsViewSource(nullptr);
}

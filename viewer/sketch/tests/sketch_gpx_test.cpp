/*
 * Checks sketches saved as GPX and read back, from both sides: the text written and the objects
 * rebuilt. The writing tests fill the view's list, save it to the temporary folder and inspect the
 * text, in one case also with xmllint, gpsbabel and ogrinfo, which must be installed. The reading
 * tests start from a hand-written file or from one just saved. What the format does not keep is
 * pinned down as well: list order, the difference between polygon and polyline, and digits past
 * the sixth decimal.
 */
#include "viewer/sketch/sketch_files.h"

#include "platform/testing/test_hooks.h"
#include "viewer/sketch/tests/sketch_fixtures.h"

#include <QFile>
#include <QRegularExpression>

namespace {

using platform::testing::HttpTestServer;
using sketchtest::RunTool;
using sketchtest::SketchTest;

class SketchGpxTest : public SketchTest {
protected:
    // Saves the view's list and returns the file's text. A file that cannot be opened gives an
    // empty string, so a failed save shows in the caller's checks. The file stays in the temporary
    // folder for the tools to open.
    QString SaveGpx(const char* name = "out.gpx")
    {
        SaveSketchFile(view_.get(), Path(name));
        QFile file(dir_.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }
    void WriteFile(const char* name, const char* text)
    {
        QFile file(dir_.filePath(name));
        // A fatal assertion in a helper leaves only the helper; the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Tracks and waypoints alternate, so writing them in list order would break the schema's
    // order. Three and four vertices make 7 track points, and the point and the text make 2
    // waypoints.
    void AddMixedList()
    {
        AddShape<PolyLineRect>({139.1, 139.2, 139.3}, {35.1, 35.2, 35.3});
        AddPoint(139.5, 35.5, 10);
        AddShape<PolyGonRect>({139.6, 139.7, 139.7, 139.6}, {35.6, 35.6, 35.7, 35.6});
        AddText(139.8, 35.8, "山頂", 20);
    }
};

TEST_F(SketchGpxTest, TheFileIsValidGpxThatOtherReadersList)
{
    AddMixedList();
    const QString text = SaveGpx();
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains(R"(<gpx xmlns="http://www.topografix.com/GPX/1/1" creator="Chartwise" version="1.1">)"))
        << text.toStdString();
    // The metadata name is the file name without its extension.
    EXPECT_TRUE(text.contains("<metadata>\n\t\t<name>out</name>"));
    // Comparing the last waypoint with the first track covers all of them at once.
    EXPECT_LT(text.lastIndexOf("<wpt "), text.indexOf("<trk>")) << "waypoints before the track, as the schema orders";
    EXPECT_EQ(text.count("<trkseg>"), 2) << "the polygon is a segment too";
    // 3 + 4 = 7. The polygon's fourth vertex already repeats its first, so a writer that closed
    // the ring itself would give 8.
    EXPECT_EQ(text.count("<trkpt "), 7) << "the polygon's vertices as stored, nothing added";

    const sketchtest::ToolRun schema =
        RunTool("xmllint", {"--noout", "--schema", TEST_DATA_DIR "/gpx.xsd", dir_.filePath("out.gpx")});
    EXPECT_EQ(schema.exitCode, 0) << schema.err.toStdString();

    // unicsv lists one kind at a time: waypoints by default, tracks with -t.
    const sketchtest::ToolRun waypoints =
        RunTool("gpsbabel", {"-i", "gpx", "-f", dir_.filePath("out.gpx"), "-o", "unicsv", "-F", "-"});
    EXPECT_EQ(waypoints.exitCode, 0) << waypoints.err.toStdString();
    EXPECT_TRUE(waypoints.out.contains("35.800000,139.800000,\"山頂\",20.0")) << waypoints.out.toStdString();
    EXPECT_TRUE(waypoints.out.contains("35.500000,139.500000,")) << waypoints.out.toStdString();
    const sketchtest::ToolRun tracks =
        RunTool("gpsbabel", {"-t", "-i", "gpx", "-f", dir_.filePath("out.gpx"), "-o", "unicsv", "-F", "-"});
    EXPECT_EQ(tracks.exitCode, 0) << tracks.err.toStdString();
    // Trimming drops the final newline, which would otherwise split off an empty ninth entry.
    EXPECT_EQ(tracks.out.trimmed().split('\n').size(), 8) << "a header and 7 track points\n" << tracks.out.toStdString();
    EXPECT_TRUE(tracks.out.contains("35.300000,139.300000")) << tracks.out.toStdString();

    const sketchtest::ToolRun ogr = RunTool("ogrinfo", {"-ro", "-al", "-so", dir_.filePath("out.gpx")});
    EXPECT_EQ(ogr.exitCode, 0) << ogr.err.toStdString();
    // Steps lazily, line by line, from the layer's name to the first feature count after it. A
    // layer that is not listed gives -1, which cannot be confused with an empty layer's 0.
    const auto count = [&](const char* layer) {
        const QRegularExpression pattern(QString("Layer name: %1\\n(?:.*\\n)*?Feature Count: (\\d+)").arg(layer));
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(ogr.out));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    EXPECT_EQ(count("waypoints"), 2) << ogr.out.toStdString();
    // The line and the polygon are two segments of a single track, hence 1 track but 7 points.
    EXPECT_EQ(count("tracks"), 1) << ogr.out.toStdString();
    EXPECT_EQ(count("track_points"), 7) << ogr.out.toStdString();
}

TEST_F(SketchGpxTest, OnlyTheKindsPresentGetTheirElements)
{
    AddPoint(139.5, 35.5, 1);
    QString text = SaveGpx();
    EXPECT_TRUE(text.contains("<wpt "));
    // Without the closing bracket the search also covers trkseg and trkpt.
    EXPECT_FALSE(text.contains("<trk"));
    Sketches().DeleteAll();
    AddShape<PolyLineRect>({139.1, 139.2}, {35.1, 35.2});
    // The same file is written again, so a waypoint left over from the first save would show up
    // below.
    text = SaveGpx();
    EXPECT_TRUE(text.contains("<trk>"));
    EXPECT_FALSE(text.contains("<wpt"));
}

TEST_F(SketchGpxTest, ElevationsEveryVertexIsAskedAStoredOneIsKept)
{
    AddShape<PolyLineRect>({139.1, 139.2}, {35.1, 35.2});
    AddPoint(139.5, 35.5);
    // No server runs yet and the tile folders do not exist, so no lookup finds a value. The two
    // kinds then differ: vertices are written as 0, the point with its stored no-value number.
    const QString nothing = SaveGpx();
    EXPECT_EQ(nothing.count("<ele>0.00</ele>"), 2) << "a track point without a value" << nothing.toStdString();
    EXPECT_EQ(nothing.count("<ele>-9999.00</ele>"), 1) << "a waypoint without a value";
    Sketches().DeleteAll();

    HttpTestServer server(dir_.path());
    ASSERT_EQ(server.Error(), "");
    AnswerElevations(server, 123.5);
    AddShape<PolyLineRect>({139.1, 139.2, 139.3}, {35.1, 35.2, 35.3});
    AddPoint(139.5, 35.5, 7);
    PointRect* unknown = AddPoint(139.6, 35.6);
    const QString text = SaveGpx();
    EXPECT_EQ(LookupsAsked(server), 4) << "three vertices and the point without an elevation";
    EXPECT_EQ(text.count("<ele>123.50</ele>"), 4);
    EXPECT_TRUE(text.contains("<ele>7.00</ele>"));
    // Saving writes the elevation it found back into the point in the list.
    EXPECT_EQ(unknown->Elevation, 123.5);
    // The second save asks for the three vertices again but not for the point, so the total goes
    // from 4 to 7.
    SaveGpx();
    EXPECT_EQ(LookupsAsked(server), 7) << "vertices keep no elevation, the point does";
}

TEST_F(SketchGpxTest, ReadingTakesTopLevelSegmentsAndWaypoints)
{
    // Elements with latitude and longitude 1 sit where they must be ignored: in a route, in
    // extensions and in a segment below an unknown element. The tags in mixed case and the "other"
    // child must be accepted. Three waypoints and two segments with points make five objects; the
    // empty segment adds none.
    WriteFile("in.gpx", R"(<?xml version="1.0"?>
<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="x">
  <metadata><name>m</name></metadata>
  <WPT lat="35.5" lon="139.5"><ele>12.5</ele></WPT>
  <wpt lat="35.6" lon="139.6"><name>神社</name><ele>3</ele></wpt>
  <wpt lat="35.7" lon="139.7"><name></name></wpt>
  <rte><rtept lat="1" lon="1"/></rte>
  <extensions><wpt lat="1" lon="1"/></extensions>
  <trk>
    <name>t</name>
    <trkseg></trkseg>
    <trkseg><trkpt lat="35.1" lon="139.1"/></trkseg>
    <TrkSeg><trkpt lat="35.2" lon="139.2"><ele>5</ele></trkpt><other lat="35.3" lon="139.3"/></TrkSeg>
    <foo><trkseg><trkpt lat="1" lon="1"/></trkseg></foo>
  </trk>
</gpx>)");
    ReadSketchGpx(Sketches(), Path("in.gpx"), view_.get());
    ASSERT_EQ(Sketches().ObjectCount(), 5);
    auto* point = dynamic_cast<PointRect*>(Sketches().At(0));
    ASSERT_NE(point, nullptr) << "names compare in any case";
    EXPECT_EQ(point->MinX, 139.5);
    EXPECT_EQ(point->Elevation, 12.5);
    auto* text = dynamic_cast<TextRect*>(Sketches().At(1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text, "神社");
    // An empty name counts as none, so this waypoint becomes a point and not a text.
    auto* unnamed = dynamic_cast<PointRect*>(Sketches().At(2));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->Elevation, 0) << "a waypoint without ele reads 0";
    auto* one = dynamic_cast<PolyLineRect*>(Sketches().At(3));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->VertexCount(), 1);
    auto* two = dynamic_cast<PolyLineRect*>(Sketches().At(4));
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->VertexCount(), 2) << "every child is a vertex";
    EXPECT_EQ(two->Vertices[1].y, 35.3);
    EXPECT_EQ(two->MaxX, 0) << "bounds are not computed";

    // The list keeps the five objects from the first read, so an unchanged count shows that
    // nothing was added or removed.
    ReadSketchGpx(Sketches(), Path("missing.gpx"), view_.get());
    EXPECT_EQ(Sketches().ObjectCount(), 5) << "an unreadable file reads nothing, silently";
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

TEST_F(SketchGpxTest, RoundTripsKeepSixDecimalsAndConvertProjectedMaps)
{
    // The coordinates have at most six decimals, so the file holds them in full and the exact
    // comparisons below can succeed.
    AddShape<PolyGonRect>({139.123456, 139.2, 139.2, 139.123456}, {35.654321, 35.7, 35.8, 35.654321});
    AddText(139.5, 35.5, "a", 1);
    SaveGpx();
    // A separate list takes the result, so it does not mix with the view's own sketches.
    SketchList read;
    ReadSketchGpx(read, Path("out.gpx"), view_.get());
    ASSERT_EQ(read.ObjectCount(), 2);
    ASSERT_EQ(read.At(0)->GetShapeType(), 7) << "waypoints come first in the file";
    auto* line = dynamic_cast<PolyLineRect*>(read.At(1));
    ASSERT_NE(line, nullptr) << "a polygon comes back as a polyline";
    ASSERT_EQ(line->VertexCount(), 4);
    EXPECT_EQ(line->Vertices[0].x, 139.123456);
    EXPECT_EQ(line->Vertices[0].y, 35.654321);

    Sketches().DeleteAll();
    ShowProjected();
    // This easting lies outside the 300000 to 400000 on view, so conversion must not depend on the
    // visible area. The central meridian of zone 54, 141 degrees east, has easting 500000; 91 km
    // west of it is about one degree, which gives 139.994.
    AddPoint(409000, 3948000, 1);
    const QString text = SaveGpx("utm.gpx");
    EXPECT_TRUE(text.contains(R"(lat="35.671683" lon="139.994489")")) << text.toStdString();
    SketchList back;
    ReadSketchGpx(back, Path("utm.gpx"), view_.get());
    ASSERT_EQ(back.ObjectCount(), 1);
    // Six decimals of a degree are about 0.1 m, well within the half metre allowed.
    EXPECT_NEAR(back.At(0)->MinX, 409000, 0.5);
    EXPECT_NEAR(back.At(0)->MinY, 3948000, 0.5);
}

} // namespace

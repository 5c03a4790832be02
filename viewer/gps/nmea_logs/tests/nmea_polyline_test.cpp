/*
 * Checks the track layer, alone and beside the point layer on the same log: counts, distance,
 * facts list, table, drawing and work-file element. The fixture writes the log and installs its
 * view first, so that layers opened in the test are placed in it. Distances are compared with the
 * geod tool, which has to be installed. Drawing is checked by single pixels whose places follow
 * from the view's fixed scale.
 */
#include "viewer/gps/nmea_logs/nmea_point.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"
#include "viewer/gps/gpx/tests/nmea_test_log.h"
#include "viewer/gps/nmea_logs/nmea_polyline.h"
#include "viewer/shape/tests/layer_test_view.h"

#include "platform/formats/xml.h"

#include <QTreeWidget>

#include <sstream>

using namespace gpstest;
using shapetest::TestView;

namespace {

// A log in a temporary folder read into a view of 40 pixels per degree
// (world = degrees): device x = (lon - 130) * 40, y = (37.5 - lat) * 40.
struct Fixture {
    QTemporaryDir dir;
    std::string path;
    TestView view{400, 300, 130.0, 30.0, 140.0, 37.5};

    explicit Fixture(const std::string& log)
    {
        path = dir.path().toStdString() + "/track.log";
        WriteFile(path, log);
        // The source refers to this object, so the fixture must outlive every Open in its test and
        // must not be copied; the destructor removes the source before the view goes.
        SetGpsViewSource([this] { return &view; });
    }
    ~Fixture() { SetGpsViewSource(nullptr); }
};

// Takes top-level items only, with the text of each column, so that two lists can be compared row
// by row.
std::vector<QStringList> Rows(QTreeWidget& list)
{
    std::vector<QStringList> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list.columnCount(); ++c)
            cells << list.topLevelItem(i)->text(c);
        rows.push_back(cells);
    }
    return rows;
}

// Latitude, longitude. The smallest longitude is in the second pair and the largest latitude in
// the third, so ranges taken from just the first and last fix would be wrong.
const std::vector<std::pair<double, double>> kWalk = {
    {35.6812, 139.7671}, {35.6900, 139.7000}, {35.7100, 139.8100}, {35.6586, 139.7454}};

} // namespace

TEST(NMEAPolyline, PointsAndTrackOfOneLogAgree)
{
    Fixture f(TrackLog(kWalk));
    CNmeaPoint points;
    CNMEAPolyline track;
    ASSERT_TRUE(points.Open(f.path));
    ASSERT_TRUE(track.Open(f.path));
    ASSERT_EQ(points.DataCount, 4);
    EXPECT_EQ(track.DataCount, 4);
    EXPECT_EQ(track.GetVertexCount(0), 4);
    EXPECT_EQ(points.RecordCount, 4);
    EXPECT_EQ(track.RecordCount, 1);

    // One line per leg, from each fix to the next, so four fixes give three lines. geod -I takes
    // two positions a line and answers the two azimuths and the distance.
    std::string legs;
    for (std::size_t i = 1; i < track.Fixes.size(); ++i)
        legs += QString::asprintf("%.8f %.8f %.8f %.8f\n", track.Fixes[i - 1].lat, track.Fixes[i - 1].lon,
                                  track.Fixes[i].lat, track.Fixes[i].lon).toStdString();
    const std::string input = f.dir.path().toStdString() + "/legs.txt";
    WriteFile(input, legs);
    double geodesic = 0.0;
    std::istringstream out(RunTool("geod -I +ellps=WGS84 -f %.4f < " + Quote(input)));
    double az1 = 0, az2 = 0, d = 0;
    while (out >> az1 >> az2 >> d)
        geodesic += d;
    // Without output from geod the sum stays 0, and the comparison below would have nothing to
    // stand on.
    ASSERT_GT(geodesic, 10000.0) << "geod gave no distances";
    EXPECT_NEAR(track.Distance, geodesic, geodesic * 0.001);
    EXPECT_EQ(points.Distance, track.Distance);

    // The facts differ only in type and field count.
    QTreeWidget pointList, trackList;
    ASSERT_TRUE(points.FillInfoList(&pointList, nullptr));
    ASSERT_TRUE(track.FillInfoList(&trackList, nullptr));
    const auto pointRows = Rows(pointList), trackRows = Rows(trackList);
    ASSERT_EQ(pointRows.size(), 12u);
    ASSERT_EQ(trackRows.size(), pointRows.size());
    for (std::size_t i = 0; i < pointRows.size(); ++i) {
        // The first cell tells the rows apart: "2" has the layer kind and type, "3" the field
        // count, which is 4 for points and 1 for the track. The other rows must be equal.
        if (pointRows[i][0] == "2") {
            EXPECT_EQ(pointRows[i].mid(3), (QStringList{"154", "NMEA POINT"}));
            EXPECT_EQ(trackRows[i].mid(3), (QStringList{"153", "NMEA POLYLINE"}));
        } else if (pointRows[i][0] == "3") {
            EXPECT_EQ(pointRows[i][3], "4");
            EXPECT_EQ(trackRows[i][3], "1");
        } else {
            EXPECT_EQ(pointRows[i], trackRows[i]) << i;
        }
    }
    EXPECT_EQ(pointRows[0][0], "NMEA File:");
    EXPECT_EQ(pointRows[4].mid(2, 2), (QStringList{"Data Count", "4"}));
    EXPECT_EQ(pointRows[11][1], "距離 m");
    EXPECT_EQ(pointRows[11][3], QString::asprintf("%4.1f", track.Distance));
    // The west and north limits, from the second and third fix of the walk.
    EXPECT_EQ(pointRows[5][3], "139.700000");
    EXPECT_EQ(pointRows[7][3], "35.710000");

    // The track's one row.
    for (int column : {0, 1}) {
        GV_DISPINFO title{0, column, {}, 0};
        track.GetAttributeText(&title);
        GV_DISPINFO cell{1, column, {}, 0};
        track.GetAttributeText(&cell);
        EXPECT_EQ(title.text, column == 0 ? "FID" : "LineNo");
        EXPECT_EQ(cell.text, "1");
    }
    // Row 2 does not exist. The text set beforehand shows whether the call wrote to the cell.
    GV_DISPINFO beyond{2, 0, "unchanged", 0};
    track.GetAttributeText(&beyond);
    EXPECT_EQ(beyond.text, "unchanged");
}

TEST(NMEAPolyline, ClosedTrackBandHasAHole)
{
    // A square loop, 80 pixels a side, about device (200, 120).
    Fixture f(TrackLog({{33.5, 134.0}, {33.5, 136.0}, {35.5, 136.0}, {35.5, 134.0}, {33.5, 134.0}}));
    // The first and last fix are equal, so the line counts as closed. Its sides lie at x = 160 and
    // 240 and y = 80 and 160.
    CNMEAPolyline track;
    ASSERT_TRUE(track.Open(f.path));
    track.Style.StyleID = 12;
    f.view.Fill(qRgb(255, 255, 255));
    f.view.SetOutputDC(f.view.GetBackBufferDC());
    EXPECT_EQ(track.Draw(&f.view), 1);
    // The two colours the constructor gives to SetPen; the test leaves them as they are.
    const QRgb yellow = shapetest::Rgb(RGB(255, 255, 0)), red = shapetest::Rgb(RGB(255, 0, 0));
    EXPECT_EQ(f.view.Pixel(160, 120), red);   // the centre line
    // Seven pixels to the left of the side at x = 160, and the next check seven to the right.
    EXPECT_EQ(f.view.Pixel(153, 120), yellow); // the band outside it
    EXPECT_EQ(f.view.Pixel(167, 120), yellow); // and inside it
    EXPECT_EQ(f.view.Pixel(200, 120), 0xFFFFFFu); // the hole
    // 40 pixels outside the loop, beyond the band.
    EXPECT_EQ(f.view.Pixel(120, 120), 0xFFFFFFu);

    // Outside the view, or a log without fixes: nothing.
    f.view.SetWorldRect(0.0, 10.0, 10.0, 0.0);
    // The view now covers 0 to 10 degrees while the track lies at 134 to 136 east, so Draw answers
    // 0 although there are fixes.
    EXPECT_EQ(track.Draw(&f.view), 0);
    CNMEAPolyline empty;
    // Overwriting the log does not disturb the track, which was read before. Opening the empty
    // file still succeeds, as a log without fixes is no failure.
    WriteFile(f.path, "");
    ASSERT_TRUE(empty.Open(f.path));
    EXPECT_EQ(empty.Draw(&f.view), 0);
}

TEST(NMEAPolyline, WorkFileElementRoundTrips)
{
    CNMEAPolyline layer;
    layer.FileName = "logs/a.log";
    layer.LayerAlias = "朝";
    layer.Style.StyleID = 13;
    layer.Style.PenColor = RGB(0, 128, 255);
    layer.Style.PenOption = 1;
    layer.MinScale = 2.5;
    CXml document;
    CXmlNode layers = document.CreateRoot("Layers");
    layer.WriteXml(&document, layers);
    const CXmlNode element = layers.Child("Layer");
    EXPECT_EQ(element.ChildText("Name"), "NMEA0184 Polyline");
    EXPECT_EQ(element.ChildText("Index"), "153");
    // BrushStyle carries the StyleID, 13 here, and reading takes it back from this key.
    EXPECT_EQ(element.ChildText("BrushStyle"), "13");
    // A COLORREF holds blue in the high byte: RGB(0, 128, 255) is ff for blue, 80 for green and 00
    // for red.
    EXPECT_EQ(element.ChildText("PenColor"), "0xff8000");
    EXPECT_EQ(element.ChildText("MinScale"), "2.50");
    CNMEAPolyline back;
    back.ReadXml(element);
    EXPECT_EQ(back.FileName, layer.FileName);
    EXPECT_EQ(back.LayerAlias, layer.LayerAlias);
    EXPECT_EQ(back.Style, layer.Style);
    EXPECT_EQ(back.MinScale, 2.5);

    // Keys from different places in the element, taken out one at a time from a fresh copy of the
    // text, so each failure comes from one missing key.
    for (const char* key : {"View", "BrushStyle", "BrushBKMode"}) {
        std::string text = document.ToText();
        const std::string open = std::string("<") + key + ">";
        const auto at = text.find(open);
        ASSERT_NE(at, std::string::npos) << key;
        // Cuts up to the end of the line, which relies on the writer putting each of these keys on
        // a line of its own.
        text.erase(at, text.find('\n', at) - at);
        CXml without;
        ASSERT_TRUE(without.LoadText(text));
        CNMEAPolyline missing;
        EXPECT_THROW(missing.ReadXml(without.GetRoot().Child("Layer")), XmlElementMissing) << key;
    }
}

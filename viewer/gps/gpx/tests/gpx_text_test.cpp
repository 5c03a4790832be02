/*
 * Tests the GPX label layer from opening a file to saving it: which text a point gets, how it is
 * drawn, measured and hit, what edits do to the bounds and what the work file stores. Most tests
 * build a Fixture, which writes GPX text to a temporary file, installs the global view, elevation
 * and save hooks and opens the layer. Saved files are judged by outside tools such as gpsbabel and
 * ogrinfo. One test instead runs a probe program for three layer kinds and limits its memory and
 * time.
 */
#include "viewer/gps/gpx/gpx_text.h"
#include "platform/testing/max_resident.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"
#include "viewer/shape/tests/layer_test_view.h"

#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace gpstest;
using shapetest::TestView;

namespace {

// The hooks are global and one refers to this object's `view`, so a test should hold one Fixture
// at a time.
struct Fixture {
    QTemporaryDir dir;
    std::string path;
    TestView view{400, 300, 139.0, 35.0, 143.0, 38.0};
    CGpxText layer;

    explicit Fixture(const std::string& gpx)
    {
        path = dir.path().toStdString() + "/f.gpx";
        WriteFile(path, gpx);
        SetGpsViewSource([this] { return &view; });
        SetGpsElevationLookup([] { return [](double, double) { return -9999.0; }; });
        // EXPECT, because a fatal assertion returns from the function and cannot be used in a
        // constructor. The test body therefore still runs after a failed open.
        EXPECT_TRUE(layer.Open(path));
        layer.Editing = 1;
        SetGpxSaveChooser(GpxSaveChooser{[](const GpxSaveQuestion&) { return 1; }, [] { return std::string(); }});
    }
    // Runs also when an ASSERT ends the test early, so the next test does not meet a hook that
    // points at a dead view.
    ~Fixture()
    {
        SetGpsViewSource(nullptr);
        SetGpsElevationLookup(nullptr);
        SetGpxSaveChooser(GpxSaveChooser{});
    }
    POINT Device(double x, double y)
    {
        POINT p{};
        view.WorldToDevice(x, y, &p.x, &p.y);
        return p;
    }
};

// The track stands before the waypoints, so points 0 to 2 are track points and 3 to 5 waypoints.
// They cover a time without a name, a name without a time, an empty name beside a time, and points
// with neither.
const char* kMixed = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="t">
<trk><name>歩き</name>
<trkseg><trkpt lat="36.000000" lon="140.000000"><ele>123.45</ele><time>2020-01-02T03:04:05Z</time></trkpt>
<trkpt lat="36.010000" lon="140.000000"><ele>-1.50</ele></trkpt></trkseg>
<trkseg><trkpt lat="36.500000" lon="141.000000"><time>2020-01-02T04:00:00Z</time></trkpt></trkseg>
</trk>
<wpt lat="37.000000" lon="141.500000"><ele>5.00</ele><name>駅</name></wpt>
<wpt lat="37.100000" lon="141.600000"><time>2020-01-02T05:00:00Z</time><name></name></wpt>
<wpt lat="37.200000" lon="141.700000"/>
</gpx>)";

// Joins three views of one file into a single string for comparison before and after a save.
// ogrinfo adds the segment that each track point belongs to.
std::string Listings(const std::string& path)
{
    const std::string p = Quote(path);
    return RunTool("gpsbabel -w -i gpx -f " + p + " -o unicsv -F - 2>&1") + "\n--\n"
           + RunTool("gpsbabel -t -i gpx -f " + p + " -o unicsv -F - 2>&1") + "\n--\n"
           + RunTool("ogrinfo -ro -al " + p + " track_points 2>&1 | grep -v -e '^INFO' -e 'using driver'");
}

} // namespace

TEST(GpxText, LabelsTextsAndDrawnValues)
{
    // Labels show local time, so the zone is set before the file is opened: Tokyo is nine hours
    // ahead of UTC, and 03:04:05Z becomes 12-04-05.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    Fixture f(kMixed);
    ASSERT_EQ(f.layer.Points.size(), 6u);
    // A name goes before a time, and a point with neither gets an empty text. Point 4 has an empty
    // name element and falls back to its time; the track's own name is not used.
    const std::vector<std::string> texts = {"2020-01-02 12-04-05", "", "2020-01-02 13-00-00", "駅",
                                            "2020-01-02 14-00-00", ""};
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(f.layer.Points[i].text, texts[i]) << i;
    EXPECT_EQ(f.layer.Index, 157);
    EXPECT_EQ(f.layer.FieldNo, 2);
    EXPECT_EQ(f.layer.FieldName, "標高");
    // Coordinates are drawn with six decimals and the elevation with one, so 123.45 becomes 123.5.
    const std::vector<std::pair<int, QString>> drawn = {
        {0, "140.000000"}, {1, "36.000000"}, {2, "123.5"}, {3, "2020-01-02 12-04-05"}};
    for (const auto& [field, text] : drawn) {
        f.layer.FieldNo = field;
        EXPECT_EQ(f.layer.DrawnText(f.layer.Points[0]), text) << field;
    }
    f.layer.FieldNo = 2;
    EXPECT_EQ(f.layer.DrawnText(f.layer.Points[2]), "0.0"); // no elevation

    QTreeWidget list;
    f.layer.FillInfoList(&list, nullptr);
    ASSERT_EQ(list.topLevelItemCount(), 12);
    EXPECT_EQ(list.topLevelItem(2)->text(3), "157");
    EXPECT_EQ(list.topLevelItem(2)->text(4), "GPX TEXT");
    EXPECT_EQ(list.topLevelItem(11)->text(0), "11");
    // The first leg, 0.01 degrees of latitude, is about 1.1 km.
    CGpxText two;
    two.Points = {f.layer.Points[0], f.layer.Points[1]};
    // In metres; the slack admits both a spherical earth (about 1112) and an ellipsoid (about
    // 1110).
    EXPECT_NEAR(two.PathDistance(), 1110.0, 15.0);
    EXPECT_EQ(f.layer.ListFieldNames(), (std::vector<std::string>{"経度", "緯度", "標高", "時間"}));
}

// A name of megabytes is kept whole but drawn, measured and hit as its
// start, marked as cut.
TEST(GpxText, ANameOfMegabytesIsDrawnAsItsStart)
{
    // 𠮷 takes two UTF-16 units, the 256th and 257th here, so a plain cut after 256 would leave
    // half of it. The expected text drops the character whole.
    const std::string name = std::string(255, 'a') + "𠮷" + std::string(4 << 20, 'b');
    Fixture f(std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="t">
<wpt lat="37.000000" lon="141.500000"><name>)") + name + "</name></wpt>\n</gpx>");
    ASSERT_EQ(f.layer.Points.size(), 1u);
    EXPECT_EQ(f.layer.Points[0].text, name);
    f.layer.FieldNo = 3;
    const QString drawn = f.layer.DrawnText(f.layer.Points[0]);
    EXPECT_EQ(drawn, QString(255, 'a') + "…") << "no half of a surrogate pair";
    // Four million letters would exceed this even at one pixel each, so the box has to come from
    // the shortened text.
    EXPECT_LT(f.layer.TextBox(&f.view, f.layer.Points[0]).width(), 100000);
}

// A waypoint name of 50 MB (and a track beside it) opens and draws in each
// GPX layer kind within 300 MB and 5 s, in a process of its own.
TEST(GpxLayers, AFiftyMegabyteNameOpensAndDrawsInBoundedMemory)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/huge.gpx";
    {
        // The enclosing block closes the stream, so the file is complete before its size is taken
        // and the probe opens it.
        std::ofstream out(path, std::ios::binary);
        out << R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="t">
<wpt lat="37.000000" lon="141.500000"><name>)";
        // Each piece is 1 MiB plus 8 bytes for the character and the entity, so 50 of them pass
        // the 50u << 20 checked below.
        const std::string piece = "駅&amp;" + std::string(1 << 20, 'n');
        for (int i = 0; i < 50; ++i)
            out << piece;
        out << R"(</name></wpt>
<wpt lat="36.000000" lon="140.500000"><name>short</name></wpt>
<trk><name>t</name><trkseg><trkpt lat="36.0" lon="140.0"/><trkpt lat="36.5" lon="140.5"/></trkseg></trk>
</gpx>
)";
        ASSERT_TRUE(out.good());
    }
    ASSERT_GT(std::filesystem::file_size(path), 50u << 20);
    for (const char* kind : {"point", "line", "text"}) {
        const platform::testing::MeasuredRun run
            = platform::testing::RunMeasured(GPX_OPEN_PROBE, {kind, QString::fromStdString(path)});
        // A probe that died early would stay within both limits, so its exit code and output are
        // checked too, and a reading of 0 kilobytes does not count as a measurement.
        EXPECT_EQ(run.exitCode, 0) << kind;
        EXPECT_EQ(run.output.trimmed(), "drawn") << kind;
        EXPECT_GT(run.kilobytes, 0) << kind;
        EXPECT_LT(run.kilobytes, 300 * 1024) << kind;
        EXPECT_LT(run.milliseconds, 5000) << kind;
    }
}

TEST(GpxText, SaveWithoutEditsKeepsWhatWasReadAndAddedLabelsAreNamed)
{
    Fixture f(kMixed);
    const std::string before = Listings(f.path);
    ASSERT_TRUE(f.layer.Save(&f.view));
    EXPECT_EQ(Listings(f.path), before);
    const std::string xsd = GpxSchemaPath();
    // xmllint reports on its error stream, hence 2>&1. A failure reads "fails to validate", which
    // does not contain the word searched for.
    EXPECT_NE(RunTool("xmllint --noout --schema " + Quote(xsd) + " " + Quote(f.path) + " 2>&1").find("validates"),
              std::string::npos);
    EXPECT_NE(ReadFile(f.path).find("<ele>-1.50</ele>"), std::string::npos);

    int object = -1;
    f.layer.AddTextObject(&f.view, 140.5, 36.5, "テスト", &object);
    EXPECT_EQ(object, 6);
    EXPECT_EQ(f.layer.DataCount, 7);
    ASSERT_TRUE(f.layer.Save(&f.view));
    const std::string waypoints = RunTool("ogrinfo -ro -al " + Quote(f.path) + " waypoints 2>&1");
    EXPECT_NE(waypoints.find("name (String) = テスト"), std::string::npos) << waypoints;
}

TEST(GpxText, HitBoxSitsOnThePoint)
{
    // The second label stands 0.02 degrees east, about 2 of the 400 pixels that span 4 degrees;
    // hits must still report object 0.
    Fixture f(R"(<gpx xmlns="http://www.topografix.com/GPX/1/1"><wpt lat="36.5" lon="141"><name>WWWW</name></wpt>
<wpt lat="36.5" lon="141.02"><name>W</name></wpt></gpx>)");
    const POINT p = f.Device(141.0, 36.5);
    const QRect box = f.layer.TextBox(&f.view, f.layer.Points[0]);
    ASSERT_GT(box.width(), 4);
    // QRect::right() is the last column inside the box, so right() + 1 is the first one outside.
    struct Case {
        POINT click;
        int result;
    } cases[] = {
        {p, 0},                                // the bottom edge is outside
        {POINT{p.x, p.y - 1}, 1},              // one pixel above
        {POINT{box.left(), p.y - 1}, 1},       // the left edge is inside
        {POINT{box.right() + 1, p.y - 1}, 0},  // the right edge is outside
        {POINT{p.x, box.top()}, 1},
        {POINT{p.x, box.top() - 1}, 0},
    };
    for (const Case& c : cases) {
        int object = -7;
        // Points below the bounds leave the index alone; the others reset it.
        EXPECT_EQ(f.layer.HitTestObject(&f.view, c.click, &object), c.result) << c.click.x << "," << c.click.y;
        if (c.result) {
            EXPECT_EQ(object, 0);
        }
    }
    int object = -7;
    EXPECT_EQ(f.layer.HitTestObject(&f.view, POINT{5, 5}, &object), 0);
    EXPECT_EQ(object, -7);
}

TEST(GpxText, DrawnTextLiesInItsBox)
{
    Fixture f(R"(<gpx xmlns="http://www.topografix.com/GPX/1/1"><wpt lat="36.5" lon="141"><name>HEL</name></wpt></gpx>)");
    f.layer.FieldNo = 3;
    f.layer.Style.TextColor = RGB(0, 0, 0);
    f.view.setFont(QFontOfLogFont(f.layer.Style.Font, f.view.GetBackBufferDC()->Device()));
    const QRect box = f.layer.TextBox(&f.view, f.layer.Points[0]);
    // Black text on white makes every pixel that is not white count as ink, the grey edges of
    // smoothed letters included.
    f.view.Fill(qRgb(255, 255, 255));
    f.view.SetOutputDC(f.view.GetBackBufferDC());
    EXPECT_EQ(f.layer.Draw(&f.view), 1);
    const QImage image = f.view.Buffer();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                ++inked;
                EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(x, y)) << x << "," << y;
            }
    // A blank picture would pass the loop above, so some ink is required.
    EXPECT_GT(inked, 10);
}

TEST(GpxText, EditsWidenAndDeletesShrinkNothing)
{
    Fixture f(kMixed);
    const DataBounds read = f.layer.Bounds;
    // Point 5 goes from 141.7, 37.2 to 142.7, 38.2.
    f.layer.MoveObject(&f.view, 5, 1.0, 1.0);
    EXPECT_EQ(f.layer.Bounds.right, 142.7);
    EXPECT_EQ(f.layer.Bounds.top, std::max(read.top, 38.2));
    EXPECT_EQ(f.layer.LonRight, 142.7);
    // Deleting the outermost point leaves both the bounds and DataCount as they were, so neither
    // can be taken as describing the points that are left.
    f.layer.DeleteObject(5);
    EXPECT_EQ(f.layer.Bounds.right, 142.7);
    EXPECT_EQ(f.layer.DataCount, 6);
    // These five deletions take the remaining points; the two calls after them, on an empty layer
    // and with a negative number, must do nothing.
    for (int i = 0; i < 5; ++i)
        f.layer.DeleteObject(0);
    f.layer.DeleteObject(0);
    f.layer.DeleteObject(-1);
    GV_DISPINFO info;
    info.row = 3;
    info.col = 4;
    f.layer.GetAttributeText(&info);
    EXPECT_EQ(info.text, "");
    EXPECT_EQ(f.layer.DrawSelection(&f.view, f.view.GetBackBufferDC(), 0), 0);
    EXPECT_EQ(f.layer.DrawSelection(&f.view, f.view.GetBackBufferDC(), -1), 0);
}

TEST(GpxText, WorkFileKeepsEscapementInDegrees)
{
    CGpxText layer;
    layer.FileName = "a.gpx";
    // The font holds its angle in tenths of a degree, so 123 is written as 12.3 and must come back
    // as 123.
    layer.Style.Font.lfEscapement = 123;
    layer.Style.TextColor = 255;
    CXml document;
    CXmlNode layers = document.CreateRoot("Layers");
    layer.WriteXml(&document, layers);
    const CXmlNode element = layers.Child("Layer");
    EXPECT_EQ(element.ChildText("Name"), "GPX Text");
    EXPECT_EQ(element.ChildText("Index"), "157");
    EXPECT_EQ(element.ChildText("lfEscapement"), "12.3");
    EXPECT_EQ(element.ChildText("FieldNo"), "2");
    EXPECT_EQ(element.ChildText("TextColor"), "0xff");
    CGpxText back;
    back.ReadXml(element);
    EXPECT_EQ(back.Style.Font.lfEscapement, 123);
    CXml again;
    back.WriteXml(&again, again.CreateRoot("Layers"));
    EXPECT_EQ(again.ToText(), document.ToText());

    std::string text = document.ToText();
    const auto at = text.find("<OffsetY>");
    ASSERT_NE(at, std::string::npos);
    // Cuts from the tag to the end of its line, which removes the element whole because it stands
    // on one line. Reading must then throw rather than fall back on a default.
    text.erase(at, text.find('\n', at) - at);
    CXml without;
    ASSERT_TRUE(without.LoadText(text));
    CGpxText missing;
    EXPECT_THROW(missing.ReadXml(without.GetRoot().Child("Layer")), XmlElementMissing);
}

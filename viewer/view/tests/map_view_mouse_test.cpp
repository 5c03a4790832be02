/*
 * Drives the view with real mouse, wheel and key events as well as menu commands, and checks the
 * figures, selections, status texts and menu states that result. MouseToolTest connects the view
 * to a MouseHost; an EditLayer in its legend answers hit tests from plain fields and writes what
 * the view asks of it into a shared log. A command normally picks the tool first, and the clicks
 * after it fill TrackPoints until the figure ends and goes to the sketches or to the edited layer.
 * Measured lengths and azimuths are compared with the PROJ tools cs2cs and geod, which have to be
 * installed.
 */
#include "viewer/view/map_view.h"

#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"
#include "viewer/legend/tests/legend_fixtures.h"
#include "viewer/panes/menu_states.h"
#include "viewer/sketch/sketch_objects.h"
#include "viewer/table/grid_view.h"

#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {

using Log = std::vector<std::string>;

// The log without what paints add: a repaint marks the selected object and
// shows its vertices.
Log WithoutPaints(const Log& log)
{
    Log kept;
    for (std::size_t i = 0; i < log.size(); ++i) {
        // A paint logs two entries in a row, the mark and the show that follows it, so both are
        // skipped. {"hit 1,2", "mark 3", "show 3/-9"} becomes {"hit 1,2"}, while a show without a
        // mark before it came from the view's own action and is kept.
        if (log[i].rfind("mark ", 0) == 0) {
            ++i;
            continue;
        }
        kept.push_back(log[i]);
    }
    return kept;
}


// An editable layer that records what the view asks of it.
class EditLayer : public CVectorObj {
public:
    // The kind decides which figures the view lets the layer take. The log belongs to the caller
    // and has to outlive the layer.
    EditLayer(int kind, Log* log) : m_log(log)
    {
        Index = LayerKind = kind;
        LayerAlias = "edit";
    }
    int HitTestObject(CDrawCtrl*, POINT point, int* object) override
    {
        m_log->push_back("hit " + std::to_string(point.x) + "," + std::to_string(point.y));
        *object = hitObject;
        // A negative hitObject makes the click miss; the default 0 hits the first object.
        return hitObject >= 0;
    }
    void MoveObject(CDrawCtrl*, int object, double dx, double dy) override
    {
        // Moves go into their own list instead of the log, so that the distances can be compared
        // as numbers.
        moves.push_back({object, dx, dy});
    }
    int MoveVertexBy(CDrawCtrl*, int, int vertex, double dx, double dy, VertexHitRecord*) override
    {
        vertexMoves.push_back({vertex, dx, dy});
        return 1;
    }
    void DeleteVertex(CDrawCtrl*, int* object, int* vertex, VertexHitRecord*) override
    {
        // The vertex number is logged as it arrives, before the view changes its selection.
        m_log->push_back("delete vertex " + std::to_string(*vertex));
        // Writing -9 back through the pointer tells the view that the object has disappeared
        // together with its vertex.
        if (objectGoesWithVertex)
            *object = -9;
    }
    int HitTestVertex(CDrawCtrl*, POINT, int, int* vertex, VertexHitRecord* hit) override
    {
        // When this reports no hit, the view goes on to HitTestSegment, so clearing
        // vertexUnderClick turns a click from picking a vertex into inserting one.
        if (!vertexUnderClick)
            return 0;
        *vertex = 2;
        // The fractions are deliberate input for the press point: 50.6 would become 51 if it were
        // rounded.
        hit->vertex = {1, 50.6, 60.2};
        return 1;
    }
    int HitTestSegment(CDrawCtrl*, POINT, int, int* vertex, VertexHitRecord*) override
    {
        *vertex = 1;
        // Always a hit on segment 1, so a click that misses the vertices ends in an insertion.
        return 1;
    }
    void InsertVertex(CDrawCtrl*, POINT point, int, int vertex) override
    {
        m_log->push_back("insert " + std::to_string(vertex) + " at " + std::to_string(point.x));
    }
    int MoveVertexTo(CDrawCtrl*, int, int vertex, POINT point, VertexHitRecord*) override
    {
        m_log->push_back("move vertex " + std::to_string(vertex) + " to " + std::to_string(point.x));
        return 1;
    }
    void DeleteObject(int object) override { m_log->push_back("delete " + std::to_string(object)); }
    void AddLineObject(CDrawCtrl*, double, double, double, double, int* object) override
    {
        // The number handed back, 7 here and 8 for a polyline, is the one the view must select
        // afterwards.
        m_log->push_back("line");
        *object = 7;
    }
    void AddPolylineObject(CDrawCtrl*, const std::vector<TrackPoint>& points, int* object) override
    {
        m_log->push_back("polyline " + std::to_string(points.size()));
        *object = 8;
    }
    int GetObjectPosition(int object, double* x, double* y) override
    {
        // Feature 4 is the only one with a position, which lets a test ask for a feature that
        // cannot be found.
        if (object != 4)
            return 0;
        *x = 1000;
        *y = 2000;
        return 1;
    }
    int DrawSelection(CDrawCtrl*, DeviceContext*, int object) override
    {
        // Called from painting as well, which is why WithoutPaints removes these entries.
        m_log->push_back("mark " + std::to_string(object));
        return 1;
    }
    int ShowSelection(CDrawCtrl*, int object, int vertex) override
    {
        // Written as object/vertex, so "show 7/-9" means object 7 without vertex editing.
        m_log->push_back("show " + std::to_string(object) + "/" + std::to_string(vertex));
        return 1;
    }
    struct Move {
        int index;
        double dx;
        double dy;
    };
    std::vector<Move> moves;
    std::vector<Move> vertexMoves;
    int hitObject = 0;
    bool objectGoesWithVertex = false;
    bool vertexUnderClick = true;

private:
    Log* m_log;
};

class LevelledBackground : public legendtest::GridBackground {
public:
    using GridBackground::GridBackground;
    // Keeps the level as given, so a test can read back what the wheel asked for.
    void SetLevel(int level) override { Level = level; }
};

// Supplies the view with the panes it talks to and adds an attribute table to them. Menu changes
// are collected in `states` instead of going to a real menu, so a test can ask which items are
// greyed.
class MouseHost : public MapViewHost {
public:
    CLegendView* Legend() override { return &legend; }
    CProgStatusBar* StatusBar() override { return &statusBar; }
    QSlider* LevelSlider() override { return &slider; }
    CGridView* AttributeTable() override { return &table; }
    void SetMenuItemStates(std::span<const UINT> enabled, std::span<const UINT> greyed) override
    {
        states.Apply(enabled, greyed);
    }
    CLegendView legend;
    CProgStatusBar statusBar;
    QSlider slider;
    CGridView table;
    MenuStates states;
};

constexpr const char* kZoneIX =
    "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs";

// The view is 400 by 300 pixels over 40000 by 30000 metres, so pixel (px, py) lies at x = -20000 +
// 100 * px and y = 15000 - 100 * py. The world coordinates expected in the tests follow from that
// unless a test sets another extent.
class MouseToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QFile ini(dir_.filePath("Chartwise.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.close();
        // The entry is stored outside the temporary folder, so TearDown deletes it again.
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", dir_.path() + "/"));
        // Registered before a test calls SetDefinedLayer, which has the factory build the
        // background.
        factory_.RegisterDefinedLayer(30, [](int) { return std::make_unique<LevelledBackground>(30); });
        host_.legend.SetLayerFactory(&factory_);
        view_.SetHost(&host_);
        view_.resize(400, 300);
        view_.show();
        view_.OnInitialUpdate();
        // 100 m a pixel, north up.
        view_.UpPlus = 1;
        // Set after OnInitialUpdate, so that the extent chosen at start-up does not replace it.
        view_.SetWorldRect(-20000, 15000, 20000, -15000);
    }
    void TearDown() override { platform::DeleteProfileEntry("Settings", "MapIniFile"); }

    void PlaneRectangular()
    {
        view_.ProjModel = 1;
        view_.Proj4 = kZoneIX;
        // Radius and Factor are the semi-major axis and inverse flattening of GRS80, the same
        // ellipsoid the projection text names. They have to agree, or the measured lengths would
        // differ from geod's.
        view_.Radius = 6378137.0;
        view_.Factor = 298.257222101;
    }
    // Goes to the top of the legend, which owns it. `editable` sets the layer's own flag; the
    // view's editing switches are separate and are set by the tests.
    EditLayer* AddEditLayer(int kind, bool editable = true)
    {
        auto layer = std::make_unique<EditLayer>(kind, &log_);
        EditLayer* raw = layer.get();
        raw->Editing = editable ? 1 : 0;
        host_.legend.InsertLayerAtTop(std::move(layer));
        return raw;
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = {})
    {
        // The pointer is moved first, so the view has seen the position before the press, as with
        // a real mouse.
        QTest::mouseMove(&view_, at);
        QTest::mouseClick(&view_, Qt::LeftButton, modifiers, at);
    }
    // The platform's order of a double-click: press, release, double-click, release.
    void DoubleClick(QPoint at)
    {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            // On a release no button is held any more, so buttons() must be empty although
            // button() still names the left one.
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, QPointF(at), view_.mapToGlobal(QPointF(at)), Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&view_, &event);
        }
    }
    void Wheel(int delta)
    {
        // The pointer stays at the centre of the view. A delta of 120 is one notch of an ordinary
        // wheel, positive when turned away from the user.
        const QPointF at(200, 150);
        QWheelEvent event(at, view_.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view_, &event);
    }
    // Fails the test if the view does not handle the command, so a wrong number cannot pass
    // unnoticed.
    void Command(UINT id) { ASSERT_TRUE(view_.OnCmdMsg(id)) << id; }
    QString Pane(int index) const { return host_.statusBar.GetPaneText(index); }
    QString Pane(UINT id) const { return Pane(host_.statusBar.CommandToIndex(id)); }

    QTemporaryDir dir_;
    LayerFactory factory_;
    MouseHost host_;
    CMapView view_;
    // Layers keep a pointer to this log. Being the last member it is destroyed first, so a layer
    // must not write to it from its destructor.
    Log log_;
};

// Longitude and latitude of a point of the view's plane, by cs2cs.
std::pair<double, double> LonLatByCs2cs(double x, double y)
{
    // The target uses the same ellipsoid as the source, so no datum shift enters the result, and
    // ten decimals of a degree are far finer than the metre the tests allow.
    QProcess cs2cs;
    cs2cs.start("cs2cs", QStringList {"-f", "%.10f"} + QString(kZoneIX).split(' ')
                             + QStringList {"+to", "+proj=longlat", "+ellps=GRS80", "+no_defs"});
    cs2cs.waitForStarted();
    cs2cs.write(QString::asprintf("%.3f %.3f\n", x, y).toLatin1());
    // cs2cs reads until its input ends; with the channel left open it would go on waiting and
    // waitForFinished would time out.
    cs2cs.closeWriteChannel();
    EXPECT_TRUE(cs2cs.waitForFinished(10000)) << "cs2cs (proj-bin) must be installed";
    const QStringList parts = QString(cs2cs.readAllStandardOutput()).simplified().split(' ');
    // value() gives an empty string for a missing field, so broken output becomes 0 and a failed
    // comparison instead of an index out of range.
    return {parts.value(0).toDouble(), parts.value(1).toDouble()};
}

// geod -I between two (lon, lat) points: forward azimuth, back azimuth, metres.
QStringList GeodInverse(std::pair<double, double> a, std::pair<double, double> b)
{
    QProcess geod;
    geod.start("geod", {"-I", "+ellps=GRS80", "-f", "%.6f"});
    geod.waitForStarted();
    // geod expects latitude before longitude, while the pairs hold longitude first, hence `second`
    // before `first`.
    geod.write(QString::asprintf("%.10f %.10f %.10f %.10f\n", a.second, a.first, b.second, b.first).toLatin1());
    geod.closeWriteChannel();
    EXPECT_TRUE(geod.waitForFinished(10000)) << "geod (proj-bin) must be installed";
    return QString(geod.readAllStandardOutput()).simplified().split(' ');
}

double GeodDistance(std::pair<double, double> a, std::pair<double, double> b)
{
    // The third field of geod's answer is the distance; the two before it are the azimuths.
    return GeodInverse(a, b).value(2).toDouble();
}

TEST_F(MouseToolTest, PolylineMeasuresLikeGeodOnAPlaneRectangularMap)
{
    PlaneRectangular();
    Command(62090);
    Click({50, 250});
    EXPECT_EQ(Pane(0), "点数:1");
    // The first press of a double-click is the last vertex.
    DoubleClick({350, 60});
    // The pattern covers the whole text, so an additional or missing part fails as well. The three
    // groups are last segment, azimuth and total.
    const QRegularExpression form("^点数:2, 距離:(\\d+)m, 方位角:(\\d+), 総距離:(\\d+)m$");
    const QRegularExpressionMatch match = form.match(Pane(0));
    ASSERT_TRUE(match.hasMatch()) << Pane(0).toStdString();
    // Pixel (50, 250) is (-15000, -10000) and (350, 60) is (15000, 9000).
    const double expected = GeodDistance(LonLatByCs2cs(-15000, -10000), LonLatByCs2cs(15000, 9000));
    EXPECT_NEAR(match.captured(1).toDouble(), expected, 1.0);
    // With a single segment the last length and the total are the same.
    EXPECT_EQ(match.captured(1), match.captured(3));
    // North-east: between east and north.
    EXPECT_GT(match.captured(2).toInt(), 45);
    EXPECT_LT(match.captured(2).toInt(), 65);
    // Shape type 3 is the open line. The finished figure moves to the sketches and the track is
    // emptied, ready for the next one.
    ASSERT_EQ(view_.Sketches.ObjectCount(), 1);
    EXPECT_EQ(view_.Sketches.At(0)->GetShapeType(), 3);
    EXPECT_EQ(static_cast<VertexShape*>(view_.Sketches.At(0))->VertexCount(), 2);
    EXPECT_EQ(view_.TrackPointCount(), 0);
}

TEST_F(MouseToolTest, TheAzimuthIsTheGeodesicOne)
{
    // Longitude and latitude on GRS80, around Luxembourg and Echternach.
    view_.ProjModel = 2;
    view_.Proj4 = "+proj=longlat +ellps=GRS80 +no_defs";
    view_.Radius = 6378137.0;
    view_.Factor = 298.257222101;
    // The extent is 0.4 by 0.3 degrees over 400 by 300 pixels, so a pixel is 0.001 degrees.
    view_.SetWorldRect(6.0, 49.9, 6.4, 49.6);
    static const struct {
        const char* name;
        std::pair<double, double> from, to;
    } cases[] = {
        {"Luxembourg to Echternach", {6.129213, 49.613626}, {6.350222, 49.779336}},
        {"north-west", {6.35, 49.65}, {6.05, 49.85}},
        {"south-east", {6.05, 49.85}, {6.35, 49.62}},
    };
    for (const auto& c : cases) {
        // The polyline of the previous case is never finished, so its points have to be removed
        // first.
        view_.TrackPoints.clear();
        Command(62090);
        for (const auto& [lon, lat] : {c.from, c.to}) {
            int x = 0;
            int y = 0;
            view_.WorldToDevice(lon, lat, &x, &y);
            Click({x, y});
        }
        ASSERT_EQ(view_.TrackPointCount(), 2) << c.name;
        // The azimuth is compared for the points the view really stored. WorldToDevice goes to
        // whole pixels, so they can differ from the table by part of a pixel, enough to turn the
        // direction noticeably.
        const std::pair<double, double> from {view_.TrackPoints[0].x, view_.TrackPoints[0].y};
        const std::pair<double, double> to {view_.TrackPoints[1].x, view_.TrackPoints[1].y};
        const QStringList geod = GeodInverse(from, to);
        ASSERT_GE(geod.size(), 3) << c.name;
        double expected = geod[0].toDouble();
        // geod gives azimuths from -180 to 180, the view from 0 to 360. For the north-west case
        // about -44 becomes about 316.
        if (expected < 0)
            expected += 360;
        double total = 0;
        double last = 0;
        double azimuth = 0;
        view_.MeasureTrackLength(&total, &last, &azimuth);
        EXPECT_NEAR(azimuth, expected, 0.1) << c.name;
        const QRegularExpressionMatch shown = QRegularExpression("方位角:(\\d+),").match(Pane(0));
        ASSERT_TRUE(shown.hasMatch()) << Pane(0).toStdString();
        // The status bar shows whole degrees, rounded and not cut off.
        EXPECT_EQ(shown.captured(1).toInt(), static_cast<int>(std::lround(expected))) << c.name;
    }
}

TEST_F(MouseToolTest, ANewToolStartsAnEmptyTrack)
{
    PlaneRectangular();
    static const struct {
        const char* name;
        UINT first;
        UINT next;
    } cases[] = {
        {"polyline, then polygon", 62090, 62091},
        {"polygon, then polyline", 62091, 62090},
        {"two-point line, then polyline", 62156, 62090},
    };
    for (const auto& c : cases) {
        Command(c.first);
        Click({50, 50});
        // The two-point line would be complete after a second click, so it gets only one and stays
        // unfinished like the others.
        if (c.first != 62156)
            Click({150, 50});
        Command(c.next);
        EXPECT_EQ(view_.TrackPointCount(), 0) << c.name;
        // Both the points and the tracking flag must be reset; with the flag left on, the next
        // click would continue the old figure.
        EXPECT_EQ(view_.Tracking, 0) << c.name;
        Click({100, 150});
        EXPECT_EQ(Pane(0), "点数:1") << c.name << ": only the new tool's point";
        Command(c.first); // leave the new tool's point behind as well
    }
    EXPECT_EQ(view_.Sketches.ObjectCount(), 0) << "an unfinished figure is dropped, not made";
}

TEST_F(MouseToolTest, DegenerateFiguresMakeNothingButClearThePoints)
{
    PlaneRectangular();
    // The first case has a single place for both ends of the line, the second only two different
    // points, (50, 50) and (150, 150), which enclose nothing. Both must end the figure and leave
    // no sketch.
    static const struct {
        const char* name;
        UINT tool;
        std::vector<QPoint> clicks; // before the double-click at the last point
    } cases[] = {
        {"zero_length_double_click", 62090, {}},
        {"polygon_without_area", 62091, {{50, 50}}},
    };
    for (const auto& c : cases) {
        view_.Sketches.DeleteAll();
        Command(c.tool);
        for (QPoint at : c.clicks)
            Click(at);
        DoubleClick({150, 150});
        EXPECT_EQ(view_.Sketches.ObjectCount(), 0) << c.name;
        EXPECT_EQ(view_.TrackPointCount(), 0) << c.name;
        EXPECT_EQ(view_.Tracking, 0) << c.name;
    }
    // A true triangle closes its ring.
    Command(62091);
    Click({50, 50});
    Click({150, 50});
    DoubleClick({100, 150});
    // Three points give four vertices, since the ring repeats its first one at the end, while the
    // status text still counts three points.
    ASSERT_EQ(view_.Sketches.ObjectCount(), 1);
    EXPECT_EQ(view_.Sketches.At(0)->GetShapeType(), 5);
    const auto& ring = static_cast<VertexShape*>(view_.Sketches.At(0))->Vertices;
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_EQ(ring.front().x, ring.back().x);
    EXPECT_TRUE(Pane(0).startsWith("点数:3, 距離:")) << Pane(0).toStdString();
    EXPECT_TRUE(Pane(0).contains("面積:")) << Pane(0).toStdString();
    // The perimeter runs round the ring, back to the first point.
    const QRegularExpressionMatch perimeter = QRegularExpression("周囲長:(\\d+)m").match(Pane(0));
    ASSERT_TRUE(perimeter.hasMatch()) << Pane(0).toStdString();
    // The clicked pixels in world coordinates: (50, 50) is (-15000, 10000), (150, 50) is (-5000,
    // 10000) and (100, 150) is (-10000, 0). The third distance, from c back to a, is the closing
    // side.
    const auto a = LonLatByCs2cs(-15000, 10000);
    const auto b = LonLatByCs2cs(-5000, 10000);
    const auto c = LonLatByCs2cs(-10000, 0);
    EXPECT_NEAR(perimeter.captured(1).toDouble(), GeodDistance(a, b) + GeodDistance(b, c) + GeodDistance(c, a), 1.5);
}

TEST_F(MouseToolTest, WithoutACoordinateSystemOnlyCountsAndAzimuthShow)
{
    view_.ProjModel = -1;
    Command(62090);
    Click({50, 150});
    Click({150, 150});
    // Both clicks are on the same row, so the second lies due east of the first and the azimuth is
    // 90. Lengths need a coordinate system and are left out.
    EXPECT_EQ(Pane(0), "点数:2, 方位角:90");
    Command(62091);
    // The polygon would show an area on a projected map; here only the number of points remains.
    view_.TrackPoints.clear();
    Click({50, 150});
    Click({150, 150});
    EXPECT_EQ(Pane(0), "点数:2");
}

TEST_F(MouseToolTest, TwoClickFiguresGoToTheSketchesOrTheEditedLayer)
{
    Command(62156);
    Click({100, 100});
    Click({200, 100});
    ASSERT_EQ(view_.Sketches.ObjectCount(), 1);
    EXPECT_EQ(view_.Sketches.At(0)->GetShapeType(), 3);
    const auto& line = static_cast<VertexShape*>(view_.Sketches.At(0))->Vertices;
    ASSERT_EQ(line.size(), 2u);
    // Pixel column 100 is x = -20000 + 100 * 100 = -10000, and column 200 is 0.
    EXPECT_DOUBLE_EQ(line[0].x, -10000);
    EXPECT_DOUBLE_EQ(line[1].x, 0);

    // Object editing on but nothing selected in the legend: still a sketch.
    view_.ObjectEditOn = 1;
    Click({100, 100});
    Click({200, 200});
    EXPECT_EQ(view_.Sketches.ObjectCount(), 2);

    // From here the legend has an editable layer of a kind that holds lines, so the next figure
    // must go there and the number of sketches stays at 2.
    EditLayer* layer = AddEditLayer(152);
    Click({100, 100});
    Click({200, 200});
    EXPECT_EQ(view_.Sketches.ObjectCount(), 2);
    // The view adds the line, takes the number 7 returned by the layer and shows that object. The
    // vertex part is -9 because vertex editing is off.
    EXPECT_EQ(WithoutPaints(log_), (Log {"line", "show 7/-9"}));
    EXPECT_EQ(view_.SelectedObject, 7);
    (void)layer;
}

// Dragging shows the figure from the press to the pointer; the release must
// leave the figure the band showed, as a second click there does.
TEST_F(MouseToolTest, ADraggedFigureIsTheOneTwoClicksMake)
{
    // The vertex counts include the closing point where the outline returns to its start: a
    // rectangle has four corners and 5 vertices.
    static const struct {
        const char* name;
        UINT tool;
        int type;
        std::size_t vertices;
    } cases[] = {
        {"rectangle_line", 62145, 3, 5},
        {"rectangle_polygon", 62153, 5, 5},
        {"circle_line", 62146, 3, 51},
        {"circle_polygon", 62154, 5, 51},
        {"two_point_line", 62156, 3, 2},
    };
    for (const auto& c : cases) {
        std::vector<SketchVertex> byClicks;
        // The tool is chosen once for each case and stays active, so the drag and the short click
        // below run without another command.
        Command(c.tool);
        Click({100, 100});
        Click({250, 200});
        ASSERT_EQ(view_.Sketches.ObjectCount(), 1) << c.name;
        byClicks = static_cast<VertexShape*>(view_.Sketches.At(0))->Vertices;
        view_.Sketches.DeleteAll();

        QTest::mouseMove(&view_, {100, 100});
        QTest::mousePress(&view_, Qt::LeftButton, {}, {100, 100});
        for (QPoint at : {QPoint(150, 140), QPoint(250, 200)}) {
            // Built by hand so that the event carries the held left button, which tells a drag
            // from a plain move of the pointer.
            QMouseEvent move(QEvent::MouseMove, QPointF(at), view_.mapToGlobal(QPointF(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&view_, &move);
        }
        QTest::mouseRelease(&view_, Qt::LeftButton, {}, {250, 200});
        ASSERT_EQ(view_.Sketches.ObjectCount(), 1) << c.name << ": the release ends the figure";
        EXPECT_EQ(view_.Sketches.At(0)->GetShapeType(), c.type) << c.name;
        // The drag has to give the same vertices as the two clicks, compared one by one and not
        // only by number.
        const auto& byDrag = static_cast<VertexShape*>(view_.Sketches.At(0))->Vertices;
        ASSERT_EQ(byDrag.size(), c.vertices) << c.name;
        ASSERT_EQ(byDrag.size(), byClicks.size()) << c.name;
        for (std::size_t i = 0; i < byDrag.size(); ++i) {
            EXPECT_DOUBLE_EQ(byDrag[i].x, byClicks[i].x) << c.name << " vertex " << i;
            EXPECT_DOUBLE_EQ(byDrag[i].y, byClicks[i].y) << c.name << " vertex " << i;
        }
        EXPECT_EQ(view_.Tracking, 0) << c.name;

        // A press and release that barely move are still a first click.
        view_.Sketches.DeleteAll();
        // The pointer moves by 3 and 2 pixels between press and release, which must count as a
        // click: the figure stays open, Tracking is 1, and the next click ends it.
        QTest::mousePress(&view_, Qt::LeftButton, {}, {100, 100});
        QTest::mouseRelease(&view_, Qt::LeftButton, {}, {103, 102});
        EXPECT_EQ(view_.Sketches.ObjectCount(), 0) << c.name;
        EXPECT_EQ(view_.Tracking, 1) << c.name;
        Click({250, 200});
        EXPECT_EQ(view_.Sketches.ObjectCount(), 1) << c.name;
        view_.Sketches.DeleteAll();
    }
}

TEST_F(MouseToolTest, TextNeedsATypedText)
{
    Command(62159);
    Click({200, 150});
    ASSERT_TRUE(view_.TextEdit->isVisible());
    // The editor is centred on the click: 186 + 28 / 2 = 200 and 143 + 14 / 2 = 150.
    EXPECT_EQ(view_.TextEdit->geometry(), QRect(186, 143, 28, 14));
    Click({200, 150});
    // A click with an empty editor makes no text, but the editor stays open.
    EXPECT_EQ(view_.Sketches.ObjectCount(), 0);
    EXPECT_TRUE(view_.TextEdit->isVisible());

    Click({200, 150});
    view_.TextEdit->insert(QStringLiteral("山"));
    EXPECT_EQ(view_.TextEditText, "山");
    EXPECT_EQ(Pane(0), "山");
    // The editor grows with its content, so its width has to exceed the initial 28.
    EXPECT_GT(view_.TextEdit->width(), 28);
    // This click ends the entry: the text becomes a sketch of type 7 and the editor disappears.
    Click({220, 150});
    ASSERT_EQ(view_.Sketches.ObjectCount(), 1);
    ASSERT_EQ(view_.Sketches.At(0)->GetShapeType(), 7);
    EXPECT_EQ(static_cast<TextRect*>(view_.Sketches.At(0))->Text, "山");
    EXPECT_FALSE(view_.TextEdit->isVisible());
}

TEST_F(MouseToolTest, PointToolShowsTheClickInDegreesMinutesSeconds)
{
    view_.ProjModel = 2;
    view_.Proj4 = "+proj=longlat +ellps=GRS80 +no_defs";
    view_.SetWorldRect(139, 36, 140, 35.25);
    Command(62089);
    // The centre of the view. 0.625 degrees of latitude are 37.5 minutes, shown as 37 minutes and
    // 30 seconds.
    Click({200, 150}); // 139.5 E, 35.625 N
    EXPECT_EQ(Pane(0), "経度:E139度30分0.00秒, 緯度:N35度37分30.00秒");
    ASSERT_EQ(view_.Sketches.ObjectCount(), 1);
    EXPECT_EQ(view_.Sketches.At(0)->GetShapeType(), 1);
    EXPECT_DOUBLE_EQ(view_.Sketches.At(0)->MinX, 139.5);

    // 139.7 splits into 41 minutes and seconds just under 60: shown carried.
    view_.SetWorldRect(139.2, 36, 140.2, 35.25);
    Click({200, 150});
    EXPECT_EQ(Pane(0), "経度:E139度42分0.00秒, 緯度:N35度37分30.00秒");
}

TEST_F(MouseToolTest, ArrowKeysMoveTheSelectedObjectByTwoPixels)
{
    static const struct {
        // Two scales show that the step is fixed in pixels and not in metres: 200 m at 100 m a
        // pixel, 1 m at half a metre.
        const char* name;
        double metresPerPixel;
    } scales[] = {{"coarse", 100}, {"fine", 0.5}};
    for (const auto& s : scales) {
        host_.legend.ClearLayers();
        EditLayer* layer = AddEditLayer(152);
        view_.SetWorldRect(0, 300 * s.metresPerPixel, 400 * s.metresPerPixel, 0);
        view_.ObjectEditOn = 1;
        view_.SelectedObject = 3;
        // With -9, no vertex editing, the keys act on the whole object. It is set again in each
        // round because the vertex part below changes it.
        view_.SelectedVertex = -9;
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down})
            QTest::keyClick(&view_, key);
        ASSERT_EQ(layer->moves.size(), 4u) << s.name;
        const double d = 2 * s.metresPerPixel;
        // The moves are in the order of the keys: left, up, right, down.
        EXPECT_DOUBLE_EQ(layer->moves[0].dx, -d) << s.name;
        EXPECT_DOUBLE_EQ(layer->moves[0].dy, 0) << s.name;
        EXPECT_DOUBLE_EQ(layer->moves[1].dy, d) << s.name; // north up
        EXPECT_DOUBLE_EQ(layer->moves[2].dx, d) << s.name;
        EXPECT_DOUBLE_EQ(layer->moves[3].dy, -d) << s.name;
        EXPECT_EQ(layer->moves[0].index, 3) << s.name;

        // A picked vertex moves instead of the object.
        view_.VertexEditOn = 1;
        view_.SelectedVertex = 2;
        QTest::keyClick(&view_, Qt::Key_Right);
        ASSERT_EQ(layer->vertexMoves.size(), 1u) << s.name;
        EXPECT_EQ(layer->vertexMoves[0].index, 2) << s.name;
        EXPECT_DOUBLE_EQ(layer->vertexMoves[0].dx, d) << s.name;
        // Switched off again, or the next scale would start out moving a vertex instead of the
        // object.
        view_.VertexEditOn = 0;
    }
    // Not editable: keys do nothing.
    host_.legend.ClearLayers();
    EditLayer* fixed = AddEditLayer(152, false);
    QTest::keyClick(&view_, Qt::Key_Left);
    EXPECT_TRUE(fixed->moves.empty());
}

TEST_F(MouseToolTest, DeletingTheLastVertexEndsVertexEditing)
{
    EditLayer* layer = AddEditLayer(152);
    layer->objectGoesWithVertex = true;
    view_.ObjectEditOn = 1;
    view_.VertexEditOn = 1;
    view_.SelectedObject = 1;
    view_.SelectedVertex = 0;
    // Pretends that a vertex is being dragged, to check that the deletion also ends the drag.
    view_.VertexDragged.flag = 1;
    QTest::keyClick(&view_, Qt::Key_Delete);
    EXPECT_EQ(view_.VertexEditOn, 0);
    // The object has gone with its vertex, so vertex editing ends altogether: the selection
    // becomes -9, not -1, and its menu item is greyed.
    EXPECT_EQ(view_.SelectedVertex, -9);
    EXPECT_EQ(view_.VertexDragged.flag, 0);
    EXPECT_TRUE(host_.states.IsGreyed(62190));

    layer->objectGoesWithVertex = false;
    view_.VertexEditOn = 1;
    view_.SelectedObject = 1;
    view_.SelectedVertex = 4;
    QTest::keyClick(&view_, Qt::Key_Delete);
    // Here the object remains, so editing goes on with -1, meaning that no vertex is picked yet.
    EXPECT_EQ(view_.SelectedVertex, -1);
    EXPECT_EQ(view_.VertexEditOn, 1);
    view_.VertexEditOn = 0;
    // With vertex editing off the same key deletes the selected object itself.
    QTest::keyClick(&view_, Qt::Key_Delete);
    EXPECT_EQ(view_.SelectedObject, -1);
    EXPECT_EQ(WithoutPaints(log_), (Log {"delete vertex 0", "delete vertex 4", "delete 1"}));
}

TEST_F(MouseToolTest, VertexDeletionIsOfferedOnlyWhenAVertexIsPicked)
{
    AddEditLayer(152);
    // Each refused case breaks one of the conditions: both editing switches on, an object selected
    // and a vertex picked. In the selection -1 means nothing picked and -9 no vertex editing.
    static const struct {
        const char* name;
        int objectEdit, vertexEdit, object, vertex;
        bool enabled;
    } cases[] = {
        {"vertex_picked", 1, 1, 1, 2, true},
        {"vertex_editing_without_a_pick", 1, 1, 1, -1, false},
        {"no_vertex_editing", 1, 0, 1, -9, false},
        {"no_object", 1, 1, -1, -1, false},
        {"object_editing_off", 0, 1, 1, 2, false},
    };
    for (const auto& c : cases) {
        view_.ObjectEditOn = c.objectEdit;
        view_.VertexEditOn = c.vertexEdit;
        view_.SelectedObject = c.object;
        view_.SelectedVertex = c.vertex;
        platform::CmdUI ui(62198);
        view_.OnUpdateCommand(ui);
        EXPECT_EQ(ui.IsEnabled(), c.enabled) << c.name;
    }
    host_.legend.ClearLayers();
    AddEditLayer(151);
    // Everything else is as in the accepted case, so the layer's kind alone is the reason for the
    // refusal.
    view_.ObjectEditOn = view_.VertexEditOn = 1;
    view_.SelectedObject = 1;
    view_.SelectedVertex = 2;
    platform::CmdUI points(62198);
    view_.OnUpdateCommand(points);
    EXPECT_FALSE(points.IsEnabled()) << "a point layer has no vertices to delete";
}

TEST_F(MouseToolTest, SelectionClicksInSelectMode)
{
    EditLayer* layer = AddEditLayer(151);
    Command(62188); // object editing on: mode 0, the layer editable
    // Turning on object editing also returns to the selection tool and marks the layer as
    // editable, though AddEditLayer had done the latter already.
    EXPECT_EQ(view_.MouseMode, MouseTool::Select);
    EXPECT_EQ(layer->Editing, 1);
    layer->hitObject = 4;
    Click({120, 80});
    EXPECT_EQ(view_.SelectedObject, 4);
    EXPECT_EQ(Pane(0), "選択レイヤー:edit　図形:4番目");
    Click({120, 80}); // a second click drops the selection
    EXPECT_EQ(view_.SelectedObject, -1);
    // Only the first click asks the layer for a hit. The second one drops the selection without
    // testing what lies under it, so the log has a single entry.
    EXPECT_EQ(WithoutPaints(log_), (Log {"hit 120,80"}));

    // Shift-click selects a layer by position, not an object.
    log_.clear();
    // The empty log shows that the layer was not asked for an object.
    Click({120, 80}, Qt::ShiftModifier);
    EXPECT_TRUE(WithoutPaints(log_).empty());
}

TEST_F(MouseToolTest, AttributeSelectionRefusesWhatItCannotShow)
{
    // The raster layer is the quiet case: the click is ignored without a message, while a missing
    // layer and the serial GPS layer are explained to the user.
    static const struct {
        const char* name;
        int kind; // 0: no layer
        bool message;
        const char* text;
    } cases[] = {
        {"no_layer", 0, true, "レイヤーは選択されません。\nレイヤーを選択ください。"},
        {"raster_layer", 211, false, ""},
        {"serial_gps_layer", 156, true, "このタイプレイヤーは、オブジェクト選択/属性表表示できません。"},
    };
    for (const auto& c : cases) {
        host_.legend.ClearLayers();
        if (c.kind)
            AddEditLayer(c.kind);
        // The command is a switch, so it is set to off first to make sure that each case turns it
        // on.
        view_.ObjectSelectOn = 0;
        Command(62032);
        EXPECT_EQ(view_.ObjectSelectOn, 1) << c.name;
        platform::testing::ScriptedMessageBoxes boxes;
        Click({100, 100});
        ASSERT_EQ(boxes.Texts().size(), c.message ? 1 : 0) << c.name;
        if (c.message) {
            EXPECT_EQ(boxes.Texts()[0], QString::fromUtf8(c.text)) << c.name;
        }
        // The log is not cleared between the cases, so nothing may have been asked of any layer so
        // far.
        EXPECT_TRUE(WithoutPaints(log_).empty()) << c.name;
    }
}

TEST_F(MouseToolTest, VertexIsMovedByTwoClicksOrInsertedOnASegment)
{
    EditLayer* layer = AddEditLayer(152);
    view_.ObjectEditOn = 1;
    view_.SelectedObject = 0;
    Command(62190);
    ASSERT_EQ(view_.VertexEditOn, 1);
    // Editing starts with -1: switched on, but no vertex picked.
    EXPECT_EQ(view_.SelectedVertex, -1);
    log_.clear();

    Click({50, 60});
    EXPECT_EQ(view_.SelectedVertex, 2);
    // The hit record says 50.6 and 60.2, so a press point rounded from it would have x = 51.
    EXPECT_EQ(view_.PressPoint.x, 50);
    EXPECT_EQ(view_.PressPoint.y, 60);
    EXPECT_EQ(Pane(0), "選択レイヤー:edit　図形:0番目　頂点:2番目");
    Click({90, 70});
    // The second click puts the vertex down and gives it up again. The log shows the order: vertex
    // 2 shown when picked, moved to the click, then the object shown without a picked vertex.
    EXPECT_EQ(view_.SelectedVertex, -1);
    EXPECT_EQ(WithoutPaints(log_), (Log {"show 0/2", "move vertex 2 to 90", "show 0/-1"}));

    log_.clear();
    layer->vertexUnderClick = false;
    Click({120, 70});
    // No vertex lies under the click, so the view takes the segment the layer reports and inserts
    // there. The inserted vertex, number 1, is selected at once.
    EXPECT_EQ(WithoutPaints(log_), (Log {"insert 1 at 120", "show 0/1"}));
}

TEST_F(MouseToolTest, AttributeSelectionPicksTheFeatureUnderTheClick)
{
    // The layer is not editable; picking for the attribute table must work all the same.
    EditLayer* layer = AddEditLayer(102, false);
    layer->hitObject = 5;
    Command(62032);
    Click({30, 40});
    EXPECT_EQ(view_.SelectedObject, 5);
    EXPECT_EQ(WithoutPaints(log_), (Log {"hit 30,40"}));
}

TEST_F(MouseToolTest, CenterOnRecordMovesToTheFeatureAndMarksIt)
{
    AddEditLayer(102, false);
    view_.CenterOnRecord(5); // row 5 is feature 4
    double x = 0, y = 0;
    view_.GetWorldCenter(&x, &y);
    EXPECT_DOUBLE_EQ(x, 1000);
    EXPECT_DOUBLE_EQ(y, 2000);
    // The log is compared unfiltered, since WithoutPaints would drop the very mark this test looks
    // for.
    EXPECT_EQ(log_, (Log {"mark 4"}));
    // Row 3 is feature 2, for which the layer has no position. The centre stays and no second mark
    // is logged.
    view_.CenterOnRecord(3); // no such feature: nothing moves
    view_.GetWorldCenter(&x, &y);
    EXPECT_DOUBLE_EQ(x, 1000);
    EXPECT_EQ(log_.size(), 1u);
}

TEST_F(MouseToolTest, ObjectEditingOffersTheFiguresTheLayerHolds)
{
    // Each kind of layer takes only its own sort of figure: points, lines, areas or texts.
    // Everything else in the figure menu has to be greyed while object editing is on.
    static const struct {
        const char* name;
        int kind;
        std::vector<UINT> enabled;
    } cases[] = {
        {"gpx_points", 151, {62089}},
        {"shape_points", 101, {62089}},
        {"gpx_tracks", 152, {62156, 62145, 62146, 62090}},
        {"polygons", 103, {62153, 62154, 62091}},
        {"texts", 157, {62159}},
    };
    for (const auto& c : cases) {
        host_.legend.ClearLayers();
        // The states collected in the previous case are dropped, so that a greyed item can only
        // come from this one.
        host_.states = MenuStates();
        AddEditLayer(c.kind, false);
        // The command switches object editing over, so it must start from off for the first call
        // to turn it on.
        view_.ObjectEditOn = 0;
        Command(62188);
        for (UINT id : FigureItems()) {
            const bool on = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
            EXPECT_EQ(host_.states.IsGreyed(id), !on) << c.name << " " << id;
        }
        Command(62188); // off: everything offered again, vertex editing greyed
        for (UINT id : FigureItems())
            EXPECT_FALSE(host_.states.IsGreyed(id)) << c.name << " " << id;
        EXPECT_TRUE(host_.states.IsGreyed(62190)) << c.name;
        EXPECT_EQ(view_.SelectedVertex, -9) << c.name;
        // Switching off must also take the editable mark from the layer, or it could still be
        // changed by keys.
        EXPECT_EQ(host_.legend.GetCurrentLayer()->Editing, 0) << c.name;
    }
}

TEST_F(MouseToolTest, MovieModeIgnoresTheMouse)
{
    // Set directly, without a command, so that only the mode is under test. The panes are filled
    // with a known text, which any reaction to the mouse would replace.
    view_.MouseMode = MouseTool::MovieRunning;
    host_.statusBar.SetPaneText(0, "kept");
    host_.statusBar.SetPaneText(host_.statusBar.CommandToIndex(ID_INDICATOR_POSITION), "kept");
    double before[4];
    view_.GetWorldRect(&before[0], &before[1], &before[2], &before[3]);
    view_.RedrawAll = 0;
    Click({10, 10});
    QTest::mouseMove(&view_, {300, 200});
    DoubleClick({100, 100});
    Wheel(120);
    double after[4];
    view_.GetWorldRect(&after[0], &after[1], &after[2], &after[3]);
    // Compared exactly: even a tiny shift of the extent would mean that an event was handled.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(before[i], after[i]) << i;
    EXPECT_EQ(view_.RedrawAll, 0);
    EXPECT_EQ(Pane(0), "kept");
    EXPECT_EQ(Pane(ID_INDICATOR_POSITION), "kept");
    EXPECT_EQ(view_.TrackPointCount(), 0);
}

TEST_F(MouseToolTest, WheelStepsTheBackgroundLevelOrZoomsFreely)
{
    // Without a background layer the wheel widens the world by a margin.
    double left = 0, top = 0, right = 0, bottom = 0;
    Wheel(-120);
    view_.GetWorldRect(&left, &top, &right, &bottom);
    // The width at the start is 40000 metres, so turning the wheel back must show more than that.
    EXPECT_GT(right - left, 40000);

    ASSERT_TRUE(host_.legend.SetDefinedLayer(30, 135.5, 35.25));
    CImageObj* background = host_.legend.DefinedLayer();
    // At the last level a turn forward has nowhere to go. It must then leave level, extent and
    // redraw flag alone, and not fall back to free zooming.
    background->Level = background->LevelCount; // the last level
    view_.RedrawAll = 0;
    view_.GetWorldRect(&left, &top, &right, &bottom);
    Wheel(120);
    double after[4];
    view_.GetWorldRect(&after[0], &after[1], &after[2], &after[3]);
    EXPECT_EQ(background->GetLevel(), background->LevelCount);
    EXPECT_EQ(view_.RedrawAll, 0);
    EXPECT_EQ(after[0], left);
    EXPECT_EQ(after[2], right);
    // The turn back goes one level down; the slider follows and a redraw is requested.
    Wheel(-120);
    EXPECT_EQ(background->GetLevel(), background->LevelCount - 1);
    EXPECT_EQ(host_.slider.value(), background->LevelCount - 1);
    EXPECT_EQ(view_.RedrawAll, 1);
}

TEST_F(MouseToolTest, MouseMoveFillsThePositionPanes)
{
    QTest::mouseMove(&view_, {200, 150});
    // Moving alone is enough to fill the position pane, without a click or a tool. The mesh pane
    // stays empty with the settings made by SetUp.
    EXPECT_FALSE(Pane(ID_INDICATOR_POSITION).isEmpty());
    EXPECT_EQ(Pane(ID_INDICATOR_MESH), "");
}

TEST_F(MouseToolTest, CommandsSetModesAndChecks)
{
    static const struct {
        UINT id;
        MouseTool mode;
    } cases[] = {
        {33770, MouseTool::Select},   {33771, MouseTool::Pan},       {33772, MouseTool::ZoomDrag},
        {33773, MouseTool::ZoomIn},   {33774, MouseTool::ZoomOut},   {33775, MouseTool::RangeDisplay},
        {33776, MouseTool::ImageNativeScale}, {62089, MouseTool::Point}, {62156, MouseTool::TwoPointLine},
        {62145, MouseTool::RectangleLine}, {62146, MouseTool::CircleLine}, {62090, MouseTool::Polyline},
        {62153, MouseTool::RectanglePolygon}, {62154, MouseTool::CirclePolygon}, {62091, MouseTool::Polygon},
        {62159, MouseTool::Text},
    };
    for (const auto& c : cases) {
        Command(c.id);
        EXPECT_EQ(view_.MouseMode, c.mode) << c.id;
        platform::CmdUI ui(c.id);
        view_.OnUpdateCommand(ui);
        // The update handler must mark the item of the active tool, so that the menu shows the
        // mode the command has just set.
        EXPECT_EQ(ui.Check(), 1) << c.id;
    }
    Command(33778);
    EXPECT_EQ(view_.MouseMode, MouseTool::RangeSelect);
    Command(33778); // switching off keeps the mode
    EXPECT_EQ(view_.MouseMode, MouseTool::RangeSelect);
    // The second call ends the area selection but does not return to another tool; the switch and
    // the mouse mode are separate states.
    EXPECT_EQ(view_.AreaSelectOn, 0);

    platform::CmdUI save(62207);
    view_.OnUpdateCommand(save);
    EXPECT_FALSE(save.IsEnabled());
}

TEST_F(MouseToolTest, CopyAndPasteGoThroughTheTrackPoints)
{
    // Copying and pasting go through the view's TrackPoints, so this layer records how large the
    // list is at both ends.
    class CopyLayer : public EditLayer {
    public:
        using EditLayer::EditLayer;
        int GetVertexCount(int) override { return 3; }
        int CopyObjectPoints(std::vector<TrackPoint>& points, int) override
        {
            // The view has to size the list from GetVertexCount before the call, since the layer
            // only fills the places that exist.
            copiedInto = points.size();
            for (std::size_t i = 0; i < points.size(); ++i)
                points[i] = {double(i), double(i)};
            return 1;
        }
        int PasteObjectPoints(CDrawCtrl*, const std::vector<TrackPoint>& points) override
        {
            pasted = points.size();
            // The number of the pasted object, which the view must show afterwards.
            return 12;
        }
        std::size_t copiedInto = 0;
        std::size_t pasted = 0;
    };
    auto owned = std::make_unique<CopyLayer>(152, &log_);
    CopyLayer* layer = owned.get();
    layer->Editing = 1;
    host_.legend.InsertLayerAtTop(std::move(owned));
    view_.ObjectEditOn = 1;
    view_.SelectedObject = 2;
    Command(62202);
    EXPECT_EQ(layer->copiedInto, 3u);
    // The copied points stay in the track until they are pasted; pasting empties it.
    EXPECT_EQ(view_.TrackPointCount(), 3);
    Command(62204);
    EXPECT_EQ(layer->pasted, 3u);
    EXPECT_EQ(view_.TrackPointCount(), 0);
    // The only entry is the pasted object being shown as a whole: 12 is the number returned by the
    // layer and -9 stands for no vertex.
    EXPECT_EQ(WithoutPaints(log_), (Log {"show 12/-9"}));
}

} // namespace

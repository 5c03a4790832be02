// Chartwise with the sample map: a route movie layer over the prefectures,
// its settings dialog from the legend's style command, and a screen run
// started by the map view's movie command; and MP4 movies over a web tile
// background, read back frame by frame through ffmpeg.
#include "viewer/gps/movie/map_move.h"
#include "viewer/gps/tests/sample_map_fixture.h"

#include "platform/testing/http_test_server.h"
#include "platform/testing/missing_checker.h"
#include "platform/testing/tool_run.h"
#include "viewer/layer/tile_fetcher.h"
#include "viewer/layers/defined_layer_chooser.h"
#include "viewer/tiles/services/osm_vector.h"
#include "viewer/tiles/services/tile_layers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLineF>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdlib>

using namespace gpstest;

namespace {
// Plays route movies in a complete main frame and judges them by their pixels. One test puts a
// movie layer over the sample map, opens and cancels its settings, then plays it on the screen;
// the other records MP4 movies over tiles from a local server and takes them apart with ffmpeg. In
// both, the legend comes to own the layer while the test keeps a raw pointer for settings and
// results. A run is started by map command 62043 and advances only while the test processes
// events, so each test loops until Running() turns false or a time limit passes.
class ChartwiseMapMove : public SampleMapTest {};
} // namespace

TEST_F(ChartwiseMapMove, StyleCommandShowsTheSettingsAndTheMovieCommandPlaysTheRoute)
{
    // A fatal assertion inside the helper ends only the helper; this wrapper ends the test too,
    // before window is used.
    ASSERT_NO_FATAL_FAILURE(OpenSampleMap());
    CMainFrame& frame = *window;
    CMapView& view = *frame.View();

    // A route across Honshu, east to west, and a red marker on its key colour.
    const std::string route = dir.path().toStdString() + "/across.gpx";
    WriteFile(route, "<gpx><trk><trkseg><trkpt lat=\"35.68\" lon=\"139.76\"/><trkpt lat=\"35.0\" lon=\"135.76\"/>"
                     "<trkpt lat=\"34.69\" lon=\"135.5\"/></trkseg></trk></gpx>");
    // Red fills pixels 3 to 12 each way, a 10 by 10 square inside a 3 pixel border of the key
    // colour.
    QImage marker(16, 16, QImage::Format_RGB32);
    marker.fill(QColor(0, 255, 0));
    for (int y = 3; y < 13; ++y)
        for (int x = 3; x < 13; ++x)
            marker.setPixelColor(x, y, Qt::red);
    // PNG is lossless, so the border stays exactly (0, 255, 0) and can match AVIIconTrColor.
    const QString markerPath = dir.filePath("marker.png");
    ASSERT_TRUE(marker.save(markerPath));

    std::unique_ptr<CBaseObj> created = factory.CreateFileLayer(155);
    // The factory returns the base type. The cast proves that number 155 makes a movie layer, and
    // the raw pointer stays usable after the legend takes ownership.
    auto* layer = dynamic_cast<CMapMove*>(created.get());
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->Open(route));
    EXPECT_EQ(layer->RouteKind, 4);
    layer->LayerAlias = "across";
    layer->IconFileName = markerPath.toStdString();
    layer->AVIIconTrColor = RGB(0, 255, 0);
    layer->AVIIconWidth = layer->AVIIconHeight = 16;
    // 25 frames a second for one second gives the 25 frames expected below.
    layer->AVIFps = 25;
    layer->AVISec = 1;
    layer->ScreenFramePauseMs = 0;
    frame.Legend()->InsertLayerAtTop(std::move(created));
    ASSERT_TRUE(frame.Legend()->SelectLayerItem(layer));

    // The legend's style command opens the movie dialog; cancelled here.
    bool shown = false;
    // Queued before the command because the modal dialog blocks the call; the timer then fires
    // inside the dialog's own event loop. Without a dialog the callback returns early and shown
    // stays false.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        shown = dialog->windowTitle() == QString::fromUtf8("動画作成");
        Screenshot(*dialog, "map_move_settings_from_legend.png");
        // Calls the slot by name, so the test needs no knowledge of the dialog's class.
        QMetaObject::invokeMethod(dialog, "reject");
    });
    frame.Legend()->OnCmdMsg(62019); // the layer style command
    EXPECT_TRUE(shown);

    view.OnMapCommand(62043);
    QElapsedTimer timer;
    timer.start();
    // The limit turns a run that never ends into a failure at the next assertion instead of a
    // hang.
    while (layer->Running() && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(layer->Running());
    // One more pass handles events still queued when the run stopped, before the mouse mode is
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(layer->FramesMade, 25);
    EXPECT_EQ(view.MouseMode, MouseTool::Pan);
    int px = 0, py = 0;
    // The last frame of a screen run shares the view's pixel grid, so the route's end converted to
    // device coordinates must fall on the marker's red centre.
    view.WorldToDevice(layer->Route.back().mapX, layer->Route.back().mapY, &px, &py);
    EXPECT_EQ(layer->LastFrame.pixelColor(px, py), QColor(Qt::red));
    if (const char* folder = std::getenv("CHARTWISE_SCREENSHOTS"))
        layer->LastFrame.save(QString::fromLocal8Bit(folder) + "/map_move_sample_last_frame.png");
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(" / ").toStdString();
}

namespace {

// Far from both other colours looked for: its red of 70 is well under the marker's threshold of
// 180, and no channel is below the 60 that counts as route.
constexpr QRgb kTileColour = qRgb(70, 150, 210);

// The limit is exclusive: with a tolerance of 12, a red of 81 still matches 70 and 82 does not.
// Slack is needed because video encoding alters colours slightly.
bool NearColour(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) < tolerance && std::abs(qGreen(a) - qGreen(b)) < tolerance
        && std::abs(qBlue(a) - qBlue(b)) < tolerance;
}

// The centre of the marker's red pixels in a frame; (-1, -1) without any.
QPointF RedCentre(const QImage& frame)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb c = frame.pixel(x, y);
            // Loose bounds, since the encoded red is no longer exactly (255, 0, 0), least of all
            // at the marker's edges.
            if (qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    // Fewer than 20 matches count as no marker, so a few stray pixels give no position. The marker
    // used here has 10 by 10 red pixels.
    return n < 20 ? QPointF(-1, -1) : QPointF(sx / n, sy / n);
}

// Chartwise with an OpenStreetMap background from a local tile server and
// no map of its own, so that every frame pixel off the route is a tile's.
class ChartwiseMovieFrames : public SampleMapTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SampleMapTest::SetUp());
        RegisterTileLayers(factory);
        const QString served = dir.filePath("served");
        QDir().mkpath(served);
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(kTileColour);
        ASSERT_TRUE(tile.save(served + "/tile.png", "PNG"));
        server = std::make_unique<platform::testing::HttpTestServer>(served);
        ASSERT_EQ(server->Error(), "");
        // The wildcard answers each tile request with the same picture, so whatever part of the
        // map is asked for has one known colour.
        server->SetRoute("/osm/*", QJsonObject {{"file", "tile.png"}, {"type", "image/png"}});
        // Written once the server runs, as its base address is part of the setting, and before the
        // test creates a main frame.
        WriteFile(dir.path().toStdString() + "/Chartwise.ini",
                  "[Open Street Map]\r\nURL=" + server->BaseUrl() + "/osm/\r\n");
    }
    // The window goes first, then the tile fetcher, while the server is still there to answer. The
    // server is a member and is destroyed later, with the fixture.
    void TearDown() override
    {
        window.reset();
        TileFetcher::ShutDown();
        SampleMapTest::TearDown();
    }

    std::unique_ptr<platform::testing::HttpTestServer> server;
};

} // namespace

// MP4 movies larger than the window, the window resized while the frames
// are made: every frame, pulled out of the movie by ffmpeg, has the marker
// where the route has got to, the route drawn behind it, and tiles also
// where the window shows none.
TEST_F(ChartwiseMovieFrames, EveryFrameShowsTheMarkerOnTheRouteOverTiles)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        CHARTWISE_MISSING_CHECKER("ffmpeg is needed");
    // A resizeAfter of 0 is met on the first pass of the wait loop, even before a frame has been
    // made.
    static const struct {
        const char* name;
        int moveMethod;
        int resizeAfter; // frames made when the window is resized
    } cases[] = {
        {"marker over the map", 1, 3},
        {"marker over the map, resized at the start", 1, 0},
        {"map under the marker", 2, 3},
    };
    for (const auto& c : cases) {
        window = std::make_unique<CMainFrame>(nullptr, QSize(1000, 800));
        window->Legend()->SetLayerFactory(&factory);
        window->resize(800, 600);
        window->show();
        window->View()->RebuildViewBuffer();
        DefinedLayerChoice choice;
        choice.index = COSMVector::MemberTraits().index;
        choice.name = COSMVector::MemberTraits().name;
        window->ApplyDefinedLayerChoice(choice, true);
        CMapView& view = *window->View();
        // The pixel to longitude and latitude conversions below need a view that already has a
        // scale.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.Scale > 0; }, 5000)) << c.name;

        // A straight route across the middle of the view, west to east.
        int dl = 0, dt = 0, dr = 0, db = 0;
        view.GetDeviceRect(&dl, &dt, &dr, &db);
        const int dw = dr - dl, dh = db - dt;
        // From a quarter to three quarters of the width: in a view 600 pixels wide, x runs from
        // 150 to 450.
        const QPoint from(dw / 4, dh / 2), to(dw * 3 / 4, dh / 2);
        // Two steps, device to world and world to degrees, because GPX stores degrees. The result
        // holds longitude in x and latitude in y.
        const auto lonLat = [&](QPoint p) {
            double x = 0, y = 0;
            view.DeviceToWorld(p.x(), p.y(), &x, &y);
            view.WorldToLonLat(&x, &y);
            return QPointF(x, y);
        };
        const QPointF a = lonLat(from), b = lonLat(to);
        const std::string route = dir.path().toStdString() + "/line.gpx";
        // Nine decimals keep rounding to about a tenth of a millimetre, so the route's ends stay
        // on the chosen pixels. Latitude is written first, hence y before x.
        WriteFile(route, QString("<gpx><trk><trkseg><trkpt lat=\"%1\" lon=\"%2\"/><trkpt lat=\"%3\" lon=\"%4\"/>"
                                 "</trkseg></trk></gpx>")
                             .arg(a.y(), 0, 'f', 9).arg(a.x(), 0, 'f', 9).arg(b.y(), 0, 'f', 9).arg(b.x(), 0, 'f', 9)
                             .toStdString());
        QImage marker(12, 12, QImage::Format_RGB32);
        marker.fill(QColor(0, 255, 0));
        for (int y = 1; y < 11; ++y)
            for (int x = 1; x < 11; ++x)
                marker.setPixelColor(x, y, Qt::red);
        const QString markerPath = dir.filePath("marker.png");
        ASSERT_TRUE(marker.save(markerPath));

        auto created = std::make_unique<CMapMove>();
        CMapMove* layer = created.get();
        ASSERT_TRUE(layer->Open(route)) << c.name;
        layer->ViewMethod = 2;
        layer->MoveMethod = c.moveMethod;
        layer->IconFileName = markerPath.toStdString();
        layer->AVIIconTrColor = RGB(0, 255, 0);
        layer->AVIIconWidth = layer->AVIIconHeight = 12;
        // 10 frames a second for 2 seconds makes the 20 frames counted below.
        layer->AVIFps = 10;
        layer->AVISec = 2;
        layer->AVIWidth = 1280;
        layer->AVIHeight = 720;
        // With 20 frames the pauses add up to about a second, which leaves the resize time to fall
        // within the run.
        layer->SavedFramePauseMs = 50;
        layer->MP4FileName = dir.filePath(QString::fromUtf8(c.name) + ".mp4").toStdString();
        window->Legend()->InsertLayerAtTop(std::move(created));

        view.OnMapCommand(62043);
        QElapsedTimer timer;
        timer.start();
        bool resized = false;
        while (layer->Running() && timer.elapsed() < 120000) {
            // Resizes once only. The expected positions below still use the view size measured
            // before the run, so the resize must not shift the picture in the movie.
            if (!resized && layer->FramesMade >= c.resizeAfter) {
                resized = true;
                window->resize(840, 620);
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_FALSE(layer->Running()) << c.name;
        ASSERT_EQ(layer->LastStatus.toStdString(), "MP4ファイル作成完了") << c.name;

        const QString frames = dir.filePath(QString::fromUtf8(c.name));
        QDir().mkpath(frames);
        // Unpacks the movie into one PNG per frame, numbered from 001, which is why frame k is
        // read from file k + 1. -nostdin keeps ffmpeg off the test's own input.
        const platform::testing::ToolRun ffmpeg = platform::testing::RunTool(
            "ffmpeg", {"-nostdin", "-v", "error", "-i", QString::fromStdString(layer->MP4FileName), frames + "/f%03d.png"});
        ASSERT_TRUE(ffmpeg.Succeeded()) << c.name << ": " << ffmpeg.err.toStdString();
        const int n = 20;
        ASSERT_EQ(QDir(frames).entryList({"f*.png"}).size(), n) << c.name;
        // The frame is centred on the window's view at its scale.
        const QPointF offset((1280 - dw) / 2, (720 - dh) / 2);
        for (int k = 0; k < n; ++k) {
            const QImage frame(frames + QString::asprintf("/f%03d.png", k + 1));
            ASSERT_EQ(frame.size(), QSize(1280, 720)) << c.name;
            // The first frame has already moved one step and the last is at the end: with 300
            // pixels to go, k = 0 gives 15, k = 9 gives 150 and k = 19 gives 300.
            const QPointF travelled = (k + 1.0) / n * QPointF(to - from);
            // With method 1 the marker crosses the frame; with method 2 it stays at the middle,
            // (640, 360), and the map slides beneath it.
            const QPointF want = c.moveMethod == 1 ? offset + QPointF(from) + travelled : QPointF(640, 360);
            // Where the route begins in this frame. With method 2 this point drifts left as the
            // run goes on.
            const QPointF start = want - travelled;
            const QPointF got = RedCentre(frame);
            // An even-sized marker already puts the mean of its pixels half a pixel off the
            // centre; the rest of the slack is for rounding and encoding.
            EXPECT_LT(QLineF(got, want).length(), 2.5) << c.name << ", frame " << k << ": marker at " << got.x() << ","
                                                       << got.y() << ", not " << want.x() << "," << want.y();
            // The slower pixel checks are done on two frames only, k = 10 and k = 19.
            if (k != n / 2 && k != n - 1)
                continue;
            // The route behind the marker: dark dashes on the tile colour.
            int dark = 0;
            // Stops 10 pixels short of the marker's centre, clear of its 6 pixel half-width.
            for (int x = static_cast<int>(start.x()) + 2; x < static_cast<int>(want.x()) - 10; ++x) {
                const QRgb p = frame.pixel(x, static_cast<int>(want.y()));
                dark += qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60;
            }
            // Dashes leave gaps, so a quarter of the way is enough: after 300 pixels more than 75
            // must be dark.
            EXPECT_GT(dark, travelled.x() / 4) << c.name << ", frame " << k;
            // Twelve pixels before the route's start there must be bare tile, so the line can't
            // begin too early.
            const QPoint before(static_cast<int>(start.x()) - 12, static_cast<int>(want.y()));
            EXPECT_TRUE(NearColour(frame.pixel(before), kTileColour, 12))
                << c.name << ", frame " << k << ": the route begins at " << start.x();
            // Tiles in the frame's corners, beyond what the window shows.
            for (const QPoint p : {QPoint(20, 100), QPoint(1260, 100), QPoint(20, 620), QPoint(1260, 620)})
                EXPECT_TRUE(NearColour(frame.pixel(p), kTileColour, 12))
                    << c.name << ", frame " << k << " at " << p.x() << "," << p.y() << ": " << std::hex << frame.pixel(p);
            if (k == n - 1)
                Screenshot(*window, "map_move_mp4_window.png");
        }
        // Closes the window, and with it the layer, so that the next case starts from a new one.
        window.reset();
    }
}

// Chartwise with the sample map: a route movie layer over the prefectures,
// its settings dialog from the legend's style command, and a screen run
// started by the map view's movie command.
#include "viewer/gps/map_move.h"
#include "viewer/gps/tests/sample_map_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdlib>

using namespace gpstest;

namespace {
class ChartwiseMapMove : public SampleMapTest {};
} // namespace

TEST_F(ChartwiseMapMove, StyleCommandShowsTheSettingsAndTheMovieCommandPlaysTheRoute)
{
    ASSERT_NO_FATAL_FAILURE(OpenSampleMap());
    CMainFrame& frame = *window;
    CMapView& view = *frame.View();

    // A route across Honshu, east to west, and a red marker on its key colour.
    const std::string route = dir.path().toStdString() + "/across.gpx";
    WriteFile(route, "<gpx><trk><trkseg><trkpt lat=\"35.68\" lon=\"139.76\"/><trkpt lat=\"35.0\" lon=\"135.76\"/>"
                     "<trkpt lat=\"34.69\" lon=\"135.5\"/></trkseg></trk></gpx>");
    QImage marker(16, 16, QImage::Format_RGB32);
    marker.fill(QColor(0, 255, 0));
    for (int y = 3; y < 13; ++y)
        for (int x = 3; x < 13; ++x)
            marker.setPixelColor(x, y, Qt::red);
    const QString markerPath = dir.filePath("marker.png");
    ASSERT_TRUE(marker.save(markerPath));

    std::unique_ptr<CBaseObj> created = factory.CreateFileLayer(155);
    auto* layer = dynamic_cast<CMapMove*>(created.get());
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->Open(route));
    EXPECT_EQ(layer->RouteKind, 4);
    layer->LayerAlias = "across";
    layer->IconFileName = markerPath.toStdString();
    layer->AVIIconTrColor = RGB(0, 255, 0);
    layer->AVIIconWidth = layer->AVIIconHeight = 16;
    layer->AVIFps = 25;
    layer->AVISec = 1;
    layer->ScreenFramePauseMs = 0;
    frame.Legend()->InsertLayerAtTop(std::move(created));
    ASSERT_TRUE(frame.Legend()->SelectLayerItem(layer));

    // The legend's style command opens the movie dialog; cancelled here.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        shown = dialog->windowTitle() == QString::fromUtf8("動画作成");
        Screenshot(*dialog, "map_move_settings_from_legend.png");
        QMetaObject::invokeMethod(dialog, "reject");
    });
    frame.Legend()->OnCmdMsg(62019); // the layer style command
    EXPECT_TRUE(shown);

    view.OnMapCommand(62043);
    QElapsedTimer timer;
    timer.start();
    while (layer->Running() && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(layer->Running());
    QApplication::processEvents();
    EXPECT_EQ(layer->FramesMade, 25);
    EXPECT_EQ(view.MouseMode, MouseTool::Pan);
    int px = 0, py = 0;
    view.WorldToDevice(layer->Route.back().mapX, layer->Route.back().mapY, &px, &py);
    EXPECT_EQ(layer->LastFrame.pixelColor(px, py), QColor(Qt::red));
    if (const char* folder = std::getenv("CHARTWISE_SCREENSHOTS"))
        layer->LastFrame.save(QString::fromLocal8Bit(folder) + "/map_move_sample_last_frame.png");
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(" / ").toStdString();
}

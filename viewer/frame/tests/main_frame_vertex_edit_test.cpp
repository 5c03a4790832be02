// Moving a vertex of a GPS track in the map window leaves no trace of the
// line where it was.
#include "viewer/frame/main_frame.h"

#include "viewer/frame/tests/work_file_fixtures.h"

#include "viewer/gps/gps_layers.h"
#include "viewer/layer/vector_obj.h"

#include <QTest>

namespace workfiletest {
namespace {

// A track over one degree of JGD2011 longitude and latitude.
const char* kTrack = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1"><trk><name>t</name><trkseg>
<trkpt lat="35.2" lon="139.2"></trkpt><trkpt lat="35.5" lon="139.8"></trkpt><trkpt lat="35.8" lon="139.5"></trkpt>
</trkseg></trk></gpx>)";

// Sets the view up in plain longitude and latitude with one degree across its width, so a test can
// name places in degrees and At turns them into pixels.
class VertexEditTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        RegisterGpsLayers(m_factory);
        CMapView& view = View();
        view.ProjModel = 2;
        view.EPSG = 6668;
        view.ProjName = view.DatumName = "JGD2011";
        view.Radius = 6378137.0;
        view.Factor = 298.257222101;
        view.Proj4 = "+proj=longlat +ellps=GRS80 +no_defs";
        // Longitudes 139 to 140 span the view, so its width in pixels is also the number of pixels
        // per degree.
        view.PixelsPerUnitX = view.PixelsPerUnitY = view.width();
        view.SetDeviceRectKeepScale(0, 0, view.width(), view.height(), 139.0, 36.0, 140.0, 35.0);
        view.SetWorldCenter(139.5, 35.5);
    }
    QPoint At(double lon, double lat)
    {
        int x = 0, y = 0;
        View().WorldToDevice(lon, lat, &x, &y);
        return {x, y};
    }
    // Pixels of the line or its highlight in a 7 x 7 square around the point.
    int Inked(const QImage& shot, QPoint at)
    {
        int inked = 0;
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const QColor c = shot.pixelColor(at.x() + dx, at.y() + dy);
                // Strong red with little blue takes in red, orange and yellow. A white background
                // fails on its blue part.
                inked += c.red() > 180 && c.blue() < 90;
            }
        }
        return inked;
    }
};

TEST_F(VertexEditTest, TheOldSegmentsGoWhenAVertexIsMoved)
{
    const QString gpx = Path("track.gpx");
    ASSERT_TRUE(WriteBytes(gpx, kTrack));
    std::unique_ptr<CBaseObj> track = m_factory.CreateFileLayer(152);
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(track->Open(gpx.toStdString()));
    // Kept for later use, as the legend takes over the pointer.
    CBaseObj* layer = track.get();
    Legend().InsertLayerAtTop(std::move(track));
    ASSERT_TRUE(Legend().SelectLayerItem(layer));
    View().RebuildViewBuffer();
    View().RequestFullRedraw();
    QApplication::processEvents();

    // Both points are middles of the old segments: 139.2,35.2 to 139.8,35.5 gives 139.5,35.35, and
    // from there to 139.5,35.8 gives 139.65,35.65.
    const QPoint oldFirst = At(139.5, 35.35);
    const QPoint oldSecond = At(139.65, 35.65);
    QImage shot = View().grab().toImage();
    // Ink must be there before the move, or finding none afterwards would prove nothing.
    ASSERT_GT(Inked(shot, oldFirst), 0) << "the track is drawn";
    ASSERT_GT(Inked(shot, oldSecond), 0);

    // The editing state is set by hand, and the command then switches on the editing of vertices
    // for object 0.
    layer->Editing = 1;
    View().ObjectEditOn = 1;
    View().SelectedObject = 0;
    View().MouseMode = MouseTool::Select;
    ASSERT_TRUE(View().OnCmdMsg(62190));
    ASSERT_EQ(View().VertexEditOn, 1);
    // The first click picks the middle vertex, number 1 counted from 0, and the next click puts it
    // down.
    QTest::mouseClick(&View(), Qt::LeftButton, {}, At(139.8, 35.5));
    ASSERT_EQ(View().SelectedVertex, 1);
    // The first segment now runs level at latitude 35.2, so its middle is 139.5,35.2. The second
    // passes longitude 139.65 at 35.5, well away from the old point at 35.65.
    QTest::mouseClick(&View(), Qt::LeftButton, {}, At(139.8, 35.2));
    QApplication::processEvents();

    shot = View().grab().toImage();
    EXPECT_EQ(Inked(shot, oldFirst), 0) << "the first old segment is gone";
    EXPECT_EQ(Inked(shot, oldSecond), 0) << "the second old segment is gone";
    EXPECT_GT(Inked(shot, At(139.5, 35.2)), 0) << "the moved line is drawn";
}

} // namespace
} // namespace workfiletest

// Chartwise with the sample map: a GPX file added as a line layer, one
// vertex dragged with the mouse and the layer saved under a new name.
#include "viewer/gps/gpx/gpx_point.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/gps/gpx/gpx_text.h"
#include "viewer/gps/tests/sample_map_fixture.h"

#include "platform/desktop/grid_ctrl.h"
#include "viewer/table/grid_view.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <cstdlib>

using namespace gpstest;

namespace {

class ChartwiseGpx : public SampleMapTest {};

} // namespace

TEST_F(ChartwiseGpx, DraggedVertexIsSavedUnderNewName)
{
    SetGpsElevationLookup([] { return [](double, double) { return -9999.0; }; });
    ASSERT_NO_FATAL_FAILURE(OpenSampleMap());
    CMainFrame& frame = *window;
    CMapView& view = *frame.View();

    const std::string source = dir.path().toStdString() + "/walk.gpx";
    // Works on a copy, so that the shared test data is not changed.
    WriteFile(source, ReadFile(DataPath("tracks.gpx")));
    PressInNextDialog(QStringLiteral("GPX線"));
    auto* layer = dynamic_cast<CGpxPolyline*>(frame.Legend()->CreateLayerFromFile(source));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->LayerAlias, "walk");
    // The commands sent to the view below name no layer, so the one to edit has to be selected
    // first.
    ASSERT_TRUE(frame.Legend()->SelectLayerItem(layer));

    // Show the first part large, then draw everything.
    view.SetWorldRect(139.762, 35.688, 139.775, 35.677);
    view.RedrawAll = 1;
    view.Invalidate();
    QApplication::processEvents();
    view.repaint();
    QApplication::processEvents();
    Screenshot(frame, "gpx_track.png");

    ASSERT_TRUE(view.OnCmdMsg(62188)); // object editing
    // Picks part 0 with no vertex chosen yet, before vertex editing is switched on.
    view.SelectedObject = 0;
    view.SelectedVertex = -1;
    ASSERT_TRUE(view.OnCmdMsg(62190)); // vertex editing
    ASSERT_TRUE(view.VertexEditOn);
    // A copy and not a reference, because the drag changes this very point.
    const GpxTrackPoint before = layer->Parts[0].points[1];
    int vx = 0, vy = 0;
    view.WorldToDevice(before.x, before.y, &vx, &vy);
    // The drag is made of two clicks: the first picks the vertex up, the second puts it down 20
    // pixels to the right and 30 below.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(vx, vy));
    QTest::mouseMove(&view, QPoint(vx + 20, vy + 30));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(vx + 20, vy + 30));
    const GpxTrackPoint after = layer->Parts[0].points[1];
    Screenshot(frame, "gpx_track_vertex_moved.png");
    ASSERT_NE(after.lon, before.lon);
    // To the right is east, so the longitude grows. Device y grows downwards, so the latitude
    // falls.
    EXPECT_GT(after.lon, before.lon);
    EXPECT_LT(after.lat, before.lat);

    const std::string saved = dir.path().toStdString() + "/new.gpx";
    // Answer 2 saves under the name that the second function returns.
    SetGpxSaveChooser(GpxSaveChooser{[](const GpxSaveQuestion&) { return 2; }, [saved] { return saved; }});
    ASSERT_TRUE(view.OnCmdMsg(62207)); // save the edited layer
    // Saving under a new name does not tie the layer to the new file.
    EXPECT_EQ(layer->FileName, source);

    // The source was not written to, so it still gives the state before the drag.
    const std::vector<OgrPoint> was = OgrTrackPoints(source);
    const std::vector<OgrPoint> now = OgrTrackPoints(saved);
    ASSERT_EQ(now.size(), was.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        // The first part comes first in the list, so index 1 is the dragged vertex. It is compared
        // within 1e-6 degrees, while every other point must be exactly as it was.
        if (i == 1) {
            EXPECT_NEAR(now[i].lon, after.lon, 1e-6);
            EXPECT_NEAR(now[i].lat, after.lat, 1e-6);
            continue;
        }
        EXPECT_EQ(now[i].lon, was[i].lon) << i;
        EXPECT_EQ(now[i].lat, was[i].lat) << i;
        EXPECT_EQ(now[i].time, was[i].time) << i;
        EXPECT_EQ(now[i].ele, was[i].ele) << i;
    }

    // The table has one row per part and follows a deletion.
    CGridView* table = frame.AttributeTable();
    ASSERT_TRUE(table->ShowLayerTable(layer));
    // One heading row and four parts.
    EXPECT_EQ(table->GetGridCtrl()->GetRowCount(), 5);
    ASSERT_TRUE(view.OnCmdMsg(62190)); // vertex editing off
    // Deletes from the last part to the first, so the remaining indices stay valid. After part 3
    // is gone, three parts and the heading make 4 rows, which is part + 1; at the end only the
    // heading is left.
    for (int part = 3; part >= 0; --part) {
        view.SelectedObject = part;
        ASSERT_TRUE(view.OnCmdMsg(62197)); // delete the part
        EXPECT_EQ(table->GetGridCtrl()->GetRowCount(), part + 1);
    }
    EXPECT_EQ(layer->GroupCount, 0);
    // The layer is empty by now; centring on records that no longer exist must simply do no harm.
    view.CenterOnRecord(1);
    view.CenterOnRecord(4);
}

TEST_F(ChartwiseGpx, ElevationSourceCommandOpensItsDialog)
{
    CMainFrame frame(nullptr, QSize(1000, 700));
    frame.show();
    QString title;
    // The trigger below does not return while the dialog is open, so the timer is set beforehand
    // and fires inside the dialog's own event loop. It notes the title and closes the dialog,
    // which lets the trigger return. Without a dialog the title stays empty and the comparison
    // fails.
    QTimer::singleShot(0, [&title] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            title = dialog->windowTitle();
            dialog->close();
        }
    });
    frame.Commands().Action(62209)->trigger();
    EXPECT_EQ(title, QStringLiteral("標高の取得設定"));
}

TEST_F(ChartwiseGpx, WaypointAndLabelLayersOverTheSampleMap)
{
    ASSERT_NO_FATAL_FAILURE(OpenSampleMap());
    CMainFrame& frame = *window;
    CMapView& view = *frame.View();

    const std::string source = dir.path().toStdString() + "/walk.gpx";
    WriteFile(source, ReadFile(DataPath("tracks.gpx")));
    PressInNextDialog(QStringLiteral("GPX点"));
    auto* points = dynamic_cast<CGpxPoint*>(frame.Legend()->CreateLayerFromFile(source));
    ASSERT_NE(points, nullptr);
    ASSERT_GT(points->Points.size(), 3u);

    // The label layer as the text-layer command makes it after its dialogs.
    std::unique_ptr<CBaseObj> made = factory.CreateFileLayer(157);
    ASSERT_TRUE(made && made->Open(source));
    // The raw pointer stays usable after made is moved into the legend, since only the ownership
    // changes hands.
    auto* labels = dynamic_cast<CGpxText*>(made.get());
    ASSERT_NE(labels, nullptr);
    labels->Style.TextColor = RGB(0, 0, 160);
    labels->Style.Shade = 1;
    labels->LayerAlias = "walk";
    std::vector<PlacedLabel> placed;
    // The layer writes into this local vector while drawing. The pointer is cleared at the end
    // because the window belongs to the fixture and outlives the vector.
    labels->LabelLog = &placed;
    frame.Legend()->InsertLayerItem(std::move(made));
    // The alias set before the insertion must not be replaced by the legend.
    EXPECT_EQ(labels->LayerAlias, "walk");
    EXPECT_EQ(labels->Points.size(), points->Points.size());

    view.SetWorldRect(139.762, 35.688, 139.775, 35.677);
    view.RedrawAll = 1;
    view.Invalidate();
    QApplication::processEvents();
    view.repaint();
    QApplication::processEvents();
    Screenshot(frame, "gpx_points_labels.png");
    EXPECT_FALSE(placed.empty());
    labels->LabelLog = nullptr;
}

// With an elevation source that answers everywhere, saving a track without
// an edit through the window leaves the file as gpsbabel lists it, with its
// own name.
TEST_F(ChartwiseGpx, EditFreeSaveKeepsRecordedElevationsAndTheName)
{
    // None of the recorded elevations is 42, so a 42.00 in the saved file could only come from
    // this source.
    SetGpsElevationLookup([] { return [](double, double) { return 42.0; }; });
    ASSERT_NO_FATAL_FAILURE(OpenSampleMap());
    CMainFrame& frame = *window;
    CMapView& view = *frame.View();

    const std::string source = dir.path().toStdString() + "/walk.gpx";
    WriteFile(source, R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx xmlns="http://www.topografix.com/GPX/1/1" version="1.1" creator="other">
<metadata><name>朝の散歩</name></metadata>
<trk><trkseg>
<trkpt lat="35.680000" lon="139.765000"><ele>4.00</ele><time>2020-01-02T03:04:05Z</time></trkpt>
<trkpt lat="35.681000" lon="139.766000"><ele>5.00</ele><time>2020-01-02T03:05:05Z</time></trkpt>
</trkseg><trkseg>
<trkpt lat="35.682000" lon="139.767000"><ele>8.00</ele><time>2020-01-02T03:06:05Z</time></trkpt>
<trkpt lat="35.683000" lon="139.768000"><ele>9.00</ele><time>2020-01-02T03:07:05Z</time></trkpt>
</trkseg></trk></gpx>)");
    // The same command is run before and after the save, so a difference can only come from the
    // file.
    const std::string listing = "gpsbabel -t -i gpx -f " + Quote(source) + " -o unicsv -F - 2>&1";
    const std::string before = RunTool(listing);
    // A failing gpsbabel would print the same error both times and make the later comparison pass,
    // so a recorded elevation has to be present first.
    ASSERT_NE(before.find("4.0"), std::string::npos) << before;

    PressInNextDialog(QStringLiteral("GPX線"));
    auto* layer = dynamic_cast<CGpxPolyline*>(frame.Legend()->CreateLayerFromFile(source));
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(frame.Legend()->SelectLayerItem(layer));
    ASSERT_TRUE(view.OnCmdMsg(62188)); // object editing
    SetGpxSaveChooser(GpxSaveChooser{[](const GpxSaveQuestion&) { return 1; }, [] { return std::string(); }});
    ASSERT_TRUE(view.OnCmdMsg(62207)); // save the edited layer

    EXPECT_EQ(RunTool(listing), before);
    const std::string saved = ReadFile(source);
    EXPECT_NE(saved.find("<name>朝の散歩</name>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("42.00"), std::string::npos) << saved;
}

// A GPX layer that cannot open or save tells nothing itself: the window
// shows its reason once, as for every other layer.
TEST_F(ChartwiseGpx, OpenAndSaveFailuresAreToldOnceByTheWindow)
{
    SetGpsElevationLookup([] { return [](double, double) { return -9999.0; }; });
    ASSERT_NO_FATAL_FAILURE(OpenSampleMap());
    CMainFrame& frame = *window;
    CMapView& view = *frame.View();
    // Opening the map may already have shown boxes; only those after this count belong to the
    // failures below.
    const int before = boxes.Texts().size();

    const std::string broken = dir.path().toStdString() + "/broken.gpx";
    // The elements are never closed, so this is not well-formed XML.
    WriteFile(broken, "<gpx><trk><trkseg>");
    PressInNextDialog(QStringLiteral("GPX線"));
    EXPECT_EQ(frame.Legend()->CreateLayerFromFile(broken), nullptr);
    QStringList told = boxes.Texts().mid(before);
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_EQ(told[0].toStdString(), "「" + broken + "」が読めません。");

    const std::string source = dir.path().toStdString() + "/walk.gpx";
    WriteFile(source, ReadFile(DataPath("tracks.gpx")));
    PressInNextDialog(QStringLiteral("GPX線"));
    auto* layer = dynamic_cast<CGpxPolyline*>(frame.Legend()->CreateLayerFromFile(source));
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(frame.Legend()->SelectLayerItem(layer));
    ASSERT_TRUE(view.OnCmdMsg(62188)); // object editing
    // Set by hand because nothing is edited here; the last check needs a flag that a failed save
    // could wrongly clear.
    view.EditModified = 1;
    const std::string target = dir.path().toStdString() + "/no such folder/new.gpx";
    SetGpxSaveChooser(GpxSaveChooser{[](const GpxSaveQuestion&) { return 2; }, [target] { return target; }});
    // The command counts as handled even though the save fails; the failure shows only in the
    // message box.
    ASSERT_TRUE(view.OnCmdMsg(62207)); // save the edited layer
    // Skips the one box told for the broken file, which leaves those of the save.
    told = boxes.Texts().mid(before + 1);
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_EQ(told[0].toStdString(), "「" + target + "」に書き込めません。保存先のフォルダーと書き込みの権限を確認ください。");
    EXPECT_TRUE(view.EditModified) << "a failed save left the edits counted as saved";
}

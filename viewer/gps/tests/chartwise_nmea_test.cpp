// Chartwise with the sample map: a receiver log added as a track layer, its
// one-row table, and a missing log that adds nothing.
#include "viewer/gps/gps_layers.h"
#include "viewer/gps/nmea_polyline.h"
#include "viewer/gps/tests/gps_test_tools.h"
#include "viewer/gps/tests/nmea_test_log.h"

#include "platform/folders.h"
#include "platform/grid_ctrl.h"
#include "platform/profile.h"
#include "platform/testing/test_hooks.h"
#include "viewer/shape/shape_layers.h"
#include "viewer/workspace/grid_view.h"
#include "viewer/workspace/layer_factory.h"
#include "viewer/workspace/legend_view.h"
#include "viewer/workspace/main_frame.h"
#include "viewer/workspace/zq_view_view.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <cmath>
#include <cstdlib>

using namespace gpstest;

namespace {

void PressInNextDialog(const QString& text)
{
    QTimer::singleShot(0, [text] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return PressInNextDialog(text);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == text)
                return button->click();
    });
}

int LayerCount(CLegendView& legend)
{
    int count = 0;
    for (QTreeWidgetItemIterator it(&legend); *it; ++it)
        count += CLegendView::LayerOf(*it) ? 1 : 0;
    return count;
}

} // namespace

TEST(ChartwiseNmea, LogAddedAsTrackOverTheSampleMap)
{
    QTemporaryDir profile;
    QTemporaryDir dir;
    platform::SetProfileFolder(profile.path());
    platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
    platform::SetProgramFolderOverride(CHARTWISE_PROGRAM_DIR);
    ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", dir.path() + "/"));
    WriteFile(dir.path().toStdString() + "/Chartwise.ini", "");
    LayerFactory factory;
    RegisterShapeLayers(factory);
    RegisterGpsLayers(factory);
    {
        platform::testing::ScriptedMessageBoxes boxes;
        CMainFrame frame(nullptr, QSize(1200, 900));
        frame.Legend()->SetLayerFactory(&factory);
        frame.resize(1000, 700);
        frame.show();
        QApplication::processEvents();
        ASSERT_TRUE(frame.ReadWorkFile(QStringLiteral(CHARTWISE_PROGRAM_DIR "/sample/sample_map.xml")));
        CZqViewView& view = *frame.View();

        // A walk about the station, back to its start.
        std::vector<std::pair<double, double>> walk;
        for (int i = 0; i <= 24; ++i) {
            const double a = i * 3.14159265358979 / 12.0;
            walk.emplace_back(35.6825 + 0.003 * std::sin(a), 139.7685 + 0.004 * std::cos(a) * (1 + 0.3 * std::sin(2 * a)));
        }
        const std::string source = dir.path().toStdString() + "/walk.log";
        WriteFile(source, TrackLog(walk));
        PressInNextDialog(QStringLiteral("NMEA Polyline"));
        auto* layer = dynamic_cast<CNMEAPolyline*>(frame.Legend()->CreateLayerFromFile(source));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->LayerAlias, "walk");
        EXPECT_EQ(layer->DataCount, 25);

        view.SetWorldRect(139.762, 35.688, 139.775, 35.677);
        view.RedrawAll = 1;
        view.Invalidate();
        QApplication::processEvents();
        view.repaint();
        QApplication::processEvents();
        if (const char* folder = std::getenv("CHARTWISE_SCREENSHOTS"))
            frame.grab().save(QString::fromLocal8Bit(folder) + "/nmea_track.png");
        int x = 0, y = 0;
        view.WorldToDevice(layer->Fixes[6].x, layer->Fixes[6].y, &x, &y);
        EXPECT_EQ(view.BackBuffer().pixel(x, y) & 0xFFFFFF, 0xFF0000u);

        CGridView* table = frame.AttributeTable();
        ASSERT_TRUE(table->ShowLayerTable(layer));
        EXPECT_EQ(table->GetGridCtrl()->GetRowCount(), 2);

        const int before = LayerCount(*frame.Legend());
        PressInNextDialog(QStringLiteral("NMEA Point"));
        EXPECT_EQ(frame.Legend()->CreateLayerFromFile(dir.path().toStdString() + "/missing.log"), nullptr);
        EXPECT_EQ(LayerCount(*frame.Legend()), before);
    }
    platform::SetProgramFolderOverride({});
    platform::SetRegistryKey(platform::kZqSoftCompanyKey);
}

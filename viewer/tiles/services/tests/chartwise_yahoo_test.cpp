// Chartwise with the Yahoo Japan map as its background, its tiles served by
// a local web server.
#include "viewer/tiles/services/tile_layers.h"
#include "viewer/tiles/services/yahoo_japan.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/http_test_server.h"
#include "platform/testing/test_hooks.h"
#include "viewer/frame/main_frame.h"
#include "viewer/layers/defined_layer_chooser.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/legend/legend_view.h"
#include "viewer/view/map_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Drives the whole path from layer choice to screen: one PNG answers every tile request, the layer
// is chosen in a live main frame, and the test polls a pixel of the view until the tile's fill
// colour shows there.
TEST(ChartwiseYahoo, TheMapBackgroundIsDrawnFromTheServedTiles)
{
    QTemporaryDir profile;
    QTemporaryDir dir;
    platform::SetProfileFolder(profile.path());
    platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
    platform::SetProgramFolderOverride(CHARTWISE_PROGRAM_DIR);
    ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", dir.path() + "/"));
    // The ini stays empty, so no URL in it takes the place of the YahooMapServer entry written
    // below.
    QFile ini(dir.filePath("Chartwise.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.close();

    // Every tile the same light map square with a darker frame.
    const QString served = dir.filePath("served");
    QDir().mkpath(served);
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(qRgb(236, 232, 214));
    {
        // The braces end the painter before the image is saved; a QPainter has to be finished with
        // its QImage first.
        QPainter painter(&tile);
        painter.setPen(QPen(QColor(120, 140, 200), 6));
        painter.drawRect(3, 3, 250, 250);
        painter.setPen(QPen(QColor(230, 150, 60), 10));
        painter.drawLine(0, 180, 256, 60);
    }
    // The file is named after the path the layer asks for, /m, with no extension, so the format
    // must be passed. Since x, y and z are only in the query, this one file answers for all tiles.
    ASSERT_TRUE(tile.save(served + "/m", "PNG"));
    platform::testing::HttpTestServer server(served);
    ASSERT_EQ(server.Error(), "");
    ASSERT_TRUE(platform::WriteProfileString("Settings", "YahooMapServer", QString::fromStdString(server.BaseUrl() + "/")));

    // Declared outside the frame's block, because the legend holds only its address and the
    // factory must outlive the frame.
    LayerFactory factory;
    RegisterTileLayers(factory);
    {
        platform::testing::ScriptedMessageBoxes boxes;
        CMainFrame frame(nullptr, QSize(1200, 900));
        frame.Legend()->SetLayerFactory(&factory);
        frame.resize(1000, 700);
        frame.show();
        // As after the frame's size has settled.
        frame.View()->RebuildViewBuffer();
        DefinedLayerChoice choice;
        choice.index = CYahooVector::MemberTraits().index;
        choice.name = CYahooVector::MemberTraits().name;
        frame.ApplyDefinedLayerChoice(choice, true);
        // The tiles arrive in the background and redraw the view.
        auto centre = [&] {
            const QImage shown = frame.View()->grab().toImage();
            // The mask drops the alpha byte, so only the 24 colour bits are compared.
            return shown.pixel(shown.width() / 2 + 37, shown.height() / 2 + 41) & 0xFFFFFF;
        };
        // qWaitFor runs the event loop while it polls, which lets finished tiles repaint the view.
        // It returns as soon as the colour matches and gives up after 5 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return centre() == (qRgb(236, 232, 214) & 0xFFFFFF); }, 5000))
            << "the map square fills the view";

        // Needed because the loop below would also pass on an empty list.
        EXPECT_FALSE(server.Targets().isEmpty());
        for (const QString& target : server.Targets())
            EXPECT_TRUE(target.startsWith("/m?&r=1&style=base:material&x=")) << target.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("YahooJapanV/V4"))) << "a first background starts at level 1, zoom 4";
        if (const char* folder = std::getenv("CHARTWISE_SCREENSHOTS"))
            frame.grab().save(QString::fromLocal8Bit(folder) + "/chartwise_yahoo_vector.png");
    }
    platform::DeleteProfileEntry("Settings", "YahooMapServer");
}

} // namespace

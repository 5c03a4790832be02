// Chartwise with the Baidu background over Beijing and Guangzhou at three
// server zooms: each cached tile carries its own pixel position in its
// colours, so every pixel of the window can be carried back through gcoord
// to where on the map it belongs. The service's grid is turned against the
// GCJ-02 map there; drawn as upright rectangles, tiles stood up to 2.5 px
// off and their seams stepped.
#include "viewer/tiles/services/baidu_vector.h"
#include "viewer/tiles/services/tests/chartwise_tile_window.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"
#include "viewer/frame/main_frame.h"
#include "viewer/gps/gpx/tests/gcoord_checker.h"
#include "viewer/layer/tile_fetcher.h"
#include "viewer/layers/defined_layer_chooser.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/legend/legend_view.h"
#include "viewer/tiles/tile_keys.h"
#include "viewer/view/map_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

namespace {

// Red and green: the pixel's column and row in its tile; blue: the low four
// bits of the tile's column and row, enough to tell neighbours apart.
QImage PositionTile(int column, int row)
{
    QImage tile(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            tile.setPixel(x, y, qRgb(x, y, ((column & 15) << 4) | (row & 15)));
    return tile;
}

// -8..7: how far `drawn` (four bits) lies from `expected` (a full index).
int NibbleOffset(int drawn, int expected)
{
    const int d = (drawn - (expected & 15) + 16) % 16;
    return d >= 8 ? d - 16 : d;
}

TEST(ChartwiseBaiduCorners, EveryPixelLiesWithinAPixelOfItsPlaceAndNeighboursShareCorners)
{
    ASSERT_TRUE(gpstest::GcoordReady());
    QByteArray ini;
    // Every tile is in the cache; a missing one would be asked of a closed port.
    ini += "[Baidu Map Vector]\r\nURL=http://127.0.0.1:9/\r\n";
    {
        platform::testing::ScriptedMessageBoxes boxes;
        tilewindow::ChartwiseTileWindow window(ini);
        ASSERT_TRUE(window.Ready());
        CMainFrame& frame = window.Frame();
        CMapView& view = *frame.View();
        const WebTileTraits& traits = CBaiduVector::MemberTraits();
        frame.ApplyDefinedLayerChoice(DefinedLayerChoice {traits.index, traits.name}, true);
        auto* baidu = dynamic_cast<CWebTileLayer*>(frame.Legend()->DefinedLayer());
        ASSERT_NE(baidu, nullptr);

        const struct {
            const char* name;
            double lon, lat; // GCJ-02
        } places[] = {{"Beijing", 116.397, 39.908}, {"Guangzhou", 113.264, 23.129}};
        for (const auto& place : places) {
            for (int serverZoom : {12, 15, 18}) {
                const std::string where = std::string(place.name) + " at server zoom " + std::to_string(serverZoom);
                int level = 1;
                while (level < baidu->GetLevelCount()) {
                    baidu->SetLevel(level);
                    if (baidu->ZoomLevel + 1 == serverZoom)
                        break;
                    ++level;
                }
                ASSERT_EQ(baidu->ZoomLevel + 1, serverZoom) << where;
                double x = place.lon, y = place.lat;
                view.LonLatToWorld(&x, &y);
                view.SetWorldCenter(x, y);
                view.SnapToDefinedLevel();
                view.SetWorldCenter(x, y);
                ASSERT_EQ(baidu->ZoomLevel + 1, serverZoom) << where;

                // The tiles the view meets, sampled finer than a tile.
                std::set<std::string> keys;
                for (int j = -1; j <= view.ViewHeight + 64; j += 64) {
                    for (int i = -1; i <= view.ViewWidth + 64; i += 64) {
                        double wx = 0, wy = 0;
                        view.DeviceToWorld(view.ViewLeft + i, view.ViewTop + j, &wx, &wy);
                        keys.insert(baidu->GetMeshKeyAt(wx, wy));
                    }
                }
                for (const std::string& key : keys) {
                    int column = 0, row = 0;
                    ASSERT_TRUE(tiles::ParseTileKey(key, &column, &row));
                    const QString path = QString::fromStdString(baidu->CachePath(column, row));
                    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
                    ASSERT_TRUE(PositionTile(column, row).save(path, "PNG"));

                    // The points of its edges that a tile is drawn through are its
                    // neighbours' own.
                    ASSERT_TRUE(baidu->SelectMesh(key));
                    const std::vector<double> grid = baidu->MeshGrid;
                    const int across = static_cast<int>(std::lround(std::sqrt(grid.size() / 2.0)));
                    ASSERT_GE(across, 2);
                    ASSERT_TRUE(baidu->SelectMesh(tiles::TileKey(column + 1, row)));
                    const std::vector<double> east = baidu->MeshGrid;
                    ASSERT_TRUE(baidu->SelectMesh(tiles::TileKey(column, row - 1)));
                    const std::vector<double> south = baidu->MeshGrid;
                    ASSERT_EQ(east.size(), grid.size());
                    ASSERT_EQ(south.size(), grid.size());
                    const auto point = [&](const std::vector<double>& g, int i, int j) {
                        const std::size_t at = 2 * static_cast<std::size_t>(j * across + i);
                        return std::make_pair(g[at], g[at + 1]);
                    };
                    for (int k = 0; k < across; ++k) {
                        EXPECT_EQ(point(grid, across - 1, k), point(east, 0, k)) << where << ", " << key << " east";
                        EXPECT_EQ(point(grid, k, across - 1), point(south, k, 0)) << where << ", " << key << " south";
                    }
                }

                view.RedrawAll = 1;
                view.Invalidate();
                view.repaint();
                QApplication::processEvents();
                const QImage shown = view.grab().toImage();
                ASSERT_GT(baidu->DrawnCount, 0) << where;

                // No seam opens between tiles or their cells: the background
                // shows nowhere (white is one pixel of a tile in 256).
                int white = 0;
                for (int j = 0; j < view.ViewHeight * 4 / 5; ++j)
                    for (int i = 0; i < view.ViewWidth; ++i)
                        white += shown.pixel(view.ViewLeft + i, view.ViewTop + j) == qRgb(255, 255, 255) ? 1 : 0;
                EXPECT_LE(white, static_cast<int>(keys.size())) << where;

                // Every fifth pixel away from the credit line, its centre in
                // GCJ-02 for gcoord.
                struct Sample {
                    int i, j;
                    double centreX, centreY; // device
                };
                std::vector<Sample> samples;
                std::vector<gpstest::GeoPoint> centres;
                const double ux = (view.WorldRight - view.WorldLeft) / view.ViewWidth;
                const double uy = (view.WorldTop - view.WorldBottom) / view.ViewHeight;
                for (int j = 10; j < view.ViewHeight * 4 / 5; j += 5) {
                    for (int i = 10; i < view.ViewWidth - 10; i += 5) {
                        double wx = view.WorldLeft + (i + 0.5) * ux, wy = view.WorldTop - (j + 0.5) * uy;
                        ASSERT_TRUE(CImageObj::ProjToLonLat(baidu->Proj4.c_str(), &wx, &wy));
                        samples.push_back({i, j, i + 0.5, j + 0.5});
                        centres.push_back({wx, wy});
                    }
                }
                const std::vector<gpstest::GeoPoint> plane = gpstest::Gcoord(centres, "GCJ02", "BD09MC");
                ASSERT_EQ(plane.size(), samples.size());

                // The plane position the drawn colour stands for, carried back
                // to the device through gcoord.
                const double side = 256 * baidu->GroundResolution;
                std::vector<gpstest::GeoPoint> drawnPlane;
                for (std::size_t s = 0; s < samples.size(); ++s) {
                    const int column = static_cast<int>(std::floor(plane[s].lon / side));
                    const int row = static_cast<int>(std::floor(plane[s].lat / side));
                    const QRgb colour = shown.pixel(view.ViewLeft + samples[s].i, view.ViewTop + samples[s].j);
                    const int drawnColumn = column + NibbleOffset(qBlue(colour) >> 4, column);
                    const int drawnRow = row + NibbleOffset(qBlue(colour) & 15, row);
                    drawnPlane.push_back({(drawnColumn + (qRed(colour) + 0.5) / 256) * side,
                                          (drawnRow + 1 - (qGreen(colour) + 0.5) / 256) * side});
                }
                const std::vector<gpstest::GeoPoint> drawn = gpstest::Gcoord(drawnPlane, "BD09MC", "GCJ02");
                ASSERT_EQ(drawn.size(), samples.size());
                double worst = 0.0;
                std::size_t off = 0, worstAt = 0;
                for (std::size_t s = 0; s < samples.size(); ++s) {
                    double wx = drawn[s].lon, wy = drawn[s].lat;
                    ASSERT_TRUE(CImageObj::LonLatToProj(baidu->Proj4.c_str(), &wx, &wy));
                    const double distance = std::hypot((wx - view.WorldLeft) / ux - samples[s].centreX,
                                                       (view.WorldTop - wy) / uy - samples[s].centreY);
                    if (distance >= 1.0)
                        ++off;
                    if (distance > worst) {
                        worst = distance;
                        worstAt = s;
                    }
                }
                EXPECT_GT(samples.size(), 1000u) << where;
                EXPECT_EQ(off, 0u) << where << ": of " << samples.size() << " pixels, the worst " << worst
                                   << " px off at " << samples[worstAt].i << ", " << samples[worstAt].j;
            }
        }
    }
}

} // namespace

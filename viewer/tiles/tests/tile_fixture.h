#pragma once
// What the web tile tests share: a map-data folder with its Chartwise.ini,
// a canvas with a back buffer in Web Mercator, a tile tree for the local
// web server, and helpers to place the view over tiles.

#include "platform/system/profile.h"
#include "platform/system/text_codec.h"
#include "viewer/canvas/image_ctrl.h"
#include "viewer/tiles/tile_keys.h"
#include "viewer/tiles/web_tile_layer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace tiletest {

class TestCanvas : public CImageCtrl {
protected:
    void OnDraw(DeviceContext*) override {}
};

// The colour a served tile of that column and row is filled with.
inline QRgb TileColour(int column, int row)
{
    return qRgb((column * 37) % 200 + 30, (row * 53) % 200 + 30, 90);
}

// A 256 x 256 tile of one colour with a little noise in its top-left
// corner, so that its file is well above every layer's minimum size in
// either type.
inline bool WriteTile(const QString& path, QRgb colour, const char* format = nullptr)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(colour);
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i)
        tile.setPixel(random.bounded(32), random.bounded(32), qRgb(random.bounded(256), 0, 0));
    if (!format)
        format = path.endsWith("jpg") || path.endsWith("jpeg") ? "JPEG" : "PNG";
    return tile.save(path, format, 100);
}

// Colours equal within what JPEG coding changes.
inline bool SameColour(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8 && std::abs(qBlue(a) - qBlue(b)) < 8;
}

class TileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        mapData_ = dir_.filePath("mapdata");
        QDir().mkpath(mapData_);
        WriteIni("");
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", mapData_ + "/"));
        served_ = dir_.filePath("served");
        canvas_.resize(512, 512);
        ASSERT_TRUE(canvas_.CreateBackBuffer(canvas_.GetWindowDC(), RECT {0, 0, 512, 512}));
    }
    void TearDown() override
    {
        platform::DeleteProfileEntry("Settings", "MapIniFile");
        for (int i = 0; i < 3; ++i)
            platform::DeleteProfileEntry("Settings", QStringLiteral("BingTileServer%1").arg(i));
    }

    // The map ini as the settings dialog keeps it: CP932.
    void WriteIni(const std::string& utf8)
    {
        std::string cp932;
        ASSERT_TRUE(platform::Utf8ToCp932(utf8, cp932));
        QFile ini(mapData_ + "/Chartwise.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(cp932.data(), static_cast<qint64>(cp932.size()));
    }

    std::string MapData() const { return (mapData_ + "/").toStdString(); }

    // Shows the world rectangle from (c1, r1) to (c2, r2), measured in
    // tiles from the pyramid's north-west corner at the layer's zoom.
    void ShowTiles(CWebTileLayer& layer, double c1, double r1, double c2, double r2)
    {
        layer.AttachView(&canvas_);
        const double res = layer.GroundResolution;
        const double half = layer.MapSize / 2;
        const auto x = [&](double c) { return (c * tiles::kTileSize - half) * res; };
        const auto y = [&](double r) { return (half - r * tiles::kTileSize) * res; };
        canvas_.SetDeviceRect(0, 0, 512, 512);
        canvas_.SetWorldRect(x(c1), y(r1), x(c2), y(r2));
    }

    // Shows the middle of the layer's mesh of that key.
    void ShowInsideMesh(CImageObj& layer, const std::string& key)
    {
        layer.AttachView(&canvas_);
        double left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_TRUE(layer.GetMeshBounds(key, &left, &top, &right, &bottom));
        const double w = right - left, h = top - bottom;
        canvas_.SetDeviceRect(0, 0, 512, 512);
        canvas_.SetWorldRect(left + 0.2 * w, top - 0.2 * h, right - 0.2 * w, bottom + 0.2 * h);
    }

    // Shows the middle of one tile, named in the layer's own numbering.
    void ShowInsideTile(CWebTileLayer& layer, int column, int row)
    {
        ShowInsideMesh(layer, tiles::TileKey(column, row));
    }

    // The back buffer's colour at the middle of a tile of the layer's numbering.
    QRgb PixelAtTileCentre(CWebTileLayer& layer, int column, int row)
    {
        double left = 0, top = 0, right = 0, bottom = 0;
        layer.GetMeshBounds(tiles::TileKey(column, row), &left, &top, &right, &bottom);
        int px = -1, py = -1;
        canvas_.WorldToDevice((left + right) / 2, (top + bottom) / 2, &px, &py);
        return canvas_.BackBuffer().pixel(px, py) & 0xFFFFFF;
    }

    // The back buffer's colour at a point given in tiles as for ShowTiles.
    QRgb PixelAt(const CWebTileLayer& layer, double c, double r)
    {
        const double res = layer.GroundResolution;
        const double half = layer.MapSize / 2;
        int px = -1, py = -1;
        canvas_.WorldToDevice((c * tiles::kTileSize - half) * res, (half - r * tiles::kTileSize) * res, &px, &py);
        return canvas_.BackBuffer().pixel(px, py) & 0xFFFFFF;
    }

    QTemporaryDir dir_;
    QString mapData_;
    QString served_;
    TestCanvas canvas_;
};

} // namespace tiletest

#pragma once
// What the data-set layer tests share: a map-data folder with its
// Chartwise.ini, a canvas with a back buffer, recorded message boxes and
// fixture images georeferenced by gdal_translate.

#include "platform/desktop/message_box.h"
#include "platform/system/profile.h"
#include "platform/system/text_codec.h"
#include "viewer/canvas/image_ctrl.h"
#include "viewer/canvas/tests/independent_tools.h"
#include "viewer/layer/image_obj.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace layertest {

class TestCanvas : public CImageCtrl {
protected:
    void OnDraw(DeviceContext*) override {}
};

// A colour per mesh, none of them white or the test background.
inline QRgb MeshColour(int n)
{
    return qRgb(40 + (n * 67) % 160, 30 + (n * 101) % 170, 200 - (n * 43) % 150);
}

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        mapData_ = dir_.filePath("mapdata");
        QDir().mkpath(mapData_);
        WriteIni("");
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", mapData_ + "/"));
        canvas_.resize(480, 320);
        ASSERT_TRUE(canvas_.CreateBackBuffer(canvas_.GetWindowDC(), RECT {0, 0, 480, 320}));
        canvas_.BKGroundColor = RGB(10, 20, 30);
        canvas_.ClearBackBuffer();
        previousHook_ = platform::SetMessageBoxHook([this](const platform::MessageBoxCall& call) {
            messages_ << call.text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        platform::SetMessageBoxHook(previousHook_);
        platform::DeleteProfileEntry("Settings", "MapIniFile");
    }

    void WriteIni(const std::string& utf8)
    {
        std::string cp932;
        ASSERT_TRUE(platform::Utf8ToCp932(utf8, cp932));
        QFile ini(mapData_ + "/Chartwise.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(cp932.data(), static_cast<qint64>(cp932.size()));
    }

    // Shows the world rectangle on the whole canvas.
    void Show(CImageObj& layer, double left, double top, double right, double bottom)
    {
        layer.AttachView(&canvas_);
        canvas_.SetDeviceRect(0, 0, 480, 320);
        canvas_.SetWorldRect(left, top, right, bottom);
        canvas_.SetOutputDC(canvas_.GetBackBufferDC());
    }

    QRgb PixelAt(double x, double y)
    {
        int px = -1, py = -1;
        canvas_.WorldToDevice(x, y, &px, &py);
        return canvas_.BackBuffer().pixel(px, py) & 0xFFFFFF;
    }

    // A GeoTIFF over the rectangle (degrees of EPSG:6668) made by gdal_translate
    // from a picture whose left half has one colour and right half another.
    bool MakeMeshImage(const QString& path, double west, double north, double east, double south, QRgb left,
                       QRgb right, int width = 112, int height = 75)
    {
        return MakeImage(path, "EPSG:6668", west, north, east, south, left, right, width, height);
    }

    // The same in another system (corners in its units).
    bool MakeImage(const QString& path, const QString& srs, double west, double north, double east, double south,
                   QRgb left, QRgb right, int width = 112, int height = 75)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage picture(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixel(x, y, x < width / 2 ? left : right);
        const QString source = dir_.filePath("source.ppm");
        if (!picture.save(source, "PPM"))
            return false;
        QString error;
        bool ok = false;
        testtools::RunCapture("gdal_translate",
                   {"-q", "-a_srs", srs, "-a_ullr", QString::number(west, 'f', 12), QString::number(north, 'f', 12),
                    QString::number(east, 'f', 12), QString::number(south, 'f', 12), source, path},
                   &ok, &error);
        return ok && QFileInfo::exists(path);
    }

    // The colour gdal_translate -projwin cuts from the file at the point: a
    // window of three source pixels (of size `pixel`) shrunk to its middle one.
    bool ColourByGdal(const QString& path, double x, double y, double pixel, QRgb* colour)
    {
        const double d = 1.5 * pixel;
        const QString out = dir_.filePath("pixel.ppm");
        QFile::remove(out);
        bool ok = false;
        QString error;
        testtools::RunCapture("gdal_translate",
                   {"-q", "-of", "PNM", "-outsize", "1", "1", "-r", "nearest", "-projwin", QString::number(x - d, 'f', 9),
                    QString::number(y + d, 'f', 9), QString::number(x + d, 'f', 9), QString::number(y - d, 'f', 9),
                    path, out},
                   &ok, &error);
        QImage image(out);
        if (!ok || image.isNull())
            return false;
        *colour = image.pixel(0, 0) & 0xFFFFFF;
        return true;
    }

    QTemporaryDir dir_;
    QString mapData_;
    TestCanvas canvas_;
    QStringList messages_;
    platform::MessageBoxHook previousHook_;
};

} // namespace layertest

/*
 * Builds small TIFFs with gdal_translate, halves them on disk, then decodes and draws the remains.
 * Each case first proves that the intact file is recognised as masked and decodes, so that a later
 * empty result can only come from the cut. The drawing goes through a real canvas and its back
 * buffer, with message boxes captured.
 */
#include "viewer/canvas/masked_raster.h"

#include "platform/testing/test_hooks.h"
#include "platform/testing/tool_run.h"
#include "viewer/canvas/image_ctrl.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::testing::ToolOutput;

class TestCanvas : public CImageCtrl {
protected:
    void OnDraw(DeviceContext*) override {}
};

// A 64 x 64 PGM ramp for the fixtures.
QString WriteRamp(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("ramp.pgm");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray body("P5\n64 64\n255\n");
    // The largest value is 63 * 3 + 63 = 252, so the ramp never wraps, and only the pixel (0, 0)
    // is 0: that one alone matches the nodata value of float_strips.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            body += static_cast<char>((x * 3 + y) & 0xFF);
    file.write(body);
    // The QFile closes as it leaves scope, which puts the bytes on disk before gdal_translate
    // reads them.
    return path;
}

// Float and alpha pages cut short decode to nothing or to what the file
// still holds; drawing them raises nothing and leaves the canvas usable.
TEST(MaskedRasterDamaged, CutFilesDrawNothingOrWhatTheyHold)
{
    QTemporaryDir dir;
    const QString ramp = WriteRamp(dir);
    ASSERT_FALSE(ramp.isEmpty());
    // Giving -b 1 twice copies the grey band, and -colorinterp_2 marks the copy as alpha, so the
    // ramp serves as its own mask.
    static const struct {
        const char* name;
        QStringList translate;
    } files[] = {
        {"float_strips", {"-ot", "Float32", "-a_nodata", "0"}},
        {"float_deflate_tiles", {"-ot", "Float64", "-co", "COMPRESS=DEFLATE", "-co", "TILED=YES", "-co",
                                 "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"}},
        {"grey_and_alpha", {"-b", "1", "-b", "1", "-colorinterp_2", "alpha"}},
        {"grey_and_16_bit_alpha", {"-ot", "UInt16", "-b", "1", "-b", "1", "-colorinterp_2", "alpha"}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString tif = dir.filePath(QString(f.name) + ".tif");
        ToolOutput("gdal_translate", QStringList {"-q"} + f.translate + QStringList {ramp, tif});
        ASSERT_TRUE(canvas::IsMaskedTiff(tif.toStdString(), 0));
        ASSERT_TRUE(canvas::DecodeWholeMaskedTiff(tif.toStdString(), 0).has_value()) << "whole it decodes";
        QFile file(tif);
        // The directory stays: gdal_translate writes it first.
        ASSERT_TRUE(file.resize(file.size() / 2));
        const std::optional<QImage> cut = canvas::DecodeWholeMaskedTiff(tif.toStdString(), 0);
        // Both outcomes pass, but an image must keep the full 64 x 64 size, not shrink to the rows
        // left.
        if (cut) {
            EXPECT_EQ(cut->size(), QSize(64, 64));
        }
        const platform::testing::ScriptedMessageBoxes boxes;
        TestCanvas canvas;
        canvas.resize(128, 128);
        ASSERT_TRUE(canvas.CreateBackBuffer(canvas.GetWindowDC(), RECT {0, 0, 128, 128}));
        canvas.DrawImageFile(canvas.GetBackBufferDC(), tif.toUtf8().constData(), 0, 0, 128, 128, 0);
        EXPECT_LE(boxes.Texts().size(), 1) << boxes.Texts().join('\n').toStdString();
        EXPECT_FALSE(canvas.BackBuffer().isNull());
    }
}

} // namespace

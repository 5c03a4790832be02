#include "viewer/layer/image_obj.h"

#include "platform/testing/test_hooks.h"
#include "platform/testing/tool_run.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::testing::ToolText;

class ComposeTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // An 8-bit palette BMP of one colour, written by netpbm.
    std::string PaletteCell(const char* name, const char* colour, int width, int height)
    {
        QProcess bmp;
        bmp.start("ppmtobmp", {"-bpp", "8"});
        bmp.write(QByteArray::fromStdString(Ppm(colour, width, height)));
        // ppmtobmp reads its input to the end; without this it would keep waiting and the
        // 30-second limit would run out.
        bmp.closeWriteChannel();
        EXPECT_TRUE(bmp.waitForFinished(30000) && bmp.exitCode() == 0) << "ppmtobmp (netpbm) must be installed";
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bmp.readAllStandardOutput());
        return path.toStdString();
    }
    static std::string Ppm(const char* colour, int width, int height)
    {
        QProcess make;
        make.start("ppmmake", {colour, QString::number(width), QString::number(height)});
        EXPECT_TRUE(make.waitForFinished(30000) && make.exitCode() == 0) << "ppmmake (netpbm) must be installed";
        return make.readAllStandardOutput().toStdString();
    }
    // The list holds the line "24", the column count, the row count and then one cell path per
    // line. The file is closed, and so flushed, when the function returns.
    QString List(const std::vector<std::string>& cells, int columns, int rows)
    {
        const QString path = dir_.filePath("list.txt");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("24\n%1\n%2\n").arg(columns).arg(rows).toUtf8());
        for (const std::string& cell : cells)
            file.write(QByteArray::fromStdString(cell) + "\n");
        return path;
    }
    QTemporaryDir dir_;
};

// Cells of 3 x 2 and 4 x 2 pixels side by side must give 3 + 4 = 7 columns and 2 rows.
TEST_F(ComposeTest, PaletteCellsGiveAPaletteMosaicWithFullScaleColourMap)
{
    const std::string red = PaletteCell("red.bmp", "red", 3, 2);
    // The mosaic takes the palette of the last cell read, so both share it.
    const std::string wide = PaletteCell("wide.bmp", "red", 4, 2);
    // A third path beyond columns x rows is ignored.
    const QString list = List({red, wide, dir_.filePath("missing.bmp").toStdString()}, 2, 1);
    platform::testing::ScriptedMessageBoxes boxes;

    const std::string tif = dir_.filePath("out.tif").toStdString();
    ASSERT_EQ(CImageObj::ComposeFromList(list.toStdString().c_str(), tif.c_str()), 1)
        << boxes.Texts().join('\n').toStdString();
    const QString info = ToolText("gdalinfo", {QString::fromStdString(tif)});
    EXPECT_TRUE(info.contains("Size is 7, 2")) << info.toStdString();
    EXPECT_TRUE(info.contains("Color Table")) << info.toStdString();
    // Pixel (1, 1) lies inside the first cell, so its palette index must equal that of the same
    // pixel in the source.
    EXPECT_EQ(ToolText("gdallocationinfo", {"-valonly", QString::fromStdString(tif), "1", "1"}).trimmed(),
              ToolText("gdallocationinfo", {"-valonly", QString::fromStdString(red), "1", "1"}).trimmed());
    // Standard readers scale the map from 16 bits: red must read 255, not 0.
    EXPECT_TRUE(info.contains(": 255,0,0,255")) << info.toStdString();

    // The same list with a .bmp target must give a bitmap, whose header is checked byte by byte.
    const std::string bmp = dir_.filePath("out.bmp").toStdString();
    ASSERT_EQ(CImageObj::ComposeFromList(list.toStdString().c_str(), bmp.c_str()), 1);
    QFile joined(QString::fromStdString(bmp));
    ASSERT_TRUE(joined.open(QIODevice::ReadOnly));
    const QByteArray header = joined.read(54);
    // Reads a little-endian 16-bit value; the casts keep bytes above 127 from turning negative
    // where char is signed.
    auto u16 = [&](int at) {
        return static_cast<unsigned char>(header[at]) | static_cast<unsigned char>(header[at + 1]) << 8;
    };
    EXPECT_EQ(u16(18), 7);
    EXPECT_EQ(u16(28), 8) << "bit count";
    EXPECT_EQ(u16(10), 54 + 4 * 256) << "data offset after 256 palette entries";
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// Heights of 2 and 3 pixels in one row cannot be joined: the call returns 0 after one message
// about the height and a second about the whole job.
TEST_F(ComposeTest, CellsThatDisagreeAreRefused)
{
    const std::string a = PaletteCell("a.bmp", "red", 3, 2);
    const std::string b = PaletteCell("b.bmp", "red", 3, 3);
    const QString list = List({a, b}, 2, 1);
    platform::testing::ScriptedMessageBoxes boxes;
    EXPECT_EQ(CImageObj::ComposeFromList(list.toStdString().c_str(), dir_.filePath("bad.bmp").toStdString().c_str()), 0);
    // Stops the test on a wrong count, because the next lines index both texts.
    ASSERT_EQ(boxes.Texts().size(), 2);
    EXPECT_TRUE(boxes.Texts()[0].contains("height is not coreect.")) << boxes.Texts()[0].toStdString();
    EXPECT_EQ(boxes.Texts()[1], "file coop error.");
}

} // namespace

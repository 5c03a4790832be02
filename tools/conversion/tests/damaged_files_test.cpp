/*
 * Feeds truncated, empty and binary files to the grid parameter, title, world file and GeoTIFF
 * readers. Each damaged file is written to a temporary directory and read back through the public
 * functions, and the grid cases go on to run datum shifts on whatever rows were loaded. The grid
 * functions share one parameter table, which therefore has to be cleared between readings.
 */
#include "tools/conversion/grid_shift.h"
#include "tools/conversion/image_conv.h"
#include "tools/conversion/tests/image_test_support.h"
#include "tools/conversion/tests/test_support.h"

#include <QTemporaryDir>

// Outside files cut short or filled with rubbish: the readers refuse them or
// read what is there, and never read past what they hold.

namespace {

TEST(DamagedGridFiles, AreRefusedOrReadSafely)
{
    // An intact file to cut from; dropping its last 15 characters leaves the header and the
    // earlier records whole.
    const std::string good = conversion_test::GridFileText(1, conversion_test::ConstantBlock());
    static const struct {
        const char* name;
        // A std::string built with an explicit length where needed, because the binary case starts
        // with a zero byte that would end a C string at once.
        std::string bytes;
        // Whether the header is found. A readable file may still yield useless rows, so the row
        // count itself is not compared.
        bool readable;
    } cases[] = {
        {"empty", "", false},
        {"header_only_cut", "MeshCode   dB(s", false},
        {"cut_in_a_record", good.substr(0, good.size() - 15), true},
        {"records_without_columns", "MeshCode   dB(sec)   dL(sec)\r\n5\r\n54\r\n544010\r\n", true},
        {"binary_after_header", std::string("MeshCode   dB(sec)   dL(sec)\r\n") + std::string("\0\xff\x80\x01\n\n\xfe", 7), true},
        {"one_very_long_line", "MeshCode   dB(sec)   dL(sec)\r\n" + std::string(200000, '9'), true},
        {"no_line_end_at_all", std::string(100000, 'x'), false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.filePath(QString(c.name) + ".par").toStdString();
        conversion_test::WriteBytes(path, c.bytes);
        // Loads append to the table, so without this the rows of the previous case would still
        // answer the shift below.
        conversion::ClearGridParameters();
        const int rows = conversion::ReadGridParameterFile(path);
        EXPECT_EQ(rows >= 0, c.readable) << c.name;
        double lat = 0, lon = 0;
        // Looks up a point in the very mesh the intact records cover, so the shift works on the
        // damaged rows. Its result is not compared.
        conversion::ShiftDatumForward(36.10377479, 140.08785504, lat, lon);
        std::string title;
        conversion::ReadFirstLine(path, title);
        // The reading that takes every line after the first two as a record.
        conversion::ClearGridParameters();
        // This reading looks for no header, so even the empty file and the one without a line end
        // must give a count of 0 or more.
        EXPECT_GE(conversion::ReadGridParameterFileAfterTwoLines(path), 0) << c.name;
        conversion::ShiftDatumInverse(36.10377479, 140.08785504, lat, lon);
    }
    conversion::ClearGridParameters();
}

TEST(DamagedWorldFiles, AreReadAsFarAsTheyGo)
{
    QTemporaryDir dir;
    static const struct {
        const char* name;
        const char* world;
        // Expected left edge. A world file gives the centre of the first pixel, so a pixel size of
        // 2 with the missing centre taken as 0 gives 0 - 2 / 2 = -1.
        double left;
    } cases[] = {
        {"empty_world_file", "", 0.0},
        {"two_lines", "2\n0\n", -1.0},
        {"rubbish", "abc\n\xff\xfe\n--\n", 0.0},
    };
    for (const auto& c : cases) {
        const std::string png = dir.filePath(QString(c.name) + ".png").toStdString();
        // Swaps the last three letters, so two_lines.png gets two_lines.pgw beside it. The image
        // itself is never created; its size is passed in as 10 by 10.
        conversion_test::WriteBytes(png.substr(0, png.size() - 3) + "pgw", c.world);
        // Starting from 9, which no case expects, shows that the edge was really set even for an
        // empty world file.
        double l = 9, t = 9, r = 9, b = 9;
        EXPECT_TRUE(conversion::ImageConv::ReadWorldFile(png, 10, 10, l, t, r, b)) << c.name;
        EXPECT_EQ(l, c.left) << c.name;
    }

    // GeoTIFFs cut short or with short tags are refused.
    const std::string ppm = dir.filePath("s.ppm").toStdString();
    conversion_test::WritePpm(ppm, 8, 8, conversion_test::SmoothColour);
    const std::string tif = dir.filePath("whole.tif").toStdString();
    // Places the 8 by 8 image with its upper left at 0, 8 and its lower right at 8, 0, so a pixel
    // is one unit wide.
    conversion_test::ToolOutput("gdal_translate", {"-q", "-a_ullr", "0", "8", "8", "0", QString::fromStdString(ppm),
                                                QString::fromStdString(tif)});
    const std::string bytes = conversion_test::ReadBytes(tif);
    // Nothing at all, one byte less than the 8-byte header of a classic TIFF, a short beginning,
    // and half the file.
    for (std::size_t keep : {std::size_t{0}, std::size_t{7}, std::size_t{64}, bytes.size() / 2}) {
        const std::string cut = dir.filePath(QStringLiteral("cut%1.tif").arg(keep)).toStdString();
        conversion_test::WriteBytes(cut, bytes.substr(0, keep));
        double l, t, r, b;
        conversion::ImageConv::ReadWorldFile(cut, 8, 8, l, t, r, b);
    }
    const std::string noGeo = dir.filePath("nogeo.tif").toStdString();
    // A PPM has no georeferencing to hand on, so this TIFF is whole but has no position, and no
    // world file is written next to it.
    conversion_test::ToolOutput("convert", {QString::fromStdString(ppm), QString::fromStdString(noGeo)});
    double l, t, r, b;
    EXPECT_FALSE(conversion::ImageConv::ReadWorldFile(noGeo, 8, 8, l, t, r, b));
}

} // namespace

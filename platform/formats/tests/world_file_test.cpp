/*
 * Checks how the six numbers of a world file are read from text and turned into a picture's
 * extent. A table of file contents is written one after another beside a small PNG; each is read,
 * and the accepted ones are compared with the expected numbers. Where gdalinfo is installed and
 * the row says GDAL agrees, GDAL's own placement of the picture is compared as well.
 */
#include "platform/formats/world_file.h"

#include "platform/testing/missing_checker.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

void WriteBytes(const QString& path, const std::string& bytes)
{
    // Truncating matters because the rows reuse one path: a shorter text must not keep the tail of
    // the previous one. The file is closed on return, so gdalinfo sees all of it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// GDAL's geotransform of a picture, empty when it places it nowhere.
std::vector<double> GdalGeoTransform(const QString& picture)
{
    // Runs the command line tool and takes the array out of its JSON. A tool that fails to start,
    // takes over 30 seconds or ends with an error gives an empty result, as does output without
    // that array, so callers check for six numbers.
    QProcess gdalinfo;
    gdalinfo.start("gdalinfo", {"-json", picture});
    if (!gdalinfo.waitForFinished(30000) || gdalinfo.exitCode() != 0)
        return {};
    const QJsonArray array = QJsonDocument::fromJson(gdalinfo.readAllStandardOutput()).object()["geoTransform"].toArray();
    std::vector<double> transform;
    for (const QJsonValue& v : array)
        transform.push_back(v.toDouble());
    return transform;
}

TEST(ReadWorldFile, ReadsAsGdalDoes)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("w.png");
    // The size of 4 by 2 pixels is what Extent is given below. GDAL needs a real picture, and it
    // finds the .pgw by the shared base name.
    ASSERT_TRUE(QImage(4, 2, QImage::Format_RGB32).save(picture));
    const QString world = dir.filePath("w.pgw");
    const bool haveGdal = !QStandardPaths::findExecutable("gdalinfo").isEmpty();

    // Unreadable words count as 0, but infinity, NaN or a number too large for a double among the
    // first six refuses the file. After the sixth number nothing matters, so a trailing "nan" is
    // accepted.
    static const struct {
        const char* name;
        const char* bytes;
        bool read;
        int count;
        // Not in file order: a is the first number, e the fourth, c the fifth and f the sixth. The
        // second and third are not compared.
        double a, e, c, f;
        bool gdalAgrees; // GDAL places the picture the same way (six numbers it accepts)
    } cases[] = {
        {"plain", "2\n0\n0\n-2\n1001\n1999\n", true, 6, 2, -2, 1001, 1999, true},
        {"blank_lines_are_skipped", "\n2\n\n0\n0\n  \n-2\n1001\n1999\n", true, 6, 2, -2, 1001, 1999, true},
        {"crlf", "0.5\r\n0\r\n0\r\n-0.5\r\n10.25\r\n20.75\r\n", true, 6, 0.5, -0.5, 10.25, 20.75, true},
        {"lone_cr", "0.5\r0\r0\r-0.5\r10.25\r20.75\r", true, 6, 0.5, -0.5, 10.25, 20.75, true},
        {"comma_decimals", "0,5\n0\n0\n-0,5\n10,25\n20,75\n", true, 6, 0.5, -0.5, 10.25, 20.75, true},
        {"trailing_text", "2 m\n0\n0\n-2 (north up)\n1001.0;\n1999e0 x\n", true, 6, 2, -2, 1001, 1999, true},
        {"spaces_around", "  2\t\n 0\n0 \n -2\n1001\n1999   \n", true, 6, 2, -2, 1001, 1999, true},
        {"more_than_six_lines", "2\n0\n0\n-2\n1001\n1999\n77\n88\n", true, 6, 2, -2, 1001, 1999, true},
        // Beyond GDAL, which reads the mark into its first number and refuses the file.
        {"utf8_mark", "\xEF\xBB\xBF" "2\n0\n0\n-2\n1001\n1999\n", true, 6, 2, -2, 1001, 1999, false},
        {"too_few_numbers", "2\n0\n0\n-2\n1001\n", true, 5, 2, -2, 1001, 0, false},
        {"empty", "", true, 0, 0, 0, 0, 0, false},
        {"words_read_as_zero", "abc\n0\n0\n-2\n1001\n1999\n", true, 6, 0, -2, 1001, 1999, false},
        {"infinity", "2\n0\n0\n-2\ninf\n1999\n", false, 0, 0, 0, 0, 0, false},
        {"nan", "2\n0\n0\n-NaN\n1001\n1999\n", false, 0, 0, 0, 0, 0, false},
        {"beyond_double", "2\n0\n0\n-2\n1e999\n1999\n", false, 0, 0, 0, 0, 0, false},
        {"non_finite_after_six_is_ignored", "2\n0\n0\n-2\n1001\n1999\nnan\n", true, 6, 2, -2, 1001, 1999, true},
    };
    for (const auto& c : cases) {
        WriteBytes(world, c.bytes);
        platform::WorldFile read;
        ASSERT_EQ(platform::ReadWorldFile(world.toStdString(), &read), c.read) << c.name;
        if (!c.read)
            continue;
        // Too few numbers are no refusal: five lines read as true with a count of 5, and the sixth
        // value stays 0. A caller has to look at the count, not only at the result.
        EXPECT_EQ(read.count, c.count) << c.name;
        EXPECT_DOUBLE_EQ(read.values[0], c.a) << c.name;
        EXPECT_DOUBLE_EQ(read.values[3], c.e) << c.name;
        EXPECT_DOUBLE_EQ(read.values[4], c.c) << c.name;
        EXPECT_DOUBLE_EQ(read.values[5], c.f) << c.name;
        double left, top, right, bottom;
        // A world file gives the centre of the upper left pixel, while the extent runs along the
        // pixels' outer edges. For the plain row, left is 1001 - 2 / 2 = 1000, top is 1999 + 2 / 2
        // = 2000, and bottom is 2000 - 2 * 2 = 1996.
        read.Extent(4, 2, &left, &top, &right, &bottom);
        EXPECT_DOUBLE_EQ(left, c.c - c.a / 2) << c.name;
        EXPECT_DOUBLE_EQ(bottom, c.f - c.e / 2 + 2 * c.e) << c.name;
        if (!c.gdalAgrees || !haveGdal)
            continue;
        // Asked anew for each row, as the picture stays the same while the world file beside it
        // changes.
        const std::vector<double> gdal = GdalGeoTransform(picture);
        ASSERT_EQ(gdal.size(), 6u) << c.name;
        // GDAL orders its six numbers differently: left, pixel width, a rotation term, top,
        // another rotation term, pixel height. It also gives the corner of the first pixel, so it
        // is compared with the extent and not with c and f.
        EXPECT_DOUBLE_EQ(gdal[0], left) << c.name;
        EXPECT_DOUBLE_EQ(gdal[1], c.a) << c.name;
        EXPECT_DOUBLE_EQ(gdal[3], top) << c.name;
        EXPECT_DOUBLE_EQ(gdal[5], c.e) << c.name;
    }
    // Comes after the loop, so the rows have been checked against their expected numbers even
    // without GDAL.
    if (!haveGdal)
        CHARTWISE_MISSING_CHECKER("gdalinfo (gdal-bin) is not installed");
}

TEST(ReadWorldFile, MissingFileIsRefused)
{
    QTemporaryDir dir;
    platform::WorldFile read;
    // A missing file is refused, unlike an existing empty one, which the table above reads as true
    // with a count of 0.
    EXPECT_FALSE(platform::ReadWorldFile(dir.filePath("none.tfw").toStdString(), &read));
    EXPECT_EQ(read.count, 0);
}

} // namespace

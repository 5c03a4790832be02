// The tile writer read back by libtiff's and libgeotiff's own tools and by GDAL.
#include "tools/sheetwarp/geotiff_output.h"

#include "DibLib/dib_stream.h"
#include "tools/sheetwarp/tests/sheet_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace sheetwarp {
namespace {

using conversion_test::GdalBounds;
using conversion_test::GdalInfo;
using sheetwarp_test::ToolOutput;

// A 4 x 3 picture: 8-bit with white as entry 0, or 24-bit with a red first pixel.
void MakePicture(DibStream& image, int bits)
{
    // ASSERT_TRUE needs a function returning void, which is why the picture is filled through a
    // reference and not returned.
    ASSERT_TRUE(image.Create(4, 3, bits));
    std::memset(image.GetBits(), 0, image.GetImageBytes());
    // 3780 pixels per metre times 0.0254 is 96.01 per inch, which the resolution check below
    // expects as 96.
    image.GetHeader()->biXPelsPerMeter = 3780;
    image.GetHeader()->biYPelsPerMeter = 3780;
    if (bits == 8) {
        // RGBQUAD lists blue, green, red, so entry 1 is red 200. All pixels start as 0, hence
        // white, and the top left one is set to 1 to make it distinguishable.
        image.GetColors()[0] = RGBQUAD{255, 255, 255, 0};
        image.GetColors()[1] = RGBQUAD{0, 0, 200, 0};
        image.GetRowFromTop(0)[0] = 1;
    } else {
        BYTE* first = image.GetRowFromTop(0);
        first[0] = 10; // blue
        first[1] = 20;
        first[2] = 230; // red
    }
}

TEST(WriteGeoTiff, PaletteTagsAndResolution)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("tile.tif").toStdString();
    DibStream image;
    MakePicture(image, 8);
    // The extent is chosen for even pixels: 0.4 degrees over 4 columns and 0.3 degrees over 3 rows
    // both give 0.1 degrees.
    image.m_worldTop = 35.8;
    image.m_worldLeft = 139.7;
    image.m_worldBottom = 35.5;
    image.m_worldRight = 140.1;
    image.SetGeoTiffCrsKeys(1, 4612, 0, 0);
    ASSERT_TRUE(WriteGeoTiff(path, image));

    const QString info = QString::fromUtf8(ToolOutput("tiffinfo", {"-c", QString::fromStdString(path)}));
    EXPECT_TRUE(info.contains("Photometric Interpretation: palette")) << info.toStdString();
    EXPECT_TRUE(info.contains("Compression Scheme: PackBits"));
    EXPECT_TRUE(info.contains("Bits/Sample: 8"));
    EXPECT_TRUE(info.contains("Samples/Pixel: 1"));
    EXPECT_TRUE(info.contains("Resolution: 96, 96 pixels/inch"));
    EXPECT_TRUE(info.contains("   0: 65535 65535 65535")) << "white is 65535 in all three maps";
    // TIFF colour maps hold 16-bit values, so an 8-bit level is multiplied by 257: 200 becomes
    // 51400 and 255 becomes 65535.
    EXPECT_TRUE(info.contains("   1: 51400     0     0"));
    EXPECT_TRUE(info.contains("Artist: Quillmere Works"));

    // The first pixel's corner lies on the extent's corner.
    const std::vector<double> bounds = GdalBounds(GdalInfo(path));
    // The bounds are compared in the order west, north, east, south.
    EXPECT_NEAR(bounds[0], 139.7, 1e-9);
    EXPECT_NEAR(bounds[1], 35.8, 1e-9);
    EXPECT_NEAR(bounds[2], 140.1, 1e-9);
    EXPECT_NEAR(bounds[3], 35.5, 1e-9);
    // The point lies 0.01 degrees inside the north-west corner, within the first 0.1 degree pixel.
    // Reading 1 there proves that the top row was written first, as the other pixels are 0.
    EXPECT_EQ(sheetwarp_test::LocationValues(path, "-geoloc", 139.71, 35.79), std::vector<int>{1});
}

TEST(WriteGeoTiff, RgbIsRedFirstAndScaleStaysPositive)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("rgb.tif").toStdString();
    DibStream image;
    MakePicture(image, 24);
    // bottom above top
    image.m_worldTop = 3900000;
    image.m_worldLeft = 400000;
    image.m_worldBottom = 3903000;
    image.m_worldRight = 404000;
    image.SetGeoTiffCrsKeys(3, 4612, 54, 0);
    ASSERT_TRUE(WriteGeoTiff(path, image));
    const QString info = QString::fromUtf8(ToolOutput("tiffinfo", {QString::fromStdString(path)}));
    EXPECT_TRUE(info.contains("Photometric Interpretation: RGB color"));
    EXPECT_TRUE(info.contains("Samples/Pixel: 3"));
    const QJsonObject json = GdalInfo(path);
    const QJsonArray transform = json["geoTransform"].toArray();
    // The heights differ by 3,000 over 3 rows, so a pixel is 1,000 high. Element 5 of a GDAL
    // transform is the row step, negative for a picture with north at the top; an unadjusted
    // difference of top minus bottom would have turned it positive.
    EXPECT_NEAR(transform[5].toDouble(), -1000.0, 1e-9);
    const std::vector<int> first = sheetwarp_test::LocationValues(path, "", 0, 0);
    // The picture holds the bytes 10, 20, 230 as blue, green, red, and the file must return them
    // in reverse as red, green, blue.
    EXPECT_EQ(first, (std::vector<int>{230, 20, 10}));
}

// Runs each combination of system kind and datum through the writer, then has GDAL resolve the
// keys to an EPSG code. This catches a wrong offset between zone and code: JGD2000 zone 54 must
// give 3100, and plane system 9 must give 2451.
TEST(WriteGeoTiff, KeysOfEachOutputSystemResolve)
{
    static const struct {
        const char* name;
        int kind, datum, zone, epsg;
        bool projected;
    } cases[] = {
        {"geographic_jgd2000", 1, 4612, 0, 4612, false},
        {"geographic_tokyo", 1, 4301, 0, 4301, false},
        {"utm54_jgd2000", 3, 4612, 54, 3100, true},
        {"utm51_tokyo", 3, 4301, 51, 3092, true},
        {"plane9_jgd2000", 2, 4612, 9, 2451, true},
        {"plane9_tokyo", 2, 4301, 9, 30169, true},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath(QString(c.name) + ".tif").toStdString();
        DibStream image;
        MakePicture(image, 8);
        // Projected cases use metres from an origin of 0, geographic ones degrees; the zero bottom
        // and left are replaced for the latter. The numbers merely need to form a valid extent,
        // since this test looks at the keys.
        image.m_worldTop = c.projected ? 2000 : 35.8;
        image.m_worldRight = c.projected ? 4000 : 140.0;
        image.m_worldBottom = image.m_worldLeft = 0;
        if (!c.projected) {
            image.m_worldBottom = 35.5;
            image.m_worldLeft = 139.6;
        }
        image.SetGeoTiffCrsKeys(c.kind, c.datum, c.zone, 0);
        ASSERT_TRUE(WriteGeoTiff(path, image));
        const QString wkt = GdalInfo(path)["coordinateSystem"].toObject()["wkt"].toString();
        // Nested parts of the WKT can carry their own ID, so the match is made at the end, where
        // the ID of the whole system stands.
        EXPECT_TRUE(wkt.endsWith(QString("ID[\"EPSG\",%1]]").arg(c.epsg))) << wkt.toStdString();
        const QString keys = QString::fromUtf8(ToolOutput("listgeo", {QString::fromStdString(path)}));
        EXPECT_EQ(keys.contains("ProjectedCSTypeGeoKey"), c.projected);
        // The length 6 counts the five letters and the terminator.
        if (c.datum == 4301)
            EXPECT_TRUE(keys.contains("GTCitationGeoKey (Ascii,6): \"TOKYO\"")) << keys.toStdString();
        else
            EXPECT_TRUE(keys.contains("\"JGD2000\""));
        // With area pixels the tie point refers to a pixel's outer corner, not its centre, so the
        // extent is not shifted by half a pixel.
        EXPECT_TRUE(keys.contains("RasterPixelIsArea"));
    }
}

TEST(WriteGeoTiff, FailureKeepsTheOldFile)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("old.tif").toStdString();
    DibStream image;
    MakePicture(image, 8);
    ASSERT_TRUE(WriteGeoTiff(path, image));
    const std::string before = sheetwarp_test::ReadAll(path);

    // Four kinds of failure follow: a picture never created, a depth of 16 bits, a folder that
    // does not exist and an empty path. The first two aim at the existing file, which must keep
    // its bytes.
    DibStream empty;
    EXPECT_FALSE(WriteGeoTiff(path, empty));
    DibStream deep;
    ASSERT_TRUE(deep.Create(4, 3, 16));
    EXPECT_FALSE(WriteGeoTiff(path, deep));
    EXPECT_FALSE(WriteGeoTiff(dir.filePath("missing/folder/x.tif").toStdString(), image));
    EXPECT_FALSE(WriteGeoTiff("", image));
    EXPECT_EQ(sheetwarp_test::ReadAll(path), before);
    // The listing would also show a partly written file left under another name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.tif"}) << "no temporary file left";
}

} // namespace
} // namespace sheetwarp

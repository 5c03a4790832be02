/*
 * Converts one small degree image into four target systems and asks GDAL which EPSG code the
 * result carries. A ProjPointTransform moves the pixels, a DefinitionKeyWriter built from the same
 * definition supplies the georeference keys, and ImageConv joins the two while it writes the TIFF.
 */
#include "tools/conversion/reprojection/definition_key_writer.h"

#include "tools/conversion/proj_point_transform.h"
#include "tools/conversion/tests/image_test_support.h"

#include <QTemporaryDir>

namespace {

TEST(DefinitionKeyWriter, OutputsNameTheirCodes)
{
    QTemporaryDir dir;
    const std::string ppm = dir.filePath("src.ppm").toStdString();
    conversion_test::WritePpm(ppm, 40, 30, conversion_test::SmoothColour);
    // The corners give square pixels: 0.04 degrees over 40 columns and 0.03 over 30 rows are both
    // 0.001 degrees.
    const std::string src = dir.filePath("geo.tif").toStdString();
    conversion_test::ToolOutput("gdal_translate", {"-q", "-a_srs", "EPSG:4612", "-a_ullr", "139.70", "35.80", "139.74",
                                                "35.77", QString::fromStdString(ppm), QString::fromStdString(src)});
    static const struct {
        const char* name;
        int code;
        const char* definition;
    } cases[] = {
        {"jgd2000_zone_9", 2451,
         "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs"},
        {"jgd2011_zone_9", 6677,
         "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs"},
        {"wgs84_utm_54", 32654, "+proj=utm +zone=54 +datum=WGS84 +units=m +no_defs"},
        {"jgd2000_geographic", 4612, ""},
    };
    // Both zone 9 rows hold the same definition text, so 2451 and 6677 can reach the file only
    // through the code given to the key writer. The empty definition stands for degrees on both
    // sides.
    for (const auto& c : cases) {
        conversion_test::RecordingReporter reporter;
        conversion::ProjPointTransform transform("", c.definition);
        conversion::DefinitionKeyWriter keys(c.code, c.definition);
        conversion::ImageConv conv(reporter, transform, keys);
        conv.sourcePath = src;
        conv.targetPath = dir.filePath(QString(c.name) + ".tif").toStdString();
        ASSERT_EQ(conv.ConvertImage(), 1) << c.name;
        const QString wkt = conversion_test::GdalInfo(conv.targetPath)["coordinateSystem"].toObject()["wkt"].toString();
        EXPECT_TRUE(wkt.contains(QStringLiteral("ID[\"EPSG\",%1]").arg(c.code))) << c.name << "\n" << wkt.toStdString();
    }
}

} // namespace

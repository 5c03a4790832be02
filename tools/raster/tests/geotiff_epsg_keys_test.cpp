/*
 * Checks that an EPSG code becomes the right set of GeoTIFF keys. WriteKeyedTiff makes a tiny
 * image whose keys come from SetGeoTiffDefinitionFromEpsg, and once the file is closed listgeo and
 * gdalinfo read it back, so the keys are judged by programs other than the one that wrote them.
 * The second test works without a file: it hands a filled record to FillGeoTiffDefinitionFromEpsg
 * and checks that a code missing from the chosen table leaves it as it was.
 */
#include "tools/raster/geotiff_epsg_keys.h"

#include "platform/system/handles.h"
#include "tools/conversion/tests/image_test_support.h"

#include <QTemporaryDir>

#include <geotiffio.h>
#include <xtiffio.h>

#include <cstdint>
#include <vector>

namespace {

using conversion_test::ToolOutput;

// A 2 x 2 grey TIFF with the keys of `code`.
void WriteKeyedTiff(const std::string& path, int code, raster::EpsgKeyTable table, GTIFDefn defn = {})
{
    // XTIFFOpen, unlike plain TIFFOpen, makes the GeoTIFF tags known to libtiff, which the two geo
    // fields below need. The keeper is declared before the one for the keys, so on return the key
    // handle is released first, while the TIFF is still open.
    platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "w"));
    // A fatal failure leaves just this helper, not the calling test, and needs a function that
    // returns void.
    ASSERT_TRUE(tif);
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    const double scale[3] = {1, 1, 0};
    // Raster position (0, 0) lies at (100000, 100000). One placement serves all codes, since the
    // tests look at keys and the reference system, not at the position.
    const double tie[6] = {0, 0, 0, 100000, 100000, 0};
    TIFFSetField(tif.get(), TIFFTAG_GEOPIXELSCALE, 3, scale);
    TIFFSetField(tif.get(), TIFFTAG_GEOTIEPOINTS, 6, tie);
    platform::GtifKeeper gtif(GTIFNew(tif.get()));
    // No GTIFWriteKeys call follows, so the keys reach the file through the tested function
    // itself. The record is this helper's own copy, by default all zero.
    EXPECT_EQ(raster::SetGeoTiffDefinitionFromEpsg(&defn, gtif.get(), code, table), 1);
    const std::uint8_t row[2] = {0, 255};
    // TIFFWriteScanline takes a non-const buffer, hence the cast; both rows hold the same two
    // pixels.
    TIFFWriteScanline(tif.get(), const_cast<std::uint8_t*>(row), 0, 0);
    TIFFWriteScanline(tif.get(), const_cast<std::uint8_t*>(row), 1, 0);
}

TEST(SetGeoTiffDefinitionFromEpsg, KeysReadBackByIndependentTools)
{
    static const struct {
        const char* name;
        int code;
        // Each entry must occur in the output; further keys are allowed. An Ascii count includes
        // the terminator, so "JGD2011" with 7 letters shows as 8 and "TOKYO" as 6. The two Tokyo
        // cases expect different semi-major axes, 6377397.155 for 4301 and 6377397.16 for 30161;
        // do not merge them. The longitude 139.8333333 is 139 degrees 50 minutes at the digits
        // listgeo prints.
        std::vector<const char*> listgeo; // lines listgeo must show
    } cases[] = {
        {"jgd2011", 6668, {"GTModelTypeGeoKey (Short,1): ModelTypeGeographic", "GeographicTypeGeoKey (Short,1): Code-6668",
                            "GeogGeodeticDatumGeoKey (Short,1): Code-1128", "GeogEllipsoidGeoKey (Short,1): Ellipse_GRS_1980",
                            "GTCitationGeoKey (Ascii,8): \"JGD2011\""}},
        {"jgd2000", 4612, {"GeographicTypeGeoKey (Short,1): Code-4612", "GeogGeodeticDatumGeoKey (Short,1): Code-6612",
                            "GTCitationGeoKey (Ascii,8): \"JGD2000\""}},
        {"tokyo", 4301, {"GeographicTypeGeoKey (Short,1): GCS_Tokyo", "GeogSemiMajorAxisGeoKey (Double,1): 6377397.155",
                          "GTCitationGeoKey (Ascii,6): \"TOKYO\""}},
        {"jgd2000_zone_1", 2443, {"ProjectedCSTypeGeoKey (Short,1): Code-2443", "ProjectionGeoKey (Short,1): Code-17801",
                                   "ProjNatOriginLatGeoKey (Double,1): 33", "ProjNatOriginLongGeoKey (Double,1): 129.5",
                                   "ProjScaleAtNatOriginGeoKey (Double,1): 0.9999", "ProjCoordTransGeoKey (Short,1): CT_TransverseMercator"}},
        {"tokyo_zone_1", 30161, {"ProjectedCSTypeGeoKey (Short,1): Code-30161", "GeogSemiMajorAxisGeoKey (Double,1): 6377397.16",
                                  "ProjNatOriginLongGeoKey (Double,1): 129.5", "ProjectionGeoKey (Short,1): Code-17801"}},
        {"jgd2000_utm_53", 3099, {"ProjectedCSTypeGeoKey (Short,1): Code-3099", "ProjNatOriginLongGeoKey (Double,1): 135",
                                   "ProjScaleAtNatOriginGeoKey (Double,1): 0.9996", "ProjFalseEastingGeoKey (Double,1): 500000",
                                   "ProjectionGeoKey (Short,1): Proj_UTM_zone_53N"}},
        {"wgs84_utm_54", 32654, {"ProjectedCSTypeGeoKey (Short,1): PCS_WGS84_UTM_zone_54N", "ProjNatOriginLongGeoKey (Double,1): 141",
                                  "GTCitationGeoKey (Ascii,6): \"WGS84\""}},
        {"web_mercator", 3857, {"ProjectedCSTypeGeoKey (Short,1): Code-3857", "ProjCoordTransGeoKey (Short,1): CT_Mercator",
                                 "ProjectionGeoKey (Short,1): Code-3856", "ProjScaleAtNatOriginGeoKey (Double,1): 1"}},
        {"jgd2011_zone_9", 6677, {"ProjectedCSTypeGeoKey (Short,1): Code-6677", "GeographicTypeGeoKey (Short,1): Code-6668",
                                   "ProjectionGeoKey (Short,1): Code-17809", "ProjNatOriginLatGeoKey (Double,1): 36",
                                   "ProjNatOriginLongGeoKey (Double,1): 139.8333333"}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.filePath(QString(c.name) + ".tif").toStdString();
        WriteKeyedTiff(path, c.code, raster::EpsgKeyTable::Full);
        // With -no_norm listgeo prints the stored keys without the definition it derives from
        // them, so a match cannot come from derived values.
        const QString keys = QString::fromUtf8(ToolOutput("listgeo", {"-no_norm", QString::fromStdString(path)}));
        for (const char* line : c.listgeo)
            EXPECT_TRUE(keys.contains(QString::fromUtf8(line))) << c.name << ": " << line << "\n" << keys.toStdString();
        const QString wkt = conversion_test::GdalInfo(path)["coordinateSystem"].toObject()["wkt"].toString();
        // The brackets belong to the match: the code cannot be found inside a longer number, and
        // its ID has to be the last item of the object it names.
        EXPECT_TRUE(wkt.contains(QStringLiteral("ID[\"EPSG\",%1]]").arg(c.code)) ||
                    wkt.endsWith(QStringLiteral("ID[\"EPSG\",%1]]").arg(c.code)))
            << c.name << "\n" << wkt.toStdString();
    }
}

TEST(SetGeoTiffDefinitionFromEpsg, UnknownCodesKeepTheRecord)
{
    // The datum tools' table has no Web Mercator; other codes keep what the record held.
    static const struct {
        const char* name;
        int code;
        // Code 3857 succeeds with the full table in the test above, so here it is the table
        // argument alone that makes it unknown.
        raster::EpsgKeyTable table;
    } cases[] = {
        {"mercator_without_mercator", 3857, raster::EpsgKeyTable::WithoutMercator},
        {"outside_the_table", 2000, raster::EpsgKeyTable::Full},
    };
    for (const auto& c : cases) {
        // A geographic JGD2000 record. Its values differ from zero, so a function that cleared the
        // record before looking up the code would be noticed.
        GTIFDefn defn{};
        defn.Model = 2;
        defn.GCS = 4612;
        defn.Datum = 6612;
        defn.Ellipsoid = 7019;
        defn.SemiMajor = 6378137.0;
        EXPECT_FALSE(raster::FillGeoTiffDefinitionFromEpsg(&defn, c.code, c.table)) << c.name;
        EXPECT_EQ(defn.GCS, 4612) << c.name;
        EXPECT_EQ(defn.Model, 2) << c.name;
    }
}

} // namespace

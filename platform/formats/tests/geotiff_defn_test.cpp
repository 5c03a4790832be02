/*
 * Checks how PROJ.4 strings and EPSG codes become GeoTIFF keys and libgeotiff's GTIFDefn record.
 * The key-level tests have SetGeoKeysFromProj4 write into an in-memory KeySet and read the keys
 * back by number. The record-level tests go through Proj4ToGeoTiffDefn and CompleteGeoTiffDefn and
 * look at the filled struct. Expected values are mostly literals, but the parameters of EPSG:6677
 * come from PROJ's projinfo program, so that test depends on it being installed.
 */
#include "platform/formats/geotiff_defn.h"

#include "platform/testing/tool_run.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QJsonArray>

#include <geo_simpletags.h>
#include <geokeys.h>
#include <geotiff.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// PROJ's own description of an object ("EPSG:6677") as PROJJSON.
QJsonObject ProjInfoJson(const QString& object)
{
    // Output that does not parse gives an empty object, because fromJson then returns a null
    // document. Later lookups read 0 from it, so the nonzero parameters fail their comparison
    // instead of crashing the test.
    return QJsonDocument::fromJson(platform::testing::ToolOutput("projinfo", {"-o", "PROJJSON", "-q", object})).object();
}

// The keys SetGeoKeysFromProj4 leaves in a fresh in-memory key set.
class KeySet {
public:
    KeySet()
        : tags_(ST_Create(), &ST_Destroy), gtif_(GTIFNewSimpleTags(tags_.get()), &GTIFFree)
    {
    }
    GTIF* Get() { return gtif_.get(); }
    // A missing key reads as -1, which no unsigned short can hold, so the tables can use -1 to
    // demand that a key is absent.
    int Short(geokey_t key)
    {
        unsigned short value = 0;
        return GTIFKeyGetSHORT(gtif_.get(), key, &value, 0, 1) == 1 ? value : -1;
    }
    // Returns -999 for a missing key. A table row must therefore not use -999 as a genuine
    // expected value.
    double Double(geokey_t key)
    {
        double value = 0;
        return GTIFKeyGetDOUBLE(gtif_.get(), key, &value, 0, 1) == 1 ? value : -999.0;
    }
    // GTIFDirectoryInfo reports the number of keys in the set, so 0 means that nothing at all was
    // written.
    int Count()
    {
        int versions[3] = {};
        int count = 0;
        GTIFDirectoryInfo(gtif_.get(), versions, &count);
        return count;
    }

private:
    // The GTIF handle works on this tag store, so the store is declared first: it is built before
    // gtif_ and destroyed after it.
    std::unique_ptr<ST_TIFF, void (*)(ST_TIFF*)> tags_;
    std::unique_ptr<GTIF, void (*)(GTIF*)> gtif_;
};

TEST(SetGeoKeysFromProj4, EachProjectionSetsItsTransformationAndParameters)
{
    static const struct {
        const char* name;
        const char* proj4;
        int ct;
        // Maps a GeoTIFF key number to its expected value. Only the listed keys are compared, so
        // an extra key passes unnoticed. UTM rows expect derived values: zone 54 gives the central
        // meridian 54 * 6 - 183 = 141, and +south gives a false northing of 10000000. In the
        // "stere" row +lat_ts=70, not +lat_0=90, ends up in key 3081.
        std::map<int, double> parameters;
    } cases[] = {
        {"tmerc", "+proj=tmerc +lat_0=36 +lon_0=139.8333333 +k=0.9999 +x_0=10 +y_0=20 +ellps=GRS80 +units=m", 1,
         {{3081, 36}, {3080, 139.8333333}, {3092, 0.9999}, {3082, 10}, {3083, 20}}},
        {"utm_south", "+proj=utm +zone=54 +south +datum=WGS84", 1,
         {{3081, 0}, {3080, 141}, {3092, 0.9996}, {3082, 500000}, {3083, 10000000}}},
        {"utm_north_k0_ignored", "+proj=utm +zone=53 +datum=WGS84 +k_0=2", 1, {{3080, 135}, {3092, 0.9996}, {3083, 0}}},
        {"lcc_one_parallel", "+proj=lcc +lat_0=35 +lat_1=35 +lon_0=135 +k_0=0.99 +x_0=1 +y_0=2 +ellps=bessel", 9,
         {{3081, 35}, {3080, 135}, {3092, 0.99}, {3082, 1}, {3083, 2}}},
        {"lcc_two_parallels", "+proj=lcc +lat_0=30 +lat_1=33 +lat_2=45 +lon_0=135 +x_0=1 +y_0=2 +ellps=GRS80", 8,
         {{3085, 30}, {3084, 135}, {3078, 33}, {3079, 45}, {3086, 1}, {3087, 2}}},
        {"merc_lat_ts", "+proj=merc +lat_ts=35 +lon_0=135 +x_0=1 +y_0=2 +ellps=WGS84", 7,
         {{3078, 35}, {3080, 135}, {3092, 1}, {3082, 1}, {3083, 2}}},
        {"merc_scale", "+proj=merc +lon_0=135 +k=0.5 +ellps=WGS84", 7, {{3081, 0}, {3080, 135}, {3092, 0.5}}},
        {"stere", "+proj=stere +lat_0=90 +lat_ts=70 +lon_0=-45 +k=0.994 +ellps=WGS84", 15,
         {{3081, 70}, {3095, -45}, {3092, 0.994}}},
        {"eqc", "+proj=eqc +lat_ts=10 +lon_0=20 +ellps=WGS84", 17, {{3089, 10}, {3088, 20}, {3092, 1}}},
        {"laea", "+proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +ellps=GRS80", 10,
         {{3089, 52}, {3088, 10}, {3082, 4321000}, {3083, 3210000}}},
        {"poly", "+proj=poly +lat_0=1 +lon_0=2 +ellps=clrk66", 22, {{3081, 1}, {3080, 2}}},
        {"cass", "+proj=cass +lat_0=3 +lon_0=4 +x_0=5 +y_0=6 +ellps=clrk80", 18,
         {{3081, 3}, {3080, 4}, {3082, 5}, {3083, 6}}},
    };
    for (const auto& c : cases) {
        // A fresh set for each case keeps keys written for one projection from satisfying the
        // checks of the next.
        KeySet keys;
        ASSERT_TRUE(SetGeoKeysFromProj4(keys.Get(), c.proj4)) << c.name;
        EXPECT_EQ(keys.Short(GTModelTypeGeoKey), 1) << c.name;
        // 32767 is GeoTIFF's "user-defined" code: the system is described by its transformation
        // and parameters, not by an EPSG number.
        EXPECT_EQ(keys.Short(ProjectedCSTypeGeoKey), 32767) << c.name;
        EXPECT_EQ(keys.Short(ProjectionGeoKey), 32767) << c.name;
        EXPECT_EQ(keys.Short(ProjCoordTransGeoKey), c.ct) << c.name;
        for (const auto& [key, value] : c.parameters)
            EXPECT_DOUBLE_EQ(keys.Double(static_cast<geokey_t>(key)), value) << c.name << " key " << key;
    }
}

TEST(SetGeoKeysFromProj4, DatumEllipsoidAndUnits)
{
    // The sentinels also check that keys stay absent. A known datum is expected to set only its
    // geographic code, without datum or ellipsoid keys. For "axes_with_b" the inverse flattening
    // is a / (a - b) = 6378000 / 22000, about 289.91. A sphere has no finite inverse flattening,
    // so its semi-minor axis is written instead, equal to the semi-major one. +to_meter=0.3048
    // gives a user-defined unit plus its size.
    static const struct {
        const char* name;
        const char* proj4;
        int gcs;
        int datum;     // -1: no key
        int ellipsoid; // -1: no key
        double semiMajor;
        double inverseFlattening; // -999: no key
        double semiMinor;         // -999: no key
        int linearUnit;           // -1: no key
        double unitSize;          // -999: no key
    } cases[] = {
        {"known_datum", "+proj=longlat +datum=WGS84", 4326, -1, -1, -999, -999, -999, -1, -999},
        {"nad27", "+proj=tmerc +datum=NAD27 +units=us-ft", 4267, -1, -1, -999, -999, -999, 9003, -999},
        {"named_ellipsoid", "+proj=longlat +ellps=bessel", 32767, 32767, 7004, -999, -999, -999, -1, -999},
        {"axes_with_rf", "+proj=tmerc +a=6378000 +rf=299 +units=ft", 32767, 32767, 32767, 6378000, 299, -999, 9002,
         -999},
        {"axes_with_b", "+proj=tmerc +a=6378000 +b=6356000 +units=meter", 32767, 32767, 32767, 6378000,
         -1 / (6356000.0 / 6378000 - 1), -999, 9001, -999},
        {"sphere", "+proj=tmerc +a=6370000 +to_meter=0.3048", 32767, 32767, 32767, 6370000, -999, 6370000, 32767,
         0.3048},
    };
    for (const auto& c : cases) {
        KeySet keys;
        ASSERT_TRUE(SetGeoKeysFromProj4(keys.Get(), c.proj4)) << c.name;
        EXPECT_EQ(keys.Short(GeographicTypeGeoKey), c.gcs) << c.name;
        EXPECT_EQ(keys.Short(GeogGeodeticDatumGeoKey), c.datum) << c.name;
        EXPECT_EQ(keys.Short(GeogEllipsoidGeoKey), c.ellipsoid) << c.name;
        EXPECT_DOUBLE_EQ(keys.Double(GeogSemiMajorAxisGeoKey), c.semiMajor) << c.name;
        EXPECT_DOUBLE_EQ(keys.Double(GeogInvFlatteningGeoKey), c.inverseFlattening) << c.name;
        EXPECT_DOUBLE_EQ(keys.Double(GeogSemiMinorAxisGeoKey), c.semiMinor) << c.name;
        EXPECT_EQ(keys.Short(ProjLinearUnitsGeoKey), c.linearUnit) << c.name;
        EXPECT_DOUBLE_EQ(keys.Double(ProjLinearUnitSizeGeoKey), c.unitSize) << c.name;
    }
}

TEST(SetGeoKeysFromProj4, RefusesWhatItCannotWriteAndSetsNothing)
{
    // In order: no projection at all, a projection that is not supported, an empty string, and a
    // +proj without a value.
    for (const char* proj4 : {"+ellps=GRS80 +units=m", "+proj=robin +ellps=WGS84", "", "+proj"}) {
        KeySet keys;
        EXPECT_FALSE(SetGeoKeysFromProj4(keys.Get(), proj4)) << proj4;
        // The robin string carries a usable ellipsoid, so a count of 0 shows that no keys were
        // written before the refusal.
        EXPECT_EQ(keys.Count(), 0) << proj4;
    }
}

TEST(Proj4ToGeoTiffDefn, FillsTheRecordOrLeavesItEmpty)
{
    // Left uninitialised on purpose of the checks below: the values they read have to come from
    // the call.
    GTIFDefn defn;
    ASSERT_TRUE(Proj4ToGeoTiffDefn(&defn, "+proj=utm +zone=54 +datum=WGS84 +units=m +no_defs"));
    EXPECT_EQ(defn.Model, 1);
    EXPECT_EQ(defn.GCS, 4326);
    EXPECT_EQ(defn.CTProjection, 1);
    EXPECT_DOUBLE_EQ(defn.SemiMajor, 6378137.0);

    ASSERT_TRUE(Proj4ToGeoTiffDefn(&defn, "+proj=lcc +lat_0=30 +lat_1=33 +lat_2=45 +lon_0=135 +ellps=GRS80",
                                   GeoKeySetter::Own));
    EXPECT_EQ(defn.CTProjection, 8);
    EXPECT_EQ(defn.Ellipsoid, 7019);

    for (const char* refused : {"+proj=robin +ellps=WGS84", "nonsense"}) {
        // Fills the record with nonzero bytes, so the zeros checked below prove that a refusal
        // clears it and does not just leave it alone.
        std::memset(&defn, 0x55, sizeof defn);
        EXPECT_FALSE(Proj4ToGeoTiffDefn(&defn, refused, GeoKeySetter::Own)) << refused;
        EXPECT_EQ(defn.Model, 0) << refused;
        EXPECT_EQ(defn.GCS, 0) << refused;
        EXPECT_EQ(defn.nParms, 0) << refused;
    }
    EXPECT_FALSE(Proj4ToGeoTiffDefn(&defn, nullptr));
}

TEST(CompleteGeoTiffDefn, FillsCodesAxesAndParametersOfAnEpsgCode)
{
    GTIFDefn defn{};
    // The definition may be null; the code alone has to be enough to fill the record.
    CompleteGeoTiffDefn(&defn, 6677, nullptr);
    EXPECT_EQ(defn.Model, 1);
    EXPECT_EQ(defn.PCS, 6677);
    EXPECT_EQ(defn.GCS, 6668);
    EXPECT_EQ(defn.Datum, 1128);
    EXPECT_EQ(defn.Ellipsoid, 7019);
    EXPECT_EQ(defn.PM, 8901);
    EXPECT_EQ(defn.UOMLength, 9001);
    EXPECT_EQ(defn.CTProjection, 1);
    EXPECT_EQ(defn.nParms, 7);
    EXPECT_DOUBLE_EQ(defn.SemiMajor, 6378137.0);

    // The parameter values are the ones PROJ gives for the conversion.
    const QJsonObject crs = ProjInfoJson("EPSG:6677");
    // Keyed by EPSG parameter code, as found in each parameter's "id" object in the PROJJSON.
    std::map<int, double> byCode;
    for (const QJsonValue& p : crs["conversion"].toObject()["parameters"].toArray())
        byCode[p.toObject()["id"].toObject()["code"].toInt()] = p.toObject()["value"].toDouble();
    // Pairs EPSG parameter codes with GeoTIFF keys: latitude and longitude of origin, scale
    // factor, false easting and false northing.
    const std::map<int, int> keyOfCode{{8801, 3081}, {8802, 3080}, {8805, 3092}, {8806, 3082}, {8807, 3083}};
    for (const auto& [code, key] : keyOfCode) {
        // Searches the seven slots, so the order of the parameters does not matter. The assertion
        // after it stops the test before a missing key would index past the slots.
        const int* id = std::find(defn.ProjParmId, defn.ProjParmId + 7, key);
        ASSERT_NE(id, defn.ProjParmId + 7) << key;
        EXPECT_NEAR(defn.ProjParm[id - defn.ProjParmId], byCode[code], 1e-9) << key;
    }

    GTIFDefn geographic{};
    // A geographic system has model type 2 and no projection, hence no parameters.
    CompleteGeoTiffDefn(&geographic, 4612, "+proj=longlat +ellps=GRS80 +no_defs");
    EXPECT_EQ(geographic.Model, 2);
    EXPECT_EQ(geographic.GCS, 4612);
    EXPECT_EQ(geographic.Datum, 6612);
    EXPECT_EQ(geographic.nParms, 0);
    EXPECT_NEAR(geographic.SemiMinor, 6356752.314140, 1e-5);
}

} // namespace

/*
 * Checks datum shifts on latitude and longitude and on plane coordinates, both with an empty grid
 * table and with a small constant block loaded. Without a grid, the three-parameter results are
 * compared with PROJ's cs2cs, and the fallback functions must then give the same numbers while
 * returning false. With the block, plane shifts must equal projecting the shifted point directly.
 * Inverses are mostly checked by going forward and back.
 */
#include "tools/conversion/datum_shift.h"

#include "tools/conversion/grid_shift.h"
#include "tools/conversion/tests/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace conversion_test;

// Arguments for cs2cs. The zero towgs84 on the target makes PROJ apply the source's translation
// between the two ellipsoids. Ten decimals of a degree are far finer than the 1e-7 the results are
// compared at.
const QStringList kTokyoToJgd2000 = {
    "-f", "%.10f", "+proj=longlat", "+ellps=bessel", "+towgs84=-146.414,507.337,680.507", "+to",
    "+proj=longlat", "+ellps=GRS80", "+towgs84=0,0,0"};

struct Place {
    const char* name;
    double lat, lon;
};

// Spread from about 26 to 45 degrees north, so that an error growing with latitude or longitude
// would show.
const Place kPlaces[] = {
    {"wakkanai", 45.41, 141.67}, {"sapporo", 43.06, 141.35},  {"sendai", 38.27, 140.87},
    {"niigata", 37.92, 139.04},  {"tokyo", 35.68, 139.77},    {"nagoya", 35.18, 136.91},
    {"osaka", 34.69, 135.50},    {"hiroshima", 34.39, 132.46}, {"fukuoka", 33.59, 130.40},
    {"naha", 26.21, 127.68},
};

// The grid table outlives a single test. Clearing it before and after each one guarantees that the
// fallback tests find no grid value and that loaded rows do not leak into other tests.
class DatumShift : public testing::Test {
protected:
    void SetUp() override { conversion::ClearGridParameters(); }
    void TearDown() override { conversion::ClearGridParameters(); }
};

TEST_F(DatumShift, ThreeParameterShiftAgreesWithProj)
{
    std::vector<std::string> lines;
    // cs2cs takes longitude first, so in each result line index 0 is the longitude and index 1 the
    // latitude, the reverse of the order our functions use.
    for (const Place& p : kPlaces)
        lines.push_back(PointLine(p.lon, p.lat));
    const auto reference = RunCs2cs(kTokyoToJgd2000, lines);
    // The loop below indexes the reference by place, so a missing output line has to stop the test
    // here.
    ASSERT_EQ(reference.size(), std::size(kPlaces));
    for (std::size_t i = 0; i < std::size(kPlaces); ++i) {
        const Place& p = kPlaces[i];
        double lat2 = 0.0, lon2 = 0.0;
        ASSERT_TRUE(conversion::ThreeParameterShiftForward(p.lat, p.lon, lat2, lon2)) << p.name;
        // 1e-7 degree is about a centimetre on the ground.
        EXPECT_NEAR(lat2, reference[i][1], 1e-7) << p.name;
        EXPECT_NEAR(lon2, reference[i][0], 1e-7) << p.name;
        // Tokyo to JGD2000: north-west by roughly 12" each way.
        EXPECT_GT(lat2, p.lat) << p.name;
        EXPECT_LT(lon2, p.lon) << p.name;
        double lat3 = 0.0, lon3 = 0.0;
        ASSERT_TRUE(conversion::ThreeParameterShiftInverse(lat2, lon2, lat3, lon3)) << p.name;
        EXPECT_NEAR(lat3, p.lat, 1e-9) << p.name; // about 0.1 mm
        EXPECT_NEAR(lon3, p.lon, 1e-9) << p.name;
    }
    double lat2 = 0.0, lon2 = 0.0;
    conversion::ThreeParameterShiftForward(36, 140, lat2, lon2);
    // The shift in seconds of arc at a round position, fixed as numbers so that this check does
    // not depend on cs2cs.
    EXPECT_NEAR((lat2 - 36) * 3600, 11.55, 0.01);
    EXPECT_NEAR((lon2 - 140) * 3600, -11.76, 0.01);
}

TEST_F(DatumShift, FallbackVariantsUseThreeParametersOutsideTheGrid)
{
    double lat2 = 0.0, lon2 = 0.0, lat3 = 0.0, lon3 = 0.0;
    // False here does not mean failure: the outputs are filled, but from the three parameters
    // instead of the grid. They must match the direct call to the last bit.
    EXPECT_FALSE(conversion::ShiftDatumForwardWithFallback(36, 140, lat2, lon2));
    conversion::ThreeParameterShiftForward(36, 140, lat3, lon3);
    EXPECT_EQ(lat2, lat3);
    EXPECT_EQ(lon2, lon3);
    EXPECT_FALSE(conversion::ShiftDatumInverseWithFallback(36, 140, lat2, lon2));
    conversion::ThreeParameterShiftInverse(36, 140, lat3, lon3);
    EXPECT_EQ(lat2, lat3);
    EXPECT_EQ(lon2, lon3);
}

TEST_F(DatumShift, PlaneShiftsOutsideTheGrid)
{
    // The point page's default X, Y in zone X (origin 40°, 140°50').
    const double x = -230000.236, y = -82919.3;
    // The x_0 and y_0 of zero leave coordinates counted from the zone's origin, which is why both
    // values above can be negative.
    const QString bessel = "+proj=tmerc +lat_0=40 +lon_0=140.833333333333333 +k=0.9999 "
                           "+x_0=0 +y_0=0 +ellps=bessel +towgs84=-146.414,507.337,680.507";
    const QString grs80 = "+proj=tmerc +lat_0=40 +lon_0=140.833333333333333 +k=0.9999 "
                          "+x_0=0 +y_0=0 +ellps=GRS80 +towgs84=0,0,0";
    // Four decimals of a metre, one digit finer than the millimetre the comparison allows.
    QStringList forward = {"-f", "%.4f"};
    forward << bessel.split(' ') << "+to" << grs80.split(' ');
    // tmerc in PROJ takes easting before northing.
    const std::string line = PointLine(y, x);
    const auto ahead = RunCs2cs(forward, {line});
    ASSERT_EQ(ahead.size(), 1u);

    double x2 = 0.0, y2 = 0.0;
    // In our functions x is the northing and y the easting, so x2 is compared with the second
    // number of the PROJ output and y2 with the first.
    EXPECT_FALSE(conversion::ShiftPlaneForwardWithFallback(x, y, 10, x2, y2));
    EXPECT_NEAR(x2, ahead[0][1], 1e-3);
    EXPECT_NEAR(y2, ahead[0][0], 1e-3);
    // The way back lands on the Bessel surface, where PROJ keeps the height
    // the translation gives, so it is checked by the round trip.
    double x3 = 0.0, y3 = 0.0;
    EXPECT_FALSE(conversion::ShiftPlaneInverseWithFallback(x2, y2, 10, x3, y3));
    EXPECT_NEAR(x3, x, 1e-3);
    EXPECT_NEAR(y3, y, 1e-3);

    // Marker values: the three calls below must return false and write nothing.
    x2 = 7.0;
    y2 = 8.0;
    EXPECT_FALSE(conversion::ShiftPlaneForward(x, y, 10, x2, y2));
    EXPECT_FALSE(conversion::ShiftPlaneInverse(x, y, 10, x2, y2));
    // Zone 20 lies beyond the 19 zones of the Japanese plane system. The fallback returns false
    // both here and after a three-parameter shift, so only the untouched outputs tell the two
    // apart.
    EXPECT_FALSE(conversion::ShiftPlaneForwardWithFallback(x, y, 20, x2, y2));
    EXPECT_EQ(x2, 7.0);
    EXPECT_EQ(y2, 8.0);
}

TEST_F(DatumShift, PlaneShiftsInsideTheGrid)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("block.par").toStdString();
    WriteBytes(path, GridFileText(1, ConstantBlock()));
    // Four rows are one mesh and its east, north and north-east neighbours, the least that
    // interpolation needs.
    ASSERT_EQ(conversion::ReadGridParameterFile(path), 4);

    // A point in the middle of the grid block, in zone IX.
    const double lat = 36.1 + 0.5 / 120, lon = 140.0875 + 0.5 / 80;
    static const struct {
        const char* name;
        // The ellipsoids of the plane coordinates before and after the shift. The second pair
        // keeps GRS80 on both sides, so a function that assumed Bessel would miss the expected
        // values.
        conversion::EllipsoidKind from, to;
        bool (*forward)(double, double, int, double&, double&);
        bool (*inverse)(double, double, int, double&, double&);
    } cases[] = {
        {"tokyo_jgd2000", conversion::EllipsoidKind::Bessel, conversion::EllipsoidKind::Grs80,
         conversion::ShiftPlaneForwardWithFallback, conversion::ShiftPlaneInverseWithFallback},
        {"jgd2000_jgd2011", conversion::EllipsoidKind::Grs80, conversion::EllipsoidKind::Grs80,
         conversion::ShiftPlaneForward, conversion::ShiftPlaneInverse},
    };
    for (const auto& c : cases) {
        double x = 0.0, y = 0.0, expectedX = 0.0, expectedY = 0.0;
        ASSERT_TRUE(conversion::LatLonToPlane(lat, lon, 9, c.from, x, y)) << c.name;
        // The block corrects by +12 seconds in latitude and -12 in longitude everywhere, so the
        // expected point is known without interpolating: shift first, then project on the target
        // ellipsoid.
        ASSERT_TRUE(conversion::LatLonToPlane(lat + 12.0 / 3600, lon - 12.0 / 3600, 9, c.to,
                                              expectedX, expectedY))
            << c.name;
        double x2 = 0.0, y2 = 0.0;
        // Inside the block the fallback variant must also return true, which shows that the grid
        // was used.
        ASSERT_TRUE(c.forward(x, y, 9, x2, y2)) << c.name;
        EXPECT_NEAR(x2, expectedX, 1e-6) << c.name;
        EXPECT_NEAR(y2, expectedY, 1e-6) << c.name;
        double x3 = 0.0, y3 = 0.0;
        ASSERT_TRUE(c.inverse(x2, y2, 9, x3, y3)) << c.name;
        // The corrections are constant, so the way back can be held to a thousandth of a
        // millimetre.
        EXPECT_NEAR(x3, x, 1e-6) << c.name;
        EXPECT_NEAR(y3, y, 1e-6) << c.name;
    }
}

} // namespace

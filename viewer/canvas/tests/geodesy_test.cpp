/*
 * Checks distance, azimuth and area calculations against fixed numbers and against geod, an
 * outside program run through testtools. The tests share nothing but the two GRS80 constants, so
 * they can run in any order. Where geod gives no answer the test stops, because there is nothing
 * to compare with.
 */
#include "viewer/canvas/geodesy.h"

#include "viewer/canvas/tests/independent_tools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kGrs80A = 6378137.0;
constexpr double kGrs80InvF = 298.257222101;

// An inverse flattening of -1 selects a sphere: 6378137 m times cos 35 times one degree in radians
// is about 91188 m, 100 m short of the ellipsoid.
TEST(HubenyDistance, OneDegreeOfLongitudeAt35North)
{
    static const struct {
        const char* name;
        double invf;
        double expected;
        double tolerance;
    } cases[] = {
        {"grs80", kGrs80InvF, 91288.17, 0.01},
        {"sphere_of_the_same_radius", -1.0, 91188.0, 1.0},
    };
    for (const auto& c : cases) {
        double d = 0;
        EXPECT_EQ(HubenyDistance(35, 135, 35, 136, kGrs80A, c.invf, &d), TRUE) << c.name;
        EXPECT_NEAR(d, c.expected, c.tolerance) << c.name;
    }
}

TEST(HubenyDistance, WithinOneThousandthOfGeodAcrossJapan)
{
    static const struct {
        const char* name;
        double lat1, lon1, lat2, lon2;
    } cases[] = {
        {"sapporo_tokyo", 43.0621, 141.3544, 35.6812, 139.7671},
        {"tokyo_osaka", 35.6812, 139.7671, 34.7025, 135.4959},
        {"fukuoka_naha", 33.5902, 130.4017, 26.2124, 127.6809},
        {"sendai_kanazawa", 38.2682, 140.8694, 36.5613, 136.6562},
        {"hiroshima_matsuyama", 34.3853, 132.4553, 33.8416, 132.7657},
        {"one_kilometre_in_tokyo", 35.6812, 139.7671, 35.6902, 139.7771},
        {"north_south_along_135", 34.0, 135.0, 36.0, 135.0},
    };
    for (const auto& c : cases) {
        double hubeny = 0;
        HubenyDistance(c.lat1, c.lon1, c.lat2, c.lon2, kGrs80A, kGrs80InvF, &hubeny);
        double geodesic = 0;
        ASSERT_TRUE(testtools::GeodDistance("GRS80", c.lat1, c.lon1, c.lat2, c.lon2, &geodesic))
            << c.name << ": geod (proj-bin) must be installed";
        // The tolerance grows with the distance: roughly 1.35 m for the short pair in Tokyo, about
        // 222 m for the two degrees along 135 E.
        EXPECT_NEAR(hubeny, geodesic, geodesic * 0.001) << c.name;
    }
}

TEST(GeodesicAzimuth, AgreesWithGeodInEveryQuadrant)
{
    static const struct {
        const char* name;
        double lon1, lat1, lon2, lat2;
    } cases[] = {
        {"Luxembourg to Echternach", 6.129213, 49.613626, 6.350222, 49.779336},
        {"Tokyo to Chiba, south-east", 139.6917, 35.6895, 140.1233, 35.6047},
        {"south-west at 35 N", 139.5, 35.5, 139.2, 35.1},
        {"north-west across the date line", 179.9, -10.0, -179.8, -9.5},
        {"due south", 139.0, 36.0, 139.0, 35.0},
    };
    for (const auto& c : cases) {
        double expected = 0;
        ASSERT_TRUE(testtools::GeodAzimuth("GRS80", c.lat1, c.lon1, c.lat2, c.lon2, &expected))
            << "geod (proj-bin) must be installed";
        // A negative azimuth is brought into 0 to 360: -140 becomes 220.
        if (expected < 0)
            expected += 360;
        // Points are given longitude first here, while HubenyDistance takes latitude first.
        const double azimuth = GeodesicAzimuth({c.lon1, c.lat1}, {c.lon2, c.lat2}, kGrs80A, kGrs80InvF);
        // The difference is wrapped into -180 to 180, so that 359.995 against 0.002 counts as
        // -0.007 and not as nearly a full turn.
        EXPECT_NEAR(std::fmod(azimuth - expected + 540.0, 360.0) - 180.0, 0.0, 0.01) << c.name << ": " << azimuth;
    }
    EXPECT_NEAR(GeodesicAzimuth({6.129213, 49.613626}, {6.350222, 49.779336}, kGrs80A, kGrs80InvF), 40.78, 0.01);
    EXPECT_EQ(GeodesicAzimuth({139, 35}, {139, 35}, kGrs80A, kGrs80InvF), 0.0) << "no step";
}

// Azimuths run clockwise from north: dlon 1 with dlat -0.5 is 90 + atan(0.5), about 116.57. The
// comparison does not wrap, so due north must be 0 and not 360. No step gives 0 too.
TEST(PlaneAzimuth, QuadrantsAndAxes)
{
    static const struct {
        const char* name;
        double dlon, dlat, expected;
    } cases[] = {
        {"north_east", 1, 1, 45},
        {"east_south_east", 1, -0.5, 90 + 26.56505117707799},
        {"south_west", -1, -1, 225},
        {"north_west", -1, 1, 315},
        {"mostly_north_west_of_north", -0.1, 1, 270 + 84.28940686250037},
        {"due_east", 1, 0, 90},
        {"due_west", -1, 0, 270},
        {"due_north", 0, 1, 0},
        {"due_south", 0, -1, 180},
        {"no_step", 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PlaneAzimuth(c.dlon, c.dlat), c.expected, 1e-9) << c.name;
}

TEST(GeodesicPolygonArea, SignFollowsTheDirectionOfTheRing)
{
    // One triangle in both orders: counter-clockwise must come out positive, clockwise as the same
    // number negated.
    const std::vector<LonLat> counterClockwise {{139.0, 35.0}, {139.01, 35.0}, {139.01, 35.01}};
    const std::vector<LonLat> clockwise {{139.0, 35.0}, {139.01, 35.01}, {139.01, 35.0}};
    const double area = GeodesicPolygonArea(counterClockwise, kGrs80A, kGrs80InvF);
    // Half of a 0.01 degree cell at 35 N: about 0.91 km by 1.11 km.
    EXPECT_NEAR(area, 0.5 * 912.9 * 1109.4, 0.5 * 912.9 * 1109.4 * 0.002);
    EXPECT_DOUBLE_EQ(GeodesicPolygonArea(clockwise, kGrs80A, kGrs80InvF), -area);
    // A map without an ellipsoid is measured on GRS80, not on a radius of -1.
    EXPECT_DOUBLE_EQ(GeodesicPolygonArea(counterClockwise, -1.0, -1.0), area);
    // Two points enclose nothing, so the area is 0.
    EXPECT_EQ(GeodesicPolygonArea({{139.0, 35.0}, {139.01, 35.0}}, kGrs80A, kGrs80InvF), 0.0);
}

} // namespace

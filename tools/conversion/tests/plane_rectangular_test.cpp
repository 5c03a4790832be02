/*
 * Compares the plane projection with cs2cs for both ellipsoids in zones 1 to 19, then checks
 * properties that need no outside reference. ZoneSamples spreads points around a zone's origin,
 * RunCs2cs projects them in one batch, and each result is compared with the forward conversion,
 * the inverse from the reference, and a round trip. The other tests cover the origin, the signs on
 * either side of the meridian, and the refusal of bad arguments.
 */
#include "tools/conversion/plane_rectangular.h"

#include "tools/conversion/tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using conversion::EllipsoidKind;
using conversion_test::RunCs2cs;

// Length of one degree along the equator. At this scale 1e-9 degrees is about 0.1 mm.
constexpr double kMetresPerDegree = 111320.0;

// Ground distance in metres between two nearby points, good to a few percent.
double GroundDistance(double lat1, double lon1, double lat2, double lon2)
{
    const double dy = (lat1 - lat2) * kMetresPerDegree;
    // A degree of longitude shrinks with the cosine of the latitude: at 36° it is about 90 km
    // instead of 111 km.
    const double dx = (lon1 - lon2) * kMetresPerDegree * std::cos(lat1 * M_PI / 180);
    return std::hypot(dx, dy);
}

struct Sample {
    double lat;
    double lon;
};

// Points across the area of every zone: the origin and points up to about
// 100 km from the central meridian.
std::vector<Sample> ZoneSamples(int zone)
{
    double lat0 = 0.0;
    double lon0 = 0.0;
    conversion::GetPlaneZoneOrigin(zone, lat0, lon0);
    // Degrees of latitude and longitude added to the origin. At 36° the widest, 1.1 degrees of
    // longitude, is about 99 km.
    static const Sample offsets[] = {
        {0, 0}, {0.9, 0.8}, {-0.9, -0.8}, {0.5, -1.1}, {-0.7, 1.1}, {1.3, 0.05}, {0.2, -0.3},
    };
    std::vector<Sample> samples;
    for (const Sample& o : offsets)
        samples.push_back({lat0 + o.lat, lon0 + o.lon});
    return samples;
}

TEST(PlaneRectangular, AgreesWithProjInEveryZone)
{
    // The zone's code is firstZoneCode + zone - 1, so zone 9 on GRS80 is 6669 + 8 = 6677.
    static const struct {
        const char* name;
        EllipsoidKind kind;
        int geographicCode;
        int firstZoneCode; // EPSG code of zone I; the zones follow in order
    } datums[] = {
        {"grs80_jgd2011", EllipsoidKind::Grs80, 6668, 6669},
        {"bessel_tokyo", EllipsoidKind::Bessel, 4301, 30161},
    };
    for (const auto& datum : datums) {
        for (int zone = 1; zone <= 19; ++zone) {
            const std::vector<Sample> samples = ZoneSamples(zone);
            std::vector<std::string> lines;
            for (const Sample& s : samples)
                lines.push_back(conversion_test::PointLine(s.lat, s.lon));
            // One cs2cs run handles all samples of a zone. The points go in as latitude,
            // longitude, the axis order of these geographic codes, and columns 0 and 1 come back
            // as X (north) and Y (east).
            const auto reference =
                RunCs2cs({"-f", "%.4f", QString("EPSG:%1").arg(datum.geographicCode),
                          QString("EPSG:%1").arg(datum.firstZoneCode + zone - 1)},
                         lines);
            // RunCs2cs returns no rows when the program cannot start, so the sizes must match
            // before reference[i] is read.
            ASSERT_EQ(reference.size(), samples.size()) << datum.name << " zone " << zone;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const Sample& s = samples[i];
                SCOPED_TRACE(testing::Message() << datum.name << " zone " << zone << " point "
                                                << s.lat << ", " << s.lon);
                double x = 0.0, y = 0.0;
                ASSERT_TRUE(conversion::LatLonToPlane(s.lat, s.lon, zone, datum.kind, x, y));
                // The reference is printed to four decimals, so its rounding takes at most 0.05 mm
                // of the 1 mm allowed.
                EXPECT_NEAR(x, reference[i][0], 1e-3);
                EXPECT_NEAR(y, reference[i][1], 1e-3);

                // Inverse from the independent X, Y.
                double lat = 0.0, lon = 0.0;
                // Starting from the reference keeps an error shared by our forward and inverse
                // from cancelling out, as it could in the round trip below.
                ASSERT_TRUE(conversion::PlaneToLatLon(reference[i][0], reference[i][1], zone,
                                                      datum.kind, lat, lon));
                EXPECT_LT(GroundDistance(lat, lon, s.lat, s.lon), 1e-3);

                // Round trip through our own pair.
                ASSERT_TRUE(conversion::PlaneToLatLon(x, y, zone, datum.kind, lat, lon));
                EXPECT_NEAR(lat, s.lat, 1e-9);
                EXPECT_NEAR(lon, s.lon, 1e-9);
            }
        }
    }
}

TEST(PlaneRectangular, OriginIsZeroAndSidesHaveTheirSigns)
{
    for (EllipsoidKind kind : {EllipsoidKind::Bessel, EllipsoidKind::Grs80}) {
        for (int zone = 1; zone <= 19; ++zone) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " zone " << zone);
            double lat0 = 0.0, lon0 = 0.0;
            ASSERT_TRUE(conversion::GetPlaneZoneOrigin(zone, lat0, lon0));
            // Starting at 1 rather than 0 makes the check fail if the call succeeds without
            // writing its outputs.
            double x = 1.0, y = 1.0;
            ASSERT_TRUE(conversion::LatLonToPlane(lat0, lon0, zone, kind, x, y));
            EXPECT_NEAR(x, 0.0, 1e-6);
            EXPECT_NEAR(y, 0.0, 1e-6);
            double lat = 0.0, lon = 0.0;
            ASSERT_TRUE(conversion::PlaneToLatLon(0.0, 0.0, zone, kind, lat, lon));
            EXPECT_NEAR(lat, lat0, 1e-12);
            EXPECT_NEAR(lon, lon0, 1e-12);

            // East of the meridian on the origin parallel: Y positive, X
            // slightly positive (the parallel curves north of the grid line).
            ASSERT_TRUE(conversion::LatLonToPlane(lat0, lon0 + 0.5, zone, kind, x, y));
            EXPECT_GT(y, 0.0);
            EXPECT_GT(x, 0.0);
            ASSERT_TRUE(conversion::LatLonToPlane(lat0, lon0 - 0.5, zone, kind, x, y));
            EXPECT_LT(y, 0.0);
        }
    }
}

TEST(PlaneRectangular, RefusesUnknownZoneOrEllipsoid)
{
    // The kind is an int here so that values such as 0 and 3 can be cast to EllipsoidKind and
    // passed in.
    static const struct {
        const char* name;
        int zone;
        int kind;
    } cases[] = {
        {"kind_3", 10, 3},
        {"kind_0", 10, 0},
        {"zone_0", 0, 2},
        {"zone_20", 20, 1},
    };
    for (const auto& c : cases) {
        // A refused call must leave its outputs alone. The two start values differ, so a swap
        // would show as well.
        double x = 7.0, y = 8.0;
        EXPECT_FALSE(conversion::LatLonToPlane(36, 140, c.zone, static_cast<EllipsoidKind>(c.kind),
                                               x, y))
            << c.name;
        EXPECT_EQ(x, 7.0) << c.name;
        EXPECT_EQ(y, 8.0) << c.name;
        double lat = 7.0, lon = 8.0;
        EXPECT_FALSE(conversion::PlaneToLatLon(0, 0, c.zone, static_cast<EllipsoidKind>(c.kind),
                                               lat, lon))
            << c.name;
        EXPECT_EQ(lat, 7.0) << c.name;
        EXPECT_EQ(lon, 8.0) << c.name;
    }
}

} // namespace

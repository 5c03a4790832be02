/*
 * Drives conversion::ApproxRow with callbacks that map a pixel index to source coordinates, then
 * compares the filled row with the same callback called pixel by pixel. Fill returns how often it
 * used the callback, so the tests hold it to both accuracy and economy. PROJ supplies the curved
 * transforms for the long rows; a plain square function serves for the shortest ones.
 */
#include "tools/conversion/approx_row.h"

#include "platform/formats/proj_classic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <numbers>
#include <vector>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Rows of plane coordinates taken back to longitude and latitude, given in
// pixels of a geographic source grid: smooth rows, a row bending hard past
// a pole, and a row running off the globe of an orthographic view.
TEST(ApproxRow, StaysWithinTheBoundOfTheExactTransformAndSkipsNothingUnconverted)
{
    static const struct {
        const char* name;
        const char* projection;
        double x0, x1, y; // the row, in projected units
        double lon0, lat0, cell; // the source grid's corner and pixel size in degrees
        int count;
        // Upper limit on what Fill may return: 600 for 6000 pixels asks for a tenfold saving,
        // while 4000 for 4000 merely forbids asking more than once per pixel on average.
        int mostCalls; // of the exact transform
    } cases[] = {
        {"plane_zone_ix", "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +ellps=GRS80 +units=m", -30000,
         30000, -20000, 139.4, 35.9, 1e-5, 6000, 600},
        {"utm_wide", "+proj=utm +zone=54 +ellps=GRS80 +units=m", 100000, 900000, 4000000, 136.0, 37.0, 1e-4, 8000,
         3000},
        {"past_the_pole", "+proj=stere +lat_0=90 +lat_ts=70 +lon_0=0 +ellps=WGS84 +units=m", -2000000, 2000000,
         20000, -180.0, 90.0, 0.01, 5000, 2500},
        {"off_the_globe", "+proj=ortho +lat_0=35 +lon_0=139 +ellps=sphere +units=m", -9000000, 9000000, 0, 0.0, 90.0,
         0.001, 4000, 4000},
    };
    for (const auto& c : cases) {
        platform::projPJ projection = platform::pj_init_plus(c.projection);
        ASSERT_NE(projection, nullptr) << c.name;
        const auto exact = [&](int k, double& u, double& v) {
            // Pixel 0 falls on x0 and pixel count - 1 on x1, so a case needs a count of at least 2
            // to avoid dividing by zero.
            const double x = c.x0 + (c.x1 - c.x0) * k / (c.count - 1);
            const platform::projLP lp = platform::pj_inv({x, c.y}, projection);
            // pj_inv answers in radians, or HUGE_VAL where the point has no inverse. That mark is
            // passed on unscaled so it stays infinite. v grows southward from lat0, as image rows
            // do.
            u = lp.u == HUGE_VAL ? HUGE_VAL : (lp.u / kDegree - c.lon0) / c.cell;
            v = lp.v == HUGE_VAL ? HUGE_VAL : (c.lat0 - lp.v / kDegree) / c.cell;
        };
        std::vector<double> u(c.count), v(c.count);
        conversion::ApproxRow row;
        const int calls = row.Fill(c.count, 0.01, exact, u.data(), v.data());
        EXPECT_LE(calls, c.mostCalls) << c.name;
        int unconverted = 0;
        for (int k = 0; k < c.count; ++k) {
            double eu = 0, ev = 0;
            exact(k, eu, ev);
            // One infinite coordinate is enough to make the pixel unconverted, and the filled row
            // must then show it in at least one of the two values.
            if (!std::isfinite(eu) || !std::isfinite(ev)) {
                ++unconverted;
                EXPECT_FALSE(std::isfinite(u[k]) && std::isfinite(v[k])) << c.name << " pixel " << k;
                continue;
            }
            // Also fails if Fill left a convertible pixel infinite. The assertion ends the test at
            // the first bad pixel instead of reporting thousands.
            ASSERT_NEAR(u[k], eu, 0.01) << c.name << " pixel " << k;
            ASSERT_NEAR(v[k], ev, 0.01) << c.name << " pixel " << k;
        }
        // Keeps the case from passing without reaching its edge: the sphere's radius is near 6.4
        // million metres and the row runs to 9 million, so over a quarter of the pixels lie
        // outside.
        if (std::string(c.name) == "off_the_globe") {
            EXPECT_GT(unconverted, c.count / 10) << "the row reaches past the globe's edge";
        }
    }
}

TEST(ApproxRow, ShortRowsAreExact)
{
    // With three pixels u is 0, 1, 4; a straight line between the ends would put 2 in the middle,
    // so the exact comparison shows up any interpolation.
    for (const int count : {1, 2, 3}) {
        std::vector<double> u(count), v(count);
        conversion::ApproxRow row;
        const int calls = row.Fill(count, 0.01, [](int k, double& a, double& b) { a = k * k; b = -k; }, u.data(),
                                   v.data());
        EXPECT_EQ(calls, count);
        for (int k = 0; k < count; ++k)
            EXPECT_EQ(u[k], k * k);
    }
}

} // namespace

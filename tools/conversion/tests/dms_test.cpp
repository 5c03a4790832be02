/*
 * Checks the conversions between decimal degrees, separate degrees, minutes and seconds, and the
 * packed form that writes all three as one number. Sign travels apart from the parts, which stay
 * non-negative. Whole minutes get special attention because binary rounding can drop them into the
 * minute before.
 */
#include "tools/conversion/dms.h"

#include <gtest/gtest.h>

namespace {

TEST(Dms, DegreesToDms)
{
    static const struct {
        const char* name;
        double degrees;
        // The sign is -1, 0 or 1, with 0 kept for an angle of exactly zero; -35.5 becomes -1, 35,
        // 30.
        int sign, d, m;
        double s;
    } cases[] = {
        {"negative_half", -35.5, -1, 35, 30, 0.0},
        {"zero", 0.0, 0, 0, 0, 0.0},
        {"positive", 140.08785504166667, 1, 140, 5, 16.27815},
    };
    for (const auto& c : cases) {
        // No case expects -9, so an output left unset is noticed.
        int d = -9, m = -9, sign = -9;
        double s = -9;
        conversion::DegreesToDms(c.degrees, d, m, s, sign);
        EXPECT_EQ(sign, c.sign) << c.name;
        EXPECT_EQ(d, c.d) << c.name;
        EXPECT_EQ(m, c.m) << c.name;
        EXPECT_NEAR(s, c.s, 1e-8) << c.name;
    }
}

TEST(Dms, PackedDmsToDegrees)
{
    static const struct {
        const char* name;
        // Degrees times 10000 plus minutes times 100 plus seconds: 1400516.27815 reads as 140, 05
        // and 16.27815.
        double packed;
        double degrees;
        int sign, d, m;
        double s;
    } cases[] = {
        {"longitude", 1400516.27815, 140.0878550, 1, 140, 5, 16.27815},
        {"negative_latitude", -360613.58925, -36.1037748, -1, 36, 6, 13.58925},
        // Whole minutes, where the fraction of value / 10000 falls just below
        // the minute and would read as 1 minute 99.99999 seconds.
        {"whole_minutes", 200200.0, 20.0 + 2.0 / 60, 1, 20, 2, 0.0},
        {"zone_origin", 1321000.0, 132.0 + 10.0 / 60, 1, 132, 10, 0.0},
        {"below_one_degree", 3000.0, 0.5, 1, 0, 30, 0.0},
    };
    for (const auto& c : cases) {
        double degrees = 0.0, s = 0.0;
        int sign = 0, d = 0, m = 0;
        conversion::PackedDmsToDegrees(c.packed, degrees, sign, d, m, s);
        // The expected degrees above are rounded to seven decimals, so half a unit of the last one
        // is allowed.
        EXPECT_NEAR(degrees, c.degrees, 5e-8) << c.name;
        EXPECT_EQ(sign, c.sign) << c.name;
        EXPECT_EQ(d, c.d) << c.name;
        EXPECT_EQ(m, c.m) << c.name;
        EXPECT_NEAR(s, c.s, 1e-8) << c.name;
    }
}

TEST(Dms, PackedDmsReadsEveryWholeMinute)
{
    // Every minute of 135 degrees, 8100 values, since which of them round downward cannot be told
    // by looking. Degree 20 and minute 2 give 200200.
    for (int d = 20; d <= 154; ++d) {
        for (int m = 0; m < 60; ++m) {
            double degrees = 0.0, s = 0.0;
            int sign = 0, dd = 0, mm = 0;
            conversion::PackedDmsToDegrees(d * 10000.0 + m * 100.0, degrees, sign, dd, mm, s);
            ASSERT_EQ(mm, m) << d << "°" << m << "'";
            ASSERT_NEAR(degrees, d + m / 60.0, 1e-12) << d << "°" << m << "'";
        }
    }
}

TEST(Dms, SplitDegreesMinutesSeconds)
{
    int d = 0, m = 0;
    double s = 0.0;
    // The sum is not exact in binary, so the seconds are compared within a tolerance while degrees
    // and minutes must match.
    conversion::SplitDegreesMinutesSeconds(36.0 + 6.0 / 60 + 13.58925 / 3600, d, m, s);
    EXPECT_EQ(d, 36);
    EXPECT_EQ(m, 6);
    EXPECT_NEAR(s, 13.58925, 1e-9);
}

} // namespace

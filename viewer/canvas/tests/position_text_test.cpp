/*
 * Checks the coordinate texts shown for a position, in degrees, minutes and seconds or as plain
 * world coordinates. The DMS values are run through the split, the single-angle text, the pair
 * text and the CImageObj variant, which must all agree on rounding and carrying. DegToDms is
 * tested apart, because it returns unrounded seconds.
 */
#include "viewer/canvas/position_text.h"

#include "viewer/layer/image_obj.h"

#include <gtest/gtest.h>

namespace {

// Longitude degrees are padded to three places, latitude degrees and minutes to two. For
// 139.767125 the fraction gives 46.0275 minutes, and 0.0275 * 60 = 1.65 seconds. Only values above
// zero get E or N, hence W and S for 0.
TEST(PositionText, DegreesMinutesSeconds)
{
    static const struct {
        const char* name;
        double lon;
        double lat;
        const char* text;
    } cases[] = {
        {"east_north", 139.5, 35.25, "E139ﾟ30' 0.00\", N35ﾟ15' 0.00\""},
        {"west", -139.5, 35.25, "W139ﾟ30' 0.00\", N35ﾟ15' 0.00\""},
        {"south", 139.5, -35.25, "E139ﾟ30' 0.00\", S35ﾟ15' 0.00\""},
        {"zero_counts_as_west_and_south", 0.0, 0.0, "W  0ﾟ 0' 0.00\", S 0ﾟ 0' 0.00\""},
        {"seconds", 139.767125, 35.681236, "E139ﾟ46' 1.65\", N35ﾟ40'52.45\""},
        // 139.7 splits into 41' 59.999...": the text carries instead of showing 60.00.
        {"seconds_round_up_into_minutes", 139.7, 35.1, "E139ﾟ42' 0.00\", N35ﾟ 6' 0.00\""},
        {"minutes_carry_into_degrees", 139.99999999, 35.5, "E140ﾟ 0' 0.00\", N35ﾟ30' 0.00\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLonLatDms(c.lon, c.lat), c.text) << c.name;
}

// Every DMS text of the program rounds and carries alike; none reads 60.
TEST(PositionText, EveryDmsTextRoundsAndCarriesAlike)
{
    // Each angle is used both as longitude and as latitude, even 139.7, so the formatters must not
    // reject or clamp by range. For 139.999999 the seconds are 59.9964, which round to 60.00 and
    // carry through the minutes to 140 degrees.
    static const struct {
        const char* name;
        double deg;
        DmsParts parts;
        const char* asLongitude;
        const char* asLatitude;
    } cases[] = {
        {"seconds_round_into_minutes", 139.7, {139, 42, 0.0}, "E139ﾟ42' 0.00\"", "N139ﾟ42' 0.00\""},
        {"minutes_carry_into_degrees", 139.999999, {140, 0, 0.0}, "E140ﾟ 0' 0.00\"", "N140ﾟ 0' 0.00\""},
        {"latitude_carries", 35.999999, {36, 0, 0.0}, "E 36ﾟ 0' 0.00\"", "N36ﾟ 0' 0.00\""},
        {"negative", -35.5, {35, 30, 0.0}, "W 35ﾟ30' 0.00\"", "S35ﾟ30' 0.00\""},
        {"zero", 0.0, {0, 0, 0.0}, "W  0ﾟ 0' 0.00\"", "S 0ﾟ 0' 0.00\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parts hold the magnitude only; for -35.5 the sign survives just as the letter W or S
        // in the texts.
        const DmsParts parts = DmsForDisplay(c.deg);
        EXPECT_EQ(parts.d, c.parts.d);
        EXPECT_EQ(parts.m, c.parts.m);
        EXPECT_DOUBLE_EQ(parts.s, c.parts.s);
        EXPECT_EQ(FormatDmsAngle(c.deg, true), c.asLongitude);
        EXPECT_EQ(FormatDmsAngle(c.deg, false), c.asLatitude);
        std::string lon;
        std::string lat;
        CImageObj::FormatLonLatDms(c.deg, c.deg, lon, lat);
        EXPECT_EQ(lon, c.asLongitude);
        EXPECT_EQ(lat, c.asLatitude);
        EXPECT_EQ(FormatLonLatDms(c.deg, c.deg), std::string(c.asLongitude) + ", " + c.asLatitude);
    }
}

TEST(PositionText, DegToDmsDropsTheSign)
{
    static const struct {
        const char* name;
        double deg;
        int d;
        int m;
        double s;
    } cases[] = {
        {"positive", 139.5, 139, 30, 0.0},
        {"negative", -35.25, 35, 15, 0.0},
        {"with_seconds", 35.681236, 35, 40, 52.4496},
    };
    for (const auto& c : cases) {
        // No case expects -1, so an output left unwritten shows up as a failure.
        int d = -1;
        int m = -1;
        double s = -1;
        EXPECT_EQ(DegToDms(c.deg, &d, &m, &s), TRUE) << c.name;
        EXPECT_EQ(d, c.d) << c.name;
        EXPECT_EQ(m, c.m) << c.name;
        // The seconds stay unrounded here, 52.4496 where the display text reads 52.45; the
        // tolerance only absorbs floating-point error.
        EXPECT_NEAR(s, c.s, 1e-6) << c.name;
    }
}

// An empty projection string and a projected system give whole numbers, rounded and not truncated:
// -7.6 becomes -8 and 385000.6 becomes 385001. A geographic system gives six decimals.
TEST(PositionText, WorldTextByKindOfSystem)
{
    static const struct {
        const char* name;
        const char* proj4;
        double x;
        double y;
        const char* text;
    } cases[] = {
        {"plain", "", 5.4, -7.6, "  5,  -8"},
        {"geographic", "+proj=longlat +ellps=GRS80 +no_defs", 139.5, 35.25, "139.500000, 35.250000"},
        {"projected", "+proj=utm +zone=54 +ellps=GRS80", 385000.6, 3950000.4, "385001, 3950000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatWorldText(c.x, c.y, c.proj4), c.text) << c.name;
}

} // namespace

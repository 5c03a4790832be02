/*
 * Checks that a point is named by the south-west corner of its one-degree cell and by two opposite
 * corners of its five-degree group, and that a non-finite coordinate gives an empty name.
 */
#include "geodata/alos_tile_names.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(AlosTileNames, TileAndGroupOfAPoint)
{
    static const struct {
        const char* name;
        double lat;
        double lon;
        const char* tile;
        const char* group;
    } cases[] = {
        {"tokyo", 35.6, 139.7, "N035E139", "N035E135_N040E140"},
        {"south_west_quadrant", -0.5, -71.5, "S001W072", "S005W075_N000W070"},
        {"on_the_origin", 0, 0, "N000E000", "N000E000_N005E005"},
        {"group_corner_belongs_north_east", 40, 140, "N040E140", "N040E140_N045E145"},
        {"far_south_west", -84.5, -179.5, "S085W180", "S085W180_S080W175"},
        {"just_west_of_greenwich", 51.5, -0.1, "N051W001", "N050W005_N055E000"},
    };
    // Negative coordinates round down, not towards zero: latitude -0.5 gives S001, and its group
    // runs from S005 to N000.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AlosTileName(row.lat, row.lon), row.tile);
        EXPECT_EQ(AlosGroupName(row.lat, row.lon), row.group);
    }
    EXPECT_EQ(AlosTileName(std::nan(""), 10), "");
    EXPECT_EQ(AlosGroupName(10, INFINITY), "");
}

} // namespace

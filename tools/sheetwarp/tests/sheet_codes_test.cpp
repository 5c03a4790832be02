// Tile codes, tile bounds, candidate selection and the record split of the
// three output grids.
#include "tools/sheetwarp/gsi_rast_grid_maps.h"
#include "tools/sheetwarp/gsi_rast_ll_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace sheetwarp {
namespace {

// Bounds are listed as west, north, east, south. For mesh 533977, 53 / 1.5 gives 35 degrees 20
// minutes and 39 + 100 gives 139 degrees; the digits 7 and 7 add 35 minutes north and 52.5 minutes
// east, so the south-west corner is 35 + 11/12, 139.875. Grid codes also name that corner:
// p043p391 in units of 10 km is 430000, 3910000. A minus part works alike, so m010 starts at
// -100000 and m001 ends at 0.
TEST(SheetCodes, ParseSheetCodeGivesTileBounds)
{
    static const struct {
        const char* name;
        int grid; // 0 latitude/longitude, 1 UTM, 2 plane rectangular
        int zone;
        int scale;
        const char* code;
        Bounds bounds;
    } cases[] = {
        {"mesh_50k", 0, 0, 50, "533944", {139.5, 35 + 5 / 6.0, 139.75, 35 + 2 / 3.0}},
        {"mesh_25k", 0, 0, 25, "533977", {139.875, 36.0, 140.0, 35 + 11 / 12.0}},
        {"mesh_200k", 0, 0, 200, "5339", {139.0, 36.0, 140.0, 35 + 1 / 3.0}},
        {"utm_25k", 1, 54, 25, "u54p043p391", {430000, 3920000, 440000, 3910000}},
        {"utm_50k", 1, 54, 50, "u54p044p396", {440000, 3980000, 460000, 3960000}},
        {"utm_200k", 1, 54, 200, "u54p05p39", {500000, 4000000, 600000, 3900000}},
        {"plane_25k_minus", 2, 9, 25, "p09m010p000", {-100000, 10000, -90000, 0}},
        {"plane_25k_last", 2, 9, 25, "p09m001p009", {-10000, 100000, 0, 90000}},
        {"plane_50k", 2, 1, 50, "p01p018m012", {180000, -100000, 200000, -120000}},
        {"plane_200k", 2, 9, 200, "p09m01p00", {-100000, 100000, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CBaseMap> map;
        if (c.grid == 0)
            map = std::make_unique<GsiRastLLMap>();
        else if (c.grid == 1)
            map = std::make_unique<GsiRastUTMMap>();
        else
            map = std::make_unique<GsiRastS19Map>();
        // The scale comes first because it sets the tile size: the same kind of code spans 10 km
        // at 25 and 20 km at 50.
        map->SetScale(c.scale);
        map->ParseSheetCode(c.code);
        const Bounds& b = map->TileBounds();
        EXPECT_NEAR(b.west, c.bounds.west, 1e-9);
        EXPECT_NEAR(b.north, c.bounds.north, 1e-9);
        EXPECT_NEAR(b.east, c.bounds.east, 1e-9);
        EXPECT_NEAR(b.south, c.bounds.south, 1e-9);
    }
}

// The counts follow from the tile size within a block: a 100 km block holds 10 x 10 tiles of 10 km
// or 5 x 5 of 20 km, and a mesh holds 8 x 8 sheets or 4 x 4 double ones. On the minus side the
// numbers fall as the position rises: block m02 runs m020, m018 and so on to m012. The easting is
// the outer loop, so p012 follows after five northings.
TEST(SheetCodes, GroupTilesRunInTheGridsOrder)
{
    static const struct {
        const char* name;
        int grid;
        int zone;
        int scale;
        const char* block;
        std::size_t count;
        std::vector<std::string> first;
        const char* last;
        const char* folder;
    } cases[] = {
        {"plane_25k_minus_block", 2, 9, 25, "m01p00", 100, {"p09m010p000", "p09m010p001"}, "p09m001p009", "p09m01p00"},
        {"plane_50k_counts_down", 2, 1, 50, "p01m02", 25,
         {"p01p010m020", "p01p010m018", "p01p010m016", "p01p010m014", "p01p010m012", "p01p012m020"},
         "p01p018m012", "p01p01m02"},
        {"utm_25k", 1, 54, 25, "p04p39", 100, {"u54p040p390", "u54p040p391"}, "u54p049p399", "u54p04p39"},
        {"utm_50k", 1, 54, 50, "p04p39", 25, {"u54p040p390", "u54p040p392"}, "u54p048p398", "u54p04p39"},
        {"mesh_50k_even_digits", 0, 0, 50, "5339", 16, {"533900", "533902", "533904", "533906", "533920"}, "533966", "5339"},
        {"mesh_25k", 0, 0, 25, "5339", 64, {"533900", "533901"}, "533977", "5339"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CBaseMap> map;
        if (c.grid == 0)
            map = std::make_unique<GsiRastLLMap>();
        else if (c.grid == 1)
            map = std::make_unique<GsiRastUTMMap>();
        else
            map = std::make_unique<GsiRastS19Map>();
        // Block names carry no zone, yet the tile codes and folders do, so a grid map must know
        // its zone before it lists tiles.
        if (c.grid != 0) {
            ASSERT_TRUE(map->InitProjection(c.zone));
        }
        map->SetScale(c.scale);
        const std::vector<std::string> tiles = map->GroupTiles(c.block);
        ASSERT_EQ(tiles.size(), c.count);
        for (std::size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(tiles[i], c.first[i]);
        EXPECT_EQ(tiles.back(), c.last);
        const std::string folder = map->GroupFolder(c.block);
        // Only the ending is compared, which leaves the leading part of the folder open.
        EXPECT_EQ(folder.substr(folder.size() - std::strlen(c.folder)), c.folder);
        // Zero belongs to the plus side; the last tile west or south of the axis is m001 or, at 20
        // km, m002.
        for (const std::string& t : tiles)
            EXPECT_TRUE(t.find("m000") == std::string::npos) << t;
    }
}

// One mesh gives a 3 x 3 set. The last two digits, the longitude, change slowest and the first
// two, the latitude, fastest, so the chosen mesh stands in the middle at index 4.
TEST(SheetCodes, SelectSheetsKeepsTheMeshAndItsNeighbours)
{
    GsiRastLLMap map;
    std::vector<std::string> codes;
    map.SelectSheets({"5339"}, codes);
    const std::vector<std::string> expected = {"5238", "5338", "5438", "5239", "5339",
                                               "5439", "5240", "5340", "5440"};
    EXPECT_EQ(codes, expected);
}

TEST(SheetCodes, SelectSheetsOfProjectedGridsMeetTheMesh)
{
    GsiRastUTMMap utm;
    ASSERT_TRUE(utm.InitProjection(54));
    std::vector<std::string> codes;
    utm.SelectSheets({"5339"}, codes);
    // 5339 lies around easting 300-500 km, northing 3,900-4,000 km of zone 54.
    for (const char* block : {"p03p39", "p04p39"})
        EXPECT_NE(std::find(codes.begin(), codes.end(), block), codes.end()) << block;
    // In a name such as p03p39 the northing digits start at index 4. Blocks up to two rows from 39
    // are accepted, so the test fixes the two that must be present without fixing the exact
    // margin.
    for (const std::string& code : codes)
        EXPECT_TRUE(code.substr(4) == "37" || code.substr(4) == "38" || code.substr(4) == "39"
                    || code.substr(4) == "40" || code.substr(4) == "41")
            << code;
}

// A zone number can be accepted and still have no blocks, as 56 shows, so success of
// InitProjection does not promise tiles. The plane systems are numbered 1 to 19, which makes 20 an
// error.
TEST(SheetCodes, ZonesOutsideTheGridsHaveNoBlocks)
{
    GsiRastUTMMap utm;
    ASSERT_TRUE(utm.InitProjection(56));
    EXPECT_TRUE(utm.ZoneBlocks().empty());
    ASSERT_TRUE(utm.InitProjection(55));
    EXPECT_EQ(utm.ZoneBlocks().size(), 12u);
    GsiRastS19Map plane;
    EXPECT_FALSE(plane.InitProjection(20));
    ASSERT_TRUE(plane.InitProjection(18));
    EXPECT_EQ(plane.ZoneBlocks(), std::vector<std::string>{"p00p00"});
}

// Empty fields must keep their place, or later columns would shift: in "a,,b" the b stays at index
// 2. The same map serves all cases, so the second one also shows that this b is gone.
TEST(SheetCodes, SplitListRecordKeepsPositionsAndClearsOldFields)
{
    GsiRastLLMap map;
    static const struct {
        const char* name;
        const char* line;
        std::vector<std::string> fields;
    } cases[] = {
        {"empty_middle", "a,,b", {"a", "", "b", ""}},
        {"trailing_comma", "a,b,", {"a", "b", "", ""}},
        {"carriage_return", "a,b\r", {"a", "b", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map.SplitListRecord(c.line);
        for (std::size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(map.Field(static_cast<int>(i)), c.fields[i]) << i;
    }

    // A short line after a long one keeps nothing of the long one.
    std::string longLine;
    // Each field's text equals its index, so a shifted split would show at once in field 79.
    for (int i = 0; i < 90; ++i)
        longLine += std::to_string(i) + ",";
    map.SplitListRecord(longLine);
    EXPECT_EQ(map.Field(79), "79");
    map.SplitListRecord("x,y");
    EXPECT_EQ(map.Field(0), "x");
    EXPECT_EQ(map.Field(1), "y");
    for (int i = 2; i < kRecordFieldCount; ++i)
        EXPECT_EQ(map.Field(i), "") << i;
}

// The folder and the letter case do not matter, but the whole name does: KANRI3.CSV shares the
// first letters and still gives 0.
TEST(SheetCodes, IndexKindFromTheListTitle)
{
    static const struct {
        const char* path;
        int kind;
    } cases[] = {
        {"a/KANRI.CSV", 1}, {"a/kanri2k.csv", 2}, {"Kanri2KN.CSV", 3}, {"b/KANRI2KW.CSV", 4},
        {"KANRI2KZ.csv", 5}, {"a/KANRI3.CSV", 0}, {"list.csv", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CBaseMap::DetectIndexKind(c.path), c.kind) << c.path;
}

// The last two digits plus 100 are the west edge in degrees, and the UTM zone is that edge / 6,
// rounded down, plus 31. For 5339, 139 / 6 gives 23 and so zone 54. Mesh 3926 tests the boundary:
// 126 / 6 is exactly 21, and the edge already counts to zone 52.
TEST(SheetCodes, MeshZoneOfTheWestEdge)
{
    EXPECT_EQ(GsiRastLLMap::MeshZone("5339"), 54);
    EXPECT_EQ(GsiRastLLMap::MeshZone("3622"), 51);
    EXPECT_EQ(GsiRastLLMap::MeshZone("3926"), 52);
    EXPECT_EQ(GsiRastLLMap::MeshZone("6445"), 55);
}

} // namespace
} // namespace sheetwarp

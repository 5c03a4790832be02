/*
 * Pins the catalogue against a second, hand-kept copy and checks the lookups by name and by index.
 * Any change to a row, its order or the row count must be made in both places. The class name is
 * the one column that is not compared.
 */
#include "viewer/layers/defined_layer_catalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(DefinedLayerCatalog, RowsInTableOrder)
{
    static const struct {
        int index;
        const char* name;
        int level;
        int epsg;
        bool takesLevel;
    } expected[] = {
        {0, "日本索引図", 1, 4612, false},
        {36, "世界索引図", 6, 3857, false},
        {1, "20万緯度経度地形図CD", 1, 4612, false},
        {2, "5万緯度経度地形図CD", 1, 4612, false},
        {3, "25000緯度経度地形図CD", 1, 4612, false},
        {4, "20万UTM地形図CD", 1, -1, false},
        {5, "5万UTM地形図CD", 1, -1, false},
        {6, "25000UTM地形図CD", 1, -1, false},
        {7, "20万平面直角地形図CD", 1, -1, false},
        {8, "5万平面直角地形図CD", 1, -1, false},
        {9, "25000平面直角地形図CD", 1, -1, false},
        {10, "25000地形図", 1, 4612, false},
        {11, "25000彩色地形図", 1, 4301, false},
        {12, "電子国土", 3, 4612, true},
        {30, "地理院地図", 3, 3857, true},
        {31, "地理院オルソ画像", 1, 3857, true},
        {38, "5M段彩標高図", 4, 4612, false},
        {13, "10M段彩標高図", 4, 4612, false},
        {14, "50M段彩標高図", 1, 4612, false},
        {15, "250M段彩標高図", 1, 4612, false},
        {16, "1KM段彩標高図", 1, 4612, false},
        {17, "SRTM90M段彩標高図", 6, 4326, false},
        {37, "ALOS30M段彩標高図", 6, 3857, false},
        {18, "Google Map Raster", 4, 3857, true},
        {19, "Google Map Vector", 4, 3857, true},
        {20, "Yahoo Map Japan Raster", 6, 3857, true},
        {21, "Yahoo Map Japan Vector", 6, 3857, true},
        {22, "Yahoo Map Japan Hybrid", 6, 3857, true},
        {23, "Yahoo Map World Raster", 2, 3857, true},
        {24, "Yahoo Map World Vector", 2, 3857, true},
        {25, "Yahoo Map World Hybrid", 2, 3857, true},
        {26, "Bing Map Japan Raster", 6, 3857, true},
        {27, "Bing Map Japan Vector", 6, 3857, true},
        {28, "Bing Map Japan Hybrid", 6, 3857, true},
        {29, "LandsatETM", 6, 4326, false},
        {32, "Gaode Map Vector", 6, 3857, true},
        {33, "Baidu Map Vector", 6, 3857, true},
        {35, "Open Street Map", 6, 3857, true},
    };
    // Stops on a size mismatch, because the loop below subscripts both tables with the same row
    // number.
    ASSERT_EQ(DefinedLayerCatalog.size(), std::size(expected));
    std::set<int> indexes;
    for (std::size_t row = 0; row < std::size(expected); ++row) {
        const auto& want = expected[row];
        const DefinedLayerRow& got = DefinedLayerCatalog[row];
        // The index and name checks report the row number, as a wrong name would be a poor label;
        // the later checks use the expected name.
        EXPECT_EQ(got.index, want.index) << "row " << row;
        EXPECT_STREQ(got.name, want.name) << "row " << row;
        EXPECT_EQ(got.initialLevel, want.level) << want.name;
        EXPECT_EQ(got.epsg, want.epsg) << want.name;
        EXPECT_EQ(got.takesLevel, want.takesLevel) << want.name;
        indexes.insert(got.index);
    }
    // The set drops duplicates, so 38 members mean no index is used twice. Together with the
    // lowest being 0, the highest 38 and 34 absent, this proves that each other number in 0..38
    // has its row: 39 numbers less one gap is 38.
    EXPECT_EQ(indexes.size(), 38u) << "every index has one row";
    EXPECT_EQ(indexes.count(34), 0u);
    EXPECT_EQ(*indexes.begin(), 0);
    EXPECT_EQ(*indexes.rbegin(), 38);
}

TEST(DefinedLayerCatalog, Lookups)
{
    // The entry with a trailing space shows that names are not trimmed before the comparison.
    static const struct {
        const char* name;
        int index;
    } byName[] = {
        {"世界索引図", 36},
        {"日本索引図", 0},
        {"Open Street Map", 35},
        {"open street map", -1},     // exact, case-sensitive
        {"ETOPO1索引図", -1},        // a legacy name is not in the table
        {"地理院地図 ", -1},
        {"", -1},
    };
    for (const auto& c : byName)
        EXPECT_EQ(DefinedLayerIndexOf(c.name), c.index) << c.name;

    // Index 34 is the gap inside the range, 39 and -1 lie just outside it; all three must give -1.
    // The others have levels that differ from each other, so a lookup returning a fixed level
    // would fail.
    static const struct {
        int index;
        int level;
    } byIndex[] = {{36, 6}, {12, 3}, {23, 2}, {34, -1}, {39, -1}, {-1, -1}};
    for (const auto& c : byIndex)
        EXPECT_EQ(DefinedLayerInitialLevel(c.index), c.level) << "index " << c.index;
}

} // namespace

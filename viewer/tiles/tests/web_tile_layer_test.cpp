/*
 * Exercises the layers built on CWebTileLayer: start values, levels and zooms, keys near borders
 * and beyond the map, overrides from the ini file, scale tables and lists of cache files. Layers
 * come either from the factory through Make or from their constructors. Points are mostly given in
 * tiles: 256 * GroundResolution is the side of a tile in world units, and half of MapSize *
 * GroundResolution is the distance from the centre to the edge, so expected columns and rows can
 * be read off the numbers.
 */
#include "viewer/tiles/web_tile_layer.h"

#include "platform/testing/test_hooks.h"
#include "viewer/layers/defined_layer_catalog.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/tiles/services/bing_tile_layer.h"
#include "viewer/tiles/services/gsi_map.h"
#include "viewer/tiles/services/gsi_ort.h"
#include "viewer/tiles/services/osm_vector.h"
#include "viewer/tiles/tests/tile_fixture.h"
#include "viewer/tiles/services/tile_layers.h"

#include <cmath>
#include <functional>
#include <memory>

namespace {

using tiletest::TileTest;

// Builds a predefined layer through the factory and hands it on as a CWebTileLayer. A missing
// layer or one of another class gives null.
std::unique_ptr<CWebTileLayer> Make(int index, int level)
{
    LayerFactory factory;
    RegisterTileLayers(factory);
    std::unique_ptr<CImageObj> layer = factory.CreateDefinedLayer(index, level);
    auto* tile = dynamic_cast<CWebTileLayer*>(layer.get());
    if (!tile)
        return nullptr;
    // Ownership is let go only after the cast has succeeded, so that a layer of another class is
    // still destroyed by the first pointer.
    layer.release();
    return std::unique_ptr<CWebTileLayer>(tile);
}

TEST_F(TileTest, MembersStartWithTheirValuesAndLevelsMapToZooms)
{
    // First zoom plus level count less one is 18 in each row (4 + 15 - 1, 5 + 14 - 1, 6 + 13 - 1),
    // which is why the last level is expected at zoom 18 throughout.
    static const struct {
        const char* name;
        int index;
        int levelCount, firstZoom;
        const char* cache;
        const char* type;
        int wrap;
    } cases[] = {
        {"Open Street Map", 35, 15, 4, "OSMV", "png", 1},
        {"地理院地図", 30, 14, 5, "GsiMapV", "png", 0},
        {"地理院オルソ画像", 31, 13, 6, "GsiOrtR", "jpg", 0},
        {"Bing Map Japan Raster", 26, 15, 4, "BingMapR", "jpg", 0},
        {"Bing Map Japan Vector", 27, 15, 4, "BingMapV", "jpg", 0},
        {"Bing Map Japan Hybrid", 28, 15, 4, "BingMapH", "jpg", 0},
        {"Gaode Map Vector", 32, 15, 4, "GaodeV", "png", 0},
    };
    for (const auto& c : cases) {
        auto layer = Make(c.index, 1);
        ASSERT_TRUE(layer) << c.name;
        EXPECT_EQ(layer->Name, c.name);
        EXPECT_EQ(DefinedLayerIndexOf(layer->Name), c.index) << c.name;
        EXPECT_EQ(layer->GetLevelCount(), c.levelCount) << c.name;
        EXPECT_EQ(layer->ZoomLevel, c.firstZoom) << c.name;
        EXPECT_EQ(layer->SavePath, MapData() + c.cache) << c.name;
        EXPECT_EQ(layer->FileType, c.type) << c.name;
        EXPECT_EQ(layer->WrapAround, c.wrap) << c.name;
        EXPECT_EQ(layer->EPSG, 3857) << c.name;
        // World units per pixel: at zoom 4 the equator is spread over 4096 pixels, about 9783.94
        // metres each.
        EXPECT_DOUBLE_EQ(layer->GroundResolution, tiles::kEquatorLength / std::ldexp(256.0, c.firstZoom)) << c.name;
        EXPECT_DOUBLE_EQ(layer->PixelsPerUnitX, 1.0 / layer->GroundResolution) << c.name;
        layer->SetLevel(c.levelCount);
        EXPECT_EQ(layer->ZoomLevel, 18) << c.name;
        EXPECT_EQ(layer->MaxCol, (1 << 18) - 1) << c.name;
        // A stored level the layer does not have stays inside its range.
        layer->SetLevel(99);
        EXPECT_EQ(layer->GetLevel(), c.levelCount) << c.name;
        EXPECT_EQ(layer->ZoomLevel, 18) << c.name;
        layer->SetLevel(0);
        EXPECT_EQ(layer->GetLevel(), 1) << c.name;
    }
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

// The background brings its GCJ flag into the view; the next one its own.
TEST_F(TileTest, ChinaBackgroundsTurnTheViewsGcjFlagOnAndOthersOff)
{
    static const struct {
        const char* name;
        int index;
        int gcj;
    } cases[] = {
        {"Gaode", 32, 1}, {"Open Street Map after Gaode", 35, 0}, {"Baidu", 33, 1}, {"GSI map after Baidu", 30, 0},
    };
    // The cases share one canvas and depend on their order: the 0 expected for Open Street Map
    // proves something only because Gaode has left a 1 there.
    for (const auto& c : cases) {
        auto layer = Make(c.index, 1);
        ASSERT_TRUE(layer) << c.name;
        layer->AttachView(&canvas_);
        EXPECT_EQ(canvas_.GCJ, c.gcj) << c.name;
    }
}

TEST_F(TileTest, ExtentsAreTheProjectedCorners)
{
    auto gsi = Make(30, 1);
    double west = 122, north = 46, east = 154, south = 20;
    CImageObj::LonLatToProj(gsi->Proj4.c_str(), &west, &north);
    CImageObj::LonLatToProj(gsi->Proj4.c_str(), &east, &south);
    EXPECT_DOUBLE_EQ(gsi->ExtentWest, west);
    EXPECT_DOUBLE_EQ(gsi->ExtentNorth, north);
    EXPECT_DOUBLE_EQ(gsi->ExtentEast, east);
    EXPECT_DOUBLE_EQ(gsi->ExtentSouth, south);
    auto osm = Make(35, 1);
    EXPECT_NEAR(osm->ExtentEast, 20037508.342789244, 1e-6);
    EXPECT_NEAR(osm->ExtentWest, -20037508.342789244, 1e-6);
}

TEST_F(TileTest, WorldEdgeRoundingKeepsBordersTowardsTheMeridianAndThePoles)
{
    COSMVector osm(1); // zoom 4, 16 x 16 tiles
    // On a border this rounding steps back towards the centre. Eight tiles east is pixel 4096,
    // which would be column 16 and becomes 15. Two tiles east is the border of columns 9 and 10
    // and counts as 9; two tiles west is that of 5 and 6 and counts as 6.
    const double tile = 256 * osm.GroundResolution;
    static const struct {
        const char* name;
        double tilesX, tilesY; // in tiles from the centre, east and north
        const char* key;
    } cases[] = {
        {"east edge of the world", 8, 0.5, "15_7"},
        {"west edge of the world", -8, 0.5, "0_7"},
        {"border east of the meridian", 2, 0.5, "9_7"},
        {"border west of the meridian", -2, 0.5, "6_7"},
        {"border north of the equator", 0.5, 2, "8_5"},
        {"border south of the equator", 0.5, -2, "8_10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(osm.GetMeshKey(c.tilesX * tile, c.tilesY * tile), c.key) << c.name;
}

TEST_F(TileTest, BoundaryNudgeRoundingMovesPointsJustBeforeABorder)
{
    CGSIMap gsi(1);
    const double tile = 256 * gsi.GroundResolution;
    const double half = gsi.MapSize / 2 * gsi.GroundResolution;
    // 28_12 lies west and north of the centre of the pyramid (16_16).
    const double left = 28 * tile - half, top = half - 12 * tile;
    // The nudge is a thousandth of a tile: 28.9999 becomes 29.0009 and moves on to column 29,
    // while 12.99 becomes 12.991 and stays in row 12. Folder 2_1 covers columns 20 to 29 and rows
    // 10 to 19, so it is the same in these cases.
    static const struct {
        const char* name;
        double dx, dy; // tiles from the top-left corner of 28_12, east and south
        const char* key;
        const char* folder;
    } cases[] = {
        {"inside", 0.5, 0.5, "28_12", "2_1"},
        {"on the west and north borders", 0, 0, "28_12", "2_1"},
        {"a ten-thousandth before the east border", 0.9999, 0.5, "29_12", "2_1"},
        {"a hundredth before the south border", 0.5, 0.99, "28_12", "2_1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gsi.GetMeshKey(left + c.dx * tile, top - c.dy * tile), c.key) << c.name;
        EXPECT_EQ(gsi.GetMeshGroupKey(left + c.dx * tile, top - c.dy * tile), c.folder) << c.name;
    }
}

TEST_F(TileTest, KeysAtPointsClampRowsAndWrapColumns)
{
    COSMVector osm(1);
    const double tile = 256 * osm.GroundResolution;
    const double half = osm.MapSize / 2 * osm.GroundResolution;
    double x = 0, y = 0;
    // North and south of the map.
    EXPECT_EQ(osm.GetMeshKeyAt(0.5 * tile, half + 3 * tile), "8_0");
    // Three tiles beyond the edges are rows -3 and 19, clamped to 0 and 15.
    EXPECT_EQ(osm.GetMeshKeyAt(0.5 * tile, -half - 3 * tile), "8_15");
    // 370 degrees east of the meridian is 10 degrees east.
    x = 10;
    y = 35;
    CImageObj::LonLatToProj(osm.Proj4.c_str(), &x, &y);
    const std::string tenEast = osm.GetMeshKeyAt(x, y);
    // Twice half is the width of the world, so the column moves by 16 and is wrapped back.
    EXPECT_EQ(osm.GetMeshKeyAt(x + 2 * half, y), tenEast);
    EXPECT_EQ(osm.GetMeshKeyAt(x - 2 * half, y), tenEast);

    // Squares of keys beyond the antimeridian lie where the view shows them.
    double left = 0, top = 0, right = 0, bottom = 0;
    // Column 16 is not wrapped here: its left edge is where column 15 ends, at the eastern edge of
    // the world.
    ASSERT_TRUE(osm.GetMeshBounds("16_3", &left, &top, &right, &bottom));
    EXPECT_NEAR(left, half, 1e-6);
    EXPECT_NEAR(right, half + tile, 1e-6);
    EXPECT_NEAR(top, half - 3 * tile, 1e-6);
    EXPECT_FALSE(osm.SelectMesh("sixteen"));
}

TEST_F(TileTest, MapIniSectionOverridesBuiltInValues)
{
    // Sections are named after the layers. The values differ from the built-in ones, which shows
    // what a layer takes over and what it ignores.
    WriteIni("[Open Street Map]\nURL=http://a.tiles.test/osm/\nFileType=jpg\nViewCenterX=-1\nViewCenterY=40\n"
             "SavePath=/elsewhere/osm\n"
             "[地理院オルソ画像]\nFileType=png\nViewCenterX=135.5\nViewCenterY=34.7\n"
             "[Bing Map Japan Vector]\nFileType=png\nURL=http://ignored.test/\n"
             "[Bing Map Japan Raster]\nFileType=png\n");
    COSMVector osm(1);
    EXPECT_EQ(osm.UrlTemplate, "http://a.tiles.test/osm/");
    EXPECT_EQ(osm.FileType, "png") << "the layer keeps its own type";
    EXPECT_EQ(osm.SavePath, "/elsewhere/osm");
    EXPECT_EQ(osm.HasDefaultCentre, 0) << "ViewCenterX -1 counts as absent";
    EXPECT_EQ(osm.MeshCode, "14_6");

    CGSIOrt ort(1);
    EXPECT_EQ(ort.FileType, "png");
    EXPECT_EQ(ort.HasDefaultCentre, 1);
    int px = 0, py = 0;
    // Latitude comes before longitude in this call. At zoom 6 the tile is 56_25, in folder 5_2.
    tiles::LonLatToTilePixel(34.7, 135.5, ort.ZoomLevel, tiles::kJapanClamp, &px, &py);
    EXPECT_EQ(ort.MeshCode, tiles::TileKey(px / 256, py / 256));
    EXPECT_EQ(ort.CachePath(56, 25), MapData() + "GsiOrtR/R6/5_2/56_25.png");

    // This layer picks its type by zoom and ignores the section's png: level 10 is the last with
    // jpg, level 11 the first with png.
    CBingVector vector(10);
    EXPECT_EQ(vector.FileType, "jpg") << "zoom 13";
    vector.SetLevel(11);
    EXPECT_EQ(vector.FileType, "png") << "zoom 14";
    CBingPhoto photo(1);
    EXPECT_EQ(photo.FileType, "png");
}

TEST_F(TileTest, LevelScalesFollowTheScreenAndBandsPickLevels)
{
    COSMVector osm(3);
    CGSIMap gsi(3);
    EXPECT_EQ(osm.FitLevelToScale(1000), 0) << "no table yet";
    EXPECT_EQ(osm.GetMaxScale(), 0);
    EXPECT_EQ(gsi.GetMinScale(), 0);
    // BuildLevelScales takes the dots per inch from the output device context and leaves the table
    // empty without one.
    canvas_.SetOutputDC(canvas_.GetWindowDC());
    osm.AttachView(&canvas_);
    osm.BuildLevelScales(&canvas_);
    gsi.AttachView(&canvas_);
    gsi.BuildLevelScales(&canvas_);
    ASSERT_EQ(osm.LevelScales.size(), 15u);
    ASSERT_EQ(gsi.LevelScales.size(), 14u);

    // Level 1 of the OSM layer: half a centimetre either side of the centre
    // pixel at zoom 4, measured on the ground.
    const double dpi = canvas_.GetWindowDC()->LogicalDpiX();
    const double pixelsPerCm = dpi / 2.54;
    // World units are stretched away from the equator, so the 9783.94 of zoom 4 shrink with the
    // cosine of the centre's latitude to about 7950 metres on the ground.
    const double metresPerPixel = tiles::kEquatorLength / 4096 * std::cos(35.658099 * M_PI / 180);
    EXPECT_NEAR(osm.LevelScales.front(), metresPerPixel * pixelsPerCm, metresPerPixel * pixelsPerCm * 0.01);
    // FitLevelToScale looks for the band between two neighbouring entries, so the table has to
    // fall strictly. An inner entry of this layer is the mean of its own level and the one before:
    // with zoom 4 about twice zoom 5, the second entry is 1.5 times the zoom 5 value, which the
    // division below takes out.
    for (std::size_t i = 1; i < osm.LevelScales.size(); ++i)
        EXPECT_LT(osm.LevelScales[i], osm.LevelScales[i - 1]);
    // The GSI layer's level 1 is the OSM layer's level 2 (zoom 5).
    EXPECT_NEAR(gsi.LevelScales.front(), osm.LevelScales[1] / 1.5, 1.0);
    EXPECT_EQ(osm.GetMaxScale(), static_cast<int>(osm.LevelScales.front()));
    EXPECT_EQ(osm.GetMinScale(), static_cast<int>(osm.LevelScales.back()));

    const std::vector<double> bands = osm.LevelScales;
    // The scales are functions of the table, because its numbers depend on the screen's
    // resolution. A band includes its upper entry and excludes its lower one, so a scale on the
    // second entry belongs to level 2.
    static const struct {
        const char* name;
        std::function<double(const std::vector<double>&)> scale;
        int level;
    } cases[] = {
        {"above the first entry", [](const auto& b) { return b.front() * 2; }, 1},
        {"on the second entry", [](const auto& b) { return b[1]; }, 2},
        {"between the fourth and fifth", [](const auto& b) { return (b[3] + b[4]) / 2; }, 4},
        {"on the last entry", [](const auto& b) { return b.back(); }, 15},
        {"below the last entry", [](const auto& b) { return b.back() / 2; }, 15},
    };
    for (const auto& c : cases) {
        // FitLevelToScale returns 0 for the level already set, so each case starts from another
        // one.
        osm.SetLevel(c.level == 1 ? 2 : 1);
        EXPECT_EQ(osm.FitLevelToScale(c.scale(bands)), c.level) << c.name;
        EXPECT_EQ(osm.GetLevel(), c.level) << c.name;
        EXPECT_EQ(osm.FitLevelToScale(c.scale(bands)), 0) << c.name << ": the same level again";
    }
    // The GSI bands are open at both ends: a scale on an inner entry keeps the level.
    gsi.SetLevel(7);
    // Neither neighbouring band includes the entry itself, hence 0; halfway between entries 2 and
    // 3, counted from 0, lies the band of level 3.
    EXPECT_EQ(gsi.FitLevelToScale(gsi.LevelScales[2]), 0);
    EXPECT_EQ(gsi.GetLevel(), 7);
    EXPECT_EQ(gsi.FitLevelToScale((gsi.LevelScales[2] + gsi.LevelScales[3]) / 2), 3);
}

TEST_F(TileTest, ListingByKeyRangeCountsRowsOutsideWithoutPaths)
{
    COSMVector osm(1);
    const double tile = 256 * osm.GroundResolution;
    const double half = osm.MapSize / 2 * osm.GroundResolution;
    // Columns 15..16 (16 beyond the antimeridian) and rows -1..0.
    std::vector<std::string> files;
    int columns = 0, rows = 0;
    // The left edge is at column 15.5 and the right one at 16.5, the top at row -0.5 and the
    // bottom at 0.5. All four squares are counted, but row -1 adds no paths, and column 16 becomes
    // 0 in its path.
    const int count = osm.ListMeshFiles(half - 0.5 * tile, half + 0.5 * tile, half + 0.5 * tile, half - 0.5 * tile,
                                        files, &columns, &rows);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(files, (std::vector<std::string> {MapData() + "OSMV/V4/1_0/15_0.png", MapData() + "OSMV/V4/0_0/0_0.png"}));
}

TEST_F(TileTest, ListingByWalkGoesSouthRowFirstAndRepeatsEdgeRows)
{
    CGSIMap gsi(1);
    const double tile = 256 * gsi.GroundResolution;
    const double half = gsi.MapSize / 2 * gsi.GroundResolution;
    const auto x = [&](double c) { return c * tile - half; };
    const auto y = [&](double r) { return half - r * tile; };
    const std::string v5 = MapData() + "GsiMapV/V5/";

    std::vector<std::string> files;
    int columns = 0, rows = 0;
    // Columns 28.3 to 29.6 touch two tiles and rows 11.2 to 13.7 touch three; the walk starts at
    // the bottom left.
    EXPECT_EQ(gsi.ListMeshFiles(x(28.3), y(11.2), x(29.6), y(13.7), files, &columns, &rows), 6);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(files, (std::vector<std::string> {v5 + "2_1/28_13.png", v5 + "2_1/29_13.png", v5 + "2_1/28_12.png",
                                                v5 + "2_1/29_12.png", v5 + "2_1/28_11.png", v5 + "2_1/29_11.png"}));

    // A bottom edge on a border starts with the row south of it.
    files.clear();
    EXPECT_EQ(gsi.ListMeshFiles(x(28.3), y(12.5), x(28.6), y(13), files, &columns, &rows), 2);
    // Row 13.0 becomes 13.001, so 13 is the first row and 12 the second.
    EXPECT_EQ(files.front(), v5 + "2_1/28_13.png");

    // Rows above the pyramid repeat the first row.
    files.clear();
    EXPECT_EQ(gsi.ListMeshFiles(x(28.3), y(-1.5), x(28.6), y(0.5), files, &columns, &rows), 2);
    EXPECT_EQ(files, (std::vector<std::string> {v5 + "2_0/28_0.png", v5 + "2_0/28_0.png"}));
}

} // namespace

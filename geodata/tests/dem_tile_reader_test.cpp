/*
 * Checks the DEM tile reader against GeoTIFF files made for each test from small grids of known
 * values. Nearest samples are compared with what gdallocationinfo reads from the same file,
 * bilinear ones with sums worked by hand, and unusable files or outside points with kNoElevation.
 * Query points are given as fractional pixel positions, which PointAt turns into the latitude and
 * longitude the reader expects.
 */
#include "geodata/dem_tile_reader.h"

#include "geodata/elevation_settings.h"
#include "dem_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using demfixtures::Grid;

// A 4 x 4 float tile with one no-data pixel (row 1, column 1) whose value is
// not the lookup's own -9999. Pixel edges are exact binary fractions, so that
// points on them are not moved by rounding.
Grid FloatGrid()
{
    Grid grid;
    grid.values = {10.5, 11.25, 12, 13, 14, -3000, 16.5, 17, 18, 19, 20.75, 21, 22, 23, 24, 25.5};
    grid.west = 139.75;
    // North to south is 0.0625 degrees, so a pixel is 0.0625 / 4 = 0.015625 high and 0.125 / 4 =
    // 0.03125 wide.
    grid.north = 35.75;
    grid.east = 139.875;
    grid.south = 35.6875;
    grid.noData = "-3000";
    return grid;
}

// A 4 x 4 16-bit tile over the degree cell N050E010, no-data at (1, 1).
Grid Int16Grid()
{
    Grid grid;
    grid.values = {100, 110, 120, 130, 140, -32768, 160, 170, 180, 190, 200, 210, 220, 230, 240, 250};
    grid.west = 10;
    grid.north = 51;
    grid.east = 11;
    grid.south = 50;
    grid.type = "Int16";
    grid.noData = "-32768";
    return grid;
}

// Keeps the grid after its file is written, because the tests still need its bounds to place
// points and its no-data text to recognise that pixel.
struct Tile {
    Grid grid;
    DemSampleType type;
    QString name;
};

// The point at fractional pixel position (column, row) of the grid.
void PointAt(const Grid& grid, double column, double row, double* lat, double* lon)
{
    *lon = grid.west + column * (grid.east - grid.west) / grid.columns;
    *lat = grid.north - row * (grid.north - grid.south) / grid.rows;
}

class DemTileReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // Returns the path even when the tile could not be made, since a function with a result cannot
    // use ASSERT. Callers must check HasFailure() before they read the file.
    std::string Make(const Grid& grid, const QString& name)
    {
        const QString path = folder_.filePath(name);
        EXPECT_TRUE(demfixtures::MakeTile(grid, path))
            << "gdal_translate (gdal-bin) is needed to make " << name.toStdString();
        return path.toStdString();
    }

    QTemporaryDir folder_;
};

TEST_F(DemTileReaderTest, NearestEqualsGdallocationinfoAndRefusesNoData)
{
    const Tile tiles[] = {{FloatGrid(), DemSampleType::Float32, "float.tif"},
                          {Int16Grid(), DemSampleType::Int16, "int16.tif"}};
    // The no-data pixel spans columns 1 to 2, so column 2.01 is just past it and must still give a
    // value.
    static const struct {
        const char* name;
        double column;
        double row;
    } cases[] = {
        {"pixel_corner", 2, 2},
        {"inside_pixel", 0.4, 3.7},
        {"top_left_corner", 0, 0},
        {"last_pixel", 3.99, 3.99},
        {"right_of_no_data", 2.01, 1.5},
        {"on_no_data", 1.5, 1.5},
    };
    for (const Tile& tile : tiles) {
        const std::string path = Make(tile.grid, tile.name);
        ASSERT_FALSE(HasFailure());
        for (const auto& row : cases) {
            SCOPED_TRACE(tile.name.toStdString() + " " + row.name);
            double lat = 0, lon = 0;
            PointAt(tile.grid, row.column, row.row, &lat, &lon);
            double expected = 0;
            ASSERT_TRUE(demfixtures::LocationValue(QString::fromStdString(path), lat, lon, &expected))
                << "gdallocationinfo (gdal-bin) is needed";
            // The tool reports the raw sample, so the -3000 or -32768 of pixel (1, 1) is replaced
            // by the reader's own answer before comparing.
            if (expected == tile.grid.noData.toDouble())
                expected = kNoElevation;
            EXPECT_EQ(ReadDemTileSample(path, lat, lon, tile.type, 0), expected);
        }
    }
}

// A no-data neighbour spoils the result only when it carries weight. At (0, 0) its weight is zero
// and the answer is 10.5; at (0.5, 0.25) it is 0.5 * 0.25 = 0.125 and there is no elevation.
TEST_F(DemTileReaderTest, BilinearWeighsTheFourNeighbours)
{
    const Tile tiles[] = {{FloatGrid(), DemSampleType::Float32, "float.tif"},
                          {Int16Grid(), DemSampleType::Int16, "int16.tif"}};
    // Expected values worked by hand from the grids above.
    static const struct {
        const char* name;
        int tile;
        double column;
        double row;
        // Weights come from the distance to the pixel's north-west corner, not its centre. At
        // (2.25, 1.5) the fractions are 0.25 and 0.5, so 16.5 weighs 0.75 * 0.5 = 0.375 and 17
        // weighs 0.25 * 0.5 = 0.125.
        double expected;
    } cases[] = {
        {"float_inside", 0, 2.25, 1.5, 0.375 * 16.5 + 0.125 * 17 + 0.375 * 20.75 + 0.125 * 21},
        {"float_pixel_corner_is_the_sample", 0, 2, 2, 20.75},
        {"float_corner_beside_no_data", 0, 0, 0, 10.5},
        {"float_no_data_neighbour", 0, 0.5, 0.25, kNoElevation},
        {"float_on_no_data", 0, 1.25, 1.25, kNoElevation},
        {"float_last_column_uses_edge", 0, 3.5, 0.5, 0.5 * 13 + 0.5 * 17},
        {"float_last_row_uses_edge", 0, 2.5, 3.25, 0.5 * 24 + 0.5 * 25.5},
        {"int16_inside", 1, 2.5, 2.5, 0.25 * (200 + 210 + 240 + 250)},
        {"int16_no_data_neighbour", 1, 1.75, 0.5, kNoElevation},
        {"int16_last_corner", 1, 3.5, 3.5, 250},
    };
    std::string paths[2];
    for (int i = 0; i < 2; ++i)
        paths[i] = Make(tiles[i].grid, tiles[i].name);
    ASSERT_FALSE(HasFailure());
    // Beyond the last column or row the edge pixel stands in for the missing neighbour: (3.5, 0.5)
    // leaves 13 and 17 at half each, giving 15.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Tile& tile = tiles[row.tile];
        double lat = 0, lon = 0;
        PointAt(tile.grid, row.column, row.row, &lat, &lon);
        EXPECT_NEAR(ReadDemTileSample(paths[row.tile], lat, lon, tile.type, 1), row.expected, 1e-6);
    }
}

TEST_F(DemTileReaderTest, UnusableTilesAndOutsidePointsGiveNoElevation)
{
    Grid plain = FloatGrid();
    plain.options = {"-co", "PROFILE=BASELINE"}; // no GeoTIFF tags
    Grid tiled = FloatGrid();
    // TIFF block sizes must be multiples of 16, so the 4 x 4 grid sits in one padded block; the
    // file is valid and only its layout is refused.
    tiled.options = {"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"};
    const std::string floatPath = Make(FloatGrid(), "float.tif");
    const std::string plainPath = Make(plain, "plain.tif");
    const std::string tiledPath = Make(tiled, "tiled.tif");
    ASSERT_FALSE(HasFailure());

    const Grid grid = FloatGrid();
    double lat = 0, lon = 0;
    PointAt(grid, 2.5, 2.5, &lat, &lon);
    static const struct {
        const char* name;
        int file; // 0 float, 1 without tags, 2 tiled, 3 missing
        DemSampleType type;
        double column;
        // Positions run from 0 up to but not including 4: the west and north edges belong to the
        // tile, the east and south edges do not.
        double row;
    } cases[] = {
        {"no_georeferencing", 1, DemSampleType::Float32, 2.5, 2.5},
        {"tiled_layout", 2, DemSampleType::Float32, 2.5, 2.5},
        {"missing_file", 3, DemSampleType::Float32, 2.5, 2.5},
        {"other_sample_type", 0, DemSampleType::Int16, 2.5, 2.5},
        {"west_of_tile", 0, DemSampleType::Float32, -0.01, 2.5},
        {"north_of_tile", 0, DemSampleType::Float32, 2.5, -0.01},
        {"east_edge", 0, DemSampleType::Float32, 4, 2.5},
        {"south_edge", 0, DemSampleType::Float32, 2.5, 4},
    };
    const std::string paths[] = {floatPath, plainPath, tiledPath, folder_.filePath("absent.tif").toStdString()};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        PointAt(grid, row.column, row.row, &lat, &lon);
        // Repeating the edge pixel in bilinear mode must not stretch the tile: row 3.25 has a
        // value, row 4 has none in either mode.
        for (int interpolation : {0, 1})
            EXPECT_EQ(ReadDemTileSample(paths[row.file], lat, lon, row.type, interpolation), kNoElevation)
                << "interpolation " << interpolation;
    }
}

} // namespace

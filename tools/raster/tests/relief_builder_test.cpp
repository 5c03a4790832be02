/*
 * Checks the colour lookup, tile naming, relief stages, file writers and ECW hand-over, largely
 * against GDAL's tools or a plain reference computation. A builder first gets its tile, height
 * grid and colour classes. Shading then fills shade and colouring fills classColours; blending
 * combines both into blended, and the sea-level step repaints part of that, so the stages depend
 * on this order. The finish calls write tile files directly, and some tests compare those with a
 * second builder that runs the stages one by one. ECW tests swap a global writer factory and put
 * the old one back.
 */
#include "tools/raster/relief_builder.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/ecw_writer.h"
#include "tools/conversion/tests/image_test_support.h"
#include "tools/raster/mem_recompressor.h"
#include "geodata/dem_tile_reader.h"
#include "geodata/elevation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gdal.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

namespace {

using conversion_test::GdalInfo;
using conversion_test::RecordingReporter;
using conversion_test::ToolOutput;

// The table owns its classes through unique_ptr, which an initializer list cannot move from, so
// each entry is copied onto the heap. The given order is kept, because some tests need tables out
// of order.
raster::ColorClassTable Classes(std::initializer_list<raster::ColorClass> list)
{
    raster::ColorClassTable table;
    for (const auto& c : list)
        table.push_back(std::make_unique<raster::ColorClass>(c));
    return table;
}

// Each class is a value followed by red, green and blue. At 50, halfway between the classes 0 and
// 100, red rises to 50, green falls from 10 to 5 and blue rises to 25. Values outside the table
// take the colour of the nearest end; an empty table returns false.
TEST(LookupClassColor, InterpolatesBetweenEnclosingClasses)
{
    const auto table = Classes({{1000, 200, 100, 51}, {100, 100, 0, 50}, {0, 0, 10, 0}});
    struct Case {
        float value;
        raster::ClassColour expected;
    } cases[] = {
        {1000, {200, 100, 51}}, // on a class
        {100, {100, 0, 50}},
        {550, {150, 50, 50}},   // halfway: lower plus the truncated half difference
        {50, {50, 5, 25}},
        {1e6f, {200, 100, 51}}, // above the first class
        {-3, {0, 10, 0}},       // below the last
        {325, {125, 25, 50}},   // a quarter: 100 x 0.25, 1 x 0.25 truncated
    };
    for (const Case& c : cases) {
        raster::ClassColour colour;
        ASSERT_TRUE(raster::LookupClassColor(table, c.value, colour));
        EXPECT_EQ(colour.red, c.expected.red) << c.value;
        EXPECT_EQ(colour.green, c.expected.green) << c.value;
        EXPECT_EQ(colour.blue, c.expected.blue) << c.value;
    }
    raster::ClassColour colour;
    EXPECT_FALSE(raster::LookupClassColor(raster::ColorClassTable{}, 5, colour));
}

// The per-run ramp, and its stretches that rows walk, give the scan's
// colour for every value: tables out of order, with equal values, with
// classes at the ±64000 bounds, a single class; values on classes, between
// them, beyond them, NaN and infinities.
TEST(ClassColourRamp, AgreesWithTheScanOfTheTable)
{
    const struct {
        const char* name;
        raster::ColorClassTable table;
    } tables[] = {
        {"published order", Classes({{4000, 255, 255, 255}, {1500, 200, 120, 30}, {500, 60, 170, 60}, {0, 0, 0, 160}})},
        {"out of order with equal values",
         Classes({{100, 1, 2, 3}, {900, 250, 0, 9}, {100, 7, 8, 9}, {-50, 40, 40, 40}, {900, 5, 5, 5}, {300, 0, 255, 0}})},
        {"classes at the bounds", Classes({{64000, 9, 9, 9}, {1000, 200, 100, 51}, {-64000, 1, 1, 1}, {0, 0, 10, 0}})},
        {"one class", Classes({{250, 30, 60, 90}})},
    };
    std::vector<float> values = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 64000.0f, -64000.0f, 63999.5f, -63999.5f,
                                 0.0f, -0.0f, 1e-30f, -1e-30f};
    // The values pass through the classes in rising order and small steps, so one stretch is
    // reused for a run of values before the next is taken.
    for (int v = -2000; v <= 6000; v += 7)
        for (const float offset : {0.0f, 0.25f, 0.999f})
            values.push_back(static_cast<float>(v) + offset);
    // The closest floats below and above a class value test the ends of a stretch, where a wrong
    // comparison would pick the neighbouring pair of classes.
    for (const float key : {100.0f, 900.0f, -50.0f, 300.0f, 4000.0f, 1500.0f, 500.0f, 1000.0f, 250.0f})
        for (const float near : {std::nextafter(key, -1e9f), key, std::nextafter(key, 1e9f)})
            values.push_back(near);
    for (const auto& [name, table] : tables) {
        SCOPED_TRACE(name);
        const raster::ClassColourRamp ramp(table);
        // A stretch taken at one value answers for the next values inside it.
        raster::ClassColourRamp::Stretch stretch = ramp.StretchOf(values.front());
        for (const float value : values) {
            raster::ClassColour want, got, walked;
            ASSERT_TRUE(raster::LookupClassColor(table, value, want));
            ASSERT_TRUE(ramp(value, got));
            // The bounds are exclusive, so a value exactly on one takes a new stretch. NaN fails
            // both comparisons and the negation makes it take a new one too; written as value <=
            // low || value >= high, the test would keep the old stretch for NaN.
            if (!(value > stretch.low && value < stretch.high))
                stretch = ramp.StretchOf(value);
            stretch.Colour(value, walked);
            for (const raster::ClassColour& c : {got, walked}) {
                EXPECT_EQ(c.red, want.red) << value;
                EXPECT_EQ(c.green, want.green) << value;
                EXPECT_EQ(c.blue, want.blue) << value;
            }
        }
    }
    raster::ClassColour colour;
    EXPECT_FALSE(raster::ClassColourRamp(raster::ColorClassTable{})(5, colour));
}

TEST(ReliefNaming, RulesAndRefusedNames)
{
    // For an 8-digit code the 5339 and 45 of the name make two folder levels; a 6-digit code gets
    // only the 5339 folder and is itself the file name.
    EXPECT_EQ(raster::GmlTilePath("out", "FG-GML-5339-45-DEM10B.xml", "53394525").value_or(""),
              "out/5339/533945/53394525.tif");
    EXPECT_EQ(raster::GmlTilePath("out", "FG-GML-5339-45-DEM5A.xml", "533945").value_or(""), "out/5339/533945.tif");
    EXPECT_EQ(raster::CdDemTilePath("dem", "5339.MEM", "533945").value_or(""), "dem/5339/533945.tif");
    EXPECT_EQ(raster::CdReliefTilePath("out", "5339").value_or(""), "out/5339.tif");
    EXPECT_EQ(raster::EcwPathOf("out/5339/533945.tif"), "out/5339/533945.ecw");
    // The mesh code comes from the file's contents and the group from its name.
    EXPECT_FALSE(raster::GmlTilePath("out", "FG-GML-5339-45-DEM.xml", "5339451"));
    // Codes and name parts with slashes, dots or other non-digits give no path at all, so they
    // cannot lead out of the output folder.
    EXPECT_FALSE(raster::GmlTilePath("out", "FG-GML-5339-45-DEM.xml", "../../x"));
    EXPECT_FALSE(raster::GmlTilePath("out", "FG-GML-..%2-45-DEM.xml", "533945"));
    EXPECT_FALSE(raster::GmlTilePath("out", "short.xml", "533945"));
    EXPECT_FALSE(raster::CdReliefTilePath("out", "../533945"));
    EXPECT_FALSE(raster::CdDemTilePath("dem", "../x", "533945"));
}

// A 12 x 10 Float32 DEM on JGD2011 with a ridge, a flat corner and one
// no-data cell, written by gdal_translate from an ASCII grid.
struct DemFixture {
    static constexpr int kWidth = 12;
    static constexpr int kHeight = 10;
    static constexpr double kWest = 139.0, kNorth = 35.01, kCell = 0.001;
    QTemporaryDir dir;
    // Row by row from the north, so cell (r, c) is at r * kWidth + c.
    std::vector<float> heights;

    DemFixture()
    {
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c) {
                // Row 2, column 5 gives 40 + 45 - 10 + 3 x 2 = 81. The last term breaks up the
                // even plane, so that slopes differ from cell to cell.
                float h = 40.0f + 9.0f * c - 5.0f * r + 3.0f * ((c * r) % 4);
                if (c >= 8 && r >= 6)
                    h = 25.0f; // flat
                heights.push_back(h);
            }
        // Row 4, column 3 lies well inside the grid, so the void and all eight cells around it
        // lose their shade.
        heights[4 * kWidth + 3] = -9999.0f;
        std::ofstream asc(Path("dem.asc"));
        asc << "ncols " << kWidth << "\nnrows " << kHeight << "\nxllcorner " << kWest << "\nyllcorner "
            << kNorth - kHeight * kCell << "\ncellsize " << kCell << "\nNODATA_value -9999\n";
        for (int r = 0; r < kHeight; ++r) {
            for (int c = 0; c < kWidth; ++c)
                asc << heights[r * kWidth + c] << ' ';
            asc << '\n';
        }
        // gdal_translate reads the file from another process, so the text has to be flushed first.
        asc.close();
        ToolOutput("gdal_translate", {"-q", "-ot", "Float32", "-a_srs", "EPSG:6668", QString::fromStdString(Path("dem.asc")),
                                   QString::fromStdString(Path("dem.tif"))});
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

    // Gives the builder the same cells and corners as dem.tif without reading the file. noData is
    // not set: tests on float grids rely on its default matching the -9999 in heights.
    void Load(raster::ReliefBuilder& builder) const
    {
        builder.tile.west = kWest;
        builder.tile.east = kWest + kWidth * kCell;
        builder.tile.north = kNorth;
        builder.tile.south = kNorth - kHeight * kCell;
        builder.tile.width = kWidth;
        builder.tile.height = kHeight;
        builder.tile.epsg = 6668;
        builder.floatGrid = heights;
    }
};

// Returns one band row by row from the top. ASSERT macros need a void function, so a file that
// does not open is recorded as a failure and gives an empty vector; check the size before
// indexing.
std::vector<std::uint8_t> ReadBytes(const std::string& path, int band)
{
    std::vector<std::uint8_t> bytes;
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!dataset) {
        ADD_FAILURE() << "cannot open " << path;
        return bytes;
    }
    const int w = GDALGetRasterXSize(dataset), h = GDALGetRasterYSize(dataset);
    bytes.resize(static_cast<std::size_t>(w) * h);
    if (GDALRasterIO(GDALGetRasterBand(dataset, band), GF_Read, 0, 0, w, h, bytes.data(), w, h, GDT_Byte, 0, 0) !=
        CE_None)
        ADD_FAILURE() << "cannot read " << path;
    GDALClose(dataset);
    return bytes;
}

TEST(ReliefStages, HillshadeAgreesWithGdaldem)
{
    DemFixture dem;
    raster::ReliefBuilder builder;
    dem.Load(builder);
    RecordingReporter reporter;
    builder.reporter = &reporter;
    builder.barId = 1027;
    builder.textId = 1028;
    ASSERT_EQ(builder.ComputeHillshadeFloat(), 1);
    // The options repeat the light the builder uses: heights exaggerated 30 times, sun from 315
    // degrees at 45 degrees altitude, and 111120 metres to a degree because the cells are measured
    // in degrees.
    ToolOutput("gdaldem", {"hillshade", "-q", "-s", "111120", "-z", "30", "-az", "315", "-alt", "45",
                        QString::fromStdString(dem.Path("dem.tif")), QString::fromStdString(dem.Path("shade.tif"))});
    const auto theirs = ReadBytes(dem.Path("shade.tif"), 1);
    ASSERT_EQ(theirs.size(), builder.shade.size());
    const int w = DemFixture::kWidth, h = DemFixture::kHeight;
    int compared = 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const int ours = builder.shade[r * w + c];
            bool besideVoid = false;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    besideVoid |= r + dr == 4 && c + dc == 3;
            // Outer cells and cells touching the void lack a full 3 x 3 neighbourhood, so the
            // builder leaves them 0. gdaldem's values there are not compared.
            if (r == 0 || c == 0 || r == h - 1 || c == w - 1 || besideVoid) {
                EXPECT_EQ(ours, 0) << r << "," << c;
                continue;
            }
            EXPECT_NEAR(ours, theirs[r * w + c], 1) << r << "," << c;
            ++compared;
        }
    // The 10 x 8 inner cells less the 9 at and around the void leave 71, so this proves that the
    // loop did not skip most of the tile.
    EXPECT_GT(compared, 50);
    // Without slope the light is sin 45° = 0.7071, and 0.7071 x 254 + 1.5 = 181.1 truncates to
    // 181.
    EXPECT_EQ(builder.shade[8 * w + 9], 181); // flat
    // The text shows rows done of all rows, only as the percentage grows.
    ASSERT_FALSE(reporter.texts.empty());
    EXPECT_EQ(reporter.texts.back().second, "変換状況: 10/10 陰影起伏図変換中...");
    EXPECT_EQ(reporter.positions.back(), std::make_pair(1027, 100));
    // Ten rows move the percentage by 10 each, giving one text a row.
    EXPECT_EQ(reporter.texts.size(), 10u);
}

// The shade of a cell as defined: gradients, slope and aspect angles in
// single precision. The shading may take faster routes, never other bytes.
std::uint8_t AngleFormShade(const float* n, const float* m, const float* s, double dx, double dy)
{
    // Slightly less than pi / 180. The constant and the single precision both affect rounding, so
    // a more exact value here could change the expected bytes.
    constexpr float radian = 0.017453277483582497f;
    // n, m and s start at the west neighbour in the rows above, at and below the cell. The west
    // column less the east column, weighted 1, 2, 1, is exaggerated 30 times and divided by dx,
    // which spans eight cells in metres. The sums are taken in double and only the result is cut
    // to float.
    const float p = static_cast<float>(((double(n[0]) + 2.0 * m[0] + s[0]) - (double(n[2]) + 2.0 * m[2] + s[2])) * 30 / dx);
    const float q = static_cast<float>(((double(s[0]) + 2.0 * s[1] + s[2]) - (double(n[0]) + 2.0 * n[1] + n[2])) * 30 / dy);
    const float slope = std::atan(std::sqrt(p * p + q * q)) * 57.29583f;
    const float sunAngle = (90.0f - slope) * radian;
    const float light = std::cos((315.0f - 90.0f) * radian - std::atan2(p, q)) * std::cos(sunAngle) *
                            std::cos(45.0f * radian) +
                        std::sin(sunAngle) * std::sin(45.0f * radian);
    // Lit cells run up to 255 and unlit ones stop at 1, so 0 stays free for border and void cells.
    const float value = light <= 0 ? 1.0f : light * 254.0f + 1.0f;
    return static_cast<std::uint8_t>(static_cast<int>(value + 0.5f));
}

// Width 2 has no inner cell, so its whole shade is 0, and width 3 has a single inner column. Bytes
// must match exactly here, unlike in the comparison with gdaldem.
TEST(ReliefStages, EveryCellIsTheAngleFormsShade)
{
    for (const int width : {2, 3, 64, 301}) {
        const int height = 37;
        raster::ReliefBuilder builder;
        builder.tile.west = 139.0;
        builder.tile.east = 139.0 + width * 0.0001;
        builder.tile.north = 36.0;
        builder.tile.south = 36.0 - height * 0.0001;
        builder.tile.width = width;
        builder.tile.height = height;
        std::vector<float> heights(static_cast<std::size_t>(width) * height);
        unsigned seed = 7;
        for (std::size_t k = 0; k < heights.size(); ++k) {
            // Unsigned overflow wraps, so this generator gives the same heights on every run and a
            // failure can be repeated.
            seed = seed * 1103515245u + 12345u;
            // Slopes of every steepness and direction, flats and voids.
            const int kind = (seed >> 8) % 16;
            // Of the 16 kinds one is a void and three are flat at 120. The rest run from 0 to
            // 499.875 in steps of 0.125, so the 16-bit grid really differs from the float one.
            heights[k] = kind == 0   ? -9999.0f
                         : kind < 4  ? 120.0f
                                     : static_cast<float>((seed >> 12) % 4000) / 8.0f;
        }
        builder.floatGrid = heights;
        ASSERT_EQ(builder.ComputeHillshadeFloat(), 1);
        // Copied because the 16-bit pass below overwrites shade.
        const std::vector<std::uint8_t> floatShade = builder.shade;
        // The conversion truncates, for example 120.875 to 120, and keeps -9999 as the void;
        // rounded repeats it for the reference.
        builder.shortGrid.assign(heights.begin(), heights.end());
        ASSERT_EQ(builder.ComputeHillshadeShort(), 1);
        const raster::DemTile& tile = builder.tile;
        // Eight cell widths in metres: 0.0001 x 8 x 111120 is about 88.9. dy has the same length
        // but is negative, as rows run south.
        const double dx = (tile.east - tile.west) / width * 8 * 111120.0;
        const double dy = (tile.north - tile.south) * -1 / height * 8 * 111120.0;
        std::vector<float> rounded(heights.begin(), heights.end());
        for (float& v : rounded)
            v = static_cast<float>(static_cast<std::int16_t>(v));
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const std::size_t k = static_cast<std::size_t>(r) * width + c;
                for (const auto* grid : {&heights, &rounded}) {
                    int expected = 0;
                    if (r > 0 && r < height - 1 && c > 0 && c < width - 1) {
                        bool besideVoid = false;
                        // The inner-cell test above keeps these indices inside the grid. For the
                        // row above, dr * width is negative, and adding it to the unsigned k wraps
                        // round to the right index.
                        for (int dr = -1; dr <= 1; ++dr)
                            for (int dc = -1; dc <= 1; ++dc)
                                besideVoid |= (*grid)[k + dr * width + dc] == -9999.0f;
                        if (!besideVoid)
                            expected = AngleFormShade(grid->data() + k - width - 1, grid->data() + k - 1,
                                                      grid->data() + k + width - 1, dx, dy);
                    }
                    const auto& shade = grid == &heights ? floatShade : builder.shade;
                    ASSERT_EQ(shade[k], expected) << width << " wide, " << r << "," << c
                                                  << (grid == &heights ? " float" : " 16-bit");
                }
            }
    }
}

TEST(ReliefStages, ColoursAgreeWithGdaldemColorRelief)
{
    DemFixture dem;
    raster::ReliefBuilder builder;
    dem.Load(builder);
    const auto classes = Classes({{120, 255, 255, 255}, {80, 200, 120, 30}, {50, 30, 160, 40}, {25, 0, 0, 255}});
    // The builder keeps a pointer, so the table has to outlive its use.
    builder.colorClasses = &classes;
    ASSERT_EQ(builder.ColorizeDemFloat(), 1);
    std::ofstream colours(dem.Path("colours.txt"));
    for (const auto& c : classes)
        colours << c->value << ' ' << c->red << ' ' << c->green << ' ' << c->blue << '\n';
    colours.close();
    ToolOutput("gdaldem", {"color-relief", "-q", QString::fromStdString(dem.Path("dem.tif")),
                        QString::fromStdString(dem.Path("colours.txt")), QString::fromStdString(dem.Path("colour.tif"))});
    const int cells = DemFixture::kWidth * DemFixture::kHeight;
    for (int band = 1; band <= 3; ++band) {
        const auto theirs = ReadBytes(dem.Path("colour.tif"), band);
        ASSERT_EQ(static_cast<int>(theirs.size()), cells);
        for (int k = 0; k < cells; ++k) {
            // The void is left out here; its final colour is checked after the sea-level step.
            if (dem.heights[k] == -9999.0f)
                continue;
            EXPECT_NEAR(builder.classColours[k * 3 + band - 1], theirs[k], 1) << "cell " << k << " band " << band;
        }
    }

    // Blend half and half, then the cells at or below the lowest class flat.
    ASSERT_EQ(builder.ComputeHillshadeFloat(), 1);
    const std::vector<std::uint8_t> colour = builder.classColours;
    ASSERT_EQ(builder.BlendShadeAndColor(0.5), 1);
    const int border = 0; // row 0, column 0: shade 0, half the colour
    EXPECT_EQ(builder.blended[border], colour[border] / 2);
    // Row 2, column 5 is away from border and void, so it has a real shade. Times 3 plus 1 picks
    // its green byte; the mix is truncated, not rounded.
    const int interior = 2 * DemFixture::kWidth + 5;
    EXPECT_EQ(builder.blended[interior * 3 + 1],
              static_cast<int>(colour[interior * 3 + 1] * 0.5 + builder.shade[interior] * 0.5));
    // Cells at or below the lowest class, 25 m here, lose their shading and take that class's
    // plain colour. The void's -9999 is below it as well, so it turns blue like the flat corner.
    ASSERT_EQ(builder.ApplySeaLevelColor(), 1);
    const int flat = 8 * DemFixture::kWidth + 9; // 25 m, the lowest class
    EXPECT_EQ(builder.blended[flat * 3], 0);
    EXPECT_EQ(builder.blended[flat * 3 + 1], 0);
    EXPECT_EQ(builder.blended[flat * 3 + 2], 255);
    const int voidCell = 4 * DemFixture::kWidth + 3;
    EXPECT_EQ(builder.blended[voidCell * 3 + 2], 255);
}

// x and y count cells from the top left. Output that is not a number becomes 0, so a check that
// expects 0 would not notice a failed tool.
double LocationValue(const std::string& path, int x, int y)
{
    return ToolOutput("gdallocationinfo", {"-valonly", QString::fromStdString(path), QString::number(x), QString::number(y)})
        .trimmed()
        .toDouble();
}

// A builder with the tile, grids and settings of another, its stage
// buffers empty.
raster::ReliefBuilder StagedCopy(const raster::ReliefBuilder& from)
{
    raster::ReliefBuilder copy;
    copy.tile = from.tile;
    copy.noData = from.noData;
    // Only the pointer is copied, so both builders share one table that must outlive them. The
    // reporter and the output switches stay at their defaults.
    copy.colorClasses = from.colorClasses;
    copy.floatGrid = from.floatGrid;
    copy.shortGrid = from.shortGrid;
    return copy;
}

// The three bands of an RGB file, read by GDAL, against interleaved bytes.
void ExpectRgbFile(const std::string& path, const std::vector<std::uint8_t>& rgb, const char* what)
{
    for (int band = 1; band <= 3; ++band) {
        const auto bytes = ReadBytes(path, band);
        ASSERT_EQ(bytes.size() * 3, rgb.size()) << what;
        int differing = 0;
        for (std::size_t k = 0; k < bytes.size(); ++k)
            differing += bytes[k] != rgb[k * 3 + band - 1];
        EXPECT_EQ(differing, 0) << what << " band " << band;
    }
}

TEST(ReliefWriters, DemsReadBackWithOriginSizeAndNoData)
{
    DemFixture dem;
    raster::ReliefBuilder builder;
    dem.Load(builder);
    // Row 0, column 1, read back below at x 1, y 0; a negative height shows that the sign
    // survives.
    builder.floatGrid[1] = -5.0f;
    const std::string floatPath = dem.Path("float.tif");
    ASSERT_EQ(builder.WriteFloatDem(QString::fromStdString(floatPath)), 1);

    builder.noData = -32768.0;
    builder.shortGrid.assign(builder.floatGrid.begin(), builder.floatGrid.end());
    // The copied grid still holds -9999 here, which is an ordinary height once noData is -32768,
    // so the void has to be set again.
    builder.shortGrid[4 * DemFixture::kWidth + 3] = -32768;
    const std::string shortPath = dem.Path("short.tif");
    ASSERT_EQ(builder.WriteShortDem(QString::fromStdString(shortPath)), 1);

    struct Expect {
        std::string path;
        const char* type;
        double noData;
    } files[] = {{floatPath, "Float32", -9999}, {shortPath, "Int16", -32768}};
    for (const Expect& f : files) {
        const QJsonObject info = GdalInfo(f.path);
        const QJsonObject band = info["bands"].toArray()[0].toObject();
        EXPECT_EQ(band["type"].toString().toStdString(), f.type);
        EXPECT_EQ(band["noDataValue"].toDouble(), f.noData);
        EXPECT_EQ(info["metadata"].toObject()["IMAGE_STRUCTURE"].toObject()["COMPRESSION"].toString(), "LZW");
        // Elements 0 and 3 are the west and north edges, 1 and 5 the cell size, which is negative
        // in 5 because rows go south.
        const QJsonArray gt = info["geoTransform"].toArray();
        EXPECT_NEAR(gt[0].toDouble(), DemFixture::kWest, 1e-12);
        EXPECT_NEAR(gt[1].toDouble(), DemFixture::kCell, 1e-12);
        EXPECT_NEAR(gt[3].toDouble(), DemFixture::kNorth, 1e-12);
        EXPECT_NEAR(gt[5].toDouble(), -DemFixture::kCell, 1e-12);
        EXPECT_EQ(info["stac"].toObject()["proj:epsg"].toInt(), 6668);
        EXPECT_EQ(LocationValue(f.path, 1, 0), -5.0);
        EXPECT_EQ(LocationValue(f.path, 3, 4), f.noData);
    }
    // Chartwise's own elevation lookup takes the signed file and leaves the void out.
    const double lat = DemFixture::kNorth - 0.5 * DemFixture::kCell;
    EXPECT_EQ(ReadDemTileSample(shortPath, lat, DemFixture::kWest + 1.5 * DemFixture::kCell, DemSampleType::Int16, 0),
              -5.0);
    EXPECT_EQ(ReadDemTileSample(shortPath, DemFixture::kNorth - 4.5 * DemFixture::kCell,
                                DemFixture::kWest + 3.5 * DemFixture::kCell, DemSampleType::Int16, 0),
              kNoElevation);
    // Row 4, column 5 holds 40 + 45 - 20 = 65: a void in the same row must not stop an ordinary
    // read.
    EXPECT_EQ(ReadDemTileSample(shortPath, DemFixture::kNorth - 4.5 * DemFixture::kCell,
                                DemFixture::kWest + 5.5 * DemFixture::kCell, DemSampleType::Int16, 0),
              builder.shortGrid[4 * DemFixture::kWidth + 5]);
}

TEST(ReliefWriters, RgbReliefGeographicAndWebMercator)
{
    DemFixture dem;
    raster::ReliefBuilder builder;
    dem.Load(builder);
    std::vector<std::uint8_t> rgb(DemFixture::kWidth * DemFixture::kHeight * 3);
    for (std::size_t k = 0; k < rgb.size(); ++k)
        rgb[k] = static_cast<std::uint8_t>(k * 7);
    const std::string path = dem.Path("relief.tif");
    ASSERT_EQ(builder.WriteRgbGeoTiff(QString::fromStdString(path), rgb), 1);
    QJsonObject info = GdalInfo(path);
    EXPECT_EQ(info["bands"].toArray().size(), 3);
    EXPECT_EQ(info["metadata"].toObject()["IMAGE_STRUCTURE"].toObject()["COMPRESSION"].toString(), "PACKBITS");
    EXPECT_EQ(info["stac"].toObject()["proj:epsg"].toInt(), 6668);
    // Cell 5 in band 2 is byte 16 of the interleaved data, 16 x 7 = 112.
    EXPECT_EQ(ReadBytes(path, 2)[5], rgb[5 * 3 + 1]);
    const QByteArray tags = ToolOutput("tiffinfo", {QString::fromStdString(path)});
    EXPECT_TRUE(tags.contains("Artist: OSTREL VANE"));
    EXPECT_TRUE(tags.contains("Software: Reliefmaker 1.1.0"));

    // Through the tile output with Web Mercator on.
    const auto classes = Classes({{120, 255, 255, 255}, {25, 0, 0, 255}});
    builder.colorClasses = &classes;
    builder.webMercator = 1;
    builder.ecwOutput = 0;
    builder.tile.meshCode = "533945";
    ASSERT_EQ(builder.FinishGmlTile("FG-GML-5339-45-DEM5A.xml", {}, dem.dir.filePath("out")), 1);
    info = GdalInfo(dem.Path("out/5339/533945.tif"));
    EXPECT_EQ(info["stac"].toObject()["proj:epsg"].toInt(), 3857);
    // The finish call changes the builder's own tile along with the file, so load the builder
    // again before making a geographic tile with it.
    EXPECT_EQ(builder.tile.epsg, 3857);
}

TEST(ReliefWriters, FailedWritesAreReported)
{
    DemFixture dem;
    raster::ReliefBuilder builder;
    dem.Load(builder);
    const auto classes = Classes({{120, 255, 255, 255}, {25, 0, 0, 255}});
    builder.colorClasses = &classes;
    builder.webMercator = 0;
    builder.ecwOutput = 0;
    builder.tile.meshCode = "533945";
    RecordingReporter reporter;
    builder.reporter = &reporter;
    // A file where the group folder should be.
    QFile blocker(dem.dir.filePath("out"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(builder.FinishGmlTile("FG-GML-5339-45-DEM5A.xml", {}, dem.dir.filePath("out")), 0);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0], "陰影段彩図保存ディレクトリを作成できません。MakeSureDirectoryPathExists失敗。");
    EXPECT_EQ(reporter.captions[0], "エラーメセージ");

    // A full disk: the strip write fails and the tile with it.
    if (QFile::exists("/dev/full")) {
        // The image has three bytes for each of the 120 cells, so that the write is what fails and
        // not a size check.
        EXPECT_EQ(builder.WriteRgbGeoTiff("/dev/full", std::vector<std::uint8_t>(builder.floatGrid.size() * 3)), 0);
        EXPECT_EQ(builder.WriteFloatDem("/dev/full"), 0);
    }
    // A mesh code no rule takes.
    builder.tile.meshCode = "5339451";
    // Seven digits fit neither the 6-digit nor the 8-digit rule. The name is worked out before a
    // folder is made, as the missing dem folder shows.
    EXPECT_EQ(builder.FinishGmlTile("FG-GML-5339-45-DEM5A.xml", dem.dir.filePath("dem"), {}), 0);
    EXPECT_EQ(reporter.messages.back(), "メッシュコードから保存ファイル名を作成できません。");
    EXPECT_FALSE(QDir(dem.dir.filePath("dem")).exists());
}

TEST(ReliefTiles, ElevationOnlyAndSixteenBitTiles)
{
    DemFixture dem;
    raster::ReliefBuilder builder;
    dem.Load(builder);
    const auto classes = Classes({{120, 255, 255, 255}, {25, 0, 0, 255}});
    builder.colorClasses = &classes;
    builder.webMercator = 0;
    builder.ecwOutput = 0;
    builder.tile.meshCode = "53394525";
    // Without an output folder only the elevation file, by the 8-digit rule.
    ASSERT_EQ(builder.FinishGmlTile("FG-GML-5339-45-DEM10B.xml", dem.dir.filePath("dem"), {}), 1);
    EXPECT_TRUE(QFile::exists(dem.dir.filePath("dem/5339/533945/53394525.tif")));
    EXPECT_TRUE(builder.shade.empty());

    // A 16-bit tile: its voids are -32768 from here on.
    builder.shortGrid.assign(builder.floatGrid.begin(), builder.floatGrid.end());
    builder.shortGrid[4 * DemFixture::kWidth + 3] = -32768;
    const QString demPath = dem.dir.filePath("srtm/dem.tif");
    const QString reliefPath = dem.dir.filePath("relief/n35e139.tif");
    // noData is not set beforehand: the call itself switches it to -32768. StagedCopy has to come
    // after it to pick that value up.
    ASSERT_EQ(builder.FinishTifTile(dem.dir.filePath("srtm"), demPath, reliefPath), 1);
    EXPECT_EQ(builder.noData, -32768.0);
    EXPECT_EQ(GdalInfo(demPath.toStdString())["bands"].toArray()[0].toObject()["type"].toString(), "Int16");
    EXPECT_EQ(GdalInfo(reliefPath.toStdString())["stac"].toObject()["proj:epsg"].toInt(), 6668);
    // The file made as it is written holds what the stages make.
    raster::ReliefBuilder stages = StagedCopy(builder);
    ASSERT_EQ(stages.ComputeHillshadeShort(), 1);
    EXPECT_EQ(stages.shade[3 * DemFixture::kWidth + 4], 0); // beside the void
    EXPECT_GT(stages.shade[2 * DemFixture::kWidth + 6], 0);
    ASSERT_EQ(stages.ColorizeDemShort(), 1);
    ASSERT_EQ(stages.BlendShadeAndColor(0.5), 1);
    ASSERT_EQ(stages.ApplySeaLevelColorShort(), 1);
    ExpectRgbFile(reliefPath.toStdString(), stages.blended, "16-bit tile");
}

// A tile taller than the bands it is made in, of heights in many classes
// and below the sea class: the file made as it is written is the stages'
// blended picture byte for byte.
TEST(ReliefTiles, ReliefMadeAsWrittenIsTheStagesPicture)
{
    QTemporaryDir dir;
    raster::ReliefBuilder builder;
    builder.tile = {};
    builder.tile.west = 139.0;
    builder.tile.east = 139.3;
    builder.tile.north = 35.7;
    builder.tile.south = 35.0;
    builder.tile.width = 300;
    builder.tile.height = 700;
    builder.tile.epsg = 6668;
    builder.tile.meshCode = "533945";
    builder.floatGrid.resize(300 * 700);
    // The heights stay within -1300 and 1910, so cells fall above the 1500 class, between the
    // classes and below the one at 0. Lowering the 20 western columns by 200 adds a sharp step.
    for (int r = 0; r < 700; ++r)
        for (int c = 0; c < 300; ++c)
            builder.floatGrid[r * 300 + c] = static_cast<float>(
                1500 * std::sin(r * 0.013) * std::cos(c * 0.021) + 400 + ((r * 7 + c * 3) % 11) - 200 * (c < 20));
    builder.floatGrid[350 * 300 + 150] = -9999.0f;
    const auto classes = Classes({{1500, 255, 255, 255}, {800, 200, 120, 30}, {100, 60, 170, 60}, {0, 0, 0, 160}});
    builder.colorClasses = &classes;
    builder.webMercator = 0;
    builder.ecwOutput = 0;
    // Taken before the finish call, so that nothing the call changes in the builder reaches the
    // reference.
    raster::ReliefBuilder stages = StagedCopy(builder);
    ASSERT_EQ(builder.FinishGmlTile("FG-GML-5339-45-DEM5A.xml", {}, dir.filePath("out")), 1);
    EXPECT_TRUE(builder.blended.empty());
    ASSERT_EQ(stages.ComputeHillshadeFloat(), 1);
    ASSERT_EQ(stages.ColorizeDemFloat(), 1);
    ASSERT_EQ(stages.BlendShadeAndColor(0.5), 1);
    ASSERT_EQ(stages.ApplySeaLevelColor(), 1);
    ExpectRgbFile(dir.filePath("out/5339/533945.tif").toStdString(), stages.blended, "tall tile");
}

// Records what the compressor hands to the writer.
struct RecordingEcw : platform::EcwWriter {
    // Static because the factory hands each writer to the compressor and the test never holds the
    // object. Every Write replaces the last record, so check it before the next call.
    static inline platform::EcwFileInfo info;
    static inline std::vector<std::vector<std::uint8_t>> red;
    static inline std::string path;
    int Write(const platform::EcwFileInfo& i, const std::string& p, platform::EcwLineSource& source) override
    {
        info = i;
        path = p;
        red.clear();
        std::vector<std::vector<std::uint8_t>> bands(3, std::vector<std::uint8_t>(i.width));
        for (int line = 0; line < i.height; ++line) {
            // The source fills one line of each band into these buffers. They are reused for the
            // next line, so the red line is copied out at once.
            std::vector<std::uint8_t*> buffers{bands[0].data(), bands[1].data(), bands[2].data()};
            source.WriteReadLine(line, buffers);
            red.push_back(bands[0]);
            source.WriteStatus(line);
        }
        return platform::kEcwSuccess;
    }
};

TEST(CMemRecompressor, FeedsLinesTopDownAndReportsStatus)
{
    // The factory is global state, so the previous one is kept here and put back at the end for
    // later tests.
    const auto previous = platform::SetEcwWriterFactory([] { return std::make_unique<RecordingEcw>(); });
    raster::DemTile tile;
    tile.west = 139;
    tile.east = 139.2;
    tile.north = 35.1;
    tile.south = 35;
    tile.width = 2;
    tile.height = 200;
    tile.epsg = 6668;
    std::vector<std::uint8_t> image(2 * 200 * 3);
    // A row is 2 pixels x 3 bytes, so line * 6 is the red byte of its first pixel. It holds the
    // line number, which at 199 still fits a byte.
    for (int line = 0; line < 200; ++line)
        image[line * 6] = static_cast<std::uint8_t>(line);
    RecordingReporter reporter;
    raster::CMemRecompressor writer;
    writer.reporter = &reporter;
    writer.barId = 1027;
    writer.textId = 1028;
    EXPECT_EQ(writer.Compress(image, tile, "a.ecw", 25), platform::kEcwSuccess);
    ASSERT_EQ(RecordingEcw::red.size(), 200u);
    EXPECT_EQ(RecordingEcw::red[0][0], 0);
    EXPECT_EQ(RecordingEcw::red[199][0], 199);
    EXPECT_EQ(RecordingEcw::info.datum, "EPSG:6668");
    EXPECT_EQ(RecordingEcw::info.compressionRatio, 25);
    // Negative because lines run south from the north edge: 0.1 degree over 200 lines.
    EXPECT_NEAR(RecordingEcw::info.cellIncrementY, -0.1 / 200, 1e-15);
    EXPECT_EQ(RecordingEcw::info.bandInfo[2].description, "Blue");
    // The texts run from 2% to 100% with each percentage once, which makes 99 for 200 lines.
    ASSERT_EQ(reporter.texts.size(), 99u);
    EXPECT_EQ(reporter.texts.front().second, "変換状況： 2% ECW圧縮中... ");
    EXPECT_EQ(reporter.texts.back().second, "変換状況： 100% ECW圧縮中... ");
    for (std::size_t i = 1; i < reporter.positions.size(); ++i)
        EXPECT_GT(reporter.positions[i].second, reporter.positions[i - 1].second);

    // The bitmap form: bottom-up padded rows; unreferenced images are RAW.
    const std::uint8_t bits[] = {1, 2, 3, 0, 9, 8, 7, 0}; // 1 x 2, rows padded to 4 bytes
    raster::CMemRecompressor bitmap;
    bitmap.bits = bits;
    EXPECT_EQ(bitmap.Compress(1, 2, "b.ecw", 10), platform::kEcwSuccess);
    // The second stored row is the top line, so its first byte, 9, arrives first.
    EXPECT_EQ(RecordingEcw::red[0][0], 9);
    EXPECT_EQ(RecordingEcw::info.projection, "RAW");
    EXPECT_EQ(RecordingEcw::info.originX, 0);

    EXPECT_EQ(writer.Compress(image, raster::DemTile{}, "c.ecw", 25), platform::kEcwInvalidParameter);
    EXPECT_EQ(bitmap.Compress(0, 5, "c.ecw", 25), platform::kEcwInvalidParameter);
    platform::SetEcwWriterFactory(previous);
}

TEST(CMemRecompressor, EcwTileFailsWithoutEncoder)
{
    DemFixture dem;
    raster::ReliefBuilder builder;
    dem.Load(builder);
    const auto classes = Classes({{120, 255, 255, 255}, {25, 0, 0, 255}});
    builder.colorClasses = &classes;
    builder.webMercator = 0;
    builder.ecwOutput = 1;
    builder.tile.meshCode = "533945";
    RecordingReporter reporter;
    builder.reporter = &reporter;
    // This test has set no factory yet, so there is no encoder: the tile fails with one message,
    // and no TIFF is written in its place.
    EXPECT_EQ(builder.FinishGmlTile("FG-GML-5339-45-DEM5A.xml", {}, dem.dir.filePath("out")), 0);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0], "ECWファイルを作成する機能がありません。");
    EXPECT_EQ(reporter.captions[0], "エラーメセージ");
    EXPECT_FALSE(QFile::exists(dem.dir.filePath("out/5339/533945.tif")));
    EXPECT_FALSE(QFile::exists(dem.dir.filePath("out/5339/533945.ecw")));

    // With a writer only the ECW file is asked for, never a TIFF beside it.
    const auto previous = platform::SetEcwWriterFactory([] { return std::make_unique<RecordingEcw>(); });
    // Turned on for the second run, so that the recorded datum shows the ECW writer receiving the
    // Web Mercator tile.
    builder.webMercator = 1;
    EXPECT_EQ(builder.FinishGmlTile("FG-GML-5339-45-DEM5A.xml", {}, dem.dir.filePath("out")), 1);
    EXPECT_EQ(RecordingEcw::path, dem.Path("out/5339/533945.ecw"));
    EXPECT_EQ(RecordingEcw::info.datum, "EPSG:3857");
    EXPECT_FALSE(QFile::exists(dem.dir.filePath("out/5339/533945.tif")));
    platform::SetEcwWriterFactory(previous);
}

} // namespace

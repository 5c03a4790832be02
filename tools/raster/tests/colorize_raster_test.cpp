/*
 * Checks how raster samples become class colours, first in memory and then through whole TIFF
 * files. The per-value lookup of ColorizeContext is the reference: ValueRamp and the pixels of an
 * RGB file are compared with it. File tests build sources with GDAL tools or libtiff, run
 * ColorizeRaster, and read pixels, tags and placement back with those same outside readers. A
 * context only points at its table, so the table is declared first and outlives the calls.
 * ColorizeRaster returns 1 on success; refusals and failed writes return 0 and must neither leave
 * a partial output nor alter the source.
 */
#include "tools/raster/colorize_raster.h"

#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
#include "tools/conversion/tests/image_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

namespace {

using conversion_test::GdalInfo;
using conversion_test::ToolOutput;

// The table holds its entries through unique_ptr, and an initializer_list gives only const access,
// so each class is copied into an allocation of its own. The given order is kept, and the lookups
// depend on it.
raster::ColorClassTable Classes(std::initializer_list<raster::ColorClass> list)
{
    raster::ColorClassTable table;
    for (const auto& c : list)
        table.push_back(std::make_unique<raster::ColorClass>(c));
    return table;
}

// 300 red, 200 green, 100 blue, 0 yellow: highest first.
raster::ColorClassTable FourClasses()
{
    return Classes({{300, 255, 0, 0}, {200, 0, 255, 0}, {100, 0, 0, 255}, {0, 255, 255, 0}});
}

// Plain ints, because a class colour may lie outside 0 to 255 (a table below uses 300 + k) and a
// byte would hide the difference. The defaulted equality lets one assertion compare all three.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb Of(const raster::ValueColour& c)
{
    return {c.red, c.green, c.blue};
}

TEST(LookupValueColor, FirstClassAboveAndIndexRule)
{
    // A value from one class up to, but not including, the next higher one takes the higher class:
    // 150 lies between 100 and 200 and gets class 200, entry 1. The lowest class therefore only
    // marks where the range ends, and its yellow is not expected for any value here. At or above
    // the top class the answer is white with index 255.
    const auto table = FourClasses();
    raster::ColorizeContext ctx;
    ctx.classes = &table;
    struct Case {
        float value;
        Rgb colour;
        int index;
    } cases[] = {
        {150, {0, 255, 0}, 1},      // class 200
        {200, {255, 0, 0}, 0},      // on a class: the next one up
        {0, {0, 0, 255}, 2},        // class 100
        {300, {255, 255, 255}, 255},
        {5000, {255, 255, 255}, 255},
        {-0.001f, {150, 150, 255}, 4}, // below every class: the entry after the classes
        {std::numeric_limits<float>::quiet_NaN(), {150, 150, 255}, 4},
    };
    // NaN compares false with every number, so it has to end up with the values below every class
    // instead of matching one.
    for (const Case& c : cases) {
        EXPECT_EQ(Of(ctx.LookupValueColor(c.value)), c.colour) << c.value;
        EXPECT_EQ(ctx.PaletteIndex(c.value), c.index) << c.value;
    }
    // An Int16 argument, the sample type of the other input kind, must agree with the float
    // answers for 150 and 0 above.
    EXPECT_EQ(Of(ctx.LookupValueColor(std::int16_t{150})), (Rgb{0, 255, 0}));
    EXPECT_EQ(ctx.PaletteIndex(std::int16_t{0}), 2);

    const raster::ColorClassTable empty;
    // With no classes the entry after the classes is entry 0, which is why the index is 0 while
    // the colour is still the one for values below every class.
    ctx.classes = &empty;
    EXPECT_EQ(Of(ctx.LookupValueColor(50.0f)), (Rgb{150, 150, 255}));
    EXPECT_EQ(ctx.PaletteIndex(50.0f), 0);

    // Equal values: the first supplies the colour, the last the index.
    const auto twins = Classes({{200, 1, 1, 1}, {100, 2, 2, 2}, {100, 3, 3, 3}, {0, 4, 4, 4}});
    ctx.classes = &twins;
    // 50 lies under both classes of value 100: entry 1 gives the colour 2 2 2, entry 2 gives the
    // index.
    EXPECT_EQ(Of(ctx.LookupValueColor(50.0f)), (Rgb{2, 2, 2}));
    EXPECT_EQ(ctx.PaletteIndex(50.0f), 2);
}

// The per-run ramp answers as the table scan, bounds and equal values included.
TEST(ValueRamp, AgreesWithLookupValueColor)
{
    // The table is not sorted throughout: -40000 follows -64000, and 100 occurs twice. A ramp that
    // took the order for granted could differ from the scan. The classes 64000, -64000, 32767 and
    // -32768 sit exactly on the bounds of the two ramps built below.
    const auto table = Classes({{64000, 9, 9, 9}, {32767, 8, 8, 8}, {300, 1, 0, 0}, {100, 2, 0, 0},
                                {100, 3, 0, 0}, {0, 4, 0, 0}, {-32768, 5, 0, 0}, {-64000, 6, 0, 0}, {-40000, 7, 0, 0}});
    raster::ColorizeContext ctx;
    ctx.classes = &table;
    const raster::ValueRamp floats(&table, -64000.0f, 64000.0f);
    const raster::ValueRamp shorts(&table, -32768.0f, 32767.0f);
    // Runs 6000 past either bound of the float ramp, so values outside its range are compared too.
    // Multiples of 0.5 are exact in a float of this size, so the loop variable does not drift and
    // meets each class value exactly.
    for (float v = -70000; v <= 70000; v += 0.5f) {
        ASSERT_EQ(Of(floats(v)), Of(ctx.LookupValueColor(v))) << v;
        // Only whole numbers that fit an Int16 go to the second ramp. The cast of a float outside
        // that range is undefined, and a fraction would be cut off, so the two sides would be
        // asked about different values.
        if (v >= -32768 && v <= 32767 && v == std::floor(v)) {
            ASSERT_EQ(Of(shorts(v)), Of(ctx.LookupValueColor(static_cast<std::int16_t>(v)))) << v;
        }
    }
    // -0.001 and 99.999 fall between the half steps of the loop, each just under a class value,
    // where a ramp that rounds its input would pick the wrong side.
    for (float v : {-0.001f, 99.999f, 100.0f, 32766.5f, 63999.5f})
        EXPECT_EQ(Of(floats(v)), Of(ctx.LookupValueColor(v))) << v;
    EXPECT_EQ(Of(floats(std::numeric_limits<float>::quiet_NaN())), (Rgb{150, 150, 255}));
    // A ramp over a null table must answer as one over an empty table does, with the colour for
    // values below every class.
    EXPECT_EQ(Of(raster::ValueRamp(nullptr, -64000.0f, 64000.0f)(5.0f)), (Rgb{150, 150, 255}));
}

// Whole rows as bytes: the counted path (few classes) and the search path
// (many), over chunk edges, with NaN, infinities and values on the classes;
// nothing past the row is written.
TEST(ValueRamp, RowColoursAgreeWithLookupValueColor)
{
    // Twenty classes from 3000 down to 150 in steps of 150. Green runs from 300 and blue from 0 to
    // -19, so most of their components do not fit a byte and the narrowing on output is tested as
    // well.
    raster::ColorClassTable many;
    for (int k = 0; k < 20; ++k)
        many.push_back(std::make_unique<raster::ColorClass>(raster::ColorClass{3000 - 150 * k, k, 300 + k, -k}));
    const raster::ColorClassTable tables[] = {
        FourClasses(),
        Classes({{64000, 9, 9, 9}, {300, 1, 0, 0}, {100, 2, 0, 0}, {100, 3, 0, 0}, {-64000, 6, 0, 0}}),
        std::move(many),
        raster::ColorClassTable{},
    };
    // The fixed seed makes mt19937 repeat its sequence, so a failing value comes back on the next
    // run.
    std::mt19937 random(56);
    std::uniform_real_distribution<float> spread(-70000.0f, 70000.0f);
    std::vector<float> values;
    // Every third value is spread over the whole range and past the outer classes. The others are
    // whole numbers from -100 to 599, where the low classes lie, so some equal a class exactly: k
    // = 400 gives 300.
    for (int k = 0; k < 1100; ++k)
        values.push_back(k % 3 == 0 ? spread(random) : static_cast<float>(k % 700 - 100));
    for (float v : {0.0f, -0.0f, -0.001f, 3000.0f, 100.0f, 64000.0f, -64000.0f,
                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()})
        values.push_back(v);
    for (const auto& table : tables) {
        raster::ColorizeContext ctx;
        ctx.classes = &table;
        const raster::ValueRamp ramp(&table, -64000.0f, 64000.0f);
        // The ten special values come last, so only the full row of 1110 holds them. 512 and 1 try
        // other row lengths against the same reference.
        for (std::size_t count : {values.size(), std::size_t{512}, std::size_t{1}}) {
            // Three bytes a pixel and four guard bytes behind them. All start as 77, so a write
            // past the row shows up in the check after the pixels.
            std::vector<std::uint8_t> rgb(count * 3 + 4, 77);
            ramp.ColourRow(values.data(), count, rgb.data());
            for (std::size_t c = 0; c < count; ++c) {
                // The row holds bytes while the lookup gives ints, so the expected colour is
                // narrowed before the comparison: 300 becomes 44 and -1 becomes 255.
                const raster::ValueColour want = ctx.LookupValueColor(values[c]);
                ASSERT_EQ((Rgb{rgb[c * 3], rgb[c * 3 + 1], rgb[c * 3 + 2]}),
                          (Rgb{static_cast<std::uint8_t>(want.red), static_cast<std::uint8_t>(want.green),
                               static_cast<std::uint8_t>(want.blue)}))
                    << "value " << values[c] << " of " << table.size() << " classes";
            }
            for (std::size_t c = count * 3; c < rgb.size(); ++c)
                ASSERT_EQ(rgb[c], 77) << "written past the row";
        }
    }
}

// gtest builds a new fixture object for each test, so each has its own folder, removed with the
// object. Within one test the helpers reuse fixed names such as src.asc, and a later call replaces
// the earlier file.
class ColorizeFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string Path(const char* name) const { return QDir(dir.path()).filePath(name).toStdString(); }

    // A 5 x 3 grid through an ASCII grid: odd width, a negative cell.
    std::string MakeSource(const char* type, const QStringList& creation)
    {
        {
            // The inner block ends the stream's life, so the grid is flushed and closed before
            // gdal_translate reads it.
            std::ofstream asc(Path("src.asc"));
            asc << "ncols 5\nnrows 3\nxllcorner 139.5\nyllcorner 35.25\ncellsize 0.25\n"
                   "150 0 300 -5 250\n"
                   "99 100 101 199 201\n"
                   "0 1 2 3 5000\n";
        }
        // The sample type is part of the name, so an Int16 and a Float32 source can stand side by
        // side in one folder.
        const std::string out = Path((std::string("src_") + type + ".tif").c_str());
        QStringList args{"-q", "-ot", type, "-a_srs", "EPSG:6668"};
        args << creation << QString::fromStdString(Path("src.asc")) << QString::fromStdString(out);
        ToolOutput("gdal_translate", args);
        return out;
    }

    // x and y count pixels and rows from the top left. gdallocationinfo prints one band per line,
    // and simplified() joins the lines with single spaces, so an RGB pixel reads "0 255 0" and a
    // palette pixel is its bare index.
    static QString At(const std::string& path, int x, int y)
    {
        return QString::fromUtf8(ToolOutput("gdallocationinfo", {"-valonly", QString::fromStdString(path),
                                                              QString::number(x), QString::number(y)}))
            .simplified();
    }
};

// A source placed only by its world file (GDAL's baseline profile, which
// writes no GeoTIFF tags) gives every output a world file: gdalinfo finds
// the same origin, and the pixel size of the source (four times it for the
// reduced output).
TEST_F(ColorizeFiles, AWorldFileOnlySourceGivesItsOutputOne)
{
    const auto table = FourClasses();
    static const struct {
        const char* name;
        const char* type;
        int inputKind;
        int outputKind;
        int factor;
    } cases[] = {
        {"Int16 to RGB", "Int16", raster::kInputInt16, raster::kOutputRgb, 1},
        {"Float32 to 256 colours", "Float32", raster::kInputFloat32, raster::kOutputPalette256, 1},
        {"Float32 reduced", "Float32", raster::kInputFloat32, raster::kOutputReducedRgb, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tagged = MakeSource(c.type, {});
        // The source has an upper-case suffix and the output a lower-case one, so finding the
        // world file cannot hang on the exact spelling ".tif".
        const std::string src = Path("world.TIF");
        // The 64 by 64 tiles are there for the reduced output, which does not accept a 16 by 16
        // tiling; the other two kinds take the same file.
        ToolOutput("gdal_translate", {"-q", "-co", "PROFILE=BASELINE", "-co", "TFW=YES", "-co", "TILED=YES", "-co",
                                      "BLOCKXSIZE=64", "-co", "BLOCKYSIZE=64", QString::fromStdString(tagged),
                                      QString::fromStdString(src)});
        // GDAL keeps what the baseline profile cannot store in a side file ending in .aux.xml.
        // With that removed, the world file is the only thing left that places the source.
        QFile::remove(QString::fromStdString(src + ".aux.xml"));
        const QJsonArray before = conversion_test::GdalInfo(src)["geoTransform"].toArray();
        ASSERT_EQ(before.size(), 6) << "the source is placed by its world file";
        const std::string out = Path("out.tif");
        // A world file from the previous pass would satisfy the existence check below even if this
        // pass wrote none.
        QFile::remove(QString::fromStdString(Path("out.tfw")));
        raster::ColorizeContext ctx;
        ctx.classes = &table;
        QString error;
        ASSERT_EQ(ctx.ColorizeRaster(c.outputKind, c.inputKind, QString::fromStdString(src), QString::fromStdString(out),
                                     &error),
                  1)
            << error.toStdString();
        ASSERT_TRUE(QFile::exists(QString::fromStdString(Path("out.tfw"))));
        const QJsonArray after = conversion_test::GdalInfo(out)["geoTransform"].toArray();
        ASSERT_EQ(after.size(), 6);
        // A world file gives the centre of the first pixel, while gdalinfo reports its outer
        // corner. The source's file holds 139.5 + 0.125, and the reduced output's must hold 139.5
        // + 0.5, for both to report 139.5. Copying the centre unchanged would shift the reduced
        // image.
        EXPECT_NEAR(after[0].toDouble(), before[0].toDouble(), 1e-12);
        EXPECT_NEAR(after[3].toDouble(), before[3].toDouble(), 1e-12);
        EXPECT_NEAR(after[1].toDouble(), before[1].toDouble() * c.factor, 1e-12);
        EXPECT_NEAR(after[5].toDouble(), before[5].toDouble() * c.factor, 1e-12);
    }
}

TEST_F(ColorizeFiles, RgbAndPaletteOutputsReadByGdal)
{
    const auto table = FourClasses();
    // The Int16 source has strips of two rows, so the third row stands alone in a short strip. The
    // Float32 source has 16 by 16 tiles, larger than the 5 by 3 image, so most of its single tile
    // is padding that must not reach the output.
    struct Case {
        const char* type;
        int inputKind;
        QStringList creation;
    } sources[] = {
        {"Int16", raster::kInputInt16, {"-co", "BLOCKYSIZE=2"}},
        {"Float32", raster::kInputFloat32, {"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"}},
    };
    for (const Case& source : sources) {
        SCOPED_TRACE(source.type);
        const std::string src = MakeSource(source.type, source.creation);
        raster::ColorizeContext ctx;
        ctx.classes = &table;

        const std::string rgb = Path("rgb.tif");
        ASSERT_EQ(ctx.ColorizeRaster(raster::kOutputRgb, source.inputKind, QString::fromStdString(src),
                                     QString::fromStdString(rgb)),
                  1);
        EXPECT_EQ(At(rgb, 0, 0), "0 255 0");   // 150 -> class 200
        EXPECT_EQ(At(rgb, 2, 0), "255 255 255");
        // -5 lies below every class, in either sample type.
        EXPECT_EQ(At(rgb, 3, 0), "150 150 255");
        // 201 is just above class 200, so class 300 supplies the colour.
        EXPECT_EQ(At(rgb, 4, 1), "255 0 0");

        const std::string p8 = Path("p8.tif");
        ASSERT_EQ(ctx.ColorizeRaster(raster::kOutputPalette256, source.inputKind, QString::fromStdString(src),
                                     QString::fromStdString(p8)),
                  1);
        // The same kind of cells as indexes: 150 is entry 1, 300 is 255, -5 is the entry after the
        // four classes, and 99 is entry 2 for class 100.
        EXPECT_EQ(At(p8, 0, 0), "1");
        EXPECT_EQ(At(p8, 2, 0), "255");
        EXPECT_EQ(At(p8, 3, 0), "4");
        EXPECT_EQ(At(p8, 0, 1), "2");

        // Two pixels share a byte at four bits. With five columns, column 3 is the low half of the
        // second byte and column 4 the high half of a third byte that holds nothing else, so the
        // checks on the last row cover both halves.
        const std::string p4 = Path("p4.tif");
        ASSERT_EQ(ctx.ColorizeRaster(raster::kOutputPalette16, source.inputKind, QString::fromStdString(src),
                                     QString::fromStdString(p4)),
                  1);
        EXPECT_EQ(At(p4, 4, 2), "15");  // 5000 -> 255 stored in four bits
        EXPECT_EQ(At(p4, 3, 2), "2");
        const QString tags = QString::fromUtf8(ToolOutput("tiffinfo", {QString::fromStdString(p4)}));
        EXPECT_TRUE(tags.contains("Bits/Sample: 4")) << tags.toStdString();
        // Class 0 (yellow) at entry 3, widened to 16 bits, below every class
        // after it; unused entries white.
        const QString map = QString::fromUtf8(ToolOutput("tiffinfo", {"-c", QString::fromStdString(p4)}));
        // An 8-bit component is widened by multiplying it by 257: 255 gives 65535 and 150 gives
        // 38550.
        EXPECT_TRUE(map.contains("   3: 65535 65535     0")) << map.toStdString();
        EXPECT_TRUE(map.contains("   4: 38550 38550 65535")) << map.toStdString();
        EXPECT_TRUE(map.contains("   5: 65535 65535 65535")) << map.toStdString();

        // The outputs must lie where the source lies: left edge 139.5 and top edge 35.25 + 3 *
        // 0.25 = 36. The row step is negative because rows run downwards from the top.
        for (const std::string& out : {rgb, p8, p4}) {
            const QJsonObject info = GdalInfo(out);
            const QJsonArray gt = info["geoTransform"].toArray();
            EXPECT_NEAR(gt[0].toDouble(), 139.5, 1e-9);
            EXPECT_NEAR(gt[1].toDouble(), 0.25, 1e-9);
            EXPECT_NEAR(gt[3].toDouble(), 36.0, 1e-9);
            EXPECT_NEAR(gt[5].toDouble(), -0.25, 1e-9);
            EXPECT_TRUE(info["coordinateSystem"].toObject()["wkt"].toString().contains("ID[\"EPSG\",6668]"));
        }
    }
}

// Depths take the sea classes by the rule of every class, and NoData (the
// Int16 frame, a declared value) the colour below every class.
TEST_F(ColorizeFiles, SeaAndNoDataTakeTheirOwnColours)
{
    const auto table = Classes({{100, 120, 195, 95}, {0, 60, 160, 80}, {-1, 150, 200, 240}, {-1000, 80, 140, 210},
                                {-6000, 20, 50, 130}});
    {
        std::ofstream asc(Path("sea.asc"));
        asc << "ncols 6\nnrows 1\nxllcorner 139\nyllcorner 35\ncellsize 0.25\nNODATA_value -9999\n"
               "50 0 -5 -1500 -7000 -9999\n";
    }
    // -9999 and -32768 are both under the lowest class, -6000, so a cell with either value belongs
    // with those below every class.
    static const struct {
        const char* type;
        int inputKind;
        const char* noData; // what the last cell becomes
    } sources[] = {
        {"Float32", raster::kInputFloat32, "-9999"},
        {"Int16", raster::kInputInt16, "-32768"},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.type);
        const std::string src = Path((std::string("sea_") + source.type + ".tif").c_str());
        ToolOutput("gdal_translate", {"-q", "-ot", source.type, "-a_srs", "EPSG:6668", "-a_nodata", source.noData,
                                   QString::fromStdString(Path("sea.asc")), QString::fromStdString(src)});
        if (std::string(source.type) == "Int16") // the frame value itself, not a declared one
            ToolOutput("gdal_edit.py", {"-unsetnodata", QString::fromStdString(src)});
        raster::ColorizeContext ctx;
        ctx.classes = &table;
        const std::string rgb = Path("sea_rgb.tif");
        ASSERT_EQ(ctx.ColorizeRaster(raster::kOutputRgb, source.inputKind, QString::fromStdString(src),
                                     QString::fromStdString(rgb)),
                  1);
        // 50 and 0 both take class 100. -5 lies between -1000 and -1 and takes class -1, and -1500
        // takes class -1000. -7000 and the last cell are under -6000 and get the colour for values
        // below every class.
        const char* const expected[] = {"120 195 95", "120 195 95", "150 200 240", "80 140 210", "150 150 255",
                                        "150 150 255"};
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(At(rgb, x, 0), expected[x]) << x;
        const std::string p8 = Path("sea_p8.tif");
        ASSERT_EQ(ctx.ColorizeRaster(raster::kOutputPalette256, source.inputKind, QString::fromStdString(src),
                                     QString::fromStdString(p8)),
                  1);
        // Index 1 does not occur: class 0 covers only values from -1 up to but not including 0,
        // and no cell holds one. 5 is the table size, the entry after the classes.
        const char* const indexes[] = {"0", "0", "2", "3", "5", "5"};
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(At(p8, x, 0), indexes[x]) << x;
    }
}

// Every pixel of an RGB output against the table scan, for strips wider than
// the colouring's chunk and a short last strip.
TEST_F(ColorizeFiles, RgbPixelsAgreeWithLookupValueColor)
{
    const auto table = Classes({{3000, 255, 255, 255}, {1500, 200, 120, 30}, {500, 60, 170, 60}, {0, 0, 0, 160}});
    // Five rows in strips of two give strips of 2, 2 and 1 rows. A row of output is 1029 * 3 =
    // 3087 bytes.
    constexpr std::uint32_t kWidth = 1029, kHeight = 5, kRows = 2;
    // The value follows from the position alone, so the writer and the check compute it separately
    // and no copy is kept. Values run from -300 to just under 3300, below the lowest class and
    // above the highest, in exact quarter steps: x = 10, y = 0 gives 370 - 300 + 0.5 = 70.5. One
    // pixel is NaN.
    const auto sample = [](std::uint32_t x, std::uint32_t y) {
        if (x == 7 && y == 1)
            return std::numeric_limits<float>::quiet_NaN();
        return static_cast<float>((x * 37 + y * 1009) % 3600) - 300.0f + (x % 4) * 0.25f;
    };
    for (const bool isFloat : {true, false}) {
        SCOPED_TRACE(isFloat ? "Float32" : "Int16");
        const std::string src = Path("pixels.tif");
        {
            TIFF* tif = TIFFOpen(src.c_str(), "w");
            ASSERT_NE(tif, nullptr);
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, isFloat ? 32 : 16);
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, isFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_INT);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRows);
            for (std::uint32_t y = 0; y < kHeight; ++y) {
                std::vector<float> floats(kWidth);
                std::vector<std::int16_t> shorts(kWidth);
                for (std::uint32_t x = 0; x < kWidth; ++x) {
                    floats[x] = sample(x, y);
                    // Casting NaN to an integer is undefined, so that pixel is written as -7.
                    // Other values lose their fraction, 70.5 becoming 70. The expected colour
                    // further down must go through the same conversion.
                    shorts[x] = std::isnan(floats[x]) ? std::int16_t{-7} : static_cast<std::int16_t>(floats[x]);
                }
                // float* and int16_t* have no common type; with one side cast to void*, the other
                // converts to it.
                ASSERT_EQ(TIFFWriteScanline(tif, isFloat ? static_cast<void*>(floats.data()) : shorts.data(), y, 0), 1);
            }
            // The source must be closed before the conversion, since libtiff writes the directory
            // on closing.
            TIFFClose(tif);
        }
        raster::ColorizeContext ctx;
        ctx.classes = &table;
        const std::string out = Path("pixels_rgb.tif");
        ASSERT_EQ(ctx.ColorizeRaster(raster::kOutputRgb, isFloat ? raster::kInputFloat32 : raster::kInputInt16,
                                     QString::fromStdString(src), QString::fromStdString(out)),
                  1);
        TIFF* tif = TIFFOpen(out.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        // Stops here unless a row is exactly three bytes a pixel, because the loops below index
        // the line on that assumption.
        ASSERT_EQ(line.size(), std::size_t{kWidth} * 3);
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            // Rows are read from top to bottom, the order in which libtiff decodes the rows of a
            // compressed strip.
            ASSERT_EQ(TIFFReadScanline(tif, line.data(), y, 0), 1);
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const float v = sample(x, y);
                raster::ValueColour want;
                if (isFloat)
                    want = ctx.LookupValueColor(v);
                else
                    want = ctx.LookupValueColor(std::isnan(v) ? std::int16_t{-7} : static_cast<std::int16_t>(v));
                // The class colours of this table all fit a byte, so the ints compare with the
                // bytes of the file without narrowing.
                ASSERT_EQ((Rgb{line[x * 3], line[x * 3 + 1], line[x * 3 + 2]}), (Rgb{want.red, want.green, want.blue}))
                    << x << "," << y << " value " << v;
            }
        }
        // The strips are those the library writes for the same pixels, the
        // short last strip's rows past the image white.
        std::vector<std::uint8_t> strip(static_cast<std::size_t>(TIFFStripSize(tif)));
        std::vector<std::vector<std::uint8_t>> raws;
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            std::fill(strip.begin(), strip.end(), 255);
            ASSERT_GT(TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size())), 0);
            // PackBits adds about one byte in 128 at worst, so twice the decoded size and 16 more
            // is ample for the encoded strip.
            std::vector<std::uint8_t> raw(strip.size() * 2 + 16);
            // Fetches the strip as stored, still encoded, for the comparison with the library's
            // own encoding below.
            const tmsize_t n = TIFFReadRawStrip(tif, s, raw.data(), static_cast<tmsize_t>(raw.size()));
            ASSERT_GT(n, 0);
            raw.resize(static_cast<std::size_t>(n));
            raws.push_back(std::move(raw));
        }
        TIFFClose(tif);
        const std::string again = Path("again.tif");
        {
            TIFF* ref = TIFFOpen(again.c_str(), "w");
            ASSERT_NE(ref, nullptr);
            // Size, samples, compression and rows per strip have to match the output's, or the
            // encoded strips could not be compared byte for byte.
            TIFFSetField(ref, TIFFTAG_IMAGEWIDTH, kWidth);
            TIFFSetField(ref, TIFFTAG_IMAGELENGTH, kHeight);
            TIFFSetField(ref, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(ref, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(ref, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(ref, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(ref, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
            TIFFSetField(ref, TIFFTAG_ROWSPERSTRIP, kRows);
            TIFF* back = TIFFOpen(out.c_str(), "r");
            for (tstrip_t s = 0; s < raws.size(); ++s) {
                // The buffer is refilled for each strip because the last one decodes to a single
                // row, 3087 of its 6174 bytes. Without this its second half would still hold a row
                // of the strip before, not white.
                std::fill(strip.begin(), strip.end(), 255);
                TIFFReadEncodedStrip(back, s, strip.data(), static_cast<tmsize_t>(strip.size()));
                // The full strip size is passed for the short last strip too, so its white second
                // row is encoded as well.
                TIFFWriteEncodedStrip(ref, s, strip.data(), static_cast<tmsize_t>(strip.size()));
            }
            TIFFClose(back);
            // Closing writes the directory, without which the file could not be opened again to
            // read its strips.
            TIFFClose(ref);
        }
        TIFF* ref = TIFFOpen(again.c_str(), "r");
        for (tstrip_t s = 0; s < raws.size(); ++s) {
            std::vector<std::uint8_t> raw(raws[s].size() * 2 + 16);
            raw.resize(static_cast<std::size_t>(TIFFReadRawStrip(ref, s, raw.data(), static_cast<tmsize_t>(raw.size()))));
            // Encoded bytes are compared, so a different split into runs fails even where the
            // pixels decode alike.
            EXPECT_EQ(raw, raws[s]) << "strip " << s;
        }
        TIFFClose(ref);
    }
}

TEST_F(ColorizeFiles, RefusesMismatchedKindAndOversizedTable)
{
    const auto table = FourClasses();
    raster::ColorizeContext ctx;
    ctx.classes = &table;
    const std::string src = MakeSource("Float32", {});
    const std::string out = Path("out.tif");
    QString error;
    // The file holds Float32 samples but is announced as Int16. The call must refuse it before an
    // output file is left behind.
    EXPECT_EQ(ctx.ColorizeRaster(raster::kOutputRgb, raster::kInputInt16, QString::fromStdString(src),
                                 QString::fromStdString(out), &error),
              0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));

    // Seventeen classes are one more than a four-bit index can tell apart. The palette of 256
    // takes the same table.
    raster::ColorClassTable many;
    for (int k = 0; k < 17; ++k)
        many.push_back(std::make_unique<raster::ColorClass>(raster::ColorClass{1000 - k, k, k, k}));
    ctx.classes = &many;
    EXPECT_EQ(ctx.ColorizeRaster(raster::kOutputPalette16, raster::kInputFloat32, QString::fromStdString(src),
                                 QString::fromStdString(out), &error),
              0);
    EXPECT_EQ(ctx.ColorizeRaster(raster::kOutputPalette256, raster::kInputFloat32, QString::fromStdString(src),
                                 QString::fromStdString(out), &error),
              1);
    // out.tif exists from the call before, so only the result is checked here, not the absence of
    // the file.
    EXPECT_EQ(ctx.ColorizeRaster(raster::kOutputRgb, raster::kInputFloat32,
                                 QString::fromStdString(Path("missing.tif")), QString::fromStdString(out), &error),
              0);
}

TEST_F(ColorizeFiles, AFailedWriteIsReportedAndLeavesNoFile)
{
    const auto table = FourClasses();
    raster::ColorizeContext ctx;
    ctx.classes = &table;
    const std::string strips = MakeSource("Float32", {});
    const std::string tiles = Path("tiles.tif");
    ToolOutput("gdal_translate", {"-q", "-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16",
                               QString::fromStdString(strips), QString::fromStdString(tiles)});
    // Sources in strips and in tiles, each to RGB and to a palette, so a failed write is tried for
    // each pairing of layout and output kind.
    for (const std::string& src : {strips, tiles}) {
        for (const int kind : {raster::kOutputRgb, raster::kOutputPalette256}) {
            const std::string out = Path("full.tif");
            QString error;
            // Starts as 1, the value for success, so the test cannot pass unless the call really
            // ran and returned 0.
            int result = 1;
            // A classic TIFF takes 8 bytes for its header and 12 for each directory entry, so 40
            // bytes cannot hold even this small image and the write has to fail.
            ASSERT_TRUE(platform::testing::WithFileSizeLimit(40, [&] {
                result = ctx.ColorizeRaster(kind, raster::kInputFloat32, QString::fromStdString(src),
                                            QString::fromStdString(out), &error);
            }));
            EXPECT_EQ(result, 0) << src << " " << kind;
            EXPECT_FALSE(error.isEmpty()) << src << " " << kind;
            EXPECT_FALSE(QFile::exists(QString::fromStdString(out))) << src << " " << kind;
        }
    }
}

// Truncated and bit-flipped copies of the seed files: never a crash, and a
// refused file leaves no output behind.
TEST(ColorizeDamaged, TruncatedAndFlippedSources)
{
    const auto table = FourClasses();
    raster::ColorizeContext ctx;
    ctx.classes = &table;
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged.tif");
    const QString out = dir.filePath("out.tif");
    for (const char* name : {"int16_strips.tif", "float32_tiles.tif"}) {
        QFile seed(QStringLiteral(TEST_DATA_DIR "/colorize/") + name);
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
        const QByteArray bytes = seed.readAll();
        std::vector<QByteArray> variants;
        // The cuts leave only the 8-byte header, a third, a half, and all but the last 7 bytes, so
        // the data ends at quite different places.
        for (qsizetype cut : {qsizetype(8), bytes.size() / 3, bytes.size() / 2, bytes.size() - 7})
            variants.push_back(bytes.left(cut));
        // Starts behind the 8-byte header, so the signature and the directory offset stay whole
        // and the damage reaches the later reading steps. The odd step moves through all positions
        // within the 2- and 4-byte fields.
        for (qsizetype at = 8; at < bytes.size(); at += 37) {
            QByteArray flipped = bytes;
            // XOR with 0x5A turns over four bits, so the byte changes whatever it held.
            flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
            variants.push_back(flipped);
        }
        for (const QByteArray& variant : variants) {
            QFile file(damaged);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(variant);
            file.close();
            for (int outputKind : {raster::kOutputRgb, raster::kOutputPalette256, raster::kOutputPalette16})
                for (int inputKind : {raster::kInputInt16, raster::kInputFloat32}) {
                    // A file written by an earlier pairing of kinds would make a later refusal
                    // look as if it had left an output.
                    QFile::remove(out);
                    // Success is allowed: a flipped byte in the pixel data can still give a
                    // readable image. Only a refusal is checked further, for the file it must not
                    // leave.
                    if (ctx.ColorizeRaster(outputKind, inputKind, damaged, out) == 0) {
                        EXPECT_FALSE(QFile::exists(out));
                    }
                }
        }
    }
}

} // namespace

namespace {

// 70 x 66 Float32 in 64 x 64 tiles: the last tile column and row hold 6 and 2 samples.
class ReducedOutput : public ColorizeFiles {
protected:
    std::string MakeGrid(const QStringList& creation, const char* type = "Float32")
    {
        {
            std::ofstream asc(Path("grid.asc"));
            asc << "ncols 70\nnrows 66\nxllcorner 139\nyllcorner 35\ncellsize 0.25\n";
            for (int r = 0; r < 66; ++r) {
                for (int c = 0; c < 70; ++c) {
                    // The patches follow the 4 by 4 blocks of the reduced output. Along the top,
                    // block 0 is all 150, block 1 a checkerboard of 150 and -500, and block 2 all
                    // -1. In the bottom right corner, rows 64 and 65 hold 250 in columns 64 to 67
                    // and 150 in columns 68 and 69. The rest is 0.
                    double v = 0;
                    if (r < 4 && c < 4)
                        v = 150;
                    else if (r < 4 && c < 8)
                        v = (r + c) % 2 ? 150 : -500; // half negative
                    else if (r < 4 && c < 12)
                        v = -1;
                    else if (r >= 64 && c >= 64 && c < 68)
                        v = 250;
                    else if (r >= 64 && c >= 68)
                        v = 150;
                    asc << v << (c == 69 ? "\n" : " ");
                }
            }
        }
        const std::string out = Path((std::string("grid_") + type + ".tif").c_str());
        QStringList args{"-q", "-ot", type, "-a_srs", "EPSG:6668"};
        args << creation << QString::fromStdString(Path("grid.asc")) << QString::fromStdString(out);
        ToolOutput("gdal_translate", args);
        return out;
    }
};

TEST_F(ReducedOutput, ColoursTheMeanOfEachFourByFourBlock)
{
    const auto table = FourClasses();
    raster::ColorizeContext ctx;
    ctx.classes = &table;
    const std::string src = MakeGrid({"-co", "TILED=YES", "-co", "BLOCKXSIZE=64", "-co", "BLOCKYSIZE=64"});
    const std::string out = Path("reduced.tif");
    QString error;
    // The input kind does not matter: the file is read as floats.
    ASSERT_EQ(ctx.ColorizeRaster(raster::kOutputReducedRgb, raster::kInputInt16, QString::fromStdString(src),
                                 QString::fromStdString(out), &error),
              1)
        << error.toStdString();
    const QJsonObject info = GdalInfo(out);
    // Incomplete blocks at the right and bottom count as pixels: 70 / 4 rounds up to 18 and 66 / 4
    // to 17.
    EXPECT_EQ(info["size"].toArray(), (QJsonArray{18, 17}));
    EXPECT_EQ(At(out, 0, 0), "0 255 0");   // 150
    // Eight samples of 150 and eight of -500 average (1200 - 4000) / 16 = -175. Colouring before
    // averaging, or leaving negative samples out, would give another colour.
    EXPECT_EQ(At(out, 1, 0), "150 150 255"); // the mean -175 is below every class
    EXPECT_EQ(At(out, 2, 0), "150 150 255"); // -1 likewise
    EXPECT_EQ(At(out, 5, 5), "0 0 255");   // 0
    // This block has only two rows inside the image, so eight samples of 250. Their mean must stay
    // 250, which is red; dividing their sum by sixteen would give 125 and the green of class 200.
    EXPECT_EQ(At(out, 16, 16), "255 0 0"); // 250 in the last tile row and column
    // The corner block has four samples of 150. Dividing by sixteen would give 37.5 and the blue
    // of class 100.
    EXPECT_EQ(At(out, 17, 16), "0 255 0");
    const QJsonArray gt = info["geoTransform"].toArray();
    // The outer corner stays where it was while the pixel grows to 4 * 0.25 = 1. The top edge is
    // still 51.5.
    EXPECT_NEAR(gt[0].toDouble(), 139.0, 1e-9);
    EXPECT_NEAR(gt[1].toDouble(), 1.0, 1e-9);
    EXPECT_NEAR(gt[3].toDouble(), 35.0 + 66 * 0.25, 1e-9);
    EXPECT_NEAR(gt[5].toDouble(), -1.0, 1e-9);
    EXPECT_TRUE(info["coordinateSystem"].toObject()["wkt"].toString().contains("ID[\"EPSG\",6668]"));
    const QString tags = QString::fromUtf8(ToolOutput("tiffinfo", {QString::fromStdString(out)}));
    // A source tile of 64 samples a side shrinks to 16, which is the tile size of the output.
    EXPECT_TRUE(tags.contains("Tile Width: 16 Tile Length: 16")) << tags.toStdString();
}

TEST_F(ReducedOutput, RefusesStripsOddTilesAndIntegerFiles)
{
    const auto table = FourClasses();
    raster::ColorizeContext ctx;
    ctx.classes = &table;
    const std::string sources[] = {
        MakeGrid({}),
        MakeGrid({"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"}, "Float32"),
    };
    // This grid has the tile size the reduced output accepts, so its integer samples are what is
    // left to refuse.
    const std::string shorts = MakeGrid({"-co", "TILED=YES", "-co", "BLOCKXSIZE=64", "-co", "BLOCKYSIZE=64"}, "Int16");
    for (const std::string& src : {sources[0], sources[1], shorts}) {
        const std::string out = Path("refused.tif");
        QString error;
        EXPECT_EQ(ctx.ColorizeRaster(raster::kOutputReducedRgb, raster::kInputFloat32, QString::fromStdString(src),
                                     QString::fromStdString(out), &error),
                  0)
            << src;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
    }
}

} // namespace

namespace {

TEST(ColorizeOutput, AnOutputThatIsTheSourceIsRefusedAndTheSourceStays)
{
    const auto table = FourClasses();
    raster::ColorizeContext ctx;
    ctx.classes = &table;
    QTemporaryDir dir;
    const QString source = dir.filePath("dem.tif");
    // Works on a copy, so a conversion that did overwrite its source would not damage the test
    // data.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_DATA_DIR "/colorize/int16_strips.tif"), source));
    QFile original(source);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    // The folder must exist, or the spelling "sub/../dem.tif" would not resolve to the source on
    // systems that walk each part of a path.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    ASSERT_TRUE(QFile::link(source, dir.filePath("link.tif")));
    static const struct {
        const char* name;
        const char* output;
    } cases[] = {{"the same path", "dem.tif"}, {"another spelling", "sub/../dem.tif"}, {"a link", "link.tif"}};
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(ctx.ColorizeRaster(raster::kOutputRgb, raster::kInputInt16, source, dir.path() + "/" + c.output,
                                     &error),
                  0)
            << c.name;
        // The message says in Japanese that the output file is the same as the source file. Only
        // its beginning is compared, which leaves room for details after it.
        EXPECT_TRUE(error.startsWith(QStringLiteral("出力ファイルが変換元ファイルと同じです"))) << c.name;
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // Opening the output for writing would already have emptied the source, so the whole
        // content is compared after each case. The file is opened anew each time so that reading
        // starts at its first byte.
        EXPECT_EQ(original.readAll(), before) << c.name;
        original.close();
    }

    // An output folder that cannot be written, and a disk that fills: named, and nothing left.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    platform::testing::UnwritablePath readOnly(dir.filePath("ro"));
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    // A limit on the file size plays the part of the full disk; the case without a limit calls the
    // conversion directly.
    static const struct {
        const char* name;
        const char* output;
        std::uint64_t sizeLimit; // 0: none
    } unwritable[] = {{"read-only folder", "ro/out.tif", 0}, {"full disk", "full.tif", 400}};
    for (const auto& c : unwritable) {
        QString error;
        int result = 1;
        const QString output = dir.filePath(c.output);
        // Captures by reference, so the same call can run directly or under the limit and still
        // leave its result and message here for the checks.
        const auto run = [&] { result = ctx.ColorizeRaster(raster::kOutputRgb, raster::kInputInt16, source, output, &error); };
        // The else belongs to this if: gtest builds its assertion macros so that they do not catch
        // an else that follows.
        if (c.sizeLimit)
            ASSERT_TRUE(platform::testing::WithFileSizeLimit(c.sizeLimit, run));
        else
            run();
        EXPECT_EQ(result, 0) << c.name;
        // The message must hold the full output path, so the user learns which file could not be
        // written.
        EXPECT_TRUE(error.contains(output)) << c.name << ": " << error.toStdString();
        EXPECT_FALSE(QFile::exists(output)) << c.name;
    }
}

} // namespace

// The three tilings: keys and cells, and the walk over a tile tree.
#include "viewer/layers/layer_factory.h"
#include "viewer/raster/raster_layers.h"
#include "viewer/raster/tif_image_d5.h"
#include "viewer/raster/tif_image_m10.h"
#include "viewer/raster/tif_image_m2.h"

#include "geodata/regional_mesh.h"
#include "geodata/tests/npm_checker.h"
#include "viewer/raster/tests/raster_test_tools.h"

#include <QDir>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using rastertest::RecordingCanvas;
using rastertest::ToolOutput;

namespace {

// Sides in the order GetMeshBounds hands them out. In all three tilings y grows northwards, so the
// expected rows have top above bottom, as in 36 and 35.333.
struct Bounds {
    double left, top, right, bottom;
};

// Leaves the result of GetMeshBounds unchecked on purpose of the callers, since some of them pass
// a key the layer refuses and look only at the sides it still reports. The four checks are not
// fatal, so one run shows every side that is off.
void ExpectBounds(CImageObj& layer, const std::string& key, Bounds expected, const char* name)
{
    double l = 0, t = 0, r = 0, b = 0;
    layer.GetMeshBounds(key, &l, &t, &r, &b);
    EXPECT_NEAR(l, expected.left, 1e-9) << name;
    EXPECT_NEAR(t, expected.top, 1e-9) << name;
    EXPECT_NEAR(r, expected.right, 1e-9) << name;
    EXPECT_NEAR(b, expected.bottom, 1e-9) << name;
}

// Gives each test an empty folder of its own, which QTemporaryDir removes together with the
// fixture. The tests build a tile tree in it with Tile and point the layer's SavePath at Root.
class TileTree : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no tile is written below an
    // invalid folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string Root() const { return dir_.path().toStdString(); }

    // A 4 x 4 TIFF without georeferencing at the relative path.
    std::string Tile(const QString& relative)
    {
        const QString path = dir_.filePath(relative);
        // The level 2 tiles lie in a subfolder named after the first-level key, which has to exist
        // before the tool writes its output there.
        QDir().mkpath(QFileInfo(path).path());
        ToolOutput("convert", {"-size", "4x4", "xc:red", path});
        return path.toStdString();
    }

    // The file names the layer handed to the view, in drawing order.
    static std::vector<std::string> Names(const RecordingCanvas& canvas)
    {
        // Only the file name is kept, so a comparison checks the order and the upper or lower case
        // of the names but not the folder.
        std::vector<std::string> names;
        for (const auto& drawn : canvas.Drawn)
            names.push_back(QFileInfo(QString::fromStdString(drawn.path)).fileName().toStdString());
        return names;
    }

    QTemporaryDir dir_;
};

TEST(MeshKeys, RegionalMeshKeysOfAPoint)
{
    // The rows can be followed by hand. For 35.6812 N, 139.7671 E: 35.6812 times 1.5 is 53.52 and
    // 139.7671 less 100 is 39.77, giving 5339. The fractions times 8 are 4.17 and 6.14, giving 46.
    // Within that cell the point is in row 1 and column 1 of ten, giving 11, and in the lower left
    // quarter, giving 00.
    static const struct {
        const char* name;
        double lat, lon;
        const char* first;
        const char* second;
        const char* five;
        const char* third;
    } cases[] = {
        {"tokyo_station", 35.6812, 139.7671, "5339", "533946", "53394600", "53394611"},
        {"south_west_corner_of_a_cell", 35.675, 139.7625, "5339", "533946", "53394600", "53394611"},
        {"on_a_first_level_edge", 36.0, 140.0, "5440", "544000", "54400000", "54400000"},
        {"north_east_part_of_a_five_times_cell", 35.73, 139.84, "5339", "533946", "53394655", "53394677"},
        {"outside_the_keys", 5.0, 139.0, "", "", "", ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(CTIFImageM2::FirstLevelCode(row.lat, row.lon), row.first) << row.name;
        EXPECT_EQ(CTIFImageM2::SecondLevelCode(row.lat, row.lon), row.second) << row.name;
        EXPECT_EQ(CTIFImageM2::FiveTimesCode(row.lat, row.lon), row.five) << row.name;
        EXPECT_EQ(CTIFImageM2::ThirdLevelCode(row.lat, row.lon), row.third) << row.name;
    }
    // Level 25 selects the five-times mesh. GetMeshKeyAt takes x before y, while the static
    // functions above take the latitude first, so swapped arguments would show here.
    CTIFImageM2 five(25);
    EXPECT_EQ(five.GetMeshKeyAt(139.7671, 35.6812), "53394600") << "x is the longitude";
    // Level 4 is none of the mesh levels, and the expected answer is an empty key rather than one
    // of a neighbouring level.
    CTIFImageM2 odd(4);
    EXPECT_EQ(odd.GetMeshKeyAt(139.7671, 35.6812), "");
}

// The tiling names its tiles as every other mesh-coded layer does, also just
// below a boundary where a tolerance could carry a digit past its range.
TEST(MeshKeys, TileKeysAreTheRegionalMeshCodes)
{
    static const struct {
        const char* name;
        double lat, lon;
    } points[] = {
        {"just_below_a_first_level_edge", 34.666666665666668, 139.999999999},
        {"just_below_a_second_level_edge", 35.749999999, 139.874999999},
        {"on_an_edge", 36.0, 140.0},
        {"inside", 35.6812, 139.7671},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(CTIFImageM2::FirstLevelCode(p.lat, p.lon), RegionalMeshCode(kMeshLevelFirst, p.lat, p.lon));
        EXPECT_EQ(CTIFImageM2::SecondLevelCode(p.lat, p.lon), RegionalMeshCode(kMeshLevelSecond, p.lat, p.lon));
        EXPECT_EQ(CTIFImageM2::FiveTimesCode(p.lat, p.lon), RegionalMeshCode(kMeshLevelFiveTimes, p.lat, p.lon));
        EXPECT_EQ(CTIFImageM2::ThirdLevelCode(p.lat, p.lon), RegionalMeshCode(kMeshLevelThird, p.lat, p.lon));
    }
    // A literal value as well, because the comparisons above would still hold if both functions
    // changed together. The latitude is 1e-9 degrees below the edge and counts as row 52 with
    // second digit 0, while the longitude, as close to 140, stays in column 39 with digit 7 and
    // never becomes 8.
    EXPECT_EQ(CTIFImageM2::SecondLevelCode(34.666666665666668, 139.999999999), "523907");
}

TEST(MeshKeys, KeysAndCellsAgreeWithTheJapanmeshPackage)
{
    QString error;
    // The checks up to the line count are fatal, because each step needs the one before it: the
    // package, the started process, its clean exit and its whole output.
    ASSERT_TRUE(npmchecker::Ensure("japanmesh", "1.3.3", &error)) << error.toStdString();
    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Node.js looks in NODE_PATH for packages it does not find beside the script, and the package
    // lies in the checker's own folder.
    environment.insert("NODE_PATH", npmchecker::Folder() + "/node_modules");
    node.setProcessEnvironment(environment);
    node.start("node", {QStringLiteral(TEST_DATA_DIR "/mesh_tiles_check.js"), "300"});
    ASSERT_TRUE(node.waitForStarted()) << "node (Node.js) is needed for the check against japanmesh";
    ASSERT_TRUE(node.waitForFinished(60000));
    ASSERT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(node.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // 300 cells, four levels, an inner point and three edge points each.
    ASSERT_EQ(lines.size(), 300 * 4 * 4);

    int failures = 0;
    for (const QString& line : lines) {
        const QStringList f = line.split(' ');
        // Eight fields per line: level, latitude, longitude, key, then west, north, east and
        // south. The longitude is f[2], so it goes first into GetMeshKeyAt.
        ASSERT_EQ(f.size(), 8) << line.toStdString();
        const int level = f[0].toInt();
        CTIFImageM2 layer(level);
        std::string key = layer.GetMeshKeyAt(f[2].toDouble(), f[1].toDouble());
        double west = 0, north = 0, east = 0, south = 0;
        // The bounds are asked for with the layer's own key, so this has to come before the key is
        // renumbered for the comparison.
        const BOOL selected = layer.GetMeshBounds(key, &west, &north, &east, &south);
        // japanmesh numbers the four five-times meshes of a second-level one 1 to 4.
        if (level == 25 && key.size() == 8)
            key = key.substr(0, 6) + std::to_string(1 + (key[7] == '5' ? 1 : 0) + (key[6] == '5' ? 2 : 0));
        const bool agrees = key == f[3].toStdString() && selected == TRUE && std::fabs(west - f[4].toDouble()) < 1e-9
            && std::fabs(north - f[5].toDouble()) < 1e-9 && std::fabs(east - f[6].toDouble()) < 1e-9
            && std::fabs(south - f[7].toDouble()) < 1e-9;
        // Every disagreement is counted, but only the first ten are printed, so a general error
        // does not flood the log with thousands of lines.
        if (!agrees && ++failures <= 10)
            ADD_FAILURE() << "japanmesh: " << line.toStdString() << "; ours: " << key << " " << west << " " << north
                          << " " << east << " " << south;
    }
    EXPECT_EQ(failures, 0);
}

TEST(MeshKeys, CellsOfRegionalMeshKeys)
{
    // The bounds follow from the digits. Row 53 divided by 1.5 gives the south edge 35.3333, and a
    // first-level cell is two thirds of a degree high and one degree wide. For 53394611 the west
    // edge is 139.75 + 0.0125 = 139.7625.
    static const struct {
        const char* name;
        int level;
        const char* key;
        Bounds bounds;
        BOOL result;
    } cases[] = {
        {"first_level", 1, "5339", {139, 36, 140, 35.333333333333}, TRUE},
        {"second_level", 2, "533946", {139.75, 35.75, 139.875, 35.666666666667}, TRUE},
        {"five_times", 25, "53394655", {139.8125, 35.75, 139.875, 35.708333333333}, TRUE},
        {"third_level", 3, "53394611", {139.7625, 35.683333333333, 139.775, 35.675}, TRUE},
    };
    for (const auto& row : cases) {
        CTIFImageM2 layer(row.level);
        EXPECT_EQ(layer.SelectMesh(row.key), row.result) << row.name;
        ExpectBounds(layer, row.key, row.bounds, row.name);
    }
    CTIFImageM2 layer(3);
    EXPECT_FALSE(layer.SelectMesh("5339")) << "too short for its level";
}

TEST(MeshKeys, FiveDegreeKeysAndCells)
{
    // Columns count from 1 eastwards from 180 W and rows from 1 southwards from 90 N, in steps of
    // five degrees. For 139.77 E, 319.77 / 5 is 63.95, so the column is 64. The row from 40 N to
    // 35 N is the eleventh, and its south edge belongs to it. At 180 E the column would be 73 and
    // wraps to 1.
    static const struct {
        const char* name;
        double lat, lon;
        const char* key;
    } cases[] = {
        {"tokyo", 35.68, 139.77, "64_11"},
        {"east_180_wraps_to_column_1", 10.0, 180.0, "01_16"},
        {"zero_meridian", 10.0, 0.0, "37_16"},
        {"five_west", 10.0, -5.0, "36_16"},
        {"on_a_south_edge", 35.0, 139.77, "64_11"},
        {"just_south_of_it", 34.9999, 139.77, "64_12"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(CTIFImageD5::CellKey(row.lat, row.lon), row.key) << row.name;
    CTIFImageD5 layer(1);
    // SelectMesh answers FALSE for this key although it has a cell. For this tiling the result of
    // GetMeshBounds is the one that tells.
    EXPECT_FALSE(layer.SelectMesh("64_11"));
    double l = 0, t = 0, r = 0, b = 0;
    EXPECT_TRUE(layer.GetMeshBounds("64_11", &l, &t, &r, &b));
    ExpectBounds(layer, "64_11", {135, 40, 140, 35}, "64_11");
    ExpectBounds(layer, "tile64_11", {135, 40, 140, 35}, "only the last five characters count");
}

TEST(MeshKeys, GridKeysAndCells)
{
    // The key names the lower left corner of the cell, x before y, with p or m for the sign.
    // Rounding goes down and not towards zero: -12345.6 / 10000 is -1.23 and gives m0002, while
    // exactly -10000 still gives m0001.
    static const struct {
        const char* name;
        double x, y;
        const char* key100;
        const char* key10;
    } cases[] = {
        {"example", -12345.6, 67890.1, "m001p000", "m0002p0006"},
        {"zero", 0.0, 0.0, "p000p000", "p0000p0000"},
        {"just_below_zero", -0.5, -0.5, "m001m001", "m0001m0001"},
        {"on_a_negative_line", -10000.0, 5.0, "m001p000", "m0001p0000"},
        {"just_past_it", -10000.5, 5.0, "m001p000", "m0002p0000"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(CTIFImageM10::Key100km(row.x, row.y), row.key100) << row.name;
        EXPECT_EQ(CTIFImageM10::Key10km(row.x, row.y), row.key10) << row.name;
    }
    CTIFImageM10 layer(2);
    // On this level 2 layer SelectMesh answers FALSE for a 10 km key and TRUE for a 100 km key,
    // yet the bounds of both are filled in.
    EXPECT_FALSE(layer.SelectMesh("m0002p0006"));
    ExpectBounds(layer, "m0002p0006", {-20000, 70000, -10000, 60000}, "10 km");
    EXPECT_TRUE(layer.SelectMesh("m001p000"));
    ExpectBounds(layer, "m001p000", {-100000, 100000, 0, 0}, "100 km");
    // The bounds expected after the refused key are those of m001p000, so that key has to be
    // selected just before.
    EXPECT_FALSE(layer.SelectMesh("p12"));
    ExpectBounds(layer, "p12", {-100000, 100000, 0, 0}, "another length changes nothing");
}

TEST_F(TileTree, MeshWalkDrawsTheTilesPresent)
{
    // The cells of the view 35.70 N 139.70 E to 35.60 N 139.90 E at level 2;
    // 533947 and 533936 are missing, one name is in upper case.
    Tile("5339/533945.tif");
    Tile("5339/533946.tif");
    Tile("5339/533935.tif");
    Tile("5339/533937.TIF");
    Tile("5340/534000.tif"); // outside the view

    CTIFImageM2 layer(2);
    layer.SavePath = Root();
    RecordingCanvas canvas;
    // The view covers columns 5 to 7 and rows 4 and 3 of the second-level cells, six in all. The
    // walk goes from west to east and from the northern row to the southern one, which gives the
    // order expected below.
    canvas.Prepare(400, 200, 139.70, 35.70, 139.90, 35.60);
    canvas.Scale = 100;
    EXPECT_EQ(layer.Draw(&canvas), 4);
    EXPECT_EQ(Names(canvas), (std::vector<std::string>{"533945.tif", "533946.tif", "533935.tif", "533937.TIF"}));
    // Fatal, since the lines below index into the list.
    ASSERT_EQ(canvas.Drawn.size(), 4u);
    EXPECT_NEAR(canvas.Drawn[1].x1, 139.75, 1e-9) << "a tile without georeferencing covers its cell";
    EXPECT_NEAR(canvas.Drawn[1].y1, 35.75, 1e-9);
    EXPECT_NEAR(canvas.Drawn[1].x2, 139.875, 1e-9);
    EXPECT_NEAR(canvas.Drawn[1].y2, 35.666666666667, 1e-9);
    EXPECT_EQ(layer.FileName, canvas.Drawn[3].path) << "the last tile drawn";
}

TEST_F(TileTree, MeshTileWithAWorldFileIsPlacedByIt)
{
    Tile("5339/533946.tif");
    QFile world(dir_.filePath("5339/533946.tfw"));
    ASSERT_TRUE(world.open(QIODevice::WriteOnly));
    // The last two numbers are the centre of the upper left pixel. Half a pixel of 0.005 leads to
    // the corner 139.80, 35.70, and four pixels of 0.01 to the right side 139.84, instead of the
    // cell's 139.75 to 139.875.
    world.write("0.01\n0\n0\n-0.01\n139.805\n35.695\n");
    // Closing flushes the text to the disk before the layer looks for it.
    world.close();

    CTIFImageM2 layer(2);
    layer.SavePath = Root();
    RecordingCanvas canvas;
    canvas.Prepare(400, 200, 139.70, 35.70, 139.90, 35.60);
    EXPECT_EQ(layer.Draw(&canvas), 1);
    ASSERT_EQ(canvas.Drawn.size(), 1u);
    EXPECT_NEAR(canvas.Drawn[0].x1, 139.80, 1e-9);
    EXPECT_NEAR(canvas.Drawn[0].y1, 35.70, 1e-9);
    EXPECT_NEAR(canvas.Drawn[0].x2, 139.84, 1e-9);
}

TEST_F(TileTree, NoTileIsOpenedWhileACellIsTooSmall)
{
    Tile("5339.tif");
    // 128 pixels over 2 degrees: a first-level cell is 64 pixels wide.
    static const struct {
        const char* name;
        int minimum;
        int drawn;
    } cases[] = {
        {"cell_as_wide_as_the_minimum", 64, 1},
        {"cell_one_pixel_narrower", 65, 0},
    };
    for (const auto& row : cases) {
        CTIFImageM2 layer(1);
        layer.SavePath = Root();
        layer.MinMeshPixels = row.minimum;
        RecordingCanvas canvas;
        // The cell is about 85 pixels high here, so its width of 64 is the smaller side. A minimum
        // equal to that width still draws.
        canvas.Prepare(128, 128, 139.0, 36.0, 141.0, 35.0);
        EXPECT_EQ(layer.Draw(&canvas), row.drawn) << row.name;
    }
}

TEST_F(TileTree, MeshWalkEndsBeyondTheKeys)
{
    // Longitudes 198 to 202: the cells past 200 degrees have no key.
    Tile("5398.tif");
    Tile("5399.tif");
    CTIFImageM2 layer(1);
    layer.SavePath = Root();
    RecordingCanvas canvas;
    canvas.Prepare(400, 200, 198.0, 36.0, 202.0, 35.0);
    EXPECT_EQ(layer.Draw(&canvas), 2);
    EXPECT_EQ(Names(canvas), (std::vector<std::string>{"5398.tif", "5399.tif"}));

    // Neither the latitudes nor the longitudes of this view have keys, and the walk still has to
    // come to an end and report no tile.
    RecordingCanvas far;
    far.Prepare(400, 200, 300.0, 100.0, 340.0, 80.0);
    EXPECT_EQ(layer.Draw(&far), 0);
}

TEST_F(TileTree, FiveDegreeWalkAcross180Degrees)
{
    Tile("71_11.tif");
    Tile("01_11.tif");
    CTIFImageD5 layer(1);
    layer.SavePath = Root();
    RecordingCanvas canvas;
    // Column 71 is 170 E to 175 E. From 180 E on the column number wraps to 1, which is how the
    // walk reaches 01_11.
    canvas.Prepare(400, 100, 170.0, 39.0, 190.0, 36.0);
    layer.Draw(&canvas);
    // 01_11 lies at 180..175 W, outside this view: it is opened, not drawn.
    EXPECT_EQ(Names(canvas), (std::vector<std::string>{"71_11.tif"}));
}

TEST_F(TileTree, FiveDegreeWalk)
{
    Tile("64_11.tif");
    Tile("65_11.tif");
    Tile("64_12.tif");
    // 65_12 missing.
    CTIFImageD5 layer(1);
    layer.SavePath = Root();
    RecordingCanvas canvas;
    // The view crosses 140 E and 35 N, so it meets four cells. They are walked row by row from the
    // north, and the missing one is passed over without ending the walk.
    canvas.Prepare(200, 200, 137.0, 38.0, 143.0, 33.0);
    EXPECT_EQ(layer.Draw(&canvas), 3);
    EXPECT_EQ(Names(canvas), (std::vector<std::string>{"64_11.tif", "65_11.tif", "64_12.tif"}));
    EXPECT_NEAR(canvas.Drawn[1].x1, 140, 1e-9);
    EXPECT_NEAR(canvas.Drawn[1].y2, 35, 1e-9);

    // Part of one cell, large on the device.
    RecordingCanvas inside;
    inside.Prepare(200, 200, 136.0, 39.0, 137.0, 38.0);
    // The count is that of this call alone, although the same layer drew three tiles before.
    EXPECT_EQ(layer.Draw(&inside), 1);
    EXPECT_EQ(Names(inside), (std::vector<std::string>{"64_11.tif"}));
}

TEST_F(TileTree, GridWalk)
{
    // Level 1, a view whose top edge lies 50 km below a 100 km line.
    Tile("p001p001.tif");
    Tile("p002p001.tif");
    CTIFImageM10 coarse(1);
    coarse.SavePath = Root();
    RecordingCanvas canvas;
    // Along x the view meets the cells from 100000 and 200000, along y only the one from 100000 to
    // 200000. A tile is placed by its whole cell, so y1 is 200000 and not the top of the view.
    canvas.Prepare(1000, 400, 120000, 150000, 280000, 120000);
    EXPECT_EQ(coarse.Draw(&canvas), 2);
    EXPECT_EQ(Names(canvas), (std::vector<std::string>{"p001p001.tif", "p002p001.tif"}));
    EXPECT_DOUBLE_EQ(canvas.Drawn[0].x1, 100000);
    EXPECT_DOUBLE_EQ(canvas.Drawn[0].y1, 200000);

    // Level 2 under its 100 km folder; the limit is the 10 km cell's size.
    Tile("p001p001/p0012p0014.tif");
    CTIFImageM10 fine(2);
    fine.SavePath = Root();
    RecordingCanvas near;
    near.Prepare(200, 200, 120000, 150000, 130000, 140000);
    EXPECT_EQ(fine.Draw(&near), 1);
    EXPECT_EQ(Names(near), (std::vector<std::string>{"p0012p0014.tif"}));

    RecordingCanvas far;
    // A 100 km cell is still 20 pixels wide here and p001p001 lies in the view, so only the limit
    // on the 10 km size can keep it from being drawn.
    far.Prepare(200, 200, 0, 500000, 1000000, 0); // 10 km is 2 pixels
    EXPECT_EQ(coarse.Draw(&far), 0) << "the limit holds at level 1 too";
}

TEST(RasterLayers, FactoryMakesTheFourClasses)
{
    LayerFactory factory;
    RegisterRasterLayers(factory);
    static const struct {
        int code;
        int argument;
        const char* name;
    } cases[] = {
        {211, 0, "Tiff Image"}, {221, 25, "TIF Image M2"}, {231, 2, "TIF Image M10"}, {241, 1, "TIF Image D5"},
    };
    for (const auto& row : cases) {
        const std::unique_ptr<CBaseObj> layer = factory.CreateFileLayer(row.code, row.argument);
        // Fatal, because a code the factory does not know would leave a null pointer to be read
        // below.
        ASSERT_TRUE(layer) << row.code;
        EXPECT_EQ(layer->Name, row.name);
        EXPECT_EQ(layer->Index, row.code);
        EXPECT_EQ(layer->LayerKind, row.code);
        EXPECT_EQ(layer->Name, FindLayerClass(row.code)->typeName);
        // The cast gives null for a layer that is not tiled, which has no mesh level to compare.
        if (auto* tiled = dynamic_cast<TiledTifImage*>(layer.get())) {
            EXPECT_EQ(tiled->MeshLevel, row.argument) << row.code;
        }
    }
}

TEST(RasterLayers, TiledLayersAreCheckedByTheirRootFolder)
{
    CXml document;
    CXmlNode layers = rastertest::NewWorkFile(document);
    CTIFImageM2 mesh(2);
    mesh.SavePath = "tiles/root";
    mesh.WriteXml(&document, layers);
    CTIFImage single;
    single.FileName = "ortho.tif";
    single.WriteXml(&document, layers);
    // The nodes come in document order, so the tiled layer written first is written[0].
    const std::vector<CXmlNode> written = document.SelectNodes("//Layer");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(LayerPathToCheck(221, written[0]), "tiles/root") << "its FileName is still empty";
    EXPECT_EQ(LayerPathToCheck(211, written[1]), "ortho.tif");
}

} // namespace

// Whole jobs on fixtures: a palette sheet of four quadrants warped into
// latitude/longitude, UTM and plane rectangular tiles, read back by GDAL at
// points that cs2cs places; per-sheet errors, batch mode and the run state.
#include "tools/sheetwarp/gsi_rast_grid_maps.h"
#include "tools/sheetwarp/gsi_rast_ll_map.h"
#include "tools/sheetwarp/sheet_job_runner.h"
#include "tools/sheetwarp/sheet_texts.h"

#include "platform/desktop/button_ids.h"
#include "platform/testing/unwritable_path.h"
#include "tools/sheetwarp/tests/sheet_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace sheetwarp {
namespace {

using conversion_test::GdalBounds;
using conversion_test::GdalInfo;
using conversion_test::RecordingReporter;
using namespace sheetwarp_test;

// The sheet of mesh tile 533946: 139.75-140 E, 35.6667-35.8333 N.
SheetRecord Sheet533946()
{
    // Mesh 533946 worked out: 53 / 1.5 gives 35.3333 N and 39 + 100 gives 139 E; then 4 steps of 5
    // minutes and 6 steps of 7.5 minutes lead to the south-west corner, 35.6667 N, 139.75 E. The
    // braces follow the field order west, north, east, south. The empty layout means the default
    // 400 x 300 scan, and empty flags leave the flag columns blank.
    return {"533946", "東京", 139.75, 35 + 50 / 60.0, 140.0, 35 + 40 / 60.0, {}, {}};
}

// Quadrant centres of a frame and the index each one shows.
struct QuadrantPoint {
    double lon, lat;
    int index;
};
// Takes the points a quarter of the frame in from each corner, as far as possible from quadrant
// edges, so sampling differences of a pixel don't matter. For 533946 the north-west point is
// 139.75 + 0.0625 = 139.8125 E, 35.7917 N. The order NW, NE, SW, SE is relied on by a test that
// picks element 1 as the north-east.
std::vector<QuadrantPoint> QuadrantCentres(const SheetRecord& r)
{
    const double w = r.east - r.west, h = r.north - r.south;
    return {{r.west + w / 4, r.north - h / 4, kNorthWest},
            {r.east - w / 4, r.north - h / 4, kNorthEast},
            {r.west + w / 4, r.south + h / 4, kSouthWest},
            {r.east - w / 4, r.south + h / 4, kSouthEast}};
}

// What LocationValues should return for a quadrant: one palette index from an 8-bit tile, or one
// value per band from an RGB tile. The index must be 0 to 4, because kPalette holds only those;
// kMarginIndex is past its end.
std::vector<int> Expected(int index, int bitDepth)
{
    if (bitDepth == 8)
        return {index};
    return {kPalette[index].r, kPalette[index].g, kPalette[index].b};
}

// Gives each test its own temporary folder with lists at the top, scans under src and tiles under
// out. Options builds the inputs and the job's settings; a test then changes what it needs, runs a
// map on them and reads the tiles or the log back.
class SheetJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The messages and log lines the tests look for are the English ones, and the language
        // outlives a test, so it is set again before each.
        SetSheetwarpLanguage(kLanguageEnglish);
        ASSERT_TRUE(dir_.isValid());
        // The sheet writer opens its helper files beside the image and creates no folders, so the
        // mesh folder has to be there first.
        QDir(dir_.path()).mkpath("src/5339");
    }

    std::string Path(const QString& relative) const { return dir_.filePath(relative).toStdString(); }

    // The list file with the given records; sheet images for the numbers in `images`.
    SheetJobOptions Options(const QString& listName, const std::vector<SheetRecord>& records,
                            const std::vector<std::string>& images, int scale = 50)
    {
        // Records and images are independent: a number listed in the records but not in `images`
        // is how tests get a sheet whose scan is missing.
        std::vector<std::string> lines;
        for (const SheetRecord& r : records)
            lines.push_back(RecordLine(r));
        WriteList(Path(listName), lines);
        // The first four digits name the folder, so 533946 goes to src/5339/533946.TIF. These
        // scans always have the default layout; a test with a layout of its own leaves the number
        // out of `images` and writes the scan itself.
        for (const std::string& number : images)
            WriteQuadrantSheet(Path(QString("src/%1/%2.TIF").arg(QString::fromStdString(number.substr(0, 4)),
                                                                QString::fromStdString(number))));
        SheetJobOptions o;
        // The list's file name matters, not only its content: tests expect JGD2000 tiles from
        // KANRI2K.CSV, Tokyo datum tiles from KANRI.CSV, and a refusal for a name such as
        // other.csv.
        o.sheetListFile = Path(listName);
        o.sourceFolder = Path("src");
        o.outputFolder = Path("out");
        // On a mesh tile of 0.25 by 0.1667 degrees, 300 x 200 gives square pixels of 1/1200
        // degree.
        o.outputWidth = 300;
        o.outputHeight = 200;
        o.scale = scale;
        o.indexFile = listName.toStdString();
        return o;
    }

    // Returns the raw bytes, which are CP932; a test that looks for Japanese text must convert
    // them first. The folder is the tile's mesh folder, such as out/5339, not the output root.
    std::string Log(const QString& folder) const { return ReadAll(Path(folder + "/Sheetwarp.log")); }

    QTemporaryDir dir_;
};

// One sheet that fills exactly one mesh tile, run for both datums and both depths. The tile's
// georeference is checked through gdalinfo and its content through the four quadrant centres, so a
// flipped or shifted picture shows as a wrong index.
TEST_F(SheetJob, LatitudeLongitudeTileHasItsBoundsKeysAndQuadrants)
{
    static const struct {
        const char* name;
        const char* list;
        int bitDepth;
        int epsg;
    } cases[] = {
        {"jgd2000_palette", "KANRI2K.CSV", 8, 4612},
        {"tokyo_palette", "KANRI.CSV", 8, 4301},
        {"jgd2000_rgb", "KANRI2K.CSV", 24, 4612},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A job compares a tile that already exists with its own size and depth, so a palette tile
        // left by one case would get in the way of the 24-bit case.
        QDir(dir_.filePath("out")).removeRecursively();
        SheetJobOptions o = Options(c.list, {Sheet533946()}, {"533946"});
        o.bitDepth = c.bitDepth;
        RecordingReporter reporter;
        GsiRastLLMap map;
        map.SetReporter(&reporter);
        ASSERT_TRUE(map.ConvertSheet(o));
        EXPECT_EQ(map.MatchTotal(), 1);
        EXPECT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join('\n').toStdString();
        const std::string tile = Path("out/5339/533946.tif");
        ASSERT_TRUE(std::filesystem::exists(tile));
        // The list of files also proves that no log was written, since Sheetwarp.log would stand
        // in this same folder.
        EXPECT_EQ(QDir(dir_.filePath("out/5339")).entryList(QDir::Files), QStringList{"533946.tif"});

        const QJsonObject info = GdalInfo(tile);
        // In WKT2 the identifier of the whole coordinate system comes last. Matching the end, with
        // both closing brackets, avoids a hit on the code of an inner part such as the datum or a
        // unit.
        EXPECT_TRUE(info["coordinateSystem"].toObject()["wkt"].toString().endsWith(QString("ID[\"EPSG\",%1]]").arg(c.epsg)));
        const std::vector<double> b = GdalBounds(info);
        EXPECT_NEAR(b[0], 139.75, 1e-7); // gdalinfo prints 7 decimals
        EXPECT_NEAR(b[1], 35 + 50 / 60.0, 1e-7); // gdalinfo prints 7 decimals
        EXPECT_NEAR(b[2], 140.0, 1e-7); // gdalinfo prints 7 decimals
        EXPECT_NEAR(b[3], 35 + 40 / 60.0, 1e-7); // gdalinfo prints 7 decimals
        // Each centre is 0.0625 degrees, over 5 km, from the nearest meridian edge of its
        // quadrant. A datum shift of a few hundred metres between WGS84 and the Tokyo datum
        // therefore can't move it into another quadrant.
        for (const QuadrantPoint& p : QuadrantCentres(Sheet533946()))
            EXPECT_EQ(LocationValues(tile, "-wgs84", p.lon, p.lat), Expected(p.index, c.bitDepth))
                << p.lon << " " << p.lat;
    }
}

// Where a point of zone coordinates lies at 1:50,000 in a metre grid: the
// folder and the tile code.
std::pair<std::string, std::string> GridTile(const std::string& prefix, double easting, double northing, bool plane)
{
    // Number of the 100 km block, for the folder. It rounds down, not towards zero, so the first
    // block below the origin is -1: 387000 gives p03, while -7500 gives floor(-0.075) = -1 and
    // m01.
    auto block = [&](double v) {
        const int n = static_cast<int>(std::floor(v / 100000));
        char text[16];
        std::snprintf(text, sizeof text, "%c%02d", n < 0 ? 'm' : 'p', std::abs(n));
        return std::string(text);
    };
    // Number of the 20 km tile, counted in units of 10 km and therefore even: 387000 gives
    // floor(19.35) * 2 = 38 and p038, -7500 gives -1 * 2 and m002.
    auto axis = [&](double v) {
        const int n = static_cast<int>(std::floor(v / 20000)) * 2;
        char text[16];
        std::snprintf(text, sizeof text, "%c%03d", n < 0 ? 'm' : 'p', std::abs(n));
        return std::string(text);
    };
    (void)plane;
    // Easting comes before northing in both names. With the prefix u54, easting 387000 and
    // northing 3949000 give the folder u54p03p39 and the code u54p038p394.
    return {prefix + block(easting) + block(northing), prefix + axis(easting) + axis(northing)};
}

// The same sheet on UTM and plane rectangular grids, where its edges don't follow the tile edges.
// The expected tiles, pixels and bounds come from cs2cs and GridTile, independently of the map
// classes.
TEST_F(SheetJob, ProjectedTilesHaveTheCodesBoundsAndQuadrants)
{
    static const struct {
        const char* name;
        bool utm;
        int zone;
        int epsg;
        const char* prefix;
        bool northingFirst; // the axis order cs2cs prints for the code
        const char* list;
        int geographic;
    } cases[] = {
        {"utm54", true, 54, 3100, "u54", false, "KANRI2K.CSV", 4612},
        {"plane9", false, 9, 2451, "p09", true, "KANRI2K.CSV", 4612},
        // Tokyo datum lists: Bessel, no datum shift
        {"utm54_tokyo", true, 54, 3095, "u54", false, "KANRI.CSV", 4301},
        {"plane9_tokyo", false, 9, 30169, "p09", true, "KANRI.CSV", 4301},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir_.filePath("out")).removeRecursively();
        // The cases switch between the two list names and Options writes just one, so both are
        // deleted to leave only the current case's list in the folder.
        QFile::remove(dir_.filePath("KANRI.CSV"));
        QFile::remove(dir_.filePath("KANRI2K.CSV"));
        SheetJobOptions o = Options(c.list, {Sheet533946()}, {"533946"});
        o.zone = c.zone;
        o.outputWidth = o.outputHeight = 200; // 100 m pixels
        RecordingReporter reporter;
        std::unique_ptr<CBaseMap> map;
        if (c.utm)
            map = std::make_unique<GsiRastUTMMap>();
        else
            map = std::make_unique<GsiRastS19Map>();
        map->SetReporter(&reporter);
        ASSERT_TRUE(map->ConvertSheet(o));
        EXPECT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join('\n').toStdString();

        // The sheet spans four 20 km tiles: it is counted and written four times.
        std::set<std::string> tiles;
        // The corners are moved inwards by about 0.0001 degrees, some ten metres, so rounding
        // can't push one into a tile the sheet doesn't touch. The set drops duplicates, so its
        // size of 4 confirms that the corners really fall in four different tiles.
        for (const double lon : {139.7501, 139.9999})
            for (const double lat : {35.6668, 35.8332}) {
                // EPSG 4612 and 4301 take latitude first, hence the argument order. The plane
                // systems answer with northing first and UTM with easting first, which
                // northingFirst sorts out on the next line.
                const std::vector<double> p = Cs2cs(c.geographic, c.epsg, lat, lon);
                const double e = c.northingFirst ? p[1] : p[0], n = c.northingFirst ? p[0] : p[1];
                const auto [folder, code] = GridTile(c.prefix, e, n, !c.utm);
                tiles.insert(folder + "/" + code + ".tif");
            }
        EXPECT_EQ(tiles.size(), 4u);
        // The total counts pairs of sheet and tile, not sheets: one sheet on four tiles makes 4.
        EXPECT_EQ(map->MatchTotal(), 4);
        for (const std::string& t : tiles)
            EXPECT_TRUE(std::filesystem::exists(Path("out/" + QString::fromStdString(t)))) << t;

        for (const QuadrantPoint& q : QuadrantCentres(Sheet533946())) {
            const std::vector<double> p = Cs2cs(c.geographic, c.epsg, q.lat, q.lon);
            const double e = c.northingFirst ? p[1] : p[0], n = c.northingFirst ? p[0] : p[1];
            const auto [folder, code] = GridTile(c.prefix, e, n, !c.utm);
            const std::string tile = Path("out/" + QString::fromStdString(folder + "/" + code + ".tif"));
            ASSERT_TRUE(std::filesystem::exists(tile)) << tile;
            // gdallocationinfo -geoloc takes easting, northing of the file's georeference.
            EXPECT_EQ(LocationValues(tile, "-geoloc", e, n), std::vector<int>{q.index}) << code;

            const QJsonObject info = GdalInfo(tile);
            EXPECT_TRUE(info["coordinateSystem"].toObject()["wkt"].toString().endsWith(
                QString("ID[\"EPSG\",%1]]").arg(c.epsg)));
            const std::vector<double> b = GdalBounds(info);
            // The tile's south-west corner is the point rounded down to 20 km, also for negative
            // values: -7500 gives -20000. Whole metres are exact in a double, so these bounds are
            // compared without the tolerance the degree bounds need.
            const double west = std::floor(e / 20000) * 20000, south = std::floor(n / 20000) * 20000;
            EXPECT_DOUBLE_EQ(b[0], west);
            EXPECT_DOUBLE_EQ(b[1], south + 20000);
            EXPECT_DOUBLE_EQ(b[2], west + 20000);
            EXPECT_DOUBLE_EQ(b[3], south);
        }
    }
}

// Every file under a folder by its path there, with its bytes.
std::map<std::string, std::string> FilesUnder(const std::string& folder)
{
    // Keys are relative to the folder, so the results of two runs can be compared although the
    // second run replaces the first one's files. Anything else written there, such as a log, is
    // included too.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = ReadAll(entry.path().string());
    return files;
}

// The map of a tile kind: 0 latitude/longitude, 1 UTM, 2 plane rectangular.
std::unique_ptr<CBaseMap> MapOfKind(int kind)
{
    // Any kind other than 1 and 2 falls through to latitude/longitude.
    if (kind == 1)
        return std::make_unique<GsiRastUTMMap>();
    if (kind == 2)
        return std::make_unique<GsiRastS19Map>();
    return std::make_unique<GsiRastLLMap>();
}

// Runs each job twice, with one and with four row threads, and demands the same bytes in the
// tiles. Splitting the rows may change the speed but not a single pixel or header byte.
TEST_F(SheetJob, TilesAreTheSameOnOneThreadAndOnFour)
{
    // Diagonal stripes a pixel wide: a row sampled at another row's
    // positions, or unprojected through another thread's handle, shows.
    SheetRecord r = Sheet533946();
    // In order: scan size, the frame's left, top, right and bottom, right margin index, ramp. The
    // frame is 1000 x 740 pixels with values 6 + (x + 3y) % 250, so a slip of one column changes a
    // pixel by 1 and a slip of one row by 3.
    r.layout = {1200, 900, 100, 80, 1099, 819, 0, true};
    static const struct {
        const char* name;
        int kind; // 0 latitude/longitude, 1 UTM, 2 plane rectangular
        int zone;
        int bitDepth;
        int width, height;
    } cases[] = {
        {"latitude_longitude_palette", 0, 0, 8, 600, 400},
        {"latitude_longitude_rgb", 0, 0, 24, 600, 400},
        {"utm_palette", 1, 54, 8, 400, 400},
        {"utm_rgb", 1, 54, 24, 400, 400},
        {"plane_palette", 2, 9, 8, 400, 400},
        {"plane_rgb", 2, 9, 24, 400, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Element 0 holds the tiles of the single-thread run, element 1 those of the run on four
        // threads.
        std::map<std::string, std::string> tiles[2];
        for (const int threads : {1, 4}) {
            QDir(dir_.filePath("out")).removeRecursively();
            // No image numbers are passed, because Options would draw the default quadrant sheet;
            // the striped scan is written separately.
            SheetJobOptions o = Options("KANRI2K.CSV", {r}, {});
            WriteQuadrantSheet(Path("src/5339/533946.TIF"), r.layout);
            o.zone = c.zone;
            o.bitDepth = c.bitDepth;
            o.outputWidth = c.width;
            o.outputHeight = c.height;
            std::unique_ptr<CBaseMap> map = MapOfKind(c.kind);
            RecordingReporter reporter;
            map->SetReporter(&reporter);
            map->SetRowThreads(threads);
            ASSERT_TRUE(map->ConvertSheet(o));
            EXPECT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join('\n').toStdString();
            tiles[threads == 4] = FilesUnder(Path("out"));
        }
        EXPECT_EQ(tiles[0].size(), c.kind == 0 ? 1u : 4u);
        for (const auto& [path, bytes] : tiles[0]) {
            ASSERT_TRUE(tiles[1].count(path)) << path;
            // The comparison is made inside EXPECT_TRUE so that a failure prints the path and not
            // two whole binary tiles.
            EXPECT_TRUE(tiles[1].at(path) == bytes) << path << " differs on four threads";
        }
    }
}

// Points converted by cs2cs between two PROJ definitions, longitude first.
std::vector<std::array<double, 2>> Cs2csPoints(const QString& from, const QString& to,
                                               const std::vector<std::array<double, 2>>& points)
{
    // Sends the points through one cs2cs process, one per line, instead of starting it for each
    // point. PROJ strings, unlike the EPSG codes in Cs2cs, take and give x before y here.
    QByteArray input;
    for (const auto& p : points)
        input += QString("%1 %2\n").arg(p[0], 0, 'f', 12).arg(p[1], 0, 'f', 12).toUtf8();
    QStringList args{"-f", "%.9f"};
    // Each +parameter must reach cs2cs as its own argument, so the definitions are split at
    // spaces.
    args << from.split(' ') << "+to" << to.split(' ');
    std::vector<std::array<double, 2>> out;
    platform::testing::ToolRunOptions options;
    options.input = input;
    for (const QByteArray& line : ToolOutput("cs2cs", args, options).split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        // Drops the empty piece after the last line break. A line that can't be read as a pair is
        // left out as well, so callers compare the count with what they sent before they pair
        // results by index.
        if (parts.size() >= 2)
            out.push_back({parts[0].toDouble(), parts[1].toDouble()});
    }
    return out;
}

// Checks the positions along a tile row against exact ones. After a job, the row is asked of the
// map and each position is recomputed with cs2cs; the largest difference, in pixels, must stay
// within kRowBoundPixels.
TEST_F(SheetJob, InterpolatedRowsStayWithinAHundredthOfAPixelOfTheProjection)
{
    // Fine pixels on both sides (about 20 m) keep the bound small against
    // the bend of a row.
    SheetRecord r = Sheet533946();
    // The frame's 0.25 degrees, about 22.6 km, over 1000 pixels make some 23 m a pixel; the tiles
    // have 20 km over 1000 pixels or 0.25 degrees over 1200, about 19 m.
    r.layout = {1200, 900, 100, 80, 1099, 819, 0, true};
    // Both sides of the conversion use the GRS80 ellipsoid and name no datum, so cs2cs does the
    // projection alone and adds no shift.
    const QString geographic = "+proj=longlat +ellps=GRS80 +no_defs";
    static const struct {
        const char* name;
        int kind; // 0 latitude/longitude, 1 UTM, 2 plane rectangular
        int zone;
        int width, height;
        const char* grid; // the definition positions are exact in
    } cases[] = {
        {"latitude_longitude", 0, 0, 1200, 800, "+proj=utm +zone=54 +ellps=GRS80 +units=m +no_defs"},
        {"utm", 1, 54, 1000, 1000, "+proj=utm +zone=54 +ellps=GRS80 +units=m +no_defs"},
        {"plane", 2, 9, 1000, 1000,
         "+proj=tmerc +lat_0=36 +lon_0=139.833333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir_.filePath("out")).removeRecursively();
        SheetJobOptions o = Options("KANRI2K.CSV", {r}, {});
        WriteQuadrantSheet(Path("src/5339/533946.TIF"), r.layout);
        o.zone = c.zone;
        o.outputWidth = c.width;
        o.outputHeight = c.height;
        std::unique_ptr<CBaseMap> map = MapOfKind(c.kind);
        RecordingReporter reporter;
        map->SetReporter(&reporter);
        ASSERT_TRUE(map->ConvertSheet(o));
        // The map is questioned after the job, and it returns one set of bounds. For the two
        // grids, where the sheet covers four tiles, the check is therefore made on one of them.
        const Bounds tile = map->TileBounds();
        const double dx = (tile.east - tile.west) / c.width, dy = (tile.north - tile.south) / c.height;
        // The bottom row, one inside and the top row. Rows count up from the south edge, as the
        // use of tile.south below shows.
        for (const int row : {0, c.height / 3, c.height - 1}) {
            SCOPED_TRACE(row);
            std::vector<double> u, v;
            map->InterpolatedRow(row, u, v);
            ASSERT_EQ(u.size(), std::size_t(c.width));
            double worst = 0;
            // The two sorts of map give different units: latitude/longitude rows hold source
            // pixels, grid rows hold degrees. Each is turned into pixels before it goes into
            // `worst`.
            if (c.kind == 0) {
                // Source pixels of each tile pixel's north-east corner.
                std::vector<std::array<double, 2>> corners;
                // The k + 1 and row + 1 are what makes it the north-east corner; the grid maps
                // below are measured at the south-west corner, with plain k and row.
                for (int k = 0; k < c.width; ++k)
                    corners.push_back({tile.west + (k + 1) * dx, tile.south + (row + 1) * dy});
                const auto metres = Cs2csPoints(geographic, c.grid, corners);
                ASSERT_EQ(metres.size(), corners.size());
                for (int k = 0; k < c.width; ++k) {
                    double x, y;
                    // The sheet's affine takes metres of the UTM grid named in the case, not
                    // degrees, and yields source pixels that compare directly with u and v.
                    map->SheetAffine().Apply(metres[k][0], metres[k][1], x, y);
                    worst = std::max({worst, std::fabs(u[k] - x), std::fabs(v[k] - y)});
                }
            } else {
                // The interpolated degrees carried back onto the grid, in tile pixels.
                std::vector<std::array<double, 2>> degrees;
                for (int k = 0; k < c.width; ++k)
                    degrees.push_back({u[k], v[k]});
                const auto metres = Cs2csPoints(geographic, c.grid, degrees);
                ASSERT_EQ(metres.size(), degrees.size());
                for (int k = 0; k < c.width; ++k)
                    worst = std::max({worst, std::fabs(metres[k][0] - (tile.west + k * dx)) / dx,
                                      std::fabs(metres[k][1] - (tile.south + row * dy)) / dy});
            }
            EXPECT_LE(worst, kRowBoundPixels);
        }
    }
}

// Compares a whole tile with one that gdalwarp makes from the same scan, to catch errors that the
// four sample points of other tests would miss.
TEST_F(SheetJob, TileAgreesWithGdalwarpOfTheFrameCorners)
{
    SheetJobOptions o = Options("KANRI2K.CSV", {Sheet533946()}, {"533946"});
    o.outputWidth = 600;
    o.outputHeight = 400;
    GsiRastLLMap map;
    RecordingReporter reporter;
    map.SetReporter(&reporter);
    ASSERT_TRUE(map.ConvertSheet(o));

    // The frame corners as GCPs (pixel centres), a first-order fit, nearest.
    const SheetRecord r = Sheet533946();
    const SheetLayout s;
    QStringList args{"-q", "-a_srs", "EPSG:4612"};
    // GDAL counts pixel positions from a pixel's outer corner, so the centre of frame pixel (50,
    // 40) is (50.5, 40.5). That point is tied to 139.75 E, 35.8333 N.
    const double corners[4][4] = {{s.left + 0.5, s.top + 0.5, r.west, r.north},
                                  {s.left + 0.5, s.bottom + 0.5, r.west, r.south},
                                  {s.right + 0.5, s.bottom + 0.5, r.east, r.south},
                                  {s.right + 0.5, s.top + 0.5, r.east, r.north}};
    for (const auto& c : corners)
        args << "-gcp" << QString::number(c[0]) << QString::number(c[1]) << QString::number(c[2], 'f', 10)
             << QString::number(c[3], 'f', 10);
    args << dir_.filePath("src/5339/533946.TIF") << dir_.filePath("gcp.tif");
    ToolOutput("gdal_translate", args);
    // The extent and size are forced to those of our tile, so the two images can be compared pixel
    // by pixel. An -et of 0 turns off gdalwarp's own approximation, and order 1 keeps its fit
    // linear.
    ToolOutput("gdalwarp", {"-q", "-et", "0", "-r", "near", "-order", "1", "-t_srs", "EPSG:4612", "-te",
                         QString::number(r.west, 'f', 10), QString::number(r.south, 'f', 10),
                         QString::number(r.east, 'f', 10), QString::number(r.north, 'f', 10), "-ts", "600", "400",
                         dir_.filePath("gcp.tif"), dir_.filePath("theirs.tif")});
    // Only pixels along the quadrant edges may differ (the fit planes and
    // sample points are not the same).
    ToolOutput("gdal_translate", {"-q", "-of", "PNG", dir_.filePath("out/5339/533946.tif"), dir_.filePath("ours.png")});
    ToolOutput("gdal_translate", {"-q", "-of", "PNG", dir_.filePath("theirs.tif"), dir_.filePath("theirs.png")});
    const double differing = conversion_test::CompareMetric("AE", Path("ours.png"), Path("theirs.png"));
    // The limit is 2400 of 240000 pixels. The inner quadrant edges are 400 + 600 = 1000 pixels
    // long, so it allows an offset of about two pixels in both directions, but not a wrong
    // quadrant.
    EXPECT_LT(differing, 600 * 400 * 0.01);
}

TEST_F(SheetJob, FlaggedMarginPartReachesTheNeighbourTile)
{
    // Land runs past the frame's east edge into mesh 5340; only the flag lets it in.
    static const struct {
        const char* name;
        std::vector<int> flags; // parts 1, 2, 3, 6, 9, 8, 7, 4
        int matches;
    } cases[] = {
        {"part_6_flagged", {0, 0, 0, 1, 0, 0, 0, 0}, 2},
        {"no_flags", {0, 0, 0, 0, 0, 0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir_.filePath("out")).removeRecursively();
        // The case before has made src/5340, so the source tree is built anew and both cases start
        // alike.
        QDir(dir_.filePath("src")).removeRecursively();
        QDir(dir_.path()).mkpath("src/5339");
        SheetRecord r = Sheet533946();
        r.flags = c.flags;
        r.layout.rightMarginIndex = kMarginIndex;
        SheetJobOptions o = Options("KANRI2K.CSV", {r}, {});
        WriteQuadrantSheet(Path("src/5339/533946.tif"), r.layout);
        QDir(dir_.path()).mkpath("src/5340"); // the neighbour's group is a candidate only beside a source folder
        RecordingReporter reporter;
        GsiRastLLMap map;
        map.SetReporter(&reporter);
        ASSERT_TRUE(map.ConvertSheet(o));
        EXPECT_EQ(map.MatchTotal(), c.matches);
        // 534040 is the mesh tile directly east of 533946: same row, first column of mesh 5340,
        // starting at 140 E.
        const std::string neighbour = Path("out/5340/534040.tif");
        EXPECT_EQ(std::filesystem::exists(neighbour), c.matches == 2);
        if (c.matches == 2) {
            // The margin is 51 pixels of a 299-pixel frame: 0.0426 degrees east of 140.
            EXPECT_EQ(LocationValues(neighbour, "-wgs84", 140.02, 35.75), std::vector<int>{kMarginIndex});
            // 140.06 is 0.06 / 0.25 * 299 = 72 pixels past the frame edge at 349, about column 421
            // of a scan 400 wide, so nothing is drawn. 140.02 is only 24 pixels past it and still
            // meets the black margin.
            EXPECT_EQ(LocationValues(neighbour, "-wgs84", 140.06, 35.75), std::vector<int>{0});
        }
        // The frame's own tile never shows the margin.
        EXPECT_EQ(LocationValues(Path("out/5339/533946.tif"), "-wgs84", 139.99, 35.80), std::vector<int>{kNorthEast});
    }
}

// Settings that a map must refuse as a whole: the job returns false, and for the wrong zone not
// even the output folder is created.
TEST_F(SheetJob, ZoneOutsideTheGridConvertsNothing)
{
    SheetJobOptions o = Options("KANRI2K.CSV", {Sheet533946()}, {"533946"});
    o.zone = 56;
    GsiRastUTMMap utm;
    RecordingReporter reporter;
    utm.SetReporter(&reporter);
    EXPECT_FALSE(utm.ConvertSheet(o));
    EXPECT_FALSE(QDir(dir_.filePath("out")).exists());
    GsiRastLLMap ll;
    o.outputWidth = 100; // the latitude/longitude grid needs more than 100 pixels
    EXPECT_FALSE(ll.ConvertSheet(o));
    // The width goes back to a valid value, so that the next refusal is not owed to it.
    o.outputWidth = 300;
    o.sheetListFile = Path("other.csv"); // index kind 0
    WriteList(o.sheetListFile, {RecordLine(Sheet533946())});
    EXPECT_FALSE(ll.ConvertSheet(o));
}

TEST_F(SheetJob, SheetAcrossFourMeshTilesLandsInAllFour)
{
    // Centred on the corner shared by 533924, 533926, 533944 and 533946.
    const SheetRecord r{"533935", "四隅", 139.75 - 0.125, 35.6667 + 0.0833, 139.75 + 0.125, 35.6667 - 0.0833, {}, {}};
    SheetJobOptions o = Options("KANRI2K.CSV", {r}, {"533935"});
    RecordingReporter reporter;
    GsiRastLLMap map;
    map.SetReporter(&reporter);
    ASSERT_TRUE(map.ConvertSheet(o));
    EXPECT_EQ(map.MatchTotal(), 4);
    QStringList tiles = QDir(dir_.filePath("out/5339")).entryList(QDir::Files);
    // entryList sorts by name, which makes the fixed order valid. An extra file, such as a log,
    // would fail here too.
    EXPECT_EQ(tiles, (QStringList{"533924.tif", "533926.tif", "533944.tif", "533946.tif"}));
    // Each quadrant of the sheet falls into its own tile.
    const std::map<int, std::string> byQuadrant = {
        {kNorthWest, "533944"}, {kNorthEast, "533946"}, {kSouthWest, "533924"}, {kSouthEast, "533926"}};
    for (const QuadrantPoint& p : QuadrantCentres(r))
        EXPECT_EQ(LocationValues(Path("out/5339/" + QString::fromStdString(byQuadrant.at(p.index)) + ".tif"),
                                 "-wgs84", p.lon, p.lat),
                  std::vector<int>{p.index});
}

// Guards the change of source image between tiles. If the pixels of the sheet used last stayed in
// place, 533946 would show ramp values instead of the corner sheet's north-east quadrant.
TEST_F(SheetJob, EachTileGetsItsOwnSheetsPixelsWhenSheetsAlternate)
{
    // The corner sheet meets all four tiles; the ramp sheet, listed after
    // it, only 533944, so the corner sheet comes back for 533946 after it.
    const SheetRecord corner{"533935", "四隅", 139.75 - 0.125, 35.6667 + 0.0833, 139.75 + 0.125, 35.6667 - 0.0833,
                             {}, {}};
    SheetRecord ramp = Sheet533946();
    ramp.number = "533944";
    ramp.west = 139.5;
    ramp.east = 139.75;
    ramp.layout.ramp = true;
    SheetJobOptions o = Options("KANRI2K.CSV", {corner, ramp}, {"533935"});
    WriteQuadrantSheet(Path("src/5339/533944.TIF"), ramp.layout);
    RecordingReporter reporter;
    GsiRastLLMap map;
    map.SetReporter(&reporter);
    ASSERT_TRUE(map.ConvertSheet(o));
    // Four tiles for the corner sheet and one for the ramp sheet.
    EXPECT_EQ(map.MatchTotal(), 5);
    const QuadrantPoint northEast = QuadrantCentres(corner)[1];
    EXPECT_EQ(LocationValues(Path("out/5339/533946.tif"), "-wgs84", northEast.lon, northEast.lat),
              std::vector<int>{kNorthEast});
    // 35.8 N is north of the corner sheet's top edge at 35.75, so only the ramp sheet can supply
    // this pixel. Its values start at 6, above the quadrant indexes 1 to 4.
    const std::vector<int> rampValue = LocationValues(Path("out/5339/533944.tif"), "-wgs84", 139.6, 35.8);
    ASSERT_EQ(rampValue.size(), 1u);
    EXPECT_GE(rampValue[0], 6) << "the ramp sheet is listed last and covers its whole tile";
}

// Two kinds of error and one good sheet in a single batch run. Both errors must end up in the log
// without a question to the user, and the sheet listed last must still be converted.
TEST_F(SheetJob, BatchLogsErrorsAndGoesOn)
{
    // The first record names a missing image; a tile of another size stays untouched.
    SheetRecord missing = Sheet533946();
    missing.number = "533947";
    SheetRecord second = Sheet533946();
    second.west = 139.5;
    second.east = 139.75;
    second.number = "533944";
    SheetJobOptions o = Options("KANRI2K.CSV", {missing, Sheet533946(), second}, {"533946", "533944"});
    QDir().mkpath(dir_.filePath("out/5339"));
    // Puts a 50 x 50 tile where the job wants 300 x 200. Its bytes are kept for a comparison after
    // the run.
    ToolOutput("gdal_translate", {"-q", "-outsize", "50", "50", dir_.filePath("src/5339/533946.TIF"),
                               dir_.filePath("out/5339/533946.tif")});
    const std::string before = ReadAll(Path("out/5339/533946.tif"));

    RecordingReporter reporter;
    GsiRastLLMap map;
    map.SetReporter(&reporter);
    map.SetBatchMode(true);
    // In batch mode the return value stays true in spite of logged errors; it says that the run
    // went through, not that each sheet succeeded.
    ASSERT_TRUE(map.ConvertSheet(o));
    EXPECT_TRUE(reporter.messages.isEmpty());
    EXPECT_EQ(ReadAll(Path("out/5339/533946.tif")), before);
    EXPECT_TRUE(std::filesystem::exists(Path("out/5339/533944.tif")));
    const std::string log = Log("out/5339");
    EXPECT_NE(log.find("\tCan't read input image file "), std::string::npos) << log;
    EXPECT_NE(log.find("533947.tif"), std::string::npos) << log;
    EXPECT_NE(log.find("width or height is not same as exit file"), std::string::npos) << log;
}

TEST_F(SheetJob, JapaneseTextsAndCp932Log)
{
    SetSheetwarpLanguage(kLanguageJapanese);
    EXPECT_EQ(LoadResourceText(37), QString::fromUtf8("元画像ファイル %s 読めません"));
    EXPECT_EQ(LoadResourceText(52), QString::fromUtf8("エラーメセージ"));
    // A number without a text gives this placeholder, not an empty string.
    EXPECT_EQ(LoadResourceText(49), "???");
    SheetRecord missing = Sheet533946();
    missing.number = "533947";
    SheetJobOptions o = Options("KANRI2K.CSV", {missing}, {});
    GsiRastLLMap map;
    RecordingReporter reporter;
    map.SetReporter(&reporter);
    map.SetBatchMode(true);
    EXPECT_TRUE(map.ConvertSheet(o));
    // English is restored before the first ASSERT on the log, because a failing ASSERT leaves the
    // test at once.
    SetSheetwarpLanguage(kLanguageEnglish);
    std::string log;
    ASSERT_TRUE(platform::Cp932ToUtf8(Log("out/5339"), log)) << "the log is CP932";
    // The file name takes the place of %s, so the text before it and the text after it are looked
    // for separately.
    EXPECT_NE(log.find("元画像ファイル "), std::string::npos) << log;
    EXPECT_NE(log.find(" 読めません\n"), std::string::npos) << log;
}

// Outside batch mode an error is put to the user as a question. Yes skips the sheet and goes on;
// No ends the job with false and the cancel state, before the second sheet is written.
TEST_F(SheetJob, InteractiveErrorAsksWhetherToGoOn)
{
    static const struct {
        const char* name;
        int answer;
        bool result;
        int runState;
        bool secondWritten;
    } cases[] = {
        {"yes_goes_on", IDYES, true, toolcommon::kRunStateRunning, true},
        {"no_cancels", IDNO, false, toolcommon::kRunStateCancel, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir_.filePath("out")).removeRecursively();
        SheetRecord missing = Sheet533946();
        missing.number = "533947";
        SheetJobOptions o = Options("KANRI2K.CSV", {missing, Sheet533946()}, {"533946"});
        RecordingReporter reporter({c.answer});
        GsiRastLLMap map;
        map.SetReporter(&reporter);
        EXPECT_EQ(map.ConvertSheet(o), c.result);
        // Exactly one question: the sheet after the missing one converts without another. The
        // ASSERT also protects the access to element 0 below.
        ASSERT_EQ(reporter.messages.size(), 1);
        EXPECT_TRUE(reporter.messages[0].startsWith("Can't read input image file "));
        EXPECT_TRUE(reporter.messages[0].endsWith(", continue to convert?\n"));
        EXPECT_EQ(reporter.captions[0], "Error Message");
        EXPECT_EQ(reporter.runState.load(), c.runState);
        EXPECT_EQ(std::filesystem::exists(Path("out/5339/533946.tif")), c.secondWritten);
    }
}

TEST_F(SheetJob, OtherBitDepthsAreRefused)
{
    // A 24-bit source would be read as one byte a pixel; a 24-bit tile under
    // an 8-bit job would be written as one.
    SheetRecord second = Sheet533946();
    second.west = 139.5;
    second.east = 139.75;
    second.number = "533944";
    SheetJobOptions o = Options("KANRI2K.CSV", {Sheet533946(), second}, {"533946", "533944"});
    // The scan is expanded into a second file and then swapped in, since gdal_translate can't
    // write over the file it reads. The old scan is removed first because QFile::rename doesn't
    // replace an existing file.
    ToolOutput("gdal_translate", {"-q", "-expand", "rgb", dir_.filePath("src/5339/533946.TIF"), dir_.filePath("rgb.tif")});
    QFile::remove(dir_.filePath("src/5339/533946.TIF"));
    QFile::rename(dir_.filePath("rgb.tif"), dir_.filePath("src/5339/533946.TIF"));
    QDir().mkpath(dir_.filePath("out/5339"));
    // The tile gets the job's own 300 x 200 size, so that the depth is the only thing that
    // differs.
    ToolOutput("gdal_translate", {"-q", "-expand", "rgb", "-outsize", "300", "200", dir_.filePath("src/5339/533944.TIF"),
                               dir_.filePath("out/5339/533944.tif")});
    const std::string before = ReadAll(Path("out/5339/533944.tif"));

    RecordingReporter reporter;
    GsiRastLLMap map;
    map.SetReporter(&reporter);
    map.SetBatchMode(true);
    ASSERT_TRUE(map.ConvertSheet(o));
    EXPECT_FALSE(std::filesystem::exists(Path("out/5339/533946.tif")));
    EXPECT_EQ(ReadAll(Path("out/5339/533944.tif")), before);
    const std::string log = Log("out/5339");
    EXPECT_NE(log.find("Can't read input image file "), std::string::npos) << log;
    // A different depth is reported with the same text as a different size.
    EXPECT_NE(log.find("533944.tif width or height is not same as exit file"), std::string::npos) << log;
}

// A run that logged a sheet it could not convert, or that met no sheet at
// all, does not finish as done.
TEST_F(SheetJob, ARunWithAFailedSheetOrNoSheetIsNotFinished)
{
    SheetRecord missing = Sheet533946();
    missing.number = "533947";
    static const struct {
        const char* name;
        std::vector<SheetRecord> records;
        bool batch;
        size_t messages;
    } cases[] = {
        {"an image missing, batch", {missing}, true, 0},
        {"no sheet in the list", {}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetJobSettings settings;
        settings.options = Options("KANRI2K.CSV", c.records, {"533946"});
        settings.batchMode = c.batch;
        settings.projectionKind = kProjectionLatLong;
        RecordingReporter reporter;
        EXPECT_EQ(RunSheetJob(settings, reporter), SheetJobOutcome::Failed);
        // The number is asserted before the first message is read; the batch case has none, as its
        // error goes to the log.
        ASSERT_EQ(static_cast<size_t>(reporter.messages.size()), c.messages);
        if (c.messages > 0) {
            EXPECT_TRUE(reporter.messages[0].contains(QString::fromStdString(settings.options.sheetListFile)))
                << reporter.messages[0].toStdString();
        }
    }
}

} // namespace
} // namespace sheetwarp

namespace sheetwarp {
namespace {

// The output folder is the source folder, so the tile for 533946 would overwrite the scan it is
// made from. The job has to notice this before it writes, and the scan's bytes must stay the same.
TEST_F(SheetJob, ATileThatWouldBeItsOwnSheetIsRefusedAndTheSheetStays)
{
    SheetJobOptions o = Options("KANRI2K.CSV", {Sheet533946()}, {"533946"});
    const std::string sheet = Path("src/5339/533946.tif");
    // Tiles are named with a lower-case extension. On a file system that tells case apart,
    // 533946.TIF would be another file and the paths wouldn't meet.
    std::filesystem::rename(Path("src/5339/533946.TIF"), sheet);
    const std::string before = ReadAll(sheet);
    // A detour to the same folder: comparing the two paths as plain text would take them for
    // different files.
    o.outputFolder = Path("src/../src");
    RecordingReporter reporter({IDNO});
    GsiRastLLMap map;
    map.SetReporter(&reporter);
    EXPECT_FALSE(map.ConvertSheet(o));
    ASSERT_EQ(reporter.messages.size(), 1);
    // This text is expected in Japanese although SetUp has chosen English.
    EXPECT_TRUE(reporter.messages[0].contains(QStringLiteral("出力ファイルが変換元ファイルと同じです"))) << reporter.messages[0].toStdString();
    EXPECT_EQ(ReadAll(sheet), before);
}

} // namespace
} // namespace sheetwarp

namespace sheetwarp {
namespace {

// When tiles can't be written, the message has to name the folder, so that the user knows which
// one to change.
TEST_F(SheetJob, AReadOnlyOutputFolderIsNamed)
{
    SheetJobOptions o = Options("KANRI2K.CSV", {Sheet533946()}, {"533946"});
    QDir(dir_.path()).mkdir("ro");
    platform::testing::UnwritablePath readOnly(dir_.filePath("ro"));
    // The rest means nothing if the folder could still be written to, so the test stops here with
    // the guard's own error.
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    o.outputFolder = Path("ro");
    RecordingReporter reporter({IDNO});
    GsiRastLLMap map;
    map.SetReporter(&reporter);
    EXPECT_FALSE(map.ConvertSheet(o));
    // The number of messages is left open; it is enough that one of them holds the folder's path.
    ASSERT_FALSE(reporter.messages.isEmpty());
    EXPECT_TRUE(reporter.messages.join('\n').contains(dir_.filePath("ro"))) << reporter.messages.join('\n').toStdString();
}

} // namespace
} // namespace sheetwarp

// Measurer's measures and job, judged by GDAL's SQLite dialect, python3 and
// gdallocationinfo on fixtures written directly through shapelib (so that
// unclosed and counter-clockwise rings reach the reader as stored).

#include "tools/geometry/measurer_job.h"

#include "platform/desktop/message_box.h"
#include "platform/system/profile.h"
#include "platform/testing/http_test_server.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
#include "tools/common/tests/shape_fixtures.h"
#include "tools/common/tool_outputs.h"
#include "geodata/elevation_settings.h"
#include "geodata/tests/dem_fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace fs = std::filesystem;
using shapefixture::ToolOutput;

namespace {

using Ring = std::vector<std::pair<double, double>>;
using Record = std::vector<Ring>; // empty: a null shape

// Keeps what a job reports so that tests can look at it after the run. Messages are answered with
// IDOK at once, so no run waits for a user. SetText and SetPos append under the lock, and the last
// element of a list is the latest state of that control.
class TestReporter : public toolcommon::JobReporter {
public:
    void SetText(int id, const QString& text) override
    {
        std::lock_guard lock(mutex_);
        texts[id].push_back(text);
    }
    void SetPos(int id, int position) override
    {
        std::lock_guard lock(mutex_);
        positions[id].push_back(position);
    }
    int Message(const QString& text, const QString&, UINT) override
    {
        messages << text;
        return IDOK;
    }
    // Hands out the counter itself and not a copy, so a test can set the state before a run and
    // the job sees it.
    std::atomic<int>& RunState() override { return state; }

    std::map<int, QStringList> texts;
    std::map<int, std::vector<int>> positions;
    QStringList messages;
    std::atomic<int> state{toolcommon::kRunStateRunning};

private:
    std::mutex mutex_;
};

// Writes the rings as given, without closing or turning them, plus a NAME column with r0, r1 and
// so on. A failed ASSERT leaves this helper alone; the calling test goes on.
void WriteShape(const std::string& path, int type, const std::vector<Record>& records)
{
    SHPHandle shp = SHPCreate(path.c_str(), type);
    DBFHandle dbf = DBFCreate(path.c_str());
    ASSERT_TRUE(shp && dbf) << path;
    DBFAddField(dbf, "NAME", FTString, 10, 0);
    for (std::size_t r = 0; r < records.size(); ++r) {
        std::vector<double> xs;
        std::vector<double> ys;
        std::vector<int> starts;
        for (const Ring& ring : records[r]) {
            // The part starts where the points gathered so far end. kSquare followed by kHole,
            // five points each, gives the starts 0 and 5.
            starts.push_back(static_cast<int>(xs.size()));
            for (const auto& [x, y] : ring) {
                xs.push_back(x);
                ys.push_back(y);
            }
        }
        // A record without rings becomes a null shape. It still gets its table row below, so
        // shapes and rows stay equal in number.
        SHPObject* object = records[r].empty()
                                ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
                                : SHPCreateObject(type, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                                                  static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr, nullptr);
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteStringAttribute(dbf, static_cast<int>(r), 0, ("r" + std::to_string(r)).c_str());
    }
    SHPClose(shp);
    DBFClose(dbf);
}

// Rows of an ogrinfo SQL query, each a list of its values.
std::vector<QStringList> SqlRows(const std::string& shapePath, const QString& sql)
{
    const QString output =
        QString::fromUtf8(ToolOutput("ogrinfo", {"-q", "-dialect", "SQLite", "-sql", sql, QString::fromStdString(shapePath)}));
    std::vector<QStringList> rows;
    // Each feature begins with the word OGRFeature, so a block is one row. Value lines are
    // indented and hold " = "; the feature's own heading lacks that and is passed over. Blocks
    // without values are dropped. An empty cell arrives as the text "(null)".
    for (const QString& block : output.split("OGRFeature", Qt::SkipEmptyParts)) {
        QStringList values;
        for (const QString& line : block.split('\n')) {
            const int eq = line.indexOf(" = ");
            if (eq > 0 && line.startsWith("  "))
                values << line.mid(eq + 3).trimmed();
        }
        if (!values.isEmpty())
            rows.push_back(values);
    }
    return rows;
}

// Field names of the table as dbfinfo lists them, with "(width,decimals)"
// after each when `shapes` is set.
QStringList FieldNames(const std::string& shapePath, bool shapes = false)
{
    const QString dbf = QString::fromStdString(shapePath.substr(0, shapePath.size() - 3) + "dbf");
    QStringList names;
    for (const QString& line : QString::fromUtf8(ToolOutput("dbfinfo", {dbf})).split('\n')) {
        // "           CODE\t        integer  (9,0)"
        const QStringList words = line.simplified().split(' ');
        // Column lines have a tab and exactly three words, the last opening with a bracket. Other
        // lines of the output fail one of these conditions. With shapes set, the sample above
        // gives "CODE(9,0)".
        if (line.contains('\t') && words.size() == 3 && words[2].startsWith('('))
            names << (shapes ? words[0] + words[2] : words[0]);
    }
    return names;
}

QByteArray Md5(const std::string& path)
{
    // md5sum prints the file name after the sum; the first 32 characters are the sum itself.
    return ToolOutput("md5sum", {QString::fromStdString(path)}).left(32);
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared as lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test an empty folder for data and another for the profile, so elevation settings
// written by one test reach neither the next one nor the user's own settings. The previous profile
// folder is read before it is replaced and put back at the end.
class MeasurerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(profile_.isValid());
        savedProfile_ = platform::ProfileFolder();
        platform::SetProfileFolder(profile_.path());
        platform::SetRegistryKey(platform::kDefaultCompanyKey, "Measurer");
    }
    void TearDown() override
    {
        platform::SetRegistryKey({});
        platform::SetProfileFolder(savedProfile_);
    }
    std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

    QTemporaryDir dir_;
    QTemporaryDir profile_;
    QString savedProfile_;
};

// Clockwise, as the Shape format stores a shell, with area 100.
const Ring kSquare = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
// Counter-clockwise, which marks a hole in a Shape file, with area 4. Inside kSquare it leaves 96.
const Ring kHole = {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};

// Scales about the origin first and shifts afterwards: kSquare with 139.7, 35.6 and 0.01 covers
// 139.7 to 139.8 and 35.6 to 35.7. With the positive scales used here the winding does not change,
// so shells stay shells.
Ring Shifted(const Ring& ring, double dx, double dy, double scale = 1)
{
    Ring out;
    for (const auto& [x, y] : ring)
        out.push_back({x * scale + dx, y * scale + dy});
    return out;
}

Ring Reversed(Ring ring)
{
    std::reverse(ring.begin(), ring.end());
    return ring;
}

TEST_F(MeasurerTest, PolygonMeasuresAgreeWithGdal)
{
    Ring unclosed = Shifted(kSquare, 30, 0);
    unclosed.pop_back();
    // Popping the closing point leaves four corners, and the last one, (40, 0), is replaced by
    // (37, 1). A reader that takes the last stored point for a repeat of the first would drop this
    // corner and change the area.
    unclosed.back() = {37, 1}; // a real last vertex that must not be lost
    const std::vector<Record> records = {
        {Shifted(kSquare, 139.7, 35.6, 0.01), Shifted(kHole, 139.7, 35.6, 0.01)},          // lon/lat with a hole
        {Shifted(kSquare, -35000.5, 12000.25, 100)},                                        // projected
        {kSquare, kHole, Shifted(kSquare, 20, 0), Shifted(kHole, 20, 0)},                   // two shells with holes
        {Reversed(Shifted(kSquare, 0, 20))},                                                // counter-clockwise
        {unclosed},                                                                         // unclosed
    };
    const std::string path = Path("poly.shp");
    WriteShape(path, SHPT_POLYGON, records);
    TestReporter reporter;
    geometry::MeasureCounts counts;
    ASSERT_EQ(geometry::MeasurePolygons(path, reporter, counts), 1);
    EXPECT_EQ(counts.recordsWithoutValues, 0);

    // Columns 0 to 7 are differences between stored and computed measures, column 8 is the id and
    // column 9 the plain area. No .prj is written, so the longitude and latitude record is
    // measured on the plane too and can be compared with ST_Area as it is.
    const auto rows = SqlRows(path, "SELECT gsArea - ST_Area(geometry), gsLeghth - ST_Perimeter(geometry), "
                                    "gsPx - ST_X(ST_Centroid(geometry)), gsPy - ST_Y(ST_Centroid(geometry)), "
                                    "gsXmin - ST_MinX(geometry), gsXmax - ST_MaxX(geometry), "
                                    "gsYmin - ST_MinY(geometry), gsYmax - ST_MaxY(geometry), gsID, gsArea FROM poly");
    ASSERT_EQ(rows.size(), records.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(rows[r].size(), 10);
        // The allowance is half of the last stored decimal: 0.0005 for the three decimals of area
        // and length, and 0.000005 for the five decimals of the coordinates below.
        EXPECT_LE(std::abs(rows[r][0].toDouble()), 5e-4);
        EXPECT_LE(std::abs(rows[r][1].toDouble()), 5e-4);
        for (int k = 2; k < 8; ++k)
            EXPECT_LE(std::abs(rows[r][k].toDouble()), 5e-6) << k;
        EXPECT_EQ(rows[r][8].toInt(), static_cast<int>(r));
        // The area has to be positive whichever way the ring is wound; the fourth record is
        // reversed to show it.
        EXPECT_GT(rows[r][9].toDouble(), 0);
    }
    // Plain figures where GDAL would share a fault: 100 - 4 per shell.
    EXPECT_DOUBLE_EQ(rows[2][9].toDouble(), 192.0);
    // The second shell pair gives 2 * (100 - 4) = 192 and the reversed square 100. For the
    // unclosed ring (30, 0), (30, 10), (40, 10), (37, 1) the cross products 300 - 100 - 330 - 30
    // sum to -160, and half of that without its sign is 80.
    EXPECT_DOUBLE_EQ(rows[3][9].toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(rows[4][9].toDouble(), 80.0) << "the stored last vertex (37, 1) is part of the ring";
}

TEST_F(MeasurerTest, BearingsAndLineLengths)
{
    // Bearings run clockwise from north, so (1, 0) is 90. A step of -0.001 to the side gives
    // 359.943, while -1e-7 rounds up to 360.000 and must be stored as 0. A step of zero length
    // also gives 0.
    static const struct {
        double dx;
        double dy;
        const char* expected; // python3 round(math.degrees(math.atan2(dx, dy)) % 360, 3) % 360
    } cases[] = {
        {0, 1, "0"}, {1, 0, "90"}, {0, -1, "180"}, {-1, 0, "270"}, {1, 1, "45"}, {-0.001, 1, "359.943"},
        {-1e-7, 1, "0"}, {0, 0, "0"}, {3, -4, "143.13"},
    };
    std::vector<Record> records;
    QString python = "import math\nfor dx, dy in [";
    for (const auto& c : cases) {
        // The third vertex lies in another direction from the start than the tested step. The
        // expected value therefore holds only if the bearing is taken from the first two vertices
        // and not from the first and last.
        records.push_back({{{100, 200}, {100 + c.dx, 200 + c.dy}, {105, 207}}});
        // Seventeen significant digits carry a double over to Python without loss.
        python += QString("(%1, %2),").arg(c.dx, 0, 'g', 17).arg(c.dy, 0, 'g', 17);
    }
    python += "]:\n    print(round(round(math.degrees(math.atan2(dx, dy)) % 360, 3) % 360, 3))\n";
    // The length adds up both parts, 5 + 2 = 7, without the gap between them. The bearing comes
    // from the first part, the step (3, 4).
    records.push_back({{{0, 0}, {3, 4}}, {{10, 10}, {10, 12}}}); // two parts
    const std::string path = Path("line.shp");
    WriteShape(path, SHPT_ARC, records);
    TestReporter reporter;
    geometry::MeasureCounts counts;
    ASSERT_EQ(geometry::MeasurePolylines(path, reporter, counts), 1);

    const QStringList expected =
        QString::fromUtf8(ToolOutput("python3", {"-c", python})).split('\n', Qt::SkipEmptyParts);
    const auto rows = SqlRows(path, "SELECT gsAngle, gsLeghth - ST_Length(geometry), gsLeghth FROM line");
    ASSERT_EQ(rows.size(), records.size());
    ASSERT_EQ(expected.size(), std::size(cases));
    // Stops at the cases: the record with two parts comes after them and is checked on its own
    // below.
    for (std::size_t r = 0; r < std::size(cases); ++r) {
        SCOPED_TRACE(r);
        EXPECT_DOUBLE_EQ(rows[r][0].toDouble(), expected[static_cast<int>(r)].toDouble());
        EXPECT_DOUBLE_EQ(rows[r][0].toDouble(), QString(cases[r].expected).toDouble());
        EXPECT_LE(std::abs(rows[r][1].toDouble()), 5e-4);
    }
    EXPECT_DOUBLE_EQ(rows.back()[2].toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(rows.back()[0].toDouble(), geometry::RoundedBearing(geometry::AzimuthDegrees(0, 0, 3, 4)));
    // Rounding to three decimals gives 360.000 here, which has to wrap to 0. The next check is on
    // the value before rounding, where a tiny step to the west must stay just below 360.
    EXPECT_DOUBLE_EQ(geometry::RoundedBearing(359.9996), 0.0);
    EXPECT_LT(geometry::AzimuthDegrees(0, 0, -1e-12, 1), 360.0);
}

TEST_F(MeasurerTest, PointElevationsFromTilesAndTheRange)
{
    namespace keys = elevation_settings;
    demfixtures::Grid japan;
    japan.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    japan.west = 139.75;
    japan.north = 35.75;
    japan.east = 139.875;
    japan.south = 35.666666666666664;
    const QString tiles = dir_.filePath("dem");
    const QString tile = tiles + "/5339/533946.tif";
    ASSERT_TRUE(demfixtures::MakeTile(japan, tile)) << "gdal_translate (gdal-bin) is needed";
    // MeasurePoints takes no settings as arguments, so they are written to the profile before the
    // call. With interpolation 0 the stored height is compared with the plain cell value from
    // gdallocationinfo.
    platform::WriteProfileInt(keys::kSection, keys::kInterpolation, 0);
    platform::WriteProfileInt(keys::kSection, keys::kJapanSource, 0);
    platform::WriteProfileString(keys::kSection, keys::kJapanTileFolder, tiles);
    platform::WriteProfileInt(keys::kSection, keys::kWorldSource, 0);
    // This folder does not exist, so a point outside the one tile made here finds no height.
    platform::WriteProfileString(keys::kSection, keys::kWorldTileFolder, dir_.filePath("none"));

    const std::vector<std::pair<double, double>> inside = {{139.8, 35.7}, {139.76, 35.74}, {139.87, 35.67}};
    std::vector<Record> records;
    for (const auto& point : inside)
        records.push_back({{point}});
    // Longitude 180 and latitude 90 are the limits of the range. Such points keep their
    // coordinates but get an empty height, unlike a point within the range that has no tile, which
    // gets -9999.
    records.push_back({{{180, 35}}});
    records.push_back({{{10, 90}}});
    records.push_back({});                 // null record
    records.push_back({{{12.5, 50.5}}});   // no world tile: -9999
    const std::string path = Path("pt.shp");
    WriteShape(path, SHPT_POINT, records);
    TestReporter reporter;
    geometry::MeasureCounts counts;
    ASSERT_EQ(geometry::MeasurePoints(path, reporter, counts), 1);

    const auto rows = SqlRows(path, "SELECT gsID, gsPx, gsPy, gsEle FROM pt");
    ASSERT_EQ(rows.size(), records.size());
    for (std::size_t r = 0; r < inside.size(); ++r) {
        // The reference is the height GDAL reads from the same tile at the same longitude and
        // latitude. An empty answer is refused first, since it would convert to 0.
        const QString value = QString::fromUtf8(ToolOutput("gdallocationinfo", {"-valonly", "-wgs84", tile,
                                                                            QString::number(inside[r].first, 'g', 17),
                                                                            QString::number(inside[r].second, 'g', 17)}))
                                  .trimmed();
        ASSERT_FALSE(value.isEmpty());
        EXPECT_DOUBLE_EQ(rows[r][3].toDouble(), value.toDouble()) << r;
        EXPECT_DOUBLE_EQ(rows[r][1].toDouble(), inside[r].first);
    }
    // Three kinds of gaps are kept apart: a point at the limit has coordinates and no height, a
    // null record has its id and nothing more, and a missing tile is written as -9999.
    EXPECT_EQ(rows[3], (QStringList{"3", "180", "35", "(null)"}));
    EXPECT_EQ(rows[4], (QStringList{"4", "10", "90", "(null)"}));
    EXPECT_EQ(rows[5], (QStringList{"5", "(null)", "(null)", "(null)"}));
    EXPECT_EQ(rows[6][3], "-9999");
}

TEST_F(MeasurerTest, WebElevationsOrMinus9999)
{
    namespace keys = elevation_settings;
    QTemporaryDir served;
    using platform::testing::HttpTestServer;
    HttpTestServer server(served.path());
    // Serves the same route and reply as the first server, so the certificate is the one
    // difference between the first and the third case.
    HttpTestServer secure(served.path(), HttpTestServer::Scheme::Https);
    ASSERT_EQ(server.Error(), "");
    ASSERT_EQ(secure.Error(), "");
    const char kJapanPath[] = "/general/dem/scripts/getelevation.php";
    const QJsonObject reply{{"status", 200}, {"type", "application/json"}, {"body", R"({"elevation":12.5,"hsrc":"5m"})"}};
    server.SetRoute(kJapanPath, reply);
    secure.SetRoute(kJapanPath, reply);

    // The name is also the file name and thereby the table name in the SQL below, so it must be a
    // plain identifier without spaces.
    static const struct {
        const char* name;
        bool secure;
        const char* path;
        const char* expected;
    } cases[] = {
        {"answered", false, kJapanPath, "12.5"},
        {"no_answer", false, "/missing", "-9999"},
        {"unverified_certificate", true, kJapanPath, "-9999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = (c.secure ? secure : server).BaseUrl() + c.path + "?";
        platform::WriteProfileInt(keys::kSection, keys::kInterpolation, 0);
        platform::WriteProfileInt(keys::kSection, keys::kJapanSource, 1);
        platform::WriteProfileString(keys::kSection, keys::kJapanServiceAddress, QString::fromStdString(base));
        const std::string path = Path(std::string(c.name) + ".shp");
        WriteShape(path, SHPT_POINT, {{{{139.7, 35.6}}}});
        TestReporter reporter;
        geometry::MeasureCounts counts;
        // The measuring succeeds in all three cases: a service that gives no height costs the
        // point its value, not the run.
        ASSERT_EQ(geometry::MeasurePoints(path, reporter, counts), 1);
        const auto rows = SqlRows(path, QString("SELECT gsEle FROM %1").arg(c.name));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], c.expected);
    }
}

// A second job over the same output: each field once, holding the new
// values; the copy carries .prj and .cpg and no stale index.
TEST_F(MeasurerTest, ASecondRunReusesTheFields)
{
    const fs::path src = Path("src");
    const fs::path out = Path("out");
    fs::create_directories(src);
    fs::create_directories(out);
    WriteShape((src / "a.shp").string(), SHPT_POLYGON, {{kSquare}});
    std::ofstream(src / "a.prj") << "PROJCS[\"x\"]";
    std::ofstream(src / "a.cpg") << "UTF-8";
    // An index left from an older a.shp in the output folder. It would not match the new shapes,
    // so the run has to remove it.
    std::ofstream(out / "a.qix") << "stale";
    geometry::MeasureJob job{{{1, src.string(), "a.shp"}}, out.string() + "/"};
    TestReporter reporter;
    ASSERT_EQ(geometry::RunMeasureJob(job, reporter).result, 1);
    // Doubling the sides raises the area from 100 to 400. Finding 400 in the copy shows that the
    // second run wrote new values and did not keep those of the first.
    WriteShape((src / "a.shp").string(), SHPT_POLYGON, {{Shifted(kSquare, 0, 0, 2)}});
    ASSERT_EQ(geometry::RunMeasureJob(job, reporter).result, 1);

    const std::string copy = (out / "a.shp").string();
    EXPECT_EQ(FieldNames(copy), (QStringList{"NAME", "gsID", "gsArea", "gsLeghth", "gsPx", "gsPy", "gsXmin",
                                             "gsXmax", "gsYmin", "gsYmax"}));
    EXPECT_EQ(SqlRows(copy, "SELECT gsArea FROM a")[0][0].toDouble(), 400.0);
    EXPECT_FALSE(fs::exists(out / "a.qix"));
    EXPECT_EQ(ToolOutput("cat", {QString::fromStdString((out / "a.prj").string())}), "PROJCS[\"x\"]");
    EXPECT_TRUE(fs::exists(out / "a.cpg"));
    // The reporter serves both runs, so the last entries are those of the second one.
    EXPECT_EQ(reporter.texts[geometry::kMeasureOverallText].back(), "変換状況: 1/1 a.shp 変換中...");
    EXPECT_EQ(reporter.positions[geometry::kMeasureOverallBar].back(), 100);
    EXPECT_EQ(reporter.positions[geometry::kMeasureFileBar].back(), 100);
    // Nothing but the set is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.cpg", "a.dbf", "a.prj", "a.shp", "a.shx"}));
}

TEST_F(MeasurerTest, ARefusedRingLeavesItsRecordEmptyAndTheRestMeasured)
{
    const Ring triangle = {{0, 0}, {0, 1}, {0, 0}}; // three coordinates: not a ring to GEOS
    const std::string path = Path("bad.shp");
    WriteShape(path, SHPT_POLYGON, {{kSquare}, {triangle}, {Shifted(kSquare, 20, 0)}});
    TestReporter reporter;
    geometry::MeasureCounts counts;
    ASSERT_EQ(geometry::MeasurePolygons(path, reporter, counts), 1);
    // The refused record is counted and its cause kept, while the return value stays 1: a bad ring
    // does not end the measuring.
    EXPECT_EQ(counts.recordsWithoutValues, 1);
    EXPECT_FALSE(counts.firstError.empty());
    const auto rows = SqlRows(path, "SELECT gsID, gsArea FROM bad");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (QStringList{"0", "100"}));
    // The id is left empty along with the measures, so the record can be told from a measured one.
    // Its neighbours keep the ids 0 and 2, which means the numbering does not close up over the
    // gap.
    EXPECT_EQ(rows[1], (QStringList{"(null)", "(null)"}));
    EXPECT_EQ(rows[2], (QStringList{"2", "100"}));
    EXPECT_TRUE(geometry::MeasureEndMessage(1, {1, counts}).contains("1 件"));
}

TEST_F(MeasurerTest, JobFailuresAndInPlaceRuns)
{
    const fs::path src = Path("src");
    const fs::path out = Path("out");
    fs::create_directories(src);
    WriteShape((src / "a.shp").string(), SHPT_POLYGON, {{kSquare}});
    WriteShape((src / "m.shp").string(), SHPT_MULTIPOINT, {{{{1, 1}, {2, 2}}}});
    WriteShape((src / "n.shp").string(), SHPT_POINT, {{{{1, 1}}}});
    fs::remove(src / "n.shx");

    // A cut .shx: the set does not open.
    WriteShape((src / "c.shp").string(), SHPT_POLYGON, {{kSquare}, {kSquare}, {kSquare}});
    // A .shx has a 100 byte header and 8 bytes per record. This length keeps the entry of one
    // record, while the header still speaks of three.
    fs::resize_file(src / "c.shx", 100 + 8);

    // In these cases nothing is expected through Message; the file and its cause have to appear in
    // the end message instead.
    struct Case {
        const char* name;
        std::vector<const char*> files;
        const char* output;
        int result;
        QStringList messages;
        const char* ending; // of the end message: the file and the cause
    } cases[] = {
        {"multipoint_first_stops_the_job", {"m.shp", "a.shp"}, "out1", 0, {}, "m.shp」は点・線・面のShapeファイルではない"},
        {"missing_shx", {"n.shp"}, "out2", 0, {}, "n.shp」をShapeファイルとして開けません"},
        {"cut_shx", {"c.shp"}, "out3", 0, {}, "c.shp」をShapeファイルとして開けません"},
        {"in_place", {"a.shp"}, "src", 1, {}, ""},
        {"in_place_under_another_spelling", {"a.shp"}, "out/../src", 1, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geometry::MeasureJob job;
        // The order of the files matters: m.shp comes first, so the check that a.shp was not
        // written proves that the job stopped there.
        for (const char* file : c.files)
            job.jobs.push_back({1, src.string(), file});
        job.outputFolder = Path(c.output);
        fs::create_directories(job.outputFolder);
        TestReporter reporter;
        const geometry::MeasureOutcome outcome = geometry::RunMeasureJob(job, reporter);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(reporter.messages, c.messages);
        const QString end = geometry::MeasureEndMessage(outcome.result, outcome);
        // The cases measured in place have an empty ending, which any text contains. For them the
        // result and the lack of messages are the real checks.
        EXPECT_TRUE(end.contains(QString::fromUtf8(c.ending))) << end.toStdString();
    }
    EXPECT_FALSE(fs::exists(Path("out1/m.shp"))) << "a set that cannot be measured is not copied";
    EXPECT_FALSE(fs::exists(Path("out1/a.shp"))) << "later files are untouched";
    EXPECT_FALSE(fs::exists(Path("out2/n.dbf"))) << "an incomplete source is not half copied";
    EXPECT_FALSE(fs::exists(Path("out3/c.shp")));
    // NAME and nine measures make ten. The table was measured twice, once under each spelling of
    // the folder, so a run that added its fields anew would give more.
    EXPECT_EQ(FieldNames((src / "a.shp").string()).size(), 10) << "measured in place";
    EXPECT_EQ(FieldNames((src / "m.shp").string()), QStringList{"NAME"});

    // An output folder that cannot be written is named, not the source.
    fs::create_directories(Path("ro"));
    platform::testing::UnwritablePath readOnly(QString::fromStdString(Path("ro")));
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    geometry::MeasureJob job;
    job.jobs.push_back({1, src.string(), "a.shp"});
    job.outputFolder = Path("ro");
    TestReporter reporter;
    const geometry::MeasureOutcome outcome = geometry::RunMeasureJob(job, reporter);
    EXPECT_EQ(outcome.result, 0);
    // The message must carry the path in the output folder. A copy can fail on either side, and
    // naming the source would send the user to the wrong place.
    EXPECT_EQ(reporter.messages, QStringList{toolcommon::OutputNotWrittenMessage(Path("ro/a.shp"))});
    EXPECT_NE(geometry::MeasureEndMessage(0, outcome), geometry::MeasureEndMessage(1, outcome));
}

// The record length limit refuses the third new field: the table measured
// in place is left byte for byte as it was, with no work file beside it.
TEST_F(MeasurerTest, AFailureHalfwayLeavesTheTableWhole)
{
    const std::string path = Path("wide.shp");
    WriteShape(path, SHPT_POLYGON, {{kSquare}});
    const std::string table = Path("wide.dbf");
    {
        DBFHandle dbf = DBFOpen(table.c_str(), "rb+");
        ASSERT_TRUE(dbf);
        // NAME (10) and the deletion flag: 11 bytes so far; up to 65500.
        for (int k = 0; k < 257; ++k)
            ASSERT_GE(DBFAddField(dbf, QString("F%1").arg(k).toLatin1().constData(), FTString, 254, 0), 0);
        // The 257 fields take 257 * 254 = 65278 bytes, so this last one is 65500 - 11 - 65278 =
        // 211 wide. Adding gsID (10) gives 65510 and gsArea (20) gives 65530; gsLeghth (20) would
        // pass the 65535 that the 16 bit record length can hold.
        ASSERT_GE(DBFAddField(dbf, "LAST", FTString, 65500 - 11 - 257 * 254, 0), 0);
        DBFClose(dbf);
    }
    // Taken after the table is closed, since shapelib may write the header and the last record
    // only then.
    const QByteArray before = Md5(table);
    TestReporter reporter;
    geometry::MeasureCounts counts;
    EXPECT_EQ(geometry::MeasurePolygons(path, reporter, counts), 0);
    EXPECT_EQ(Md5(table), before);
    // The whole folder is listed, so a work file under any name would be noticed.
    EXPECT_EQ(FolderNames(dir_.path().toStdString()), (std::vector<std::string>{"wide.dbf", "wide.shp", "wide.shx"}));
    ASSERT_EQ(counts.damage.size(), 1u);
    EXPECT_NE(counts.damage[0].find(table), std::string::npos) << counts.damage[0];
}

// A disk that fills while the measured table is written: in place and into
// an output folder alike the job fails naming the table and the cause, the
// source is byte for byte as it was, and neither a work file nor a copy
// without its measures is left.
TEST_F(MeasurerTest, AFullDiskLeavesTheSourceWholeAndIsNamed)
{
    // 400 squares: every file of the set fits in 64 kB, the measured table
    // (181 bytes a record) does not.
    std::vector<Record> squares;
    // Lays the squares out in 20 columns and 20 rows at a spacing of 20: number 43 goes to column
    // 3, row 2, that is to (60, 40).
    for (int i = 0; i < 400; ++i)
        squares.push_back({Shifted(kSquare, i % 20 * 20.0, i / 20 * 20.0)});
    // With "src" as output the set is measured where it lies; with "out" it is copied first. Each
    // case has a folder of its own, so the second does not start from files of the first.
    static const struct {
        const char* name;
        const char* output; // below the test folder
    } cases[] = {{"in_place", "src"}, {"copied_out", "out"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path src = Path(std::string(c.name) + "/src");
        const fs::path out = Path(std::string(c.name) + "/" + c.output);
        fs::create_directories(src);
        fs::create_directories(out);
        WriteShape((src / "a.shp").string(), SHPT_POLYGON, squares);
        // One square takes 136 bytes in the .shp, so 400 of them and the header make 54500, below
        // the limit of 65536. The table needs 400 * 181 = 72400 and cannot fit. The failure thus
        // falls on the table and not on the shapes.
        ASSERT_LT(fs::file_size(src / "a.shp"), 64 * 1024u);
        const std::vector<std::string> sources = FolderNames(src.string());
        const QByteArray table = Md5((src / "a.dbf").string());

        const geometry::MeasureJob job{{{1, src.string(), "a.shp"}}, out.string()};
        TestReporter reporter;
        geometry::MeasureOutcome outcome;
        ASSERT_TRUE(platform::testing::WithFileSizeLimit(64 * 1024, [&] { outcome = geometry::RunMeasureJob(job, reporter); }));
        EXPECT_EQ(outcome.result, 0);
        ASSERT_EQ(reporter.messages.size(), 1);
        EXPECT_TRUE(reporter.messages[0].startsWith("属性表に計測値を書き込めません。元の属性表はそのまま残しています。"))
            << reporter.messages[0].toStdString();
        // The table named is the one that was to be written: the source's own when measuring in
        // place, otherwise the one in the output folder.
        EXPECT_TRUE(reporter.messages[0].contains(QString::fromStdString((out / "a.dbf").string())));
        EXPECT_TRUE(reporter.messages[0].contains("原因:"));
        // The cause was already shown in the message, so the closing text is the short one.
        EXPECT_EQ(geometry::MeasureEndMessage(outcome.result, outcome), "計算エラー。");

        // Sum, columns, record count and folder listing are compared with the state before the
        // run, in both cases, because the source must come through whole even when it is also the
        // output.
        EXPECT_EQ(Md5((src / "a.dbf").string()), table);
        EXPECT_EQ(FieldNames((src / "a.shp").string()), QStringList{"NAME"});
        EXPECT_EQ(SqlRows((src / "a.shp").string(), "SELECT COUNT(*) FROM a")[0][0], "400");
        EXPECT_EQ(FolderNames(src.string()), sources);
        if (out != src) {
            // The shapes fit within the limit and could have been copied, but a copy without
            // measures must not stay, so the folder has to be empty again.
            EXPECT_TRUE(fs::is_empty(out));
        }
    }
}

// A table made elsewhere whose gsArea and gsID are too narrow for the values
// gets them widened as new fields are made; a value no field of the kind
// holds leaves its cell empty and is named with the field and record.
TEST_F(MeasurerTest, ReusedFieldsTooNarrowAreWidenedAndWhatStillFailsIsNamed)
{
    const std::string path = Path("narrow.shp");
    std::vector<Record> records;
    // Eleven records give the ids 0 to 10. The last one needs two digits, one more than the narrow
    // gsID made below can hold.
    for (int i = 0; i < 11; ++i)
        records.push_back({Shifted(kSquare, i * 20.0, 0)});
    // Scaled by 40 the side is 400 and the area 160000, six digits for a gsArea five wide.
    // Widening the field solves this one.
    records.push_back({Shifted(kSquare, 0, 100, 40)});       // 160000
    // The side is 4e8 and the area has 18 digits. With the point and three decimals that makes 22
    // characters, so even the widened field of 20 cannot hold it.
    records.push_back({Shifted(kSquare, 0, 10000, 4e7)});     // 1.6e17: more digits than a 20-wide field has
    WriteShape(path, SHPT_POLYGON, records);
    {
        DBFHandle dbf = DBFOpen(Path("narrow.dbf").c_str(), "rb+");
        ASSERT_TRUE(dbf);
        ASSERT_GE(DBFAddField(dbf, "gsID", FTInteger, 1, 0), 0);
        ASSERT_GE(DBFAddField(dbf, "gsArea", FTInteger, 5, 0), 0);
        ASSERT_GE(DBFAddField(dbf, "gsPx", FTDouble, 30, 8), 0); // wider than a new one: kept
        DBFClose(dbf);
    }
    // Source and output folder are the same, so the prepared table itself is the one whose fields
    // are reused.
    const geometry::MeasureJob job{{{1, dir_.path().toStdString(), "narrow.shp"}}, dir_.path().toStdString()};
    TestReporter reporter;
    const geometry::MeasureOutcome outcome = geometry::RunMeasureJob(job, reporter);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(reporter.messages, QStringList());

    // Widened fields keep their place and take the width and decimals of new ones: gsArea goes
    // from (5,0) to (20,3). The wider gsPx stays at 30. Fields that were missing follow at the
    // end.
    EXPECT_EQ(FieldNames(path, true), (QStringList{"NAME(10,0)", "gsID(10,0)", "gsArea(20,3)", "gsPx(30,8)",
                                                   "gsLeghth(20,3)", "gsPy(20,5)", "gsXmin(20,5)", "gsXmax(20,5)",
                                                   "gsYmin(20,5)", "gsYmax(20,5)"}));
    const auto rows = SqlRows(path, "SELECT gsID, gsArea, gsArea - ST_Area(geometry) FROM narrow");
    ASSERT_EQ(rows.size(), records.size());
    EXPECT_EQ(rows[10][0], "10");
    EXPECT_EQ(rows[11][1], "160000");
    EXPECT_LE(std::abs(rows[0][2].toDouble()), 5e-4);
    // The cell is left empty; a cut or rounded number would look like a valid area. The record's
    // other cells and the other records are not affected.
    EXPECT_EQ(rows[12][1], "(null)");

    const QString end = geometry::MeasureEndMessage(outcome.result, outcome);
    EXPECT_TRUE(end.startsWith("計算を終えましたが、次の問題がありました。")) << end.toStdString();
    // The record number counts from 0: the thirteenth record appears as 12.
    EXPECT_TRUE(end.contains(QString::fromStdString("「" + Path("narrow.dbf") +
                                                    "」のフィールド gsArea（幅 20、小数 3）に収まらない値のため、1 "
                                                    "件のレコードに値を書き込んでいません（レコード番号 12）。")))
        << end.toStdString();
}

// Latitude and longitude with a .prj measure on its ellipsoid, as
// SpatiaLite's ellipsoidal ST_Area, ST_Perimeter and ST_Length do; a
// projected set keeps planar measures in its own units.
TEST_F(MeasurerTest, GeographicSetsMeasureInMetresOnTheirEllipsoid)
{
    // The statements return four columns each, stored and reference area, then stored and
    // reference length, so one loop can check them all. Lines have no area and put 1.0 in both
    // places.
    static const struct {
        const char* name;
        const char* srs;
        int type;
        const char* sql; // gsArea, gsLeghth and GDAL's figures
    } cases[] = {
        {"jgd2011_polygons", "EPSG:6668", SHPT_POLYGON,
         "SELECT gsArea, ST_Area(geometry, 1), gsLeghth, ST_Perimeter(geometry, 1) FROM jgd2011_polygons"},
        {"tokyo_datum_polygons", "EPSG:4301", SHPT_POLYGON,
         "SELECT gsArea, ST_Area(geometry, 1), gsLeghth, ST_Perimeter(geometry, 1) FROM tokyo_datum_polygons"},
        {"tokyo_datum_lines", "EPSG:4301", SHPT_ARC,
         "SELECT 1.0 AS a, 1.0 AS b, gsLeghth, ST_Length(geometry, 1) FROM tokyo_datum_lines"},
        {"plane_polygons", "EPSG:6677", SHPT_POLYGON,
         "SELECT gsArea, ST_Area(geometry), gsLeghth, ST_Perimeter(geometry) FROM plane_polygons"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(std::string(c.name) + ".shp");
        std::vector<Record> records;
        if (std::string(c.srs) == "EPSG:6677") {
            records = {{Shifted(kSquare, -35000.5, 12000.25, 100), Shifted(kHole, -35000.5, 12000.25, 100)}};
        } else if (c.type == SHPT_ARC) {
            // The second line is a step of 0.001 degree to the north, roughly 111 m, which would
            // be stored as 0.001 if it were measured in degrees.
            records = {{{{139.7, 35.6}, {139.8, 35.7}, {140.2, 35.65}}}, {{{135.0, 34.0}, {135.0, 34.001}}}};
        } else {
            records = {
                // 0.1 degree squares, with a hole, and two shells in one record
                {Shifted(kSquare, 139.7, 35.6, 0.01), Shifted(kHole, 139.7, 35.6, 0.01)},
                {Shifted(kSquare, 141.0, 43.0, 0.01), Shifted(kSquare, 141.2, 43.0, 0.01)},
                // about 1 m across, where degrees at three decimals read 0
                {Shifted(kSquare, 130.5, 31.5, 1e-6)},
            };
        }
        WriteShape(path, c.type, records);
        {
            // The .prj is what tells the measuring that the coordinates are degrees and on which
            // ellipsoid, so it has to be in place before the measuring call. It is written in the
            // ESRI form of WKT that .prj files use.
            const QByteArray wkt = ToolOutput("gdalsrsinfo", {"-o", "wkt_esri", "--single-line", c.srs}).trimmed();
            std::ofstream(Path(std::string(c.name) + ".prj")) << wkt.toStdString();
        }
        TestReporter reporter;
        geometry::MeasureCounts counts;
        ASSERT_EQ(c.type == SHPT_ARC ? geometry::MeasurePolylines(path, reporter, counts)
                                     : geometry::MeasurePolygons(path, reporter, counts),
                  1);
        const auto rows = SqlRows(path, c.sql);
        ASSERT_EQ(rows.size(), records.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            SCOPED_TRACE(r);
            ASSERT_EQ(rows[r].size(), 4);
            // A reference that came back empty or as 0 would agree with a measure of 0, so it is
            // ruled out before the comparison.
            ASSERT_GT(rows[r][1].toDouble(), 0);
            // SpatiaLite's ellipsoidal area departs from the geodesic one by
            // up to 1e-7 of it (18 m² of 181 km²); lengths agree to the mm.
            EXPECT_NEAR(rows[r][0].toDouble(), rows[r][1].toDouble(), 5e-4 + rows[r][1].toDouble() * 1e-6);
            EXPECT_NEAR(rows[r][2].toDouble(), rows[r][3].toDouble(), 5e-4 + rows[r][3].toDouble() * 1e-9);
        }
    }
}

TEST_F(MeasurerTest, CancelEndsBetweenFiles)
{
    const fs::path src = Path("src");
    fs::create_directories(src);
    WriteShape((src / "a.shp").string(), SHPT_POLYGON, {{kSquare}});
    WriteShape((src / "b.shp").string(), SHPT_POLYGON, {{kSquare}});
    geometry::MeasureJob job{{{1, src.string(), "a.shp"}, {1, src.string(), "b.shp"}}, Path("out")};
    fs::create_directories(job.outputFolder);
    TestReporter reporter;
    // The state is set before the run starts. The first file is still measured in full and the
    // second is not begun, so the cancel takes effect after a file is finished. The run returns 1,
    // not the 0 of a failure.
    reporter.state = toolcommon::kRunStateCancel;
    EXPECT_EQ(geometry::RunMeasureJob(job, reporter).result, 1);
    EXPECT_TRUE(fs::exists(Path("out/a.shp")));
    EXPECT_FALSE(fs::exists(Path("out/b.shp")));
}

} // namespace

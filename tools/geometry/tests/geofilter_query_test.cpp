/*
 * Runs the spatial selection job on small Shape sets and judges the files it writes, largely with
 * outside tools. Helpers turn WKT rows into Shape sets, and a temporary folder keeps inputs and
 * results apart. A typical test fills a job, sets relation flags, runs it with a recording
 * reporter, then compares the selected ids with the same predicate asked in SQL or with ids worked
 * out by hand. Other tests cover batches over folders, unusable inputs, full disks and cancelling,
 * and two call the polygon builder and the overlap check directly.
 */
#include "tools/geometry/geofilter_query.h"

#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
#include "tools/common/shape_files.h"
#include "tools/geometry/overlay_job.h"
#include "tools/geometry/tests/overlay_fixtures.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace overlayfixture;

namespace {

// Gives one CSV field. The quotes are needed because the WKT itself holds commas. The ring starts
// at the lower left, goes up first and closes on its start: Box(0, 0, 10, 10) runs 0 0, 0 10, 10
// 10, 10 0, 0 0, which is clockwise as long as x0 < x1 and y0 < y1.
QString Box(double x0, double y0, double x1, double y1)
{
    return QString("\"POLYGON ((%1 %2,%1 %4,%3 %4,%3 %2,%1 %2))\"").arg(x0).arg(y0).arg(x1).arg(y1);
}

// A file of the given rows, the CSV removed so the folder holds only Shape
// sets (ogrinfo reads the folder as one data source of layers).
std::string Make(const QDir& dir, const QString& name, const QString& header, const QStringList& rows)
{
    const std::string shp = MakeShape(dir, name, header, rows);
    QFile::remove(dir.filePath(name + ".csv"));
    return shp;
}

// Reads the ids through shapelib into a set, so a feature written twice shows up once here. Tests
// that care about duplicates compare the size of the set with FeatureCount. A table that does not
// open is a recorded failure and gives an empty set, so the null handle is not read.
std::set<int> Ids(const std::string& shp, const char* field = "id")
{
    std::set<int> ids;
    DBFHandle table = DBFOpen(shp.c_str(), "rb");
    EXPECT_TRUE(table) << shp;
    if (!table)
        return ids;
    const int f = DBFGetFieldIndex(table, field);
    for (int r = 0; r < DBFGetRecordCount(table); ++r)
        ids.insert(DBFReadIntegerAttribute(table, r, f));
    DBFClose(table);
    return ids;
}

// Takes the count from the ogrinfo summary, so the result is also opened by a reader other than
// shapelib. When the line is missing the check fails and the empty capture converts to 0.
int FeatureCount(const std::string& shp)
{
    const QString info = QString::fromUtf8(ToolOutput("ogrinfo", {"-so", "-al", QString::fromStdString(shp)}));
    const auto match = QRegularExpression("Feature Count: (\\d+)").match(info);
    EXPECT_TRUE(match.hasMatch()) << info.toStdString();
    return match.captured(1).toInt();
}

// Answers the same question in SQL. The folder is the data source and its files are the tables, so
// the two sets must be named a and b. The join gives a row for each matching pair; DISTINCT brings
// that down to one row per A feature, which is how the job is meant to select.
std::set<int> Oracle(const QDir& folder, const QString& where)
{
    std::set<int> ids;
    for (const auto& row : Query(folder.path().toStdString(), "SELECT DISTINCT a.id AS id FROM a, b WHERE " + where))
        ids.insert(row.at("id").toInt());
    return ids;
}

// Binary mode keeps the "\r\n" line ends as stored, which the log checks compare exactly.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A job of one file against one file. No relation is chosen here, so callers set the test flags
// themselves.
geometry::GeofilterJob Single(const std::string& a, const std::string& b, const std::string& result)
{
    geometry::GeofilterJob job;
    job.areaPath = a;
    job.searchPath = b;
    job.resultPath = result;
    job.areaIsFolder = 0;
    job.searchIsFolder = 0;
    return job;
}

// B: a 10 x 10 square and a small square inside the first A polygon.
// A polygons: inside B, sharing an edge, overlapping, containing B, disjoint.
struct Fixture {
    // The inputs go into the subfolder "in" and results are addressed under "out", so results do
    // not turn up as further layers when Oracle queries the input folder. "out" is only a path: it
    // is not created here. A kind other than "polygons" or "lines" gives points.
    explicit Fixture(const QString& kind)
    {
        const QDir dir(tmp.path());
        dir.mkdir("in");
        folder = QDir(dir.filePath("in"));
        // Polygon 1 of A spans 2 to 4, so it lies within the first square and contains the second
        // one (3 to 3.5). It thus matches two B records through different relations and still has
        // to be written once.
        b = Make(folder, "b", "WKT,id", {Box(0, 0, 10, 10) + ",1", Box(3, 3, 3.5, 3.5) + ",2"});
        if (kind == "polygons") {
            a = Make(folder, "a", "WKT,id,day",
                     {Box(2, 2, 4, 4) + ",1,2024-01-05", Box(10, 0, 12, 2) + ",2,2023-12-31",
                      Box(8, 8, 12, 12) + ",3,2020-02-29", Box(-1, -1, 11, 11) + ",4,1999-07-01",
                      Box(20, 20, 21, 21) + ",5,2001-01-01"});
        } else if (kind == "lines") {
            a = Make(folder, "a", "WKT,id",
                     {"\"LINESTRING (-5 5,15 5)\",1", "\"LINESTRING (1 1,2 2)\",2", "\"LINESTRING (20 20,30 30)\",3",
                      "\"LINESTRING (10 2,10 8)\",4", "\"LINESTRING (10 5,15 5)\",5"});
        } else {
            a = Make(folder, "a", "WKT,id",
                     {"\"POINT (5 5)\",1", "\"POINT (10 5)\",2", "\"POINT (50 50)\",3", "\"POINT (3.2 3.2)\",4"});
        }
        out = dir.filePath("out").toStdString();
    }
    // The folder is deleted together with the fixture, so paths taken from a, b and out are good
    // only while the Fixture lives.
    QTemporaryDir tmp;
    QDir folder;
    std::string a, b, out;
};

TEST(SpatialQuery, SelectsWhatTheSqlPredicatesSelect)
{
    // Pairs a flag of the job, held as a member pointer, with the SQL predicate it should equal. A
    // new relation needs one more row in the table below and nothing else in the loop.
    struct Tick {
        const char* name;
        bool geometry::GeofilterJob::*flag;
        const char* sql;
    };
    const Tick ticks[] = {
        {"within", &geometry::GeofilterJob::testWithin, "ST_Within(a.geometry, b.geometry)"},
        {"touches", &geometry::GeofilterJob::testTouches, "ST_Touches(a.geometry, b.geometry)"},
        {"overlaps", &geometry::GeofilterJob::testOverlaps, "ST_Overlaps(a.geometry, b.geometry)"},
        {"contains", &geometry::GeofilterJob::testContains, "ST_Contains(a.geometry, b.geometry)"},
        {"intersects", &geometry::GeofilterJob::testIntersects, "ST_Intersects(a.geometry, b.geometry)"},
    };
    for (const QString kind : {"polygons", "lines", "points"}) {
        Fixture fx(kind);
        for (std::size_t i = 0; i < std::size(ticks); ++i) {
            // Each relation alone, then with the next one: the union of both.
            for (const std::size_t other : {i, (i + 1) % std::size(ticks)}) {
                // The index of the second relation is part of the name, so the runs of one fixture
                // do not meet an older result: "within0.shp" is within alone, "within1.shp" is
                // within or touches.
                const std::string result = fx.out + "/" + ticks[i].name + std::to_string(other) + ".shp";
                geometry::GeofilterJob job = Single(fx.a, fx.b, result);
                job.*ticks[i].flag = true;
                // With other equal to i this sets the same flag again, which leaves a single
                // relation. For the last row (i + 1) % 5 wraps to 0, giving intersects or within.
                job.*ticks[other].flag = true;
                RecordingReporter reporter;
                EXPECT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 1);
                const QString where = other == i ? QString(ticks[i].sql)
                                                 : QString("(%1 OR %2)").arg(ticks[i].sql, ticks[other].sql);
                const std::set<int> ids = Ids(result);
                EXPECT_EQ(ids, Oracle(fx.folder, where)) << kind.toStdString() << " " << where.toStdString();
                // Ids drops duplicates and FeatureCount does not, so the two differ as soon as a
                // feature matching both relations, or two B records, is written twice.
                EXPECT_EQ(FeatureCount(result), static_cast<int>(ids.size())) << "each feature once";
                EXPECT_TRUE(reporter.messages.empty()) << reporter.AllMessages().toStdString();
            }
        }
    }
}

TEST(SpatialQuery, KeepsTheSchemaAndValuesOfA)
{
    Fixture fx("polygons");
    geometry::GeofilterJob job = Single(fx.a, fx.b, fx.out + "/r.shp");
    job.testIntersects = true;
    RecordingReporter reporter;
    ASSERT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 1);
    // The path ends in "shp", so cutting three characters and adding "dbf" names the table of the
    // same set.
    const QString schemaA = QString::fromUtf8(ToolOutput("dbfinfo", {QString::fromStdString(fx.a.substr(0, fx.a.size() - 3) + "dbf")}));
    const QString schemaR = QString::fromUtf8(ToolOutput("dbfinfo", {QString::fromStdString(fx.out + "/r.dbf")}));
    // Below the file's name and counts: the columns.
    const auto fieldsOf = [](const QString& info) { return info.mid(info.indexOf('\n', info.indexOf("Records"))); };
    EXPECT_EQ(fieldsOf(schemaR), fieldsOf(schemaA));
    EXPECT_TRUE(schemaR.contains("day")) << schemaR.toStdString();
    // Polygon 5 is disjoint from B, so four of the five rows are selected; with the header line
    // that makes five line ends.
    EXPECT_EQ(QString::fromUtf8(ToolOutput("dbfdump", {QString::fromStdString(fx.out + "/r.dbf")})).count('\n'), 5)
        << "a header and four rows";
    // dbfdump leaves date columns blank: the values are read directly.
    DBFHandle table = DBFOpen((fx.out + "/r.dbf").c_str(), "rb");
    ASSERT_TRUE(table);
    // The table stores dates as eight digits, so 2024-01-05 reads 20240105. The date of polygon 5,
    // 2001-01-01, must be missing. 2020-02-29 is in the data to show that a leap day survives the
    // copy.
    std::set<std::string> dates;
    for (int r = 0; r < DBFGetRecordCount(table); ++r)
        dates.insert(DBFReadStringAttribute(table, r, DBFGetFieldIndex(table, "day")));
    DBFClose(table);
    EXPECT_EQ(dates, (std::set<std::string>{"20240105", "20231231", "20200229", "19990701"}));
    SHPHandle shp = SHPOpen((fx.out + "/r.shp").c_str(), "rb");
    int type = 0;
    SHPGetInfo(shp, nullptr, &type, nullptr, nullptr);
    SHPClose(shp);
    EXPECT_EQ(type, SHPT_POLYGON);
}

TEST(SpatialQuery, EmptySearchFileGivesAnEmptyResultOfAsSchema)
{
    Fixture fx("lines");
    // A search set with a header and no rows: nothing can be selected, yet the run counts as done,
    // and its result must still be a complete set with the type and columns of A.
    const std::string empty = Make(fx.folder, "e", "WKT,id", {});
    geometry::GeofilterJob job = Single(fx.a, empty, fx.out + "/r.shp");
    job.testIntersects = true;
    RecordingReporter reporter;
    EXPECT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 1);
    SHPHandle shp = SHPOpen((fx.out + "/r.shp").c_str(), "rb");
    ASSERT_TRUE(shp);
    // The count starts at -1 so that a header that was not read cannot pass for the expected 0.
    int count = -1, type = 0;
    SHPGetInfo(shp, &count, &type, nullptr, nullptr);
    SHPClose(shp);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(type, SHPT_ARC);
    DBFHandle table = DBFOpen((fx.out + "/r.dbf").c_str(), "rb");
    ASSERT_TRUE(table);
    EXPECT_EQ(DBFGetFieldIndex(table, "id"), 0);
    DBFClose(table);
}

TEST(SpatialQuery, BuildsAMissingIndexOnceAndReusesIt)
{
    Fixture fx("points");
    const std::string qix = fx.a.substr(0, fx.a.size() - 3) + "qix";
    // Removing a file that is not there is no error, so this holds whether or not making the
    // fixture left an index.
    fs::remove(qix);
    geometry::GeofilterJob job = Single(fx.a, fx.b, fx.out + "/r.shp");
    job.testWithin = true;
    RecordingReporter reporter;
    ASSERT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 1);
    ASSERT_TRUE(fs::exists(qix));
    const auto first = fs::last_write_time(qix);
    // The index is set back by an hour so that a rebuild in the second run changes its time beyond
    // doubt, even on a file system with coarse times. The time is then read back, because the file
    // system may have rounded the value it was given.
    fs::last_write_time(qix, first - std::chrono::hours(1));
    const auto aged = fs::last_write_time(qix);
    ASSERT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 1);
    EXPECT_EQ(fs::last_write_time(qix), aged);
    // Points 1 (5, 5) and 4 (3.2, 3.2) lie inside the large square. Point 2 (10, 5) is on its
    // edge, which is not within, and point 3 is far outside.
    EXPECT_EQ(Ids(fx.out + "/r.shp"), (std::set<int>{1, 4}));
}

TEST(SpatialQuery, UnopenableInputEndsWithItsNameAndWritesNothing)
{
    Fixture fx("polygons");
    const std::string missing = fx.folder.filePath("none.shp").toStdString();
    // The missing path is tried once as A and once as B. Either way the run must give one message,
    // name that path and leave no result behind.
    for (const auto& [a, b] : {std::pair{missing, fx.b}, std::pair{fx.a, missing}}) {
        geometry::GeofilterJob job = Single(a, b, fx.out + "/r.shp");
        job.testIntersects = true;
        RecordingReporter reporter;
        EXPECT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 0);
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_TRUE(reporter.messages[0].first.contains(QString::fromStdString(missing)));
        EXPECT_FALSE(fs::exists(fx.out + "/r.shp"));
    }
}

TEST(SpatialQuery, AResultFolderThatCannotBeWrittenIsNamed)
{
    Fixture fx("polygons");
    fs::create_directories(fx.out + "/ro");
    // The guard has to stay alive until the run is over. Ok() is asserted because a folder that
    // could still be written would make the rest of the test meaningless.
    platform::testing::UnwritablePath readOnly(QString::fromStdString(fx.out + "/ro"));
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    geometry::GeofilterJob job = Single(fx.a, fx.b, fx.out + "/ro/r.shp");
    job.testIntersects = true;
    RecordingReporter reporter;
    EXPECT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 0);
    ASSERT_FALSE(reporter.messages.empty());
    EXPECT_TRUE(reporter.messages.back().first.contains(QString::fromStdString(fx.out + "/ro/r.shp")))
        << reporter.AllMessages().toStdString();
}

TEST(SpatialQuery, AResultCutShortByAFullDiskIsNamedWithTheCauseAndRemoved)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const std::string a = ManySquares(dir, "a");
    const std::string b = WritePolygons(dir, "b", {{Square(-1, -1, 70)}}, {"cover"});
    // Built before the size limit applies, so the run finds an index for a and need not write one
    // under the limit.
    ASSERT_TRUE(toolcommon::BuildQixIndex(a));
    dir.mkdir("cells");
    const std::string cells = WritePolygons(QDir(dir.filePath("cells")), "mesh", {{Square(-1, -1, 70)}}, {"m1"});
    geometry::GeofilterJob byMesh;
    byMesh.areaPath = tmp.path().toStdString();
    // The files are listed by hand, so b.shp in the same folder is not taken as an input of the
    // batch.
    byMesh.areaFiles = {a};
    byMesh.searchPath = cells;
    // With a field chosen, the mesh results take their names from its values: the cell whose NAME
    // is m1 is expected at out/m1.shp.
    byMesh.fieldName = "NAME";
    byMesh.resultPath = dir.filePath("out").toStdString();
    byMesh.areaIsFolder = 1;
    byMesh.searchIsFolder = 0;
    dir.mkdir("out");
    static const struct {
        const char* name;
        bool byMesh;
        const char* output; // below the folder
    } cases[] = {{"one result", false, "/c.shp"}, {"a result per mesh cell", true, "/out/m1.shp"}};
    for (const auto& c : cases) {
        geometry::GeofilterJob job = c.byMesh ? byMesh : Single(a, b, dir.filePath("c.shp").toStdString());
        job.testIntersects = true;
        RecordingReporter reporter;
        // Starts as success, so the check for 0 below passes only if the job ran and reported the
        // failure.
        int result = 1;
        // No file may grow beyond 8192 bytes while the job runs. The limit covers the run alone;
        // the inputs were written before it.
        ASSERT_TRUE(platform::testing::WithFileSizeLimit(8 * 1024, [&] { result = geometry::RunGeofilterJob(job, reporter, {}); }));
        const std::string output = tmp.path().toStdString() + c.output;
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_TRUE(reporter.AllMessages().contains(QString::fromStdString(output))) << c.name << ": " << reporter.AllMessages().toStdString();
        EXPECT_TRUE(reporter.AllMessages().contains("原因:")) << c.name << ": " << reporter.AllMessages().toStdString();
        EXPECT_FALSE(fs::exists(output)) << c.name;
    }
}

TEST(SpatialQuery, CancelLeavesAValidShorterResult)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    QStringList rows;
    // Fifty squares 0.5 wide at a spacing of 1 reach from 0 to 49.5, all inside the box from -1 to
    // 60. A full run would select all 50, so a count strictly between 0 and 50 shows a stop
    // partway.
    for (int i = 0; i < 50; ++i)
        rows << Box(i, 0, i + 0.5, 0.5) + "," + QString::number(i);
    const std::string a = Make(dir, "a", "WKT,id", rows);
    const std::string b = Make(dir, "b", "WKT,id", {Box(-1, -1, 60, 2) + ",1"});
    geometry::GeofilterJob job = Single(a, b, dir.filePath("out/r.shp").toStdString());
    job.testWithin = true;
    RecordingReporter reporter;
    reporter.cancelAt = 3;
    // A cancelled run returns 0 as a failed one does, but its file stays and must be readable,
    // with as many table rows as shapes.
    EXPECT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 0);
    const int count = FeatureCount(job.resultPath);
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 50);
    EXPECT_EQ(static_cast<int>(Ids(job.resultPath).size()), count);
}

TEST(SpatialQuery, FileAgainstAFolderIsRefused)
{
    Fixture fx("polygons");
    // areaIsFolder stays 0 while searchIsFolder becomes 1. This pairing is turned down with one
    // message before any selecting.
    geometry::GeofilterJob job = Single(fx.a, fx.folder.path().toStdString(), fx.out + "/r.shp");
    job.searchIsFolder = 1;
    RecordingReporter reporter;
    EXPECT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 0);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].first, QStringLiteral("元1にはパス設定ください"));
}

TEST(SpatialQuery, InvalidSearchRingIsLoggedOnceAndTheRestRuns)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const std::string a = Make(dir, "a", "WKT,id", {Box(1, 1, 2, 2) + ",1", Box(21, 1, 22, 2) + ",2", Box(41, 1, 42, 2) + ",3"});
    // The second ring is not closed: GEOS refuses it.
    const Ring open = {{20, 0}, {20, 5}, {25, 5}, {25, 0}};
    const std::string b = WritePolygons(dir, "b", {{Square(0, 0, 5)}, {open}, {Square(40, 0, 5)}}, {"x", "y", "z"});
    geometry::GeofilterJob job = Single(a, b, dir.filePath("out/r.shp").toStdString());
    job.testIntersects = true;
    RecordingReporter reporter;
    EXPECT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 1);
    EXPECT_EQ(Ids(job.resultPath), (std::set<int>{1, 3}));
    ASSERT_EQ(reporter.messages.size(), 1u) << reporter.AllMessages().toStdString();
    const std::string log = dir.filePath("out/GeofilterError.txt").toStdString();
    EXPECT_TRUE(reporter.messages[0].first.contains(QString::fromStdString(log)));
    const std::string text = Read(log);
    // The log counts records from 1: the open ring is the second record of b and appears as #2.
    EXPECT_NE(text.find("B " + b + " #2"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(GeofilterPolygons, ZeroAreaRingIsAShellOfItsOwn)
{
    GEOSContextHandle_t context = GEOS_init_r();
    // Points 0 to 4 are a closed square. Points 5 to 7 run from (10, 10) to (11, 11) and back, so
    // the second ring has area 0 and its winding says neither shell nor hole. It has to become a
    // polygon of its own, giving two parts.
    const double xs[] = {0, 0, 4, 4, 0, 10, 11, 10};
    const double ys[] = {0, 4, 4, 0, 0, 10, 11, 10};
    const int starts[] = {0, 5};
    SHPObject* record = SHPCreateObject(SHPT_POLYGON, 0, 2, starts, nullptr, 8, xs, ys, nullptr, nullptr);
    {
        // The inner block ends the life of the geometry before GEOS_finish_r closes the context it
        // was made in. Without the block it would be destroyed after its context.
        const platform::GeosGeometryKeeper geometry = geometry::BuildGeofilterPolygons(context, *record);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(GEOSGeomTypeId_r(context, geometry.get()), GEOS_MULTIPOLYGON);
        EXPECT_EQ(GEOSGetNumGeometries_r(context, geometry.get()), 2);
    }
    SHPDestroyObject(record);
    GEOS_finish_r(context);
}

TEST(GeofilterBatch, PathBatchPairsByRelativePath)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    for (const char* sub : {"A/east", "A/west", "B/east", "R"})
        dir.mkpath(sub);
    // A/east/roads has its partner at B/east/roads. A/west/rivers has none, so it must be reported
    // and must not produce a folder in R. Of the two roads, only the first meets the box from 0 to
    // 10.
    const std::string a = Make(QDir(dir.filePath("A/east")), "roads", "WKT,id", {"\"LINESTRING (0 0,5 5)\",1", "\"LINESTRING (50 50,60 60)\",2"});
    Make(QDir(dir.filePath("A/west")), "rivers", "WKT,id", {"\"LINESTRING (0 0,5 5)\",1"});
    const std::string b = Make(QDir(dir.filePath("B/east")), "roads", "WKT,id", {Box(0, 0, 10, 10) + ",1"});
    geometry::GeofilterJob job;
    job.areaPath = dir.filePath("A").toStdString();
    job.searchPath = dir.filePath("B").toStdString();
    job.resultPath = dir.filePath("R").toStdString();
    job.areaIsFolder = 1;
    job.searchIsFolder = 1;
    // The job works from lists its caller has collected; the folder paths alone do not fill them.
    job.areaFiles = geometry::CollectShapeFiles(job.areaPath);
    job.searchFiles = geometry::CollectShapeFiles(job.searchPath);
    job.testIntersects = true;
    RecordingReporter reporter;
    EXPECT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 1);
    const std::string out = job.resultPath + "/east/roads.shp";
    EXPECT_EQ(Ids(out), std::set<int>{1});
    EXPECT_FALSE(fs::exists(job.resultPath + "/west"));
    EXPECT_EQ(Read(job.resultPath + "/IntersectorLog.txt"), a + "  " + b + "  " + out + "\r\n");
    // cat -A prints a carriage return before a line end as ^M$, so a count of 1 means one line for
    // the one pair processed.
    const QString catA = QString::fromUtf8(ToolOutput("cat", {"-A", QString::fromStdString(job.resultPath + "/IntersectorLog.txt")}));
    EXPECT_EQ(catA.count("^M$"), 1) << catA.toStdString();
    ASSERT_EQ(reporter.messages.size(), 2u) << reporter.AllMessages().toStdString();
    EXPECT_EQ(reporter.messages[0].second, QStringLiteral("ERROR MSG"));
    EXPECT_TRUE(reporter.messages[0].first.contains(dir.filePath("A/west/rivers.shp")));
    EXPECT_TRUE(reporter.messages[1].first.startsWith(QStringLiteral("処理がおわりました。")));
}

TEST(GeofilterBatch, MeshBatchNamesOutputsByRecordAndRerunsAlike)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    dir.mkpath("in");
    dir.mkpath("A");
    const QDir in(dir.filePath("in"));
    // Two A files; square 2 lies in cells 1 and 2.
    Make(in, "a", "WKT,id", {Box(1, 1, 2, 2) + ",1", Box(4, 1, 6, 2) + ",2", Box(11, 1, 12, 2) + ",3", Box(50, 50, 51, 51) + ",4"});
    const std::string b = Make(in, "b", "WKT,id", {Box(0, 0, 5, 5) + ",1", Box(5, 0, 10, 5) + ",2", Box(10, 0, 15, 5) + ",3"});
    // The batch reads a copy of a in folder A, while the SQL reads the original in "in", where a
    // and b sit side by side as tables.
    for (const char* ext : {"shp", "shx", "dbf", "prj"})
        fs::copy_file(in.filePath(QString("a.") + ext).toStdString(), dir.filePath(QString("A/a.") + ext).toStdString());
    Make(QDir(dir.filePath("A")), "other", "WKT,id", {Box(12, 1, 13, 2) + ",7"});
    geometry::GeofilterJob job;
    job.areaPath = dir.filePath("A").toStdString();
    job.searchPath = b;
    job.resultPath = dir.filePath("R").toStdString();
    job.areaIsFolder = 1;
    job.searchIsFolder = 0;
    job.areaFiles = geometry::CollectShapeFiles(job.areaPath);
    job.testIntersects = true;
    fs::create_directories(job.resultPath);
    std::vector<int> counts;
    // The second run meets the files of the first and must ask before deleting them. Its counts
    // have to equal those of the first, which shows the files were replaced and not added to.
    for (int run = 0; run < 2; ++run) {
        RecordingReporter reporter;
        EXPECT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 1);
        if (run == 1) {
            ASSERT_EQ(reporter.messages.size(), 1u) << reporter.AllMessages().toStdString();
            EXPECT_EQ(reporter.messages[0].first, QStringLiteral("既存の出力ファイルがあります。削除しますか。"));
        } else {
            EXPECT_TRUE(reporter.messages.empty()) << reporter.AllMessages().toStdString();
        }
        for (int cell = 1; cell <= 3; ++cell) {
            const std::string out = job.resultPath + "/" + std::to_string(cell) + ".shp";
            std::set<int> expected = Oracle(in, QString("b.id = %1 AND ST_Intersects(a.geometry, b.geometry)").arg(cell));
            // Id 7 comes from other.shp, which the SQL does not see. Its box from 12 to 13 lies in
            // cell 3 (10 to 15), so it is added by hand. One cell file thus collects features of
            // two A files.
            if (cell == 3)
                expected.insert(7);
            EXPECT_EQ(Ids(out), expected) << "cell " << cell;
            if (run == 0)
                counts.push_back(FeatureCount(out));
            else
                EXPECT_EQ(FeatureCount(out), counts[static_cast<std::size_t>(cell - 1)]);
        }
    }
    // Square 2 spans 4 to 6 across the shared edge at 5, so it belongs to two outputs. No field is
    // set in this job, hence the names 1, 2 and 3 from the record numbers and no file with an
    // empty name.
    EXPECT_TRUE(Ids(job.resultPath + "/1.shp").count(2) && Ids(job.resultPath + "/2.shp").count(2));
    EXPECT_FALSE(fs::exists(job.resultPath + "/.shp"));
}

TEST(GeofilterResult, OverlapWithAnInputIsRefused)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    dir.mkpath("A/sub");
    dir.mkpath("B");
    const std::string a = dir.filePath("a.shp").toStdString();
    const std::string b = dir.filePath("b.shp").toStdString();
    const std::string folderA = dir.filePath("A").toStdString();
    const std::string folderB = dir.filePath("B").toStdString();
    struct Case {
        std::string area, search, result;
        int areaKind, searchKind;
        bool refused;
    };
    // The refused cases include another letter case, a "./" spelling and a folder deep inside an
    // input. "Aside" begins with the same letters as the input folder A but is a separate folder,
    // so comparing bare prefixes would wrongly refuse it. The files a.shp and b.shp are not
    // created: the paths alone decide.
    const Case cases[] = {
        {a, b, a, 0, 0, true},
        {a, b, dir.filePath("a.SHP").toStdString(), 0, 0, true},
        {a, b, dir.filePath("./b.shp").toStdString(), 0, 0, true},
        {a, b, dir.filePath("c.shp").toStdString(), 0, 0, false},
        {folderA, b, folderA, 1, 0, true},
        {folderA, b, folderA + "/sub/out", 1, 0, true},
        {folderA, folderB, folderB, 1, 1, true},
        {folderA, folderB, dir.filePath("R").toStdString(), 1, 1, false},
        {folderA, b, dir.filePath("Aside").toStdString(), 1, 0, false},
    };
    for (const Case& c : cases) {
        geometry::GeofilterJob job;
        job.areaPath = c.area;
        job.searchPath = c.search;
        job.resultPath = c.result;
        job.areaIsFolder = c.areaKind;
        job.searchIsFolder = c.searchKind;
        // An empty text means the result may be used; any other text is the refusal.
        EXPECT_EQ(!geometry::ResultOverlapsInput(job).isEmpty(), c.refused) << c.result;
    }
}

} // namespace

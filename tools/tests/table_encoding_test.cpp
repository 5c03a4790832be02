// The tools that copy a table into their outputs, each over a CP932 source,
// a UTF-8 source with its .cpg and a source holding a value CP932 lacks:
// ogrinfo (which decodes by the .cpg or the language byte) reads the same
// field names and values in the output as in the source, and the output
// declares what it holds. The overlay operations, Mergeling, Attrsieve,
// Tablewright, Pointforge's CSV page and Gmlharvest have rows of their own
// beside their jobs.

#include "tools/common/tests/encoding_fixtures.h"
#include "tools/conversion/datumtools/datum_file_jobs.h"
#include "tools/conversion/grid_shift.h"
#include "tools/conversion/reprojection/reprojector_jobs.h"
#include "tools/conversion/tests/test_support.h"
#include "tools/geometry/geofilter_query.h"
#include "tools/geometry/measurer_job.h"
#include "tools/geometry/tests/overlay_fixtures.h"
#include "tools/pointforge/pointforge_dbf.h"
#include "tools/routecast/routecast_gpx.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using encodingfixture::Encoding;
using encodingfixture::OgrRows;
using overlayfixture::RecordingReporter;

struct Source {
    const char* name;
    Encoding encoding;
    std::vector<std::string> names; // of the two records' 名称
    const char* cpg;                // what the output must declare
};

const Source kSources[] = {
    {"CP932", Encoding::Cp932, {"秋田県", "髙知県①"}, "CP932"},
    {"UTF-8", Encoding::Utf8, {"秋田県", "髙知県①"}, "UTF-8"},
    {"a value outside CP932", Encoding::Utf8, {"𠮷野家", "东京"}, "UTF-8"},
};

// Two squares near 36°N 140°E (inside the datum tools' grid) with 名称 and
// CODE; the folder's src/ holds them, out/ takes the results.
struct Fixture {
    QTemporaryDir tmp;
    QDir src;
    QDir out;
    std::string source;
    explicit Fixture(const Source& s) : src(tmp.filePath("src")), out(tmp.filePath("out"))
    {
        QDir().mkpath(src.path());
        QDir().mkpath(out.path());
        source = encodingfixture::WriteSquares(src, "a", s.encoding, {{"名称"}, {"CODE", FTInteger, 5}},
                                               {{s.names[0], "5"}, {s.names[1], "39"}}, 0.01, 0.02, 140.0, 36.0);
    }
};

Encoding EncodingOf(const std::string& codePage)
{
    return codePage == "UTF-8" ? Encoding::Utf8 : Encoding::Cp932;
}

std::multiset<std::string> Values(const std::string& shp, const char* field)
{
    std::multiset<std::string> values;
    for (const auto& row : OgrRows(shp))
        values.insert(row.count(field) ? row.at(field) : std::string("(missing)"));
    return values;
}

// A new table declares its encoding in a .cpg; a copied one may keep the
// source's declaration (a CP932 source's language byte alone).
void ExpectDeclared(const std::string& output, const std::string& source, const char* cpg)
{
    const std::string written = encodingfixture::CodePageFile(output);
    EXPECT_TRUE(written == cpg || written == encodingfixture::CodePageFile(source)) << written;
}

int RunDatumShape(const Fixture& f, const datumtools::DatumToolVariant& variant, const std::string& target)
{
    // A grid of the tool's table while the job runs.
    const conversion_test::GridTable grid(f.tmp.filePath("grid.par").toStdString());
    datumtools::DatumFileJob job;
    job.variant = &variant;
    job.kind = datumtools::JobKind::Shape;
    job.source = f.source;
    job.target = target;
    RecordingReporter reporter;
    conversion::PointTextCounts counts;
    const int result = datumtools::RunDatumFileJob(job, reporter, &counts);
    return result;
}

struct Tool {
    const char* name;
    // Runs the tool on the fixture; the output set, empty when it failed.
    std::function<std::string(Fixture&)> run;
};

const Tool kTools[] = {
    {"Geofilter",
     [](Fixture& f) {
         const std::string cover = encodingfixture::WriteSquares(f.src, "b", Encoding::Cp932, {{"ID", FTInteger, 5}},
                                                                 {{"1"}}, 1.0, 1.0, 139.5, 35.5);
         geometry::GeofilterJob job;
         job.areaPath = f.source;
         job.searchPath = cover;
         job.resultPath = f.out.filePath("c.shp").toStdString();
         job.areaIsFolder = 0;
         job.searchIsFolder = 0;
         job.testIntersects = true;
         RecordingReporter reporter;
         return geometry::RunGeofilterJob(job, reporter, {}) == 1 ? job.resultPath : std::string();
     }},
    {"Measurer",
     [](Fixture& f) {
         const geometry::MeasureJob job{{{1, f.src.path().toStdString(), "a.shp"}}, f.out.path().toStdString()};
         RecordingReporter reporter;
         return geometry::RunMeasureJob(job, reporter).result == 1 ? f.out.filePath("a.shp").toStdString()
                                                                    : std::string();
     }},
    {"Reprojector",
     [](Fixture& f) {
         reprojection::ReprojectJob job;
         job.systems = reprojection::ReadCoordinateSystems(
             "4612 JGD2000", "2451 JGD2000 / Japan Plane Rectangular CS IX", "",
             "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs");
         job.source = f.source;
         job.target = f.out.filePath("a1.shp").toStdString();
         RecordingReporter reporter;
         return reprojection::RunFileJob(job, reporter) ? job.target : std::string();
     }},
    {"Datumhop",
     [](Fixture& f) {
         const std::string target = f.out.filePath("a1.shp").toStdString();
         return RunDatumShape(f, datumtools::DatumhopVariant(), target) ? target : std::string();
     }},
    {"Quakeshift",
     [](Fixture& f) {
         const std::string target = f.out.filePath("a1.shp").toStdString();
         return RunDatumShape(f, datumtools::QuakeshiftVariant(), target) ? target : std::string();
     }},
};

} // namespace

TEST(TableEncoding, OutputsHoldTheNamesAndValuesOfTheirSources)
{
    for (const Tool& tool : kTools) {
        for (const Source& source : kSources) {
            SCOPED_TRACE(std::string(tool.name) + ", " + source.name);
            Fixture f(source);
            const std::string output = tool.run(f);
            ASSERT_FALSE(output.empty());
            ExpectDeclared(output, f.source, source.cpg);
            EXPECT_EQ(encodingfixture::LanguageByte(output) == 0x13, EncodingOf(source.cpg) == Encoding::Cp932);
            EXPECT_EQ(Values(output, "名称"), Values(f.source, "名称"));
            EXPECT_EQ(Values(output, "CODE"), Values(f.source, "CODE"));
            EXPECT_EQ(Values(output, "名称"), (std::multiset<std::string>(source.names.begin(), source.names.end())));
        }
    }
}

// Clip by mesh names each output by the cell's value of a Japanese field of
// the mesh set, whatever its encoding, and the output holds the area's names.
TEST(TableEncoding, GeofilterClipByMeshTakesTheCellNamesOfAnyEncoding)
{
    static const struct {
        const char* name;
        Encoding area;
        Encoding mesh;
        const char* cell;
        const char* cpg;
    } cases[] = {
        {"CP932 area, UTF-8 mesh", Encoding::Cp932, Encoding::Utf8, "東135区", "CP932"},
        {"UTF-8 area, CP932 mesh", Encoding::Utf8, Encoding::Cp932, "髙橋①", "UTF-8"},
        {"a cell name outside CP932", Encoding::Cp932, Encoding::Utf8, "𠮷野", "UTF-8"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Source source{row.name, row.area, {"秋田県", "髙知県"}, row.cpg};
        Fixture f(source);
        QDir().mkpath(f.tmp.filePath("cells"));
        const std::string cells = encodingfixture::WriteSquares(QDir(f.tmp.filePath("cells")), "mesh", row.mesh,
                                                                {{"区画名"}}, {{row.cell}}, 1.0, 1.0, 139.5, 35.5);
        geometry::GeofilterJob job;
        job.areaPath = f.src.path().toStdString();
        job.areaFiles = {f.source};
        job.searchPath = cells;
        job.fieldName = "区画名";
        job.resultPath = f.out.path().toStdString();
        job.areaIsFolder = 1;
        job.searchIsFolder = 0;
        job.testIntersects = true;
        RecordingReporter reporter;
        ASSERT_EQ(geometry::RunGeofilterJob(job, reporter, {}), 1) << reporter.AllMessages().toStdString();
        const std::string output = f.out.filePath(QString::fromUtf8(row.cell) + ".shp").toStdString();
        ASSERT_TRUE(QFile::exists(QString::fromStdString(output))) << reporter.AllMessages().toStdString();
        EXPECT_EQ(encodingfixture::CodePageFile(output), row.cpg);
        EXPECT_EQ(Values(output, "名称"), (std::multiset<std::string>{"秋田県", "髙知県"}));
        for (const auto& record : OgrRows(output)) {
            if (record.count("区画名")) {
                EXPECT_EQ(record.at("区画名"), row.cell);
            }
        }
    }
}

// Pointforge's table page makes points of a table's X and Y fields chosen
// by their decoded names, keeping its Japanese names and values.
TEST(TableEncoding, PointforgeTablePageKeepsTheTableText)
{
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        QTemporaryDir tmp;
        const std::string table = tmp.filePath("pts.dbf").toStdString();
        {
            DBFHandle dbf = DBFCreateEx(table.c_str(), source.encoding == Encoding::Utf8 ? "UTF-8" : "LDID/19");
            ASSERT_NE(dbf, nullptr);
            DBFAddField(dbf, encodingfixture::Bytes(source.encoding, "名称").c_str(), FTString, 20, 0);
            DBFAddField(dbf, encodingfixture::Bytes(source.encoding, "経度").c_str(), FTDouble, 12, 6);
            DBFAddField(dbf, encodingfixture::Bytes(source.encoding, "緯度").c_str(), FTDouble, 12, 6);
            for (int r = 0; r < 2; ++r) {
                DBFWriteStringAttribute(dbf, r, 0, encodingfixture::Bytes(source.encoding, source.names[r]).c_str());
                DBFWriteDoubleAttribute(dbf, r, 1, 140.0 + r * 0.01);
                DBFWriteDoubleAttribute(dbf, r, 2, 36.0 + r * 0.01);
            }
            DBFClose(dbf);
        }
        std::vector<std::string> names;
        ASSERT_TRUE(pointforge::ReadDbfFieldNames(table, names));
        EXPECT_EQ(names, (std::vector<std::string>{"名称", "経度", "緯度"}));
        pointforge::DbfToShapeRequest request;
        request.inputPath = table;
        request.outputPath = pointforge::ShapePathOfTable(table);
        request.xField = names[1];
        request.yField = names[2];
        request.form = pointforge::CoordForm::Decimal;
        RecordingReporter reporter;
        ASSERT_TRUE(pointforge::ConvertDbfToShape(request, reporter)) << reporter.AllMessages().toStdString();
        ExpectDeclared(request.outputPath, table, source.cpg);
        EXPECT_EQ(Values(request.outputPath, "名称"),
                  (std::multiset<std::string>(source.names.begin(), source.names.end())));
    }
}

// Routecast's line set holds each track's name as the GPX has it.
TEST(TableEncoding, RoutecastKeepsTheTrackNames)
{
    static const struct {
        const char* name;
        const char* cpg;
    } cases[] = {{"皇居一周", "CP932"}, {"𠮷野川沿い", "UTF-8"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir tmp;
        const QString gpx = tmp.filePath("walk.gpx");
        QFile file(gpx);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                              "<trk><name>") +
                   row.name +
                   "</name><trkseg><trkpt lat=\"35.68\" lon=\"139.75\"/><trkpt lat=\"35.69\" lon=\"139.76\"/>"
                   "</trkseg></trk>\n</gpx>\n");
        file.close();
        const std::string shp = tmp.filePath("walk.shp").toStdString();
        const routecast::Outcome outcome = routecast::RunConversion(gpx.toStdString(), shp);
        ASSERT_EQ(outcome.result, routecast::RunResult::Done) << routecast::OutcomeMessage(outcome);
        EXPECT_EQ(encodingfixture::CodePageFile(shp), row.cpg);
        EXPECT_EQ(Values(shp, "name"), std::multiset<std::string>{row.name});
    }
}

// And back: the waypoints written from a point set of either encoding carry
// its names as the table holds them, as ogrinfo reads the GPX.
TEST(TableEncoding, RoutecastWaypointsCarryTheTableNames)
{
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        QTemporaryDir tmp;
        const std::string shp = tmp.filePath("pts.shp").toStdString();
        {
            SHPHandle points = SHPCreate(shp.c_str(), SHPT_POINT);
            DBFHandle table = DBFCreateEx(shp.c_str(), source.encoding == Encoding::Utf8 ? "UTF-8" : "LDID/19");
            ASSERT_TRUE(points && table);
            DBFAddField(table, "name", FTString, 30, 0);
            for (int r = 0; r < 2; ++r) {
                const double x = 139.75 + r * 0.01;
                const double y = 35.68;
                SHPObject* point = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
                SHPWriteObject(points, -1, point);
                SHPDestroyObject(point);
                DBFWriteStringAttribute(table, r, 0, encodingfixture::Bytes(source.encoding, source.names[r]).c_str());
            }
            SHPClose(points);
            DBFClose(table);
        }
        const std::string gpx = tmp.filePath("pts.gpx").toStdString();
        const routecast::Outcome outcome = routecast::RunConversion(shp, gpx);
        ASSERT_EQ(outcome.result, routecast::RunResult::Done) << routecast::OutcomeMessage(outcome);
        std::multiset<std::string> names;
        for (const auto& row : OgrRows(gpx))
            if (row.count("name"))
                names.insert(row.at("name"));
        EXPECT_EQ(names, (std::multiset<std::string>(source.names.begin(), source.names.end())));
    }
}

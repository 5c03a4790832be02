/*
 * Runs the overlay engine on small shapefiles and checks what it writes, returns and reports. Rows
 * of WKT text become source files in a temporary folder, the engine runs with a recording
 * reporter, and the result is read back through SQL, Shapelib or command line tools. Expected
 * values come from two places: the same operation done by GDAL's tools, which must be installed,
 * and areas or counts worked out by hand from the coordinates. The failure tests tell refused,
 * failed and cancelled runs apart by return code, and check what the user is told and which files
 * remain.
 */
#include "tools/geometry/overlay_engine.h"

#include "platform/formats/shape_index.h"
#include "platform/testing/hand_made_index.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
#include "tools/common/overlay_table.h"
#include "tools/common/shape_files.h"

#include "tools/geometry/tests/overlay_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace overlayfixture;

namespace {

// Squares that overlap, one that shares an edge, one with a hole, one far away.
const QStringList kTargetRows = {
    "\"POLYGON((0 0,0 2,2 2,2 0,0 0))\",a1",
    "\"POLYGON((3 0,3 2,5 2,5 0,3 0))\",a2",
    "\"POLYGON((0 3,0 7,4 7,4 3,0 3),(1 4,3 4,3 6,1 6,1 4))\",a3",
    "\"POLYGON((8 8,8 9,9 9,9 8,8 8))\",a4",
};
// 11 cuts into a1, a2 and a3; 12 only shares the edge x = 0 with a1; 13 cuts into a3 alone; none
// reaches a4. Moving a corner changes the areas, counts and last-overlap values that tests below
// hold as fixed numbers.
const QStringList kOverlayRows = {
    "\"POLYGON((1 1,1 4.5,4 4.5,4 1,1 1))\",11",
    "\"POLYGON((-1 0,-1 2,0 2,0 0,-1 0))\",12",
    "\"POLYGON((2.5 5,2.5 8,6 8,6 5,2.5 5))\",13",
};

// The same rows with every coordinate scaled, for a projected pair.
QStringList Scaled(const QStringList& rows, double factor)
{
    QStringList out;
    // The lookahead accepts a number only before a space, a comma or a closing bracket. That keeps
    // the attributes unscaled: in "a1" or "11" at the end of a row the digits are followed by
    // nothing, so they do not match.
    static const QRegularExpression number("(-?\\d+(?:\\.\\d+)?)(?=[ ,)])");
    for (const QString& row : rows) {
        QString scaled;
        int last = 0;
        auto it = number.globalMatch(row);
        while (it.hasNext()) {
            const auto m = it.next();
            // Copies the text between the previous number and this one, then the scaled number
            // with three decimals: with factor 1000, "4.5" becomes "4500.000".
            scaled +=
                row.mid(last, m.capturedStart() - last) + QString::number(m.captured(1).toDouble() * factor, 'f', 3);
            last = m.capturedEnd();
        }
        // The rest after the last coordinate holds the closing brackets and the attribute; without
        // it the row would lose its value.
        out << scaled + row.mid(last);
    }
    return out;
}

// One setting for the comparison with GDAL: the reference system both sources are written in, and
// the factor that brings the shared rows to a plausible size in its unit.
struct Pair {
    const char* name;
    const char* srs;
    double scale;
};
// The same shapes once in degrees and once in metres. With factor 1000 a square of side 2 gets
// side 2000, so areas grow a million times and a tolerance has to be relative to hold for both.
const Pair kPairs[] = {{"longitude/latitude", "EPSG:4326", 1.0}, {"plane coordinates", "EPSG:6677", 1000.0}};

// Ties an engine method to the GDAL method that should give the same geometry. The gdal text is
// passed to the script as its method name and also makes the result file names unique within a
// folder, so it must be spelled as the script expects.
struct Operation {
    const char* name;
    const char* gdal;
    int (geometry::OverlayEngine::*run)(const std::string&, const std::string&, const std::string&);
};
const Operation kOperations[] = {
    {"intersect", "Intersection", &geometry::OverlayEngine::IntersectShapes},
    {"erase", "Erase", &geometry::OverlayEngine::EraseShapes},
    {"symmetric difference", "SymDifference", &geometry::OverlayEngine::SymDifferenceShapes},
};

// GDAL's result as a polygon file, one record per polygon: GDAL keeps the
// lines where shapes only touch, so they are filtered out after exploding.
std::string GdalResult(const QDir& dir, const char* method, const std::string& a, const std::string& b,
                       const QString& name)
{
    // Three files in turn: the raw overlay, its collections split into parts, and the polygons
    // alone. The first two are GeoPackages because a shapefile holds a single shape type, while
    // the raw result can mix polygons, lines and collections.
    const QString raw = dir.filePath(name + "_raw.gpkg");
    const QString exploded = dir.filePath(name + "_exploded.gpkg");
    const QString polygons = dir.filePath(name + ".shp");
    ToolOutput("ogr_layer_algebra.py",
            {method, "-input_ds", QString::fromStdString(a), "-method_ds", QString::fromStdString(b), "-output_ds", raw,
             "-output_lyr", "r", "-f", "GPKG", "-nlt", "GEOMETRY", "-q"});
    // Parts of one collection come from one feature, so the source's feature ids are not reused;
    // otherwise parts would claim the same id.
    ToolOutput("ogr2ogr", {"-explodecollections", "-unsetFid", "-nlt", "GEOMETRY", exploded, raw});
    // The layer is still called r, the name given in the first step, and the SQL depends on it.
    // The filter runs after the split because a collection holding a polygon and a line is not
    // itself of type POLYGON and would be dropped whole.
    ToolOutput("ogr2ogr",
            {polygons, exploded, "-dialect", "OGRSQL", "-sql", "SELECT * FROM r WHERE OGR_GEOMETRY='POLYGON'"});
    return polygons.toStdString();
}

// Joins both attributes of each record into text such as "a1/11" and sorts the list, so that two
// files compare equal whatever their record order. Duplicates stay in, so a pair written twice on
// one side only still shows up as a difference.
QStringList NameCodePairs(const std::string& shp)
{
    QStringList pairs;
    for (const auto& row : Query(shp, QString("SELECT NAME, CODE FROM \"%1\"").arg(LayerName(shp))))
        pairs << row.at("NAME") + "/" + row.at("CODE");
    pairs.sort();
    return pairs;
}

// Runs each operation in both reference systems and compares it with GDAL in total area, record
// count and, for the intersection, attribute values. A failing ASSERT ends the whole test, not
// only the current combination; the label tells which one it was.
TEST(OverlayOperations, AreasCountsAndValuesAgreeWithGdal)
{
    for (const Pair& pair : kPairs) {
        QTemporaryDir dir;
        const QDir d(dir.path());
        const std::string a = MakeShape(d, "a", "WKT,NAME", Scaled(kTargetRows, pair.scale), pair.srs);
        const std::string b = MakeShape(d, "b", "WKT,CODE", Scaled(kOverlayRows, pair.scale), pair.srs);
        for (const Operation& op : kOperations) {
            const std::string label = std::string(pair.name) + ", " + op.name;
            RecordingReporter reporter;
            geometry::OverlayEngine engine(reporter);
            const std::string c = d.filePath(QString("ours_%1.shp").arg(op.gdal)).toStdString();
            ASSERT_EQ((engine.*op.run)(a, b, c), geometry::kOverlayDone) << label;
            EXPECT_TRUE(reporter.messages.empty()) << label << ": " << reporter.AllMessages().toStdString();
            // A finished run must leave the bar at its end, not at the last step that happened to
            // be reported.
            EXPECT_EQ(reporter.positions[geometry::kOperationBarId], 100) << label;

            const std::string theirs = GdalResult(d, op.gdal, a, b, QString("gdal_%1").arg(op.gdal));
            const AreaAndCount mine = Measure(c);
            const AreaAndCount gdal = Measure(theirs);
            // The next check divides by this area. It also stops a GDAL run that produced nothing
            // from serving as the reference.
            ASSERT_GT(gdal.area, 0) << label;
            // The ratio is compared, not the difference, because the areas of the two coordinate
            // pairs differ by a factor of a million.
            EXPECT_NEAR(mine.area / gdal.area, 1.0, 1e-9) << label << ": " << mine.area << " vs " << gdal.area;
            // Comparable only because GDAL's collections were split: the engine is expected to
            // write one record per polygon too.
            EXPECT_EQ(mine.count, gdal.count) << label;
            // Results carry the target's projection.
            QFile prjA(QString::fromStdString(a.substr(0, a.size() - 3) + "prj"));
            // Both paths end in "shp", so replacing the last three characters gives the file
            // beside them. The projection files must match byte for byte, not merely mean the
            // same.
            QFile prjC(QString::fromStdString(c.substr(0, c.size() - 3) + "prj"));
            ASSERT_TRUE(prjA.open(QIODevice::ReadOnly) && prjC.open(QIODevice::ReadOnly)) << label;
            EXPECT_EQ(prjA.readAll(), prjC.readAll()) << label;
            // Only here do both sides have a NAME and a CODE that belong together in each record.
            // After an erase the engine's CODE is that of the last overlay met, as the next test
            // shows, and GDAL's Erase carries no such value.
            if (std::string(op.gdal) == "Intersection") {
                EXPECT_EQ(NameCodePairs(c), NameCodePairs(theirs)) << label;
                const QString info =
                    QString::fromUtf8(ToolOutput("dbfinfo", {QString::fromStdString(c.substr(0, c.size() - 3) + "dbf")}));
                EXPECT_TRUE(info.contains(QRegularExpression("NAME\\s+string"))) << info.toStdString();
                EXPECT_TRUE(info.contains(QRegularExpression("CODE\\s+integer"))) << info.toStdString();
                // The target's fields come before the overlay's.
                EXPECT_LT(info.indexOf("NAME"), info.indexOf("CODE"));
            }
        }
    }
}

// Checks the erase against areas worked out by hand. a1 loses the unit square it shares with 11, 4
// - 1 = 3; a2 loses one as well. a3 has 16 - 4 = 12 with its hole, loses 3.5 to 11 and 2.5 to 13,
// and the 6 left fall into 5.5 and a strip of 0.5 between x 3 and 4, y 4.5 and 5.
TEST(OverlayOperations, EraseKeepsUntouchedShapesAndTheLastOverlapsValues)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const std::string a = MakeShape(d, "a", "WKT,NAME", kTargetRows);
    const std::string b = MakeShape(d, "b", "WKT,CODE", kOverlayRows);
    const std::string c = d.filePath("c.shp").toStdString();
    RecordingReporter reporter;
    geometry::OverlayEngine engine(reporter);
    ASSERT_EQ(engine.EraseShapes(a, b, c), geometry::kOverlayDone);
    // The rows are not sorted, so the test also fixes the record order: results follow the order
    // of the targets.
    const auto rows = Query(c, "SELECT NAME, CODE, ST_Area(geometry) AS area FROM c");
    QStringList got;
    // Six significant digits hide rounding in the computed areas, so they can be compared as text.
    for (const auto& row : rows)
        got << QString("%1/%2/%3")
                   .arg(row.at("NAME"), row.at("CODE"), QString::number(row.at("area").toDouble(), 'g', 6));
    // a1 last meets 12 (which only touches it); a3 is cut by 11 and 13 into
    // two pieces that both carry 13; a4 stays whole with CODE empty; erase
    // writes no index of its own.
    EXPECT_EQ(got, (QStringList{"a1/12/3", "a2/11/3", "a3/13/5.5", "a3/13/0.5", "a4/(null)/1"}))
        << got.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(d.filePath("c.qix")));
}

// The overlay covers x 0 to 2 and y 0 to 1, so the points at x 0.5 and 1.5 are inside and take its
// CODE 7, while (5, 5) is dropped.
TEST(OverlayOperations, IntersectOfPointsKeepsThoseInsidePolygons)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const std::string a =
        MakeShape(d, "pts", "WKT,NAME", {"\"POINT(0.5 0.5)\",in1", "\"POINT(5 5)\",out", "\"POINT(1.5 0.5)\",in2"});
    const std::string b = MakeShape(d, "poly", "WKT,CODE", {"\"POLYGON((0 0,0 1,2 1,2 0,0 0))\",7"});
    const std::string c = d.filePath("c.shp").toStdString();
    RecordingReporter reporter;
    geometry::OverlayEngine engine(reporter);
    ASSERT_EQ(engine.IntersectShapes(a, b, c), geometry::kOverlayDone);
    EXPECT_EQ(NameCodePairs(c), (QStringList{"in1/7", "in2/7"}));
    // After the run the progress line must show the full path of the result with a finished count
    // and 100%.
    EXPECT_EQ(reporter.texts[geometry::kOperationLineId],
              QString(" %1 1/1 100% 作成...").arg(QString::fromStdString(c)));
}

// Each record of a result as "x y|values…", sorted.
QStringList ResultRows(const std::string& shp)
{
    QStringList rows;
    SHPHandle shape = SHPOpen(shp.c_str(), "rb");
    DBFHandle table = DBFOpen(shp.c_str(), "rb");
    for (int r = 0; shape && table && r < DBFGetRecordCount(table); ++r) {
        SHPObject* object = SHPReadObject(shape, r);
        QString row = object && object->nVertices > 0
                          ? QString("%1 %2").arg(object->padfX[0]).arg(object->padfY[0])
                          : QString("-");
        SHPDestroyObject(object);
        // The string Shapelib returns lives in a buffer of the table that a later read may
        // overwrite, so it is copied into the row at once.
        for (int f = 0; f < DBFGetFieldCount(table); ++f)
            row += "|" + QString(DBFReadStringAttribute(table, r, f)).trimmed();
        rows << row;
    }
    if (shape)
        SHPClose(shape);
    if (table)
        DBFClose(table);
    // Sorted because records may come in the order an index search finds them, which can differ
    // between two indexes of the same data.
    rows.sort();
    return rows;
}

// Hostile indexes beside both sources, well formed but with record numbers,
// sizes or a depth a search would trust, give the result of a run that
// builds its own index; the index used is then one that fits.
TEST(OverlayOperations, HostileIndexesGiveTheResultOfNoIndex)
{
    for (const Operation& op : {kOperations[0], kOperations[1]}) {
        // Performs one complete run in a folder of its own and returns the sorted records. With a
        // null tree no index is laid beside the sources and the engine has to build one; otherwise
        // both sources start with the given hostile index. The lambda returns a value, so it uses
        // EXPECT: a failing ASSERT needs a void function.
        const auto run = [&op](const QDir& d, const handindex::HandNode* tree) {
            // 30 points on a diagonal, each inside the small square of its own number.
            const std::string a = d.filePath("a.shp").toStdString();
            const std::string b = d.filePath("b.shp").toStdString();
            shapefixture::MakePoints(a, 30, 1.0);
            shapefixture::MakePoints(b, 30, 0.75, {}, SHPT_POLYGON);
            if (tree) {
                // Both files get the hostile index, so the test works whichever source the
                // operation searches. Each QFile is closed at the end of its loop step, which puts
                // the bytes on disk before the engine starts.
                for (const char* qix : {"a.qix", "b.qix"}) {
                    QFile file(d.filePath(qix));
                    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                    file.write(handindex::HandIndex(30, *tree));
                }
            }
            RecordingReporter reporter;
            geometry::OverlayEngine engine(reporter);
            const std::string c = d.filePath("c.shp").toStdString();
            EXPECT_EQ((engine.*op.run)(a, b, c), geometry::kOverlayDone) << reporter.AllMessages().toStdString();
            // The intersection is expected to search the target's index and the erase the
            // overlay's. Afterwards that file must fit the 30 records, so a hostile one has to
            // have been replaced and not just ignored.
            const std::string used = d.filePath(op.run == &geometry::OverlayEngine::IntersectShapes ? "a.qix" : "b.qix")
                                         .toStdString();
            EXPECT_TRUE(platform::IndexFitsRecords(used, 30));
            return ResultRows(c);
        };
        QTemporaryDir plain;
        const QStringList expected = run(QDir(plain.path()), nullptr);
        // Each point lies in a square, so an intersection keeps all 30 and an erase keeps none.
        // Both react to a search that misses something: the intersection would lose rows and the
        // erase would gain them.
        ASSERT_EQ(expected.size(), op.run == &geometry::OverlayEngine::IntersectShapes ? 30 : 0) << op.name << " " << expected.join(";").toStdString();
        for (const handindex::HostileTree& hostile : handindex::HostileTreesOf30()) {
            QTemporaryDir dir;
            EXPECT_EQ(run(QDir(dir.path()), &hostile.tree), expected) << op.name << " " << hostile.name;
        }
    }
}

// CODE is in both sources and must become one column, giving NAME, CODE, AREA. Records of the
// first file come first, and a field that a source lacks is null in its records: AREA for the
// first, NAME for the second. Unlike the erase, a merge leaves an index beside its result.
TEST(Merge, SchemaOfBothFilesAndAnIndex)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const std::string a = MakeShape(d, "a", "WKT,NAME,CODE", {"\"POLYGON((0 0,0 1,1 1,1 0,0 0))\",x,5"});
    const std::string b = MakeShape(d, "b", "WKT,CODE,AREA", {"\"POLYGON((5 5,5 6,6 6,6 5,5 5))\",7,2.5"});
    const std::string c = d.filePath("m.shp").toStdString();
    RecordingReporter reporter;
    geometry::OverlayEngine engine(reporter);
    ASSERT_EQ(engine.MergeShapes(a, b, c), geometry::kOverlayDone);
    const auto rows = Query(c, "SELECT NAME, CODE, AREA FROM m");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("NAME"), "x");
    EXPECT_EQ(rows[0].at("CODE"), "5");
    EXPECT_EQ(rows[0].at("AREA"), "(null)");
    EXPECT_EQ(rows[1].at("NAME"), "(null)");
    EXPECT_EQ(rows[1].at("CODE"), "7");
    EXPECT_EQ(rows[1].at("AREA").toDouble(), 2.5);
    EXPECT_TRUE(QFileInfo::exists(d.filePath("m.qix")));
}

// Separates two outcomes. Sources of different shape types are refused with a return code alone,
// no message and no file, while a result path that names a source is a failure with a message.
TEST(Merge, RefusesWithoutWriting)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const std::string polygons = MakeShape(d, "poly", "WKT,NAME", {"\"POLYGON((0 0,0 1,1 1,1 0,0 0))\",x"});
    const std::string points = MakeShape(d, "pts", "WKT,NAME", {"\"POINT(0.5 0.5)\",p"});
    RecordingReporter reporter;
    geometry::OverlayEngine engine(reporter);

    // Nothing starting with "c." may exist afterwards, so the types have to be compared before any
    // of the result's files is created.
    EXPECT_EQ(engine.MergeShapes(points, polygons, d.filePath("c.shp").toStdString()), geometry::kOverlayRefused);
    EXPECT_TRUE(reporter.messages.empty());
    EXPECT_TRUE(d.entryList({"c.*"}).isEmpty());

    // A result that is one of the sources is refused before anything goes.
    const QString copy = d.filePath("poly_copy.shp");
    // Taken before the runs that name the source as their result, so that there is an untouched
    // file to compare it with.
    QFile::copy(QString::fromStdString(polygons), copy);
    // The second path differs only in the case of its extension, and it has to be recognised as
    // the source too. A plain comparison of the two strings would let it through.
    for (const std::string& c : {polygons, d.filePath("poly.SHP").toStdString()}) {
        EXPECT_EQ(engine.MergeShapes(polygons, polygons, c), geometry::kOverlayFailed) << c;
        // Here the result equals the overlay and not the target, so the check must cover both
        // sources. It also comes before any refusal for the differing types, since the expected
        // code is failed.
        EXPECT_EQ(engine.EraseShapes(points, polygons, c), geometry::kOverlayFailed) << c;
        ToolOutput("cmp", {copy, QString::fromStdString(polygons)});
        EXPECT_TRUE(QFileInfo::exists(d.filePath("poly.dbf")));
    }
    EXPECT_TRUE(reporter.AllMessages().contains("元ファイルと同じ")) << reporter.AllMessages().toStdString();
}

// Each way of failing is tried with each of the three operations. The message must contain the
// name of the path at fault, so a report that blames the other source does not pass.
TEST(OverlayOperations, SourcesThatCannotBeOpenedAndResultsThatCannotBeMade)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const std::string a = MakeShape(d, "a", "WKT,NAME", kTargetRows);
    const std::string missing = d.filePath("missing.shp").toStdString();
    // A plain file takes the place of a folder, so "file/c.shp" cannot be created by anyone,
    // whatever the permissions. The last case uses a as both sources, so that only the result can
    // go wrong.
    QFile blocker(d.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::string unmakeable = d.filePath("file/c.shp").toStdString();
    const std::string c = d.filePath("c.shp").toStdString();
    static const struct {
        const char* name;
        const std::string* a;
        const std::string* b;
        const std::string* c;
        const char* named;
    } cases[] = {
        {"missing target", &missing, &a, &c, "missing.shp"},
        {"missing overlay", &a, &missing, &c, "missing.shp"},
        {"result under a file", &a, &a, &unmakeable, "file/c.shp"},
    };
    for (const auto& cs : cases) {
        for (const Operation& op : kOperations) {
            RecordingReporter reporter;
            geometry::OverlayEngine engine(reporter);
            EXPECT_EQ((engine.*op.run)(*cs.a, *cs.b, *cs.c), geometry::kOverlayFailed) << cs.name << ", " << op.name;
            EXPECT_TRUE(reporter.AllMessages().contains(cs.named))
                << cs.name << ", " << op.name << ": " << reporter.AllMessages().toStdString();
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(c))) << cs.name << ", " << op.name;
        }
    }
}

// Two kinds of write failure. First a limit of 8 kB on file size cuts each result short while it
// is written; then the source folder takes no new files, so a needed index cannot be stored. Each
// run must return failed and state the cause.
TEST(OverlayOperations, AResultCutShortByAFullDiskIsNamedWithTheCauseAndRemoved)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QDir d(dir.path());
    const std::string a = ManySquares(d, "a");
    const std::string b = WritePolygons(d, "b", {{Square(-1, -1, 30)}}, {"cover"});
    const std::string c = d.filePath("c.shp").toStdString();
    // The indexes exist, so that the results are what the limit cuts.
    ASSERT_TRUE(toolcommon::BuildQixIndex(a) && toolcommon::BuildQixIndex(b));
    using Run = int (geometry::OverlayEngine::*)(const std::string&, const std::string&, const std::string&);
    static const struct {
        const char* name;
        Run run;
    } cases[] = {
        {"merge", &geometry::OverlayEngine::MergeShapes},
        {"intersect", &geometry::OverlayEngine::IntersectShapes},
        {"erase", &geometry::OverlayEngine::EraseShapes},
        {"symmetric difference", &geometry::OverlayEngine::SymDifferenceShapes},
        {"union", &geometry::OverlayEngine::UnionShapes},
    };
    for (const auto& cs : cases) {
        RecordingReporter reporter;
        geometry::OverlayEngine engine(reporter);
        // Work files go below the test's folder, so they disappear with it.
        engine.SetTemporaryRoot(dir.path().toStdString());
        int result = geometry::kOverlayDone;
        // The .shp of every result here passes 8 kB, its .dbf does not.
        ASSERT_TRUE(platform::testing::WithFileSizeLimit(8 * 1024, [&] { result = (engine.*cs.run)(a, b, c); }));
        EXPECT_EQ(result, geometry::kOverlayFailed) << cs.name;
        const QString text = reporter.AllMessages();
        // The message must name the result the user asked for, also for an operation that goes
        // through a work file.
        EXPECT_TRUE(text.contains(QString::fromStdString(c))) << cs.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains("原因:")) << cs.name << ": " << text.toStdString();
        // A truncated shapefile can still look like a complete, smaller result. Its removal also
        // lets the next case start with a free path.
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(c))) << cs.name << ": a short result stays";
    }
    // Simplify stands outside the table because it takes one source and so has a different
    // signature.
    RecordingReporter simplifyReporter;
    geometry::OverlayEngine simplify(simplifyReporter);
    int simplified = geometry::kOverlayDone;
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(8 * 1024, [&] { simplified = simplify.SimplifyShapes(a, c); }));
    EXPECT_EQ(simplified, geometry::kOverlayFailed);
    EXPECT_TRUE(simplifyReporter.AllMessages().contains("原因:")) << simplifyReporter.AllMessages().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(c)));

    // Without an index no search finds anything, which would pass for an
    // empty intersection or an erase that cut nothing.
    toolcommon::DeleteFilesMatching(d.filePath("*.qix").toStdString());
    // Declared after the temporary folder, so it is destroyed before that folder is. It has to
    // stay in scope for the whole loop below.
    const platform::testing::UnwritablePath readOnly(dir.path());
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    for (const auto& cs : cases) {
        // A merge needs no index; a union indexes its work file only.
        if (std::string(cs.name) == "merge" || std::string(cs.name) == "union")
            continue;
        RecordingReporter reporter;
        geometry::OverlayEngine engine(reporter);
        // The result goes to a second, writable folder, which leaves the index beside the sources
        // as the only thing that cannot be written.
        const std::string elsewhere = QDir(outside.path()).filePath("c.shp").toStdString();
        EXPECT_EQ((engine.*cs.run)(a, b, elsewhere), geometry::kOverlayFailed) << cs.name;
        EXPECT_TRUE(reporter.AllMessages().contains(".qix")) << cs.name << ": " << reporter.AllMessages().toStdString();
        EXPECT_TRUE(reporter.AllMessages().contains("原因:")) << cs.name;
    }
}

// One record that GEOS rejects must not end the run. The result holds the other two, the return
// code is still done, and a single message gives the count, the source and GEOS's reason.
TEST(OverlayOperations, GeosErrorSkipsTheRecordAndTheRunGoesOn)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    // The second record's ring has three points: GEOS builds it but cannot overlay it.
    const std::string a = WritePolygons(d, "a", {{Square(0, 0, 2)}, {{{1, 1}, {1.5, 1.5}, {1, 1}}}, {Square(3, 0, 2)}},
                                        {"good1", "bad", "good2"});
    const std::string b = MakeShape(d, "b", "WKT,CODE", {"\"POLYGON((1 1,1 4,4 4,4 1,1 1))\",11"});
    static const struct {
        const char* name;
        int (geometry::OverlayEngine::*run)(const std::string&, const std::string&, const std::string&);
        int written;
    } cases[] = {
        {"intersect", &geometry::OverlayEngine::IntersectShapes, 2},
        {"erase", &geometry::OverlayEngine::EraseShapes, 2},
    };
    for (const auto& c : cases) {
        RecordingReporter reporter;
        geometry::OverlayEngine engine(reporter);
        const std::string out = d.filePath(QString("%1.shp").arg(c.name)).toStdString();
        ASSERT_EQ((engine.*c.run)(a, b, out), geometry::kOverlayDone) << c.name;
        const auto rows = Query(out, QString("SELECT NAME FROM \"%1\"").arg(LayerName(out)));
        QStringList names;
        for (const auto& row : rows)
            names << row.at("NAME");
        EXPECT_EQ(names, (QStringList{"good1", "good2"})) << c.name;
        EXPECT_EQ(engine.SkippedForErrors(), 1) << c.name;
        // One message per run, not per record, however the skipped records are spread.
        ASSERT_EQ(reporter.messages.size(), 1u) << c.name << ": " << reporter.AllMessages().toStdString();
        const QString& text = reporter.messages[0].first;
        EXPECT_TRUE(text.contains(" 1 件")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromStdString(a))) << text.toStdString();
        EXPECT_TRUE(text.contains("invalid")) << text.toStdString(); // GEOS's own message
    }
}

// Cancelling an erase keeps a readable result with the records finished so far; cancelling an
// operation that uses work files must also clear the temporary root.
TEST(OverlayOperations, CancelKeepsWhatWasWrittenAndNoTemporaryFolder)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    QStringList targets, overlays;
    // Target i spans x 2i to 2i + 1 and its overlay starts half a unit further right and up. For i
    // = 1 that is 2 to 3 against 2.5 to 3.5, so each target meets only its own overlay and leaves
    // one L-shaped polygon. The number of records therefore equals the number of targets
    // processed.
    for (int i = 0; i < 6; ++i) {
        targets << QString("\"POLYGON((%1 0,%1 1,%2 1,%2 0,%1 0))\",t%3").arg(i * 2).arg(i * 2 + 1).arg(i);
        overlays
            << QString("\"POLYGON((%1 0.5,%1 2,%2 2,%2 0.5,%1 0.5))\",%3").arg(i * 2 + 0.5).arg(i * 2 + 1.5).arg(i);
    }
    const std::string a = MakeShape(d, "a", "WKT,NAME", targets);
    const std::string b = MakeShape(d, "b", "WKT,CODE", overlays);
    const QString temporaryRoot = d.filePath("tmp");
    ASSERT_TRUE(d.mkpath("tmp"));

    RecordingReporter reporter;
    reporter.cancelAt = 2;
    geometry::OverlayEngine engine(reporter);
    engine.SetTemporaryRoot(temporaryRoot.toStdString());
    const std::string c = d.filePath("c.shp").toStdString();
    ASSERT_EQ(engine.EraseShapes(a, b, c), geometry::kOverlayCancelled);
    // ogrinfo reads the count from the file itself, so this also shows that the file was closed
    // properly and its header matches the two records.
    const QString info = QString::fromUtf8(ToolOutput("ogrinfo", {"-ro", "-so", "-al", QString::fromStdString(c)}));
    EXPECT_TRUE(info.contains("Feature Count: 2")) << info.toStdString();

    for (auto run : {&geometry::OverlayEngine::SymDifferenceShapes, &geometry::OverlayEngine::UnionShapes}) {
        // A fresh reporter for each run, so that counting towards the cancel starts again.
        RecordingReporter again;
        again.cancelAt = 2;
        geometry::OverlayEngine other(again);
        other.SetTemporaryRoot(temporaryRoot.toStdString());
        EXPECT_EQ((other.*run)(a, b, d.filePath("s.shp").toStdString()), geometry::kOverlayCancelled);
        // The root itself belongs to the caller and stays; only what the engine put in it has to
        // be gone.
        EXPECT_TRUE(QDir(temporaryRoot).isEmpty()) << QDir(temporaryRoot).entryList().join(' ').toStdString();
    }
}

// The same wrong input has two outcomes that callers can tell apart: symmetric difference and
// union return refused with one message and a title, dissolve returns failed with another text.
// The texts are compared in full, so rewording one in the engine means changing it here.
TEST(PolygonOperations, RefuseOtherShapeTypes)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const std::string polygons = MakeShape(d, "poly", "WKT,NAME", {"\"POLYGON((0 0,0 1,1 1,1 0,0 0))\",x"});
    const std::string lines = MakeShape(d, "line", "WKT,NAME", {"\"LINESTRING(0 0,1 1)\",l"});
    const std::string c = d.filePath("c.shp").toStdString();
    for (auto run : {&geometry::OverlayEngine::SymDifferenceShapes, &geometry::OverlayEngine::UnionShapes}) {
        RecordingReporter reporter;
        geometry::OverlayEngine engine(reporter);
        EXPECT_EQ((engine.*run)(polygons, lines, c), geometry::kOverlayRefused);
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_EQ(reporter.messages[0].first, "ファイルがポリゴンタイプを指定ください、処理中止になります。");
        EXPECT_EQ(reporter.messages[0].second, "エラーメセージ");
    }
    RecordingReporter reporter;
    geometry::OverlayEngine engine(reporter);
    EXPECT_EQ(engine.DissolveShapes(lines, c), geometry::kOverlayFailed);
    EXPECT_EQ(reporter.AllMessages(), "ポリゴンファイルではありません。実行中止になります。");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(c)));
}

// Builds four unit squares that fill the area from 0 to 2 in both directions, plus one on its own
// at (10, 10). Needs exactly five values: the first four go row by row with x running fastest, and
// n is 4 when the last square takes the fifth.
QStringList GridRows(const QStringList& values)
{
    QStringList rows;
    int n = 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            rows << QString("\"POLYGON((%1 %2,%1 %3,%4 %3,%4 %2,%1 %2))\",%5")
                        .arg(x)
                        .arg(y)
                        .arg(y + 1)
                        .arg(x + 1)
                        .arg(values[n++]);
    rows << QString("\"POLYGON((10 10,10 11,11 11,11 10,10 10))\",%1").arg(values[n]);
    return rows;
}

// The four squares share edges and become one record of area 4 with the values of the first, g1.
// The separate square keeps its own record, and the total of 5 agrees with SQLite's union of the
// source.
TEST(Dissolve, TouchingPolygonsBecomeOne)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const std::string s = MakeShape(d, "grid", "WKT,NAME", GridRows({"g1", "g2", "g3", "g4", "far"}));
    const std::string c = d.filePath("c.shp").toStdString();
    RecordingReporter reporter;
    geometry::OverlayEngine engine(reporter);
    ASSERT_EQ(engine.DissolveShapes(s, c), geometry::kOverlayDone);
    const auto rows = Query(c, "SELECT NAME, ST_Area(geometry) AS area FROM c");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("NAME"), "g1");
    EXPECT_EQ(rows[0].at("area").toDouble(), 4.0);
    EXPECT_EQ(rows[1].at("NAME"), "far");
    const auto unionArea = Query(s, "SELECT ST_Area(ST_Union(geometry)) AS area FROM grid");
    EXPECT_NEAR(Measure(c).area, unionArea.at(0).at("area").toDouble(), 1e-12);
}

// The squares meet only in the point (1, 1). That is enough to make them one group, but their
// union is two polygons, so two records are written. Both carry the group's first values and
// "second" disappears.
TEST(Dissolve, GroupJoinedAtACornerWritesEachPolygonWithTheFirstValues)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const std::string s =
        MakeShape(d, "corner", "WKT,NAME",
                  {"\"POLYGON((0 0,0 1,1 1,1 0,0 0))\",first", "\"POLYGON((1 1,1 2,2 2,2 1,1 1))\",second"});
    const std::string c = d.filePath("c.shp").toStdString();
    RecordingReporter reporter;
    geometry::OverlayEngine engine(reporter);
    ASSERT_EQ(engine.DissolveShapes(s, c), geometry::kOverlayDone);
    const auto rows = Query(c, "SELECT NAME FROM c");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("NAME"), "first");
    EXPECT_EQ(rows[1].at("NAME"), "first");
}

// With a field set, polygons join only if they touch and also have the same value. P and Q touch
// but differ, P and R agree but do not touch, so all three remain; without the field they would
// become one.
TEST(Dissolve, ByFieldValue)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    // P, Q, R in a row: P and R share the value but do not touch.
    const std::string s = MakeShape(d, "row", "WKT,VAL",
                                    {"\"POLYGON((0 0,0 1,1 1,1 0,0 0))\",X", "\"POLYGON((1 0,1 1,2 1,2 0,1 0))\",Y",
                                     "\"POLYGON((2 0,2 1,3 1,3 0,2 0))\",X"});
    const std::string c = d.filePath("c.shp").toStdString();
    RecordingReporter reporter;
    geometry::OverlayEngine engine(reporter);
    engine.SetDissolveField(true, "VAL");
    ASSERT_EQ(engine.DissolveShapes(s, c), geometry::kOverlayDone);
    EXPECT_EQ(Measure(c).count, 3);

    // The same engine is used again and the new name replaces the old one. A field the source does
    // not have must fail with its name in the message, not fall back to dissolving without a
    // field.
    engine.SetDissolveField(true, "NOPE");
    EXPECT_EQ(engine.DissolveShapes(s, c), geometry::kOverlayFailed);
    EXPECT_TRUE(reporter.AllMessages().contains("NOPE")) << reporter.AllMessages().toStdString();
}

// Overlapping blocks, a third with a hole, listed from the far corner so
// that the group's first record reaches most of it only through others;
// an island, and two squares joined at a corner. Each group gives the parts
// of its union with GDAL, in the order of its first record, with its values.
TEST(Dissolve, GroupsReachedThroughOtherRecordsGiveTheUnionOfGdal)
{
    QStringList rows;
    const auto square = [](double x, double y, double size) {
        return QString("(%1 %2,%1 %4,%3 %4,%3 %2,%1 %2)").arg(x).arg(y).arg(x + size).arg(y + size);
    };
    // Blocks lie 10 apart but are 10.4 wide, so neighbours overlap by 0.4 and all 25 hang
    // together. Counting down makes blk4_4 the first record, and it overlaps only the blocks next
    // to it.
    for (int n = 24; n >= 0; --n) {
        const int i = n % 5;
        const int j = n / 5;
        QString wkt = square(i * 10, j * 10, 10.4);
        // True for n = 0, 3, up to 24, so nine blocks have a hole. It runs from 3 to 7 within the
        // block, clear of the strips that neighbours cover, so no hole is filled by the union.
        if (n % 3 == 0)
            wkt += "," + square(i * 10 + 3, j * 10 + 3, 4);
        rows << QString("\"POLYGON(%1)\",blk%2_%3").arg(wkt).arg(i).arg(j);
        // The island becomes the second record, in the middle of the block group. It must still
        // come after that group in the result, whose place is set by its first record.
        if (n == 24)
            rows << QString("\"POLYGON(%1)\",island").arg(square(100, 100, 5));
    }
    rows << QString("\"POLYGON(%1)\",corner_a").arg(square(200, 0, 5))
         << QString("\"POLYGON(%1)\",corner_b").arg(square(205, 5, 5));
    QTemporaryDir dir;
    const QDir d(dir.path());
    const std::string s = MakeShape(d, "blocks", "WKT,NAME", rows, "EPSG:6677");
    const std::string c = d.filePath("c.shp").toStdString();
    RecordingReporter reporter;
    geometry::OverlayEngine engine(reporter);
    ASSERT_EQ(engine.DissolveShapes(s, c), geometry::kOverlayDone);
    EXPECT_TRUE(reporter.messages.empty()) << reporter.AllMessages().toStdString();

    QStringList names;
    int holes = 0;
    for (const auto& row : Query(c, "SELECT NAME, ST_NumInteriorRing(geometry) AS holes FROM c")) {
        names << row.at("NAME");
        holes += row.at("holes").toInt();
    }
    // corner_a appears twice because the two squares meet only at (205, 5) and stay separate
    // polygons of one group.
    EXPECT_EQ(names, (QStringList{"blk4_4", "island", "corner_a", "corner_a"}));
    const auto gdal = Query(s, "SELECT ST_Area(u) AS area, ST_NumGeometries(u) AS parts, "
                               "ST_NumInteriorRing(ST_GeometryN(u, 1)) AS holes "
                               "FROM (SELECT ST_Union(geometry) AS u FROM blocks WHERE NAME LIKE 'blk%')");
    ASSERT_EQ(gdal.size(), 1u);
    // One part confirms that the blocks really form a single polygon; the hole count on the next
    // line reads only the first part and relies on this.
    EXPECT_EQ(gdal[0].at("parts"), "1");
    EXPECT_EQ(holes, gdal[0].at("holes").toInt());
    EXPECT_EQ(holes, 9);
    const auto all = Query(s, "SELECT ST_Area(ST_Union(geometry)) AS area FROM blocks");
    ASSERT_EQ(all.size(), 1u);
    // By hand the area is 50.4 squared less nine holes of 16, or 2396.16, plus 25 for the island
    // and 50 for the corner squares: 2471.16.
    EXPECT_NEAR(Measure(c).area / all[0].at("area").toDouble(), 1.0, 1e-9);
}

// Checks that a union merges everything that touches, across both files, and leaves its temporary
// root empty.
TEST(Union, AreaOfTheUnionOfBothFiles)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const std::string a = MakeShape(d, "a", "WKT,NAME", kTargetRows);
    const std::string b = MakeShape(d, "b", "WKT,CODE", kOverlayRows);
    const std::string c = d.filePath("u.shp").toStdString();
    RecordingReporter reporter;
    geometry::OverlayEngine engine(reporter);
    engine.SetTemporaryRoot(d.filePath("tmp").toStdString());
    ASSERT_TRUE(d.mkpath("tmp"));
    ASSERT_EQ(engine.UnionShapes(a, b, c), geometry::kOverlayDone);
    const std::string gdal = GdalResult(d, "Union", a, b, "gdal_union");
    // Only areas are compared with GDAL. Its Union keeps the overlapping and the remaining pieces
    // as separate features that do not cover each other, so their areas add up to the same total
    // while their number differs.
    EXPECT_NEAR(Measure(c).area / Measure(gdal).area, 1.0, 1e-9);
    // a4 stays apart; everything else touches into one polygon.
    EXPECT_EQ(Measure(c).count, 2);
    EXPECT_TRUE(QDir(d.filePath("tmp")).isEmpty());
}

// Covers a repair that must succeed silently and a shape type the engine does not process, which
// must be reported once per run and not once per record.
TEST(Simplify, RepairsAndReportsUnsupportedTypesOnce)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    // The ring crosses itself at (1, 1), which makes the polygon invalid. The checks below accept
    // one or several records, as long as each is valid and keeps the source's NAME.
    const std::string bowTie = MakeShape(d, "bow", "WKT,NAME", {"\"POLYGON((0 0,2 2,2 0,0 2,0 0))\",b"});
    const std::string c = d.filePath("c.shp").toStdString();
    {
        RecordingReporter reporter;
        geometry::OverlayEngine engine(reporter);
        ASSERT_EQ(engine.SimplifyShapes(bowTie, c), geometry::kOverlayDone);
        const auto rows = Query(c, "SELECT ST_IsValid(geometry) AS valid, NAME FROM c");
        ASSERT_FALSE(rows.empty());
        for (const auto& row : rows) {
            EXPECT_EQ(row.at("valid"), "1");
            EXPECT_EQ(row.at("NAME"), "b");
        }
        EXPECT_TRUE(reporter.messages.empty()) << reporter.AllMessages().toStdString();
    }
    const std::string polygonZ = WritePolygons(d, "z", {{Square(0, 0, 1)}, {Square(2, 0, 1)}, {Square(4, 0, 1)}},
                                               {"p", "q", "r"}, SHPT_POLYGONZ);
    // The first pass simplifies and the second intersects, since both have to treat unsupported
    // types alike. The cover spans all three squares, so an empty intersection cannot come from
    // shapes that miss each other.
    for (int pass = 0; pass < 2; ++pass) {
        RecordingReporter reporter;
        geometry::OverlayEngine engine(reporter);
        const std::string b = MakeShape(d, "cover", "WKT,CODE", {"\"POLYGON((-1 -1,-1 2,6 2,6 -1,-1 -1))\",1"});
        const int result = pass == 0 ? engine.SimplifyShapes(polygonZ, c) : engine.IntersectShapes(polygonZ, b, c);
        ASSERT_EQ(result, geometry::kOverlayDone);
        ASSERT_EQ(reporter.messages.size(), 1u) << reporter.AllMessages().toStdString();
        // The message names the first record concerned, counted from 1, and its type, 15 for
        // PolygonZ, followed by the total of 3. The run still counts as done, with an empty
        // result.
        EXPECT_TRUE(reporter.messages[0].first.startsWith("1 番目のオブジェクトタイプ 15 はサポットしません。"))
            << reporter.messages[0].first.toStdString();
        EXPECT_TRUE(reporter.messages[0].first.contains("3 件")) << reporter.messages[0].first.toStdString();
        EXPECT_EQ(Measure(c).count, 0);
    }
}

} // namespace

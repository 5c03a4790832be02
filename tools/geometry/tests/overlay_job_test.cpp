/*
 * Runs overlay jobs end to end on small square layers in temporary folders and checks the result
 * files, the log and the messages shown. The helpers write the layers and a two-cell mesh and set
 * up a job over a folder. A test then adds the method and overlay settings, calls RunOverlayJob
 * with a RecordingReporter and reads the outcome back. Areas, counts and attributes are read
 * through ogrinfo, and the mesh test also compares its areas with GDAL's own Clip. File lists are
 * collected before the run, so files have to exist by then. Mesh paths and the closing message are
 * checked by direct calls, without files.
 */
#include "tools/geometry/overlay_job.h"

#include "platform/testing/unwritable_path.h"

#include "tools/geometry/tests/overlay_fixtures.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace overlayfixture;

namespace {

QString ReadAll(const fs::path& path)
{
    // Binary mode keeps the log's CR LF as written. A file that cannot be opened reads as empty
    // text, so comparing it with an expected line fails.
    std::ifstream in(path, std::ios::binary);
    return QString::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

std::string Squares(const QDir& dir, const QString& name, const QStringList& rows)
{
    // Each row is a Box followed by a comma and the name, to match the two header columns.
    // EPSG:6677 is a plane system in metres.
    return MakeShape(dir, name, "WKT,NAME", rows, "EPSG:6677");
}

QString Box(double x0, double y0, double x1, double y1)
{
    // The quotes keep the commas of the WKT inside one CSV column. The ring is closed and runs
    // clockwise, as outer rings do in Shape files: Box(0, 0, 4, 2) gives 0 0, 0 2, 4 2, 4 0, 0 0.
    return QString("\"POLYGON ((%1 %2,%1 %4,%3 %4,%3 %2,%1 %2))\"").arg(x0).arg(y0).arg(x1).arg(y1);
}

geometry::OverlayJob FolderJob(const fs::path& target, const std::string& overlay, const fs::path& result)
{
    geometry::OverlayJob job;
    job.targetPath = target.string();
    job.overlayPath = overlay;
    job.resultPath = result.string();
    job.targetIsFolder = 1;
    // The list is taken here, once: a target written later is not in the job until the caller
    // collects again. The method and, for a folder of overlays, overlayFiles are left to the
    // caller.
    job.targetFiles = geometry::CollectShapeFiles(job.targetPath);
    return job;
}

TEST(OverlayJob, BatchPairsFilesByRelativePathAndLogsEachPair)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    // out/sub is not made here, so the job has to create it for the rivers result.
    for (const char* folder : {"in/sub", "mask/sub", "out"})
        fs::create_directories(root / folder);
    Squares(QDir(tmp.filePath("in")), "roads", {Box(0, 0, 10, 10) + ",r"});
    Squares(QDir(tmp.filePath("in/sub")), "rivers", {Box(0, 0, 4, 4) + ",v"});
    Squares(QDir(tmp.filePath("mask")), "roads", {Box(5, 0, 10, 10) + ",m"});
    Squares(QDir(tmp.filePath("mask/sub")), "rivers", {Box(0, 0, 2, 4) + ",m"});

    geometry::OverlayJob job = FolderJob(root / "in", (root / "mask").string(), root / "out");
    job.overlayMethod = geometry::kMethodErase;
    // Goes with an overlay path that is a folder; the tests whose overlay is a single file set 0.
    job.overlayKind = 1;
    job.overlayFiles = geometry::CollectShapeFiles(job.overlayPath);
    RecordingReporter reporter;
    EXPECT_EQ(geometry::RunOverlayJob(job, reporter, {}).result, 1) << reporter.AllMessages().toStdString();
    // Roads is 10 by 10 less the 5 by 10 mask, so 50 remain; rivers is 4 by 4 less 2 by 4, so 8
    // remain.
    EXPECT_NEAR(Measure((root / "out/roads.shp").string()).area, 50.0, 1e-9);
    EXPECT_NEAR(Measure((root / "out/sub/rivers.shp").string()).area, 8.0, 1e-9);
    const auto line = [&](const char* relative) {
        return QString::fromStdString((root / "in" / relative).string() + "  " + (root / "mask" / relative).string() +
                                      "  " + (root / "out" / relative).string() + "\r\n");
    };
    // The whole log is compared, so the order of the pairs counts and an extra line would fail
    // too.
    EXPECT_EQ(ReadAll(root / "out/IntersectorLog.txt"), line("roads.shp") + line("sub/rivers.shp"));

    // A target without a partner of the same relative path is named once and skipped.
    fs::remove_all(root / "mask/sub");
    // With the first run's results still there, the check below that no rivers.shp was written
    // would find the old one.
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    // An overlay that no target matches: it gets neither a message nor a log line.
    Squares(QDir(tmp.filePath("mask")), "lakes", {Box(0, 0, 2, 4) + ",m"});
    // The mask folder has changed since the first list was taken, while the targets have not.
    job.overlayFiles = geometry::CollectShapeFiles(job.overlayPath);
    RecordingReporter second;
    EXPECT_EQ(geometry::RunOverlayJob(job, second, {}).result, 1);
    // Asserted, because the lines below index both messages. The skipped target leaves the run's
    // result at 1.
    ASSERT_EQ(second.messages.size(), 2u) << second.AllMessages().toStdString();
    EXPECT_TRUE(second.messages[0].first.contains(QString::fromStdString((root / "in/sub/rivers.shp").string())));
    EXPECT_FALSE(second.messages[0].first.contains("roads"));
    EXPECT_TRUE(second.messages[1].first.contains("IntersectorLog.txt"));
    EXPECT_NEAR(Measure((root / "out/roads.shp").string()).area, 50.0, 1e-9);
    EXPECT_FALSE(fs::exists(root / "out/sub/rivers.shp"));
    EXPECT_EQ(ReadAll(root / "out/IntersectorLog.txt"), line("roads.shp"));
}

TEST(OverlayJob, AResultFolderThatCannotBeWrittenIsNamed)
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    // The two boxes share the square from 1,1 to 2,2, so intersect, erase and merge all have
    // something to write.
    const std::string target = Squares(dir, "t", {Box(0, 0, 2, 2) + ",a"});
    const std::string overlay = Squares(dir, "v", {Box(1, 1, 3, 3) + ",b"});
    ASSERT_TRUE(dir.mkdir("ro"));
    // Stays in scope for the whole loop, since each run below is expected to fail on this folder.
    platform::testing::UnwritablePath readOnly(dir.filePath("ro"));
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    for (const int method : {geometry::kMethodIntersect, geometry::kMethodErase, geometry::kMethodMerge}) {
        geometry::OverlayJob job;
        job.overlayMethod = method;
        job.targetPath = target;
        job.overlayPath = overlay;
        job.overlayKind = 0;
        job.resultPath = dir.filePath("ro/r.shp").toStdString();
        // A new reporter for each method, so that a message from one run cannot satisfy the check
        // of the next.
        RecordingReporter reporter;
        EXPECT_EQ(geometry::RunOverlayJob(job, reporter, {}).result, 0) << method;
        EXPECT_TRUE(reporter.AllMessages().contains(dir.filePath("ro/r.shp"))) << method << reporter.AllMessages().toStdString();
    }
}

TEST(OverlayJob, BatchWithoutOverlayLogsAnEmptyOverlayPath)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    fs::create_directories(root / "in");
    // The boxes touch along x = 2, so dissolving turns two records into one.
    Squares(QDir(tmp.filePath("in")), "a", {Box(0, 0, 2, 2) + ",x", Box(2, 0, 4, 2) + ",y"});
    geometry::OverlayJob job = FolderJob(root / "in", "", root / "out");
    job.overlayMethod = geometry::kMethodDissolve;
    RecordingReporter reporter;
    EXPECT_EQ(geometry::RunOverlayJob(job, reporter, {}).result, 1) << reporter.AllMessages().toStdString();
    EXPECT_EQ(Measure((root / "out/a.shp").string()).count, 1);
    // The empty overlay path still has its two separators of two spaces, hence four spaces between
    // target and result.
    EXPECT_EQ(ReadAll(root / "out/IntersectorLog.txt"),
              QString::fromStdString((root / "in/a.shp").string() + "    " + (root / "out/a.shp").string() + "\r\n"));
}

// A mesh file of two cells with the field MESH of the given type.
std::string WriteMesh(const fs::path& path, DBFFieldType type)
{
    SHPHandle shp = SHPCreate(path.string().c_str(), SHPT_POLYGON);
    DBFHandle dbf = DBFCreate(path.string().c_str());
    // An N field of 10 digits reads as a double.
    DBFAddField(dbf, "MESH", type, type == FTString ? 10 : 9, 0);
    const char* values[] = {"53394511", "53394512"};
    for (int i = 0; i < 2; ++i) {
        // Cell 0 spans x 0 to 10 and cell 1 x 10 to 20, both y 0 to 10, as closed clockwise rings
        // of five points.
        const double x0 = 10.0 * i;
        double xs[] = {x0, x0, x0 + 10, x0 + 10, x0};
        double ys[] = {0, 10, 10, 0, 0};
        SHPObject* cell = SHPCreateSimpleObject(SHPT_POLYGON, 5, xs, ys, nullptr);
        // -1 appends, so shape i and table record i stay in step.
        SHPWriteObject(shp, -1, cell);
        SHPDestroyObject(cell);
        if (type == FTString)
            DBFWriteStringAttribute(dbf, i, 0, values[i]);
        else
            DBFWriteIntegerAttribute(dbf, i, 0, std::atoi(values[i]));
    }
    // Both files are closed before the path is handed out, as shapelib completes their headers on
    // closing.
    SHPClose(shp);
    DBFClose(dbf);
    return path.string();
}

double GdalClipArea(const QDir& dir, const std::string& target, const std::string& cell, const QString& name)
{
    const QString out = dir.filePath(name + ".shp");
    ToolOutput("ogr_layer_algebra.py", {"Clip", "-input_ds", QString::fromStdString(target), "-method_ds",
                                     QString::fromStdString(cell), "-output_ds", out, "-q"});
    return Measure(out.toStdString()).area;
}

TEST(OverlayJob, ClipByMeshGathersEachCellAndARerunReplacesIt)
{
    struct Case {
        DBFFieldType type;
        bool useMeshPath;
        const char* cell11;
        const char* cell12;
        const char* fieldInfo;
    };
    // The output's MESH field is not as wide as the mesh's own: text of width 10 comes out as 25,
    // an integer of 9 digits as 10.
    const Case cases[] = {
        {FTString, true, "5339/533945/53394511.shp", "5339/533945/53394512.shp", "MESH: String (25.0)"},
        {FTInteger, false, "53394511.shp", "53394512.shp", "MESH: Integer64 (10.0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fieldInfo);
        QTemporaryDir tmp;
        const fs::path root = tmp.path().toStdString();
        fs::create_directories(root / "in");
        fs::create_directories(root / "cells");
        const QDir in(tmp.filePath("in"));
        const std::string a = Squares(in, "a", {Box(5, 2, 15, 8) + ",a1", Box(1, 1, 3, 3) + ",a2"});
        const std::string b = Squares(in, "b", {Box(8, 5, 18, 9) + ",b1"});
        const std::string mesh = WriteMesh(root / "mesh.shp", c.type);
        geometry::OverlayJob job = FolderJob(root / "in", mesh, root / "out");
        job.overlayKind = 0;
        job.fieldName = "MESH";
        job.useMeshPath = c.useMeshPath;
        // A points file beside them cannot be appended to the polygon outputs.
        shapefixture::MakePoints((root / "in/c.shp").string(), 3, 1.0);
        // Collected again because c.shp was written after FolderJob took its list; without this
        // the job would not meet it.
        job.targetFiles = geometry::CollectShapeFiles(job.targetPath);

        RecordingReporter reporter;
        // The refused points file costs a message but not the run: the result stays 1 and the
        // polygon files are still clipped.
        EXPECT_EQ(geometry::RunOverlayJob(job, reporter, {}).result, 1);
        ASSERT_EQ(reporter.messages.size(), 1u) << reporter.AllMessages().toStdString();
        EXPECT_TRUE(reporter.messages[0].first.contains("c.shp") && reporter.messages[0].first.contains("異なる"))
            << reporter.AllMessages().toStdString();

        // GDAL needs each cell as a layer of its own, since clipping by the mesh file would keep
        // the pieces of both cells together.
        const QDir cells(tmp.filePath("cells"));
        const std::string cell11 = Squares(cells, "c11", {Box(0, 0, 10, 10) + ",x"});
        const std::string cell12 = Squares(cells, "c12", {Box(10, 0, 20, 10) + ",x"});
        // The first cell gets a1 (5 by 6), a2 (2 by 2) and b1 (2 by 4), three pieces of area 42.
        // The second gets a1 (5 by 6) and b1 (8 by 4), two pieces of area 62.
        const struct {
            std::string output, cell;
            int count;
        } expected[] = {{(root / "out" / c.cell11).string(), cell11, 3}, {(root / "out" / c.cell12).string(), cell12, 2}};
        for (const auto& e : expected) {
            // A cell's output gathers the pieces of both targets, so GDAL's two clips are added
            // up. The prefixes keep their output files apart.
            const double gdal = GdalClipArea(cells, a, e.cell, "ga" + LayerName(e.cell)) +
                                GdalClipArea(cells, b, e.cell, "gb" + LayerName(e.cell));
            const AreaAndCount ours = Measure(e.output);
            EXPECT_NEAR(ours.area, gdal, 1e-9 * gdal) << e.output;
            EXPECT_EQ(ours.count, e.count) << e.output;
            // Swaps the last three letters, shp, for qix, the spatial index expected beside each
            // output.
            EXPECT_TRUE(fs::exists(e.output.substr(0, e.output.size() - 3) + "qix"));
            const QString info = QString::fromUtf8(ToolOutput("ogrinfo", {"-so", "-al", QString::fromStdString(e.output)}));
            EXPECT_TRUE(info.contains(c.fieldInfo)) << info.toStdString();
            EXPECT_TRUE(info.contains("NAME: String")) << info.toStdString();
        }
        const auto values = Query(expected[0].output, "SELECT NAME, MESH FROM \"53394511\"");
        ASSERT_EQ(values.size(), 3u);
        EXPECT_EQ(values[0].at("NAME"), "a1") << "the first file's pieces come first";
        EXPECT_EQ(values[2].at("NAME"), "b1");
        EXPECT_EQ(values[2].at("MESH"), "53394511");

        // A second run asks once and then writes every cell afresh.
        RecordingReporter rerun;
        EXPECT_EQ(geometry::RunOverlayJob(job, rerun, {}).result, 1);
        // At least one, not exactly one: c.shp is still among the targets and may be reported
        // again. The reporter answers IDOK, which agrees to the deletion.
        ASSERT_GE(rerun.messages.size(), 1u);
        EXPECT_EQ(rerun.messages[0].first, "既存の出力ファイルがあります。削除しますか。");
        // Had the rerun appended to the old files, the counts would be 6 and 4 instead of 3 and 2.
        for (const auto& e : expected)
            EXPECT_EQ(Measure(e.output).count, e.count) << e.output;
    }
}

TEST(OverlayJob, MeshOutputPaths)
{
    // With mesh paths on, eight digits go under folders of the first four and first six, and six
    // digits under the first four. Four digits, or a length such as seven, stay directly in the
    // result folder. An empty value still yields a path.
    const struct {
        const char* value;
        bool useMeshPath;
        const char* path;
    } cases[] = {
        {"53394511", true, "r/5339/533945/53394511.shp"}, {"533945", true, "r/5339/533945.shp"},
        {"5339", true, "r/5339.shp"},                       {"5339451", true, "r/5339451.shp"},
        {"53394511", false, "r/53394511.shp"},             {"", false, "r/.shp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(geometry::MeshOutputPath("r", c.value, c.useMeshPath), c.path) << c.value;
}

TEST(OverlayJob, ClipByMeshRefusesAFieldTheMeshLacks)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    fs::create_directories(root / "in");
    Squares(QDir(tmp.filePath("in")), "a", {Box(5, 2, 15, 8) + ",a1"});
    geometry::OverlayJob job = FolderJob(root / "in", WriteMesh(root / "mesh.shp", FTString), root / "out");
    job.overlayKind = 0;
    // WriteMesh makes MESH its only field, so this name cannot be found.
    job.fieldName = "CODE";
    RecordingReporter reporter;
    EXPECT_EQ(geometry::RunOverlayJob(job, reporter, {}).result, 0);
    EXPECT_EQ(reporter.AllMessages().toStdString(),
              "フィールド CODE が " + (root / "mesh.shp").string() + " にありません。実行中止になります。");
    // The field is checked before anything is written: not even the result folder is made.
    EXPECT_FALSE(fs::exists(root / "out"));
}

} // namespace

namespace {

TEST(OverlayJob, ARunThatLeftAnythingOutEndsWithTheProblemTextFirst)
{
    static const struct {
        const char* name;
        // Filled by position: the result, the pieces left out for GEOS errors, the unreadable
        // records, and the texts that name those records.
        geometry::OverlayOutcome outcome;
        int runState;
        const char* starts;
        const char* holds;
    } cases[] = {
        {"everything written", {1, 0, 0, {}}, toolcommon::kRunStateRunning, "変換が終わりました", "変換が終わりました"},
        {"pieces left out for GEOS errors", {1, 9, 0, {}}, toolcommon::kRunStateRunning, "変換を終えましたが",
         "GEOSLibエラーのため 9 件"},
        {"unreadable source records", {1, 0, 2, {"「a.shp」の読めないレコード 2 件"}}, toolcommon::kRunStateRunning,
         "変換を終えましたが", "「a.shp」の読めないレコード 2 件"},
        {"a result that could not be written", {0, 0, 0, {}}, toolcommon::kRunStateRunning, "変換できませんでした",
         "エラー"},
        {"cancelled", {1, 3, 0, {}}, toolcommon::kRunStateCancel, "ユーザーキャンセル", "ユーザーキャンセル"},
    };
    for (const auto& c : cases) {
        // In the last case the cancelled state wins over both a result of 1 and the 3 pieces left
        // out.
        const QString text = geometry::OverlayEndMessage(c.outcome, c.runState);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.starts))) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.holds))) << c.name << ": " << text.toStdString();
    }
}

} // namespace

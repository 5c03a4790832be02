// Every geometry tool over a source set cut short: the records the files
// still hold are used, the rest are named by file and count, and the run
// never ends with the tool's success text.

#include "tools/geometry/geofilter_query.h"
#include "tools/geometry/measurer_job.h"
#include "tools/geometry/overlay_job.h"
#include "tools/geometry/tests/overlay_fixtures.h"

#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace overlayfixture;

// A ToolRun fills one of these per run. The test looks for the skipped records in text and for the
// absence of successText in it, so text has to hold the closing words too; without them a false
// success would go unnoticed.
struct Shown {
    QString text;        // everything the run showed, the closing text last
    QString successText; // the tool's own
};

using ToolRun = std::function<Shown(const QDir& dir, const std::string& a, const std::string& b)>;

// The closing text is made from the outcome and the reporter's run state, so it is asked for after
// the job has returned and is then joined to the messages shown on the way.
Shown OverlayShown(const geometry::OverlayJob& job)
{
    RecordingReporter reporter;
    const geometry::OverlayOutcome outcome = geometry::RunOverlayJob(job, reporter, {});
    return {reporter.AllMessages() + "\n" + geometry::OverlayEndMessage(outcome, reporter.state.load()),
            "変換が終わりました"};
}

Shown RunOverlay(int method, const QDir& dir, const std::string& a, const std::string& b)
{
    geometry::OverlayJob job;
    job.overlayMethod = method;
    job.targetPath = a;
    job.overlayPath = b;
    job.resultPath = dir.filePath("c.shp").toStdString();
    return OverlayShown(job);
}

TEST(DamagedSources, EveryGeometryToolNamesTheSkippedRecordsAndNeverSucceeds)
{
    static const struct {
        const char* name;
        ToolRun run;
    } tools[] = {
        {"Intersector intersect",
         [](const QDir& dir, const std::string& a, const std::string& b) {
             return RunOverlay(geometry::kMethodIntersect, dir, a, b);
         }},
        {"Intersector erase",
         [](const QDir& dir, const std::string& a, const std::string& b) {
             return RunOverlay(geometry::kMethodErase, dir, a, b);
         }},
        {"Intersector clip by mesh",
         [](const QDir& dir, const std::string& a, const std::string& b) {
             // The target is the whole folder, which also holds b.shp. targetFiles is filled by
             // hand with a alone, so the overlay file is not listed as a target of its own.
             geometry::OverlayJob job;
             job.overlayMethod = geometry::kMethodIntersect;
             job.targetPath = dir.path().toStdString();
             job.targetIsFolder = 1;
             job.targetFiles = {a};
             job.overlayKind = 0;
             job.overlayPath = b;
             job.fieldName = "NAME";
             job.resultPath = dir.filePath("out").toStdString();
             return OverlayShown(job);
         }},
        {"Geofilter selection by mesh",
         [](const QDir& dir, const std::string& a, const std::string& b) {
             geometry::GeofilterJob job;
             job.areaPath = dir.path().toStdString();
             job.areaFiles = {a};
             job.searchPath = b;
             job.resultPath = dir.filePath("out").toStdString();
             job.testIntersects = true;
             job.areaIsFolder = 1;
             job.searchIsFolder = 0;
             QDir(dir.path()).mkdir("out");
             RecordingReporter reporter;
             // The job returns a number and no closing text. The success text is appended here
             // when that number is 1, so a run that skipped records and still returned 1 fails the
             // last check of the test.
             const int result = geometry::RunGeofilterJob(job, reporter, {});
             QString text = reporter.AllMessages();
             if (result == 1)
                 text += "\n変換が成功しました";
             return Shown{text, "変換が成功しました"};
         }},
        {"Geofilter",
         [](const QDir& dir, const std::string& a, const std::string& b) {
             geometry::GeofilterJob job;
             job.areaPath = a;
             job.searchPath = b;
             job.resultPath = dir.filePath("c.shp").toStdString();
             job.testIntersects = true;
             job.areaIsFolder = 0;
             job.searchIsFolder = 0;
             RecordingReporter reporter;
             const int result = geometry::RunGeofilterJob(job, reporter, {});
             QString text = reporter.AllMessages();
             if (result == 1)
                 text += "\n変換が成功しました";
             return Shown{text, "変換が成功しました"};
         }},
        {"Measurer",
         [](const QDir& dir, const std::string& a, const std::string&) {
             QDir(dir.path()).mkdir("out");
             // The job takes folder and file name apart, so the name is written out and the path a
             // goes unused. It has to stay the a.shp that the test makes.
             geometry::MeasureJob job{{{1, dir.path().toStdString(), "a.shp"}}, dir.filePath("out").toStdString()};
             RecordingReporter reporter;
             const geometry::MeasureOutcome outcome = geometry::RunMeasureJob(job, reporter);
             (void)a;
             return Shown{reporter.AllMessages() + "\n" + geometry::MeasureEndMessage(outcome.result, outcome),
                          "計算が終了しました。"};
         }},
    };
    // Both damages start from 10 records. Cutting the shapes after 6 loses 10 - 6 = 4. The table
    // is cut inside record 7, counted from 0, so records 0 to 6 stay whole and 7, 8 and 9 are
    // lost, which makes 3.
    static const struct {
        const char* name;
        std::function<void(const std::string&)> damage;
        const char* line; // after the file name
    } damages[] = {
        {"shp cut after 6 of 10", [](const std::string& a) { shapefixture::CutShapes(a, 6); }, "」の読めないレコード 4 件"},
        {"dbf cut inside record 7", [](const std::string& a) { shapefixture::CutTable(a, 7, 5); }, "」の読めないレコード 3 件"},
    };
    for (const auto& tool : tools) {
        for (const auto& damage : damages) {
            // Six tools by two damages make twelve runs. Each has its own folder, since the damage
            // changes the set of a.shp and the runs write their results beside it.
            QTemporaryDir tmp;
            const QDir dir(tmp.path());
            const std::string a = dir.filePath("a.shp").toStdString();
            shapefixture::MakePoints(a, 10, 0.0, {}, SHPT_POLYGON);
            const std::string b = WritePolygons(dir, "b", {{{{-1, -1}, {-1, 11}, {11, 11}, {11, -1}, {-1, -1}}}}, {"all"});
            // Only a is damaged, and after both sets are complete, so the count in the message
            // belongs to a.shp.
            damage.damage(a);
            const Shown shown = tool.run(dir, a, b);
            const std::string where = std::string(tool.name) + " / " + damage.name + ":\n" + shown.text.toStdString();
            // Name and count are matched as one string, so a right count beside a wrong file name
            // does not pass.
            EXPECT_TRUE(shown.text.contains("a.shp" + QString::fromUtf8(damage.line))) << where;
            EXPECT_FALSE(shown.text.contains(shown.successText)) << where;
        }
    }
}

} // namespace

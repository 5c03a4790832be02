// The data tools over a source set cut short or holding a record of another
// shape type: what the files hold is used, the rest is named by file and
// count, and no run ends with the tool's success text.

#include "tools/mergeling/merge_job.h"
#include "tools/pointforge/pointforge_common.h"
#include "tools/pointforge/pointforge_dbf.h"
#include "tools/pointforge/tests/pointforge_reporter.h"
#include "tools/routecast/routecast_gpx.h"

#include "tools/common/shape_files.h"
#include "tools/common/tests/shape_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Puts each tool behind a runner that takes a folder and the path of a damaged shape set, and
// returns a Shown, so that tools reporting through a reporter and tools returning an outcome are
// judged by the same text searches. The first test crosses a table of runners with a table of
// damages and builds a new ten-record source for each pair it runs. The second gives Mergeling a
// set of mixed shape types in both orders and counts the merged records through ogrinfo.
struct Shown {
    std::string text;        // the run's messages, the closing text last
    // Must stay equal to the tool's wording: the tests check that it is absent, so an outdated
    // copy would pass unnoticed.
    std::string successText; // the tool's own
};

std::string Joined(const QStringList& messages)
{
    return messages.join('\n').toStdString();
}

// Mergeling with the damaged set first (copied as the destination when
// whole) or after a whole one.
Shown Merge(const QDir& dir, const std::string& damaged, bool damagedFirst)
{
    const std::string whole = dir.filePath("whole.shp").toStdString();
    shapefixture::MakePoints(whole, 3, 100);
    mergeling::MergeJob job;
    job.fileNameMode = mergeling::FileNameMode::None;
    job.sourceFolder = dir.path().toStdString();
    QDir(dir.path()).mkdir("out");
    QDir(dir.path()).mkdir("work");
    job.destination = dir.filePath("out/merged.shp").toStdString();
    job.workParent = dir.filePath("work").toStdString();
    // The job takes folder and file name apart, so the damaged set has to lie directly in dir.
    const std::string name = toolcommon::FileNameWithExtension(damaged.c_str());
    for (const std::string& source : damagedFirst ? std::vector<std::string>{name, "whole.shp"}
                                                  : std::vector<std::string>{"whole.shp", name})
        job.jobs.push_back({1, job.sourceFolder, source});
    pointforge::testing::RecordingReporter reporter;
    const mergeling::MergeOutcome outcome = mergeling::RunMergeJob(job, reporter);
    // The closing text is made from the outcome, and is appended here so that the search for the
    // success text covers it too.
    return {Joined(reporter.messages) + "\n" + mergeling::MergeEndMessage(outcome), "変換が終了しました。"};
}

Shown ShapeToGpx(const QDir& dir, const std::string& damaged)
{
    const routecast::Outcome outcome = routecast::ConvertShapeToGpx(damaged, dir.filePath("out.gpx").toStdString());
    return {routecast::OutcomeMessage(outcome), "変換は完了しました"};
}

Shown TableToPoints(const QDir& dir, const std::string& damaged)
{
    pointforge::DbfToShapeRequest request;
    // Swaps the last three characters, so src.shp becomes src.dbf; the path must end in a
    // three-letter extension.
    request.inputPath = damaged.substr(0, damaged.size() - 3) + "dbf";
    request.outputPath = dir.filePath("pf.shp").toStdString();
    request.xField = "X";
    request.yField = "Y";
    request.form = pointforge::CoordForm::Decimal;
    pointforge::testing::RecordingReporter reporter;
    // The returned result is dropped, as the test judges the messages alone.
    pointforge::ConvertDbfToShape(request, reporter);
    return {Joined(reporter.messages), pointforge::kCompletedText};
}

int FeatureCount(const std::string& shp)
{
    const QString out = QString::fromUtf8(shapefixture::ToolOutput("ogrinfo", {"-so", "-al", QString::fromStdString(shp)}));
    const int at = out.indexOf("Feature Count: ");
    // 15 is the length of "Feature Count: ", so the rest of that line is the number. Without such
    // a line the result is -1, which can't be mistaken for an empty set's 0.
    return at < 0 ? -1 : out.mid(at + 15).section('\n', 0, 0).toInt();
}

TEST(DamagedSources, EveryDataToolNamesTheSkippedRecordsAndNeverSucceeds)
{
    using Run = std::function<Shown(const QDir&, const std::string&)>;
    static const struct {
        const char* name;
        Run run;
        bool readsShapes; // false: the table alone
    } tools[] = {
        {"Mergeling, damaged source second", [](const QDir& d, const std::string& s) { return Merge(d, s, false); }, true},
        {"Mergeling, damaged source first", [](const QDir& d, const std::string& s) { return Merge(d, s, true); }, true},
        {"Routecast Shape to GPX", ShapeToGpx, true},
        {"Pointforge table page", TableToPoints, false},
    };
    static const struct {
        const char* name;
        std::function<void(const std::string&)> damage;
        bool shapes;
        // The leading space keeps " 4 件" from matching the end of a larger number such as 14 件.
        const char* count; // the records named
    } damages[] = {
        {"shp cut after 6 of 10", [](const std::string& s) { shapefixture::CutShapes(s, 6); }, true, " 4 件"},
        {"dbf cut inside record 7", [](const std::string& s) { shapefixture::CutTable(s, 7, 5); }, false, " 3 件"},
    };
    for (const auto& tool : tools) {
        for (const auto& damage : damages) {
            // A tool that reads the table alone has nothing to report about a cut .shp.
            if (damage.shapes && !tool.readsShapes)
                continue;
            QTemporaryDir tmp;
            const QDir dir(tmp.path());
            const std::string source = dir.filePath("src.shp").toStdString();
            shapefixture::MakePoints(source, 10, 0, {{"X", FTDouble, 12, 3}, {"Y", FTDouble, 12, 3}});
            DBFHandle table = DBFOpen(source.c_str(), "rb+");
            for (int i = 0; i < 10; ++i) {
                DBFWriteDoubleAttribute(table, i, 1, 135 + i * 0.1);
                DBFWriteDoubleAttribute(table, i, 2, 35 + i * 0.1);
            }
            // Closed before the damage is done, because shapelib may still write the last record
            // and the header on closing.
            DBFClose(table);
            damage.damage(source);
            const Shown shown = tool.run(dir, source);
            const std::string where = std::string(tool.name) + " / " + damage.name + ":\n" + shown.text;
            // Stops at the dot, so that either src.shp or src.dbf may be the file named.
            EXPECT_NE(shown.text.find("src."), std::string::npos) << where;
            EXPECT_NE(shown.text.find(damage.count), std::string::npos) << where;
            EXPECT_EQ(shown.text.find(shown.successText), std::string::npos) << where;
        }
    }
}

TEST(DamagedSources, MergelingSkipsARecordOfAnotherShapeTypeAndCountsIt)
{
    for (const bool first : {true, false}) {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        const std::string mixed = dir.filePath("mixed.shp").toStdString();
        shapefixture::MakeMixedPoints(mixed, 5, 2);
        const Shown shown = Merge(dir, mixed, first);
        EXPECT_NE(shown.text.find("mixed.shp」のShapeの種類がファイルと違うレコード 1 件"), std::string::npos)
            << shown.text;
        EXPECT_EQ(shown.text.find(shown.successText), std::string::npos) << shown.text;
        // The whole records of both sources, in a set others read.
        EXPECT_EQ(FeatureCount(dir.filePath("out/merged.shp").toStdString()), 4 + 3) << first;
        // The spatial index has to be there even though a record was skipped.
        EXPECT_TRUE(QFile::exists(dir.filePath("out/merged.qix")));
    }
}

} // namespace

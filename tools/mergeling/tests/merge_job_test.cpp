/*
 * Runs the merge job on real Shape files and zip archives in a temporary folder and judges the
 * destination with separate command line tools (dbfdump, dbfinfo, ogrinfo) and fixture readers. A
 * test makes a MergeRun, fills its src folder, damages or zips sources where the case needs it,
 * and calls Run, which builds the job and gives it a reporter without a dialog. The checks then
 * look at the outcome, the closing text made from it and the files left in the run's folders.
 * Sources must be finished on disk before Run, and the order of the names is the order of the
 * merge.
 */
#include "tools/mergeling/merge_job.h"

#include "platform/desktop/button_ids.h"
#include "platform/testing/test_hooks.h"
#include "tools/common/shape_files.h"
#include "tools/common/tests/encoding_fixtures.h"
#include "tools/common/tests/shape_fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using mergeling::FileNameMode;
using mergeling::MergeResult;
using shapefixture::ToolOutput;

namespace {

// Stands in for the progress dialog: texts and bar positions are dropped and a message is answered
// with IDOK at once, so a run never waits for a user. The run state is the one part with an
// effect; it is set before the job starts, and the job gets it by reference.
class QuietReporter : public toolcommon::JobReporter {
public:
    explicit QuietReporter(int state = toolcommon::kRunStateRunning) : state_(state) {}
    void SetText(int, const QString&) override {}
    void SetPos(int, int) override {}
    int Message(const QString&, const QString&, UINT) override { return IDOK; }
    std::atomic<int>& RunState() override { return state_; }

private:
    std::atomic<int> state_{toolcommon::kRunStateRunning};
};

// A run's sources in one folder, its destination and its work parent.
class MergeRun {
public:
    // The three folders keep sources, result and work files apart. "data" starts empty, which lets
    // a test show that the private work folder is gone by checking that "data" is empty again.
    MergeRun()
    {
        QDir(dir_.path()).mkpath("src");
        QDir(dir_.path()).mkpath("out");
        QDir(dir_.path()).mkpath("data");
    }
    // Gives a path and creates nothing, so it serves both for writing a fixture and for finding it
    // later in a problem text.
    std::string Src(const std::string& name) const { return dir_.filePath("src").toStdString() + "/" + name; }
    std::string Destination() const { return dir_.filePath("out/merged.shp").toStdString(); }
    QString Out(const char* name) const { return dir_.filePath(QString("out/") + name); }
    std::string WorkParent() const { return dir_.filePath("data").toStdString(); }
    QString Root() const { return dir_.path(); }

    // Merges the named files of the src folder in the order given. A cancel state passed here is
    // already set when the job begins, so a cancel test needs no second thread and no timing.
    mergeling::MergeOutcome Run(const std::vector<std::string>& names, FileNameMode mode,
                                int state = toolcommon::kRunStateRunning)
    {
        mergeling::MergeJob job;
        job.fileNameMode = mode;
        job.sourceFolder = dir_.filePath("src").toStdString();
        job.destination = Destination();
        job.workParent = WorkParent();
        // Shape files and archives get the same entry apart from the name, so a test can list
        // either kind here.
        for (const std::string& name : names)
            job.jobs.push_back({1, job.sourceFolder, name});
        QuietReporter reporter(state);
        return mergeling::RunMergeJob(job, reporter);
    }

    // Zips the named sources' files (all extensions) into src/<zip>, at the top level.
    void Zip(const QString& zip, const QStringList& patterns)
    {
        // "-j" drops the folder part of each path. Without it the entries would not lie at the top
        // level of the archive, and the job merges just the top-level Shape files.
        QStringList args{"-q", "-j", dir_.filePath("src/" + zip)};
        // Patterns are matched against what src holds now, so the fixtures must be written first.
        // "p1.*" brings the .shp together with its .shx and .dbf.
        for (const QString& pattern : patterns) {
            for (const QString& file : QDir(dir_.filePath("src")).entryList({pattern}, QDir::Files))
                args << dir_.filePath("src/" + file);
        }
        ToolOutput("zip", args);
    }

private:
    QTemporaryDir dir_;
};

// Numbers the records through their dates, so a later check can tell which record went where. It
// writes field 1, the one after ID, and therefore needs a table whose second field is the date. A
// failed open leaves this helper alone; the calling test runs on.
void FillDates(const std::string& shp, int first)
{
    DBFHandle table = DBFOpen(shp.c_str(), "rb+");
    ASSERT_TRUE(table);
    for (int record = 0; record < DBFGetRecordCount(table); ++record) {
        // Adding 1000 and dropping the first two digits pads the number to two places: first 10
        // and record 3 give 1013, then "13", then "20241301". The middle digits are a counter, not
        // a month, and it starts again at "00" when first + record reaches 100.
        std::string date = "2024" + std::to_string(1000 + first + record).substr(2) + "01";
        DBFWriteAttributeDirectly(table, record, 1, date.data());
    }
    DBFClose(table);
}

// The values of one field of every record, as dbfdump prints them.
QStringList Column(const QString& dbf, const QString& field, bool raw = false)
{
    // With "-m" dbfdump prints each field on a line of its own as "name: value", which is what the
    // loop below splits. "-r" prints the stored characters without interpreting them.
    QStringList args{"-m"};
    if (raw)
        args.prepend("-r");
    QStringList values;
    for (const QString& line : QString::fromUtf8(ToolOutput("dbfdump", args << dbf)).split('\n')) {
        // The ": " in the prefix keeps a field from matching a longer name that begins the same
        // way. Two fields of the same name would both add their values, record by record.
        if (line.startsWith(field + ": "))
            values << line.mid(field.size() + 2).trimmed();
    }
    return values;
}

// Reads the count from ogrinfo's summary; the 15 is the length of "Feature Count: ". A file
// without such a line gives -1, so an unreadable result is not mistaken for an empty one, which
// gives 0. It also counts the records of a .dbf.
int FeatureCount(const QString& shp)
{
    const QString out = QString::fromUtf8(ToolOutput("ogrinfo", {"-so", "-al", shp}));
    const int at = out.indexOf("Feature Count: ");
    return at < 0 ? -1 : out.mid(at + 15).section('\n', 0, 0).toInt();
}

// Three sources of 10, 20 and 5 points carry dates numbered on from one source to the next: 00 to
// 09, 10 to 29 and 30 to 34. An unbroken run from 00 to 34 in the result therefore proves both the
// order of the sources and that of the records within them.
TEST(RunMergeJob, AppendsInSourceOrderWithDatesAndBuildsTheIndex)
{
    MergeRun run;
    const std::vector<shapefixture::Field> fields = {{"SEEN", FTDate, 8, 0}};
    shapefixture::MakePoints(run.Src("p1.shp"), 10, 0, fields);
    shapefixture::MakePoints(run.Src("p2.shp"), 20, 100, fields);
    shapefixture::MakePoints(run.Src("p3.shp"), 5, 200, fields);
    FillDates(run.Src("p1.shp"), 0);
    FillDates(run.Src("p2.shp"), 10);
    FillDates(run.Src("p3.shp"), 30);
    // The first source's own index must not survive into the result.
    ASSERT_TRUE(toolcommon::BuildQixIndex(run.Src("p1.shp")));

    const mergeling::MergeOutcome outcome = run.Run({"p1.shp", "p2.shp", "p3.shp"}, FileNameMode::None);
    EXPECT_EQ(outcome.result, MergeResult::Complete);
    EXPECT_TRUE(outcome.problems.empty());
    EXPECT_EQ(mergeling::MergeEndMessage(outcome), "変換が終了しました。");
    EXPECT_EQ(FeatureCount(run.Out("merged.shp")), 35);

    // The expected IDs start again at 0 for each source: the job copies the values and does not
    // renumber them.
    QStringList ids;
    QStringList dates;
    for (int i = 0; i < 10; ++i)
        ids << QString::number(i);
    for (int i = 0; i < 20; ++i)
        ids << QString::number(i);
    for (int i = 0; i < 5; ++i)
        ids << QString::number(i);
    for (int i = 0; i < 35; ++i)
        dates << "2024" + QString::number(i).rightJustified(2, '0') + "01";
    EXPECT_EQ(Column(run.Out("merged.dbf"), "ID").join(' ').toStdString(), ids.join(' ').toStdString());
    // Read raw, because a value such as "20241301" is no calendar date and has to be compared as
    // stored.
    EXPECT_EQ(Column(run.Out("merged.dbf"), "SEEN", true).join(' ').toStdString(), dates.join(' ').toStdString());
    // The index must count 35 shapes. The one built above for p1.shp knows of 10, so a copy of it
    // left in place would show here.
    EXPECT_EQ(shapefixture::QixCountAndDepth(run.Out("merged.qix")), (std::vector<long long>{35, 3}));
    EXPECT_TRUE(QDir(QString::fromStdString(run.WorkParent())).isEmpty()) << "no archive, no work folder";
}

// Both sources have a field CODE, but one is an integer and the other a string. Matching by name
// alone would push the text "K" into a number field.
TEST(RunMergeJob, FieldsAreMatchedByNameAndType)
{
    MergeRun run;
    shapefixture::MakePoints(run.Src("a.shp"), 2, 0, {{"CODE", FTInteger, 6, 0}});
    shapefixture::MakePoints(run.Src("b.shp"), 3, 10, {{"CODE", FTString, 8, 0}, {"AREA", FTDouble, 12, 3}});
    {
        DBFHandle table = DBFOpen(run.Src("b.shp").c_str(), "rb+");
        // Field 0 is ID, so 1 is CODE and 2 is AREA. AREA becomes 0, 1.5 and 3; the table must be
        // closed before the merge reads it, or these values may not be on disk.
        for (int record = 0; record < 3; ++record) {
            DBFWriteStringAttribute(table, record, 1, "K");
            DBFWriteDoubleAttribute(table, record, 2, 1.5 * record);
        }
        DBFClose(table);
    }
    ASSERT_EQ(run.Run({"a.shp", "b.shp"}, FileNameMode::None).result, MergeResult::Complete);
    QStringList fields = QString::fromUtf8(ToolOutput("dbfinfo", {run.Out("merged.dbf")})).split('\n', Qt::SkipEmptyParts);
    // The first two non-empty lines of dbfinfo describe the table, not its fields.
    fields = fields.mid(2);
    for (QString& field : fields)
        field = field.simplified();
    // The first source's fields keep their places and the added ones follow in the second source's
    // order, so two fields named CODE stand side by side.
    EXPECT_EQ(fields, (QStringList{"ID integer (9,0)", "CODE integer (6,0)", "CODE string (8,0)", "AREA float (12,3)"}));
    // The first record of b.shp holds a real 0 and reads "0.000", while the records of a.shp read
    // "(NULL)". A missing value thus stays distinct from a zero.
    EXPECT_EQ(Column(run.Out("merged.dbf"), "AREA"),
              (QStringList{"(NULL)", "(NULL)", "0.000", "1.500", "3.000"}))
        << "earlier records hold the added field empty";
}

TEST(RunMergeJob, FileNameFieldFromArchiveOrShapeTitleFitsTheLongest)
{
    {
        MergeRun run;
        shapefixture::MakePoints(run.Src("p1.shp"), 3);
        shapefixture::MakePoints(run.Src("p2.shp"), 4, 10);
        run.Zip("a.zip", {"p1.*", "p2.*"});
        ASSERT_EQ(run.Run({"a.zip"}, FileNameMode::ZipName).result, MergeResult::Complete);
        // The 3 and 4 records of both sets bear the archive's title "a", not "p1" or "p2".
        EXPECT_EQ(Column(run.Out("merged.dbf"), "FileName"), QStringList(QVector<QString>(7, "a").toList()));
        EXPECT_EQ(FeatureCount(run.Out("merged.shp")), 7);
        EXPECT_TRUE(QDir(QString::fromStdString(run.WorkParent())).isEmpty()) << "the private folder is removed";
    }
    {
        MergeRun run;
        shapefixture::MakePoints(run.Src("kita.shp"), 2);
        shapefixture::MakePoints(run.Src("minamiashigara.shp"), 2, 10);
        ASSERT_EQ(run.Run({"kita.shp", "minamiashigara.shp"}, FileNameMode::ShapeName).result, MergeResult::Complete);
        EXPECT_EQ(Column(run.Out("merged.dbf"), "FileName"),
                  (QStringList{"kita", "kita", "minamiashigara", "minamiashigara"}));
        // "minamiashigara" has 14 bytes: 14 / 10 x 10 + 10 = 20.
        EXPECT_TRUE(QString::fromUtf8(ToolOutput("dbfinfo", {run.Out("merged.dbf")})).contains("(20,0)"));
    }
}

// The division drops the remainder, so 7 bytes give 10, while exactly 10 bytes already give 20. No
// names count as length 0 and give 10. Four kanji are 8 bytes in CP932 and give 10; counted in
// UTF-8 they would be 12 and give 20, so that case pins the unit. 300 bytes would give 310 and are
// held at 254.
TEST(FileNameFieldWidth, RoundsUpFromTheLongestInBytes)
{
    static const struct {
        const char* name;
        std::vector<std::string> names;
        int width;
    } cases[] = {
        {"none", {}, 10},
        {"seven_bytes", {"abcdefg"}, 10},
        {"ten_bytes", {"abcdefghij"}, 20},
        {"longest_wins", {"kita", "minamiashigara"}, 20},
        {"two_byte_characters", {"南足柄市"}, 10},
        {"capped", {std::string(300, 'x')}, 254},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergeling::FileNameFieldWidth(c.names), c.width) << c.name;
}

// later.shp has the right type and would fit, yet the count stays at 4. A source of another type
// ends the merge; were it merely skipped, the count would be 6. What was merged before it is kept.
TEST(RunMergeJob, OtherShapeTypeStopsAndIsNamed)
{
    MergeRun run;
    shapefixture::MakePoints(run.Src("points.shp"), 4);
    shapefixture::MakePoints(run.Src("areas.shp"), 3, 10, {}, SHPT_POLYGON);
    shapefixture::MakePoints(run.Src("later.shp"), 2, 20);
    const mergeling::MergeOutcome outcome = run.Run({"points.shp", "areas.shp", "later.shp"}, FileNameMode::None);
    EXPECT_EQ(outcome.result, MergeResult::Problems);
    const std::string message = mergeling::MergeEndMessage(outcome);
    EXPECT_NE(message.find("areas.shp"), std::string::npos) << message;
    EXPECT_EQ(message.find("変換が終了しました。"), std::string::npos);
    EXPECT_EQ(FeatureCount(run.Out("merged.shp")), 4);
}

TEST(RunMergeJob, HostileAndUnreadableArchivesAreReportedAndNothingEscapes)
{
    MergeRun run;
    shapefixture::MakePoints(run.Src("p1.shp"), 3);
    run.Zip("good.zip", {"p1.*"});
    const QString hostile = run.Root() + "/src/hostile.zip";
    // Writes three entries: a relative path that climbs two folders, an absolute path, and a
    // symbolic link. Python's zipfile stores such names as given. The link needs create_system 3
    // (Unix), so that the upper 16 bits of external_attr are taken as a file mode; 0o120777 is the
    // mode of a link, and the entry's data is its target.
    const QString script = "import sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                           "z.writestr('../../evil.shp', 'x')\n"
                           "z.writestr(sys.argv[2] + '/abs_evil.shp', 'x')\n"
                           "i = zipfile.ZipInfo('link.shp')\n"
                           "i.create_system = 3\n"
                           "i.external_attr = 0o120777 << 16\n"
                           "z.writestr(i, sys.argv[2])\n"
                           "z.close()\n";
    ToolOutput("python3", {"-c", script, hostile, run.Root()});
    // Begins with the four bytes of a zip entry header but holds plain text after them, so a look
    // at the start of the file is not enough to reject it.
    shapefixture::ToolOutput("sh", {"-c", "printf 'PK\\003\\004 not an archive' > '" + run.Root() + "/src/broken.zip'"});

    const mergeling::MergeOutcome outcome = run.Run({"good.zip", "hostile.zip", "broken.zip"}, FileNameMode::ZipName);
    EXPECT_EQ(outcome.result, MergeResult::Problems);
    const std::string message = mergeling::MergeEndMessage(outcome);
    // The three entries are named one by one, whereas the unreadable archive is named as a file.
    for (const char* named : {"../../evil.shp", "abs_evil.shp", "link.shp", "broken.zip"})
        EXPECT_NE(message.find(named), std::string::npos) << named << " in: " << message;
    // The 3 points of good.zip stay merged although both later archives met problems.
    EXPECT_EQ(FeatureCount(run.Out("merged.shp")), 3);
    EXPECT_TRUE(QDir(QString::fromStdString(run.WorkParent())).isEmpty()) << "no private folder is left";
    // Nothing beside or above the work folder.
    for (const QString& folder : {run.Root(), run.Root() + "/data", run.Root() + "/..", run.Root() + "/src"}) {
        // From a folder directly below "data", "../../" leads to the run's root, and the absolute
        // entry points there too; the folder above the root and src are looked at as well.
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::System))
            EXPECT_FALSE(name.contains("evil") || name == "link.shp") << folder.toStdString() << "/" << name.toStdString();
    }
}

// The cancel is set before the job starts, and still the first source is merged whole with its 6
// points. The destination therefore ends on a source boundary, and its index covers those 6 and
// none of p2.shp.
TEST(RunMergeJob, CancelEndsAfterTheCurrentSourceAndIndexesWhatWasMerged)
{
    MergeRun run;
    shapefixture::MakePoints(run.Src("p1.shp"), 6);
    shapefixture::MakePoints(run.Src("p2.shp"), 4, 10);
    const mergeling::MergeOutcome outcome =
        run.Run({"p1.shp", "p2.shp"}, FileNameMode::None, toolcommon::kRunStateCancel);
    EXPECT_EQ(outcome.result, MergeResult::Cancelled);
    EXPECT_EQ(mergeling::MergeEndMessage(outcome), "ユーザーがキャンセルしました。");
    EXPECT_EQ(FeatureCount(run.Out("merged.shp")), 6);
    EXPECT_EQ(shapefixture::QixCountAndDepth(run.Out("merged.qix")), (std::vector<long long>{6, 2}));
}

// The result is 2 points, not 7, and still Complete: a Shape file in a folder of the archive is
// passed over without counting as a problem.
TEST(RunMergeJob, ShapeFilesInAFolderOfTheArchiveAreNotMerged)
{
    MergeRun run;
    QDir(run.Root()).mkpath("src/inner");
    shapefixture::MakePoints(run.Src("top.shp"), 2);
    shapefixture::MakePoints(run.Src("inner/deep.shp"), 5);
    // Stored paths kept: "top.*" at the top, "inner/deep.*" in a folder.
    QProcess zip;
    // zip stores the paths as they are typed, so it has to run inside src to get "inner/deep.shp".
    // MergeRun::Zip would flatten the folder with "-j" and lose the case.
    zip.setWorkingDirectory(run.Root() + "/src");
    zip.start("sh", {"-c", "zip -q -r both.zip top.shp top.shx top.dbf inner"});
    ASSERT_TRUE(zip.waitForFinished(30000) && zip.exitCode() == 0);
    ASSERT_EQ(run.Run({"both.zip"}, FileNameMode::ZipName).result, MergeResult::Complete);
    EXPECT_EQ(FeatureCount(run.Out("merged.shp")), 2);
}

// The first source matters most, as its copy becomes the destination. Each case spoils a different
// file of that set, and the job has to go on with p2.shp as the new base.
TEST(RunMergeJob, AFirstSetThatDoesNotOpenIsNamedAndTheNextBecomesTheDestination)
{
    static const struct {
        const char* name;
        std::function<void(const std::string&)> damage;
    } cases[] = {
        {"a .shx cut short", [](const std::string& shp) {
             // A .shx has a 100-byte header and 8 bytes per shape. The cut leaves 128 of 180
             // bytes: three whole entries and half of the fourth.
             shapefixture::CutFile(shp.substr(0, shp.size() - 3) + "shx", 100 + 8 * 3 + 4);
         }},
        {"no .dbf", [](const std::string& shp) { fs::remove(shp.substr(0, shp.size() - 3) + "dbf"); }},
    };
    for (const auto& c : cases) {
        MergeRun run;
        shapefixture::MakePoints(run.Src("bad.shp"), 10, 0);
        shapefixture::MakePoints(run.Src("p2.shp"), 20, 100);
        shapefixture::MakePoints(run.Src("p3.shp"), 5, 200);
        c.damage(run.Src("bad.shp"));
        const mergeling::MergeOutcome outcome = run.Run({"bad.shp", "p2.shp", "p3.shp"}, FileNameMode::None);
        EXPECT_EQ(outcome.result, MergeResult::Problems) << c.name;
        // Exactly one line, so the bad set is not reported again by a later step. It is an ASSERT
        // because the next check reads problems[0].
        ASSERT_EQ(outcome.problems.size(), 1u) << c.name << ": " << mergeling::MergeEndMessage(outcome);
        EXPECT_NE(outcome.problems[0].find(run.Src("bad.shp")), std::string::npos) << c.name;
        // 20 + 5, with nothing from the 10 points of bad.shp. The .dbf is counted too, as shapes
        // and records belong together by position and must stay equal in number.
        EXPECT_EQ(FeatureCount(run.Out("merged.shp")), 25) << c.name;
        EXPECT_EQ(FeatureCount(run.Out("merged.dbf")), 25) << c.name;
    }
}

// The limit applies to each file. With p1.shp alone the .shx takes 100 + 8 x 10 = 180 bytes; with
// p2.shp added it would need 100 + 8 x 2010 = 16180, far above 4096. The failure thus falls in the
// middle of appending.
TEST(RunMergeJob, AFullDiskEndsTheJobWithTheDestinationAndTheCauseAndLeavesNoShortSet)
{
    MergeRun run;
    shapefixture::MakePoints(run.Src("p1.shp"), 10, 0);
    shapefixture::MakePoints(run.Src("p2.shp"), 2000, 100);
    shapefixture::MakePoints(run.Src("p3.shp"), 5, 200);
    mergeling::MergeOutcome outcome;
    // The first source's copy fits; the second one's shapes do not.
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(
        4096, [&] { outcome = run.Run({"p1.shp", "p2.shp", "p3.shp"}, FileNameMode::ShapeName); }));
    EXPECT_EQ(outcome.result, MergeResult::Problems);
    const std::string text = mergeling::MergeEndMessage(outcome);
    EXPECT_NE(text.find(run.Destination()), std::string::npos) << text;
    // The text has to give the cause as well as the path of the destination.
    EXPECT_NE(text.find("原因:"), std::string::npos) << text;
    // A half-written set could be taken for a finished merge, so neither the shapes nor the table
    // may remain.
    EXPECT_FALSE(fs::exists(run.Destination()));
    EXPECT_FALSE(fs::exists(run.Out("merged.dbf").toStdString()));
}

// The 25 unreadable archives come before the one good source, so the job must get past each of
// them and report each once.
TEST(RunMergeJob, ManyProblemsGoWholeToALogBesideTheDestination)
{
    MergeRun run;
    std::vector<std::string> names;
    for (int i = 0; i < 25; ++i) {
        const std::string zip = "broken" + std::to_string(i) + ".zip";
        std::ofstream(run.Src(zip)) << "not a zip";
        names.push_back(zip);
    }
    shapefixture::MakePoints(run.Src("p1.shp"), 3, 0);
    names.push_back("p1.shp");
    const mergeling::MergeOutcome outcome = run.Run(names, FileNameMode::None);
    ASSERT_EQ(outcome.problems.size(), 25u);
    const std::string text = mergeling::MergeEndMessage(outcome);
    const std::string log = run.Out(mergeling::kMergeLogName).toStdString();
    // The number is that of the whole list, although the text shows just its first lines; the path
    // of the log leads to the rest.
    EXPECT_NE(text.find("25 件"), std::string::npos) << text;
    EXPECT_NE(text.find(log), std::string::npos) << text;
    std::ifstream in(log, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // broken24.zip is the last problem of the run, so finding it shows that the log was not cut as
    // the message is.
    EXPECT_NE(written.find("broken24.zip"), std::string::npos);
}

} // namespace

TEST(RunMergeJob, TheDestinationHoldsTheTextsOfSourcesOfEitherEncoding)
{
    using encodingfixture::Encoding;
    // The destination starts in the first source's encoding and changes when a text requires it. 髙
    // is in CP932, so a UTF-8 source with it leaves a CP932 destination as it is. 𠮷 is not, so
    // there the destination turns to UTF-8 and the 秋田県 already copied has to be converted with it.
    static const struct {
        const char* name;
        Encoding first;
        Encoding second;
        const char* secondValue;
        const char* cpg; // the first set is copied whole: a CP932 one keeps its language byte alone
    } cases[] = {
        {"cp932_both", Encoding::Cp932, Encoding::Cp932, "髙知県", ""},
        {"utf8_second_that_cp932_holds", Encoding::Cp932, Encoding::Utf8, "髙知県", ""},
        {"utf8_first", Encoding::Utf8, Encoding::Cp932, "髙知県", "UTF-8"},
        {"utf8_second_outside_cp932", Encoding::Cp932, Encoding::Utf8, "𠮷野県", "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MergeRun run;
        const QDir src(run.Root() + "/src");
        encodingfixture::WriteSquares(src, "a", c.first, {{"名称"}}, {{"秋田県"}});
        encodingfixture::WriteSquares(src, "b", c.second, {{"名称"}, {"区画名", FTString, 6}}, {{c.secondValue, "東1"}});
        ASSERT_EQ(run.Run({"a.shp", "b.shp"}, FileNameMode::None).result, MergeResult::Complete);
        EXPECT_EQ(encodingfixture::CodePageFile(run.Destination()), c.cpg);
        // Without a code page name the language byte is the one mark of the encoding; 0x13 stands
        // for CP932 in a .dbf header.
        if (!*c.cpg) {
            EXPECT_EQ(encodingfixture::LanguageByte(run.Destination()), 0x13);
        }
        std::vector<std::string> names;
        std::vector<std::string> areas;
        // "?" means that the field itself was not found, for example because its Japanese name was
        // garbled, while "(null)" means that the field exists and the record has no value.
        for (const auto& row : encodingfixture::OgrRows(run.Destination())) {
            names.push_back(row.count("名称") ? row.at("名称") : "?");
            areas.push_back(row.count("区画名") ? row.at("区画名") : "?");
        }
        EXPECT_EQ(names, (std::vector<std::string>{"秋田県", c.secondValue}));
        EXPECT_EQ(areas, (std::vector<std::string>{"(null)", "東1"}));
    }
}

namespace {

// Repeats a whole text, so the count is in characters even though each kanji takes three bytes in
// UTF-8.
std::string Repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

// A text that no encoding of the destination can hold whole is cut, and the
// end message names the set, the field and how many records lost text;
// where one encoding holds every text whole, the destination takes it.
TEST(RunMergeJob, TextsThatCannotStayWholeAreNamedAndCountedOrKeptByTheEncoding)
{
    using encodingfixture::Encoding;
    const std::string long127 = Repeated("東", 127); // 254 CP932 bytes, 381 in UTF-8
    // 84 kanji take 252 bytes in UTF-8 and an 85th would need 255, so the cut falls between
    // characters and leaves two bytes of the field unused. In the second case the destination
    // begins as UTF-8 and has to end as CP932 to keep all 127.
    static const struct {
        const char* name;
        Encoding first;
        Encoding second;
        const char* secondValue;
        const char* cpg;
        int keptKanji; // of the long text in the destination
        bool reported;
    } cases[] = {
        // The other source needs UTF-8, where 254 bytes hold 84 kanji.
        {"long cp932 text, then a source only utf-8 holds", Encoding::Cp932, Encoding::Utf8, "𠮷野県", "UTF-8", 84, true},
        // CP932 holds both sources' texts: the long one stays whole.
        {"utf-8 first, then a long cp932 text", Encoding::Utf8, Encoding::Cp932, "秋田県", "CP932", 127, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MergeRun run;
        const QDir src(run.Root() + "/src");
        // Holds because the long text belongs to the CP932 source in both cases. A case with the
        // long text in a UTF-8 source would need a column of its own for this.
        const bool longFirst = c.first == Encoding::Cp932;
        // Set a gives rows 0 and 1 and set b gives row 2, which is why the long text is looked up
        // at 0 or 2 below.
        encodingfixture::WriteSquares(src, "a", c.first, {{"名称", FTString, 254}},
                                      {{longFirst ? long127 : std::string("秋田県")}, {"岩手県"}});
        encodingfixture::WriteSquares(src, "b", c.second, {{"名称", FTString, 254}},
                                      {{longFirst ? std::string(c.secondValue) : long127}});
        const mergeling::MergeOutcome outcome = run.Run({"a.shp", "b.shp"}, FileNameMode::None);
        EXPECT_EQ(encodingfixture::CodePageFile(run.Destination()), c.cpg);
        std::vector<std::string> names;
        for (const auto& row : encodingfixture::OgrRows(run.Destination()))
            names.push_back(row.count("名称") ? row.at("名称") : "?");
        ASSERT_EQ(names.size(), 3u);
        const std::string kept = names[longFirst ? 0 : 2];
        EXPECT_EQ(kept, Repeated("東", c.keptKanji));
        const std::string message = mergeling::MergeEndMessage(outcome);
        if (c.reported) {
            EXPECT_EQ(outcome.result, MergeResult::Problems);
            // One record, although three were merged: the texts that fit are not counted.
            EXPECT_NE(message.find("「" + run.Destination() + "」の項目「名称」は 1 件のレコードで"), std::string::npos)
                << message;
            EXPECT_EQ(message.find("変換が終了しました"), std::string::npos) << message;
        } else {
            EXPECT_EQ(outcome.result, MergeResult::Complete) << message;
            EXPECT_EQ(message, "変換が終了しました。");
        }
        // A short text next to the long one must come through the change of encoding unharmed.
        EXPECT_EQ(names[1], "岩手県");
    }
}

// The FileName width counts CP932 bytes; a UTF-8 destination widens it, so
// a Japanese title is written whole rather than cut to two thirds.
TEST(RunMergeJob, FileNamesFitAUtf8Destination)
{
    using encodingfixture::Encoding;
    MergeRun run;
    const QDir src(run.Root() + "/src");
    const std::string title = Repeated("足", 14); // 28 CP932 bytes: a field of 30, 42 bytes in UTF-8
    // Being first, the UTF-8 set makes the destination UTF-8, which is what makes the title longer
    // there than its CP932 width.
    encodingfixture::WriteSquares(src, "a", Encoding::Utf8, {{"名称"}}, {{"秋田県"}});
    encodingfixture::WriteSquares(src, QString::fromStdString(title), Encoding::Cp932, {{"名称"}}, {{"岩手県"}});
    const mergeling::MergeOutcome outcome =
        run.Run({"a.shp", title + ".shp"}, FileNameMode::ShapeName);
    EXPECT_EQ(outcome.result, MergeResult::Complete) << mergeling::MergeEndMessage(outcome);
    std::vector<std::string> names;
    for (const auto& row : encodingfixture::OgrRows(run.Destination()))
        names.push_back(row.count("FileName") ? row.at("FileName") : "?");
    // A field left at 30 bytes would hold 10 of the 14 kanji.
    EXPECT_EQ(names, (std::vector<std::string>{"a", title}));
}

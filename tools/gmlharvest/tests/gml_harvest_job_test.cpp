/*
 * Runs the harvest job on small zip archives in a temporary folder and checks the layer folders,
 * record counts, end messages and leftovers it produces. A HarvestRun owns the folder tree: a test
 * fills src with archives, calls Run with their names, then reads the results under D through
 * Found, Counts or FilesBelow. Output stays between calls to Run on one HarvestRun, which is how
 * the tests tell an ALL archive, which clears its mesh first, from other kinds, which append.
 * Counts and attribute values come from ogrinfo, so GDAL's command line tools must be installed. A
 * TestReporter stands in for the dialog and can cancel a run from within its own progress text.
 */
#include "tools/gmlharvest/gml_harvest_job.h"

#include "platform/desktop/button_ids.h"
#include "platform/testing/test_hooks.h"
#include "tools/common/tests/shape_fixtures.h"
#include "tools/gmlharvest/gml_feature_converter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;
using gmlharvest::GmlHarvestResult;
using shapefixture::ToolOutput;

namespace {

QString Fixture(const char* name)
{
    return QString(TEST_DATA_DIR) + "/gml/" + name;
}

// Cancels when the archive-level text first names archive `cancelAt` of a run.
class TestReporter : public toolcommon::JobReporter {
public:
    // The default empty string means the reporter does not cancel by itself.
    explicit TestReporter(QString cancelAt = {}) : cancelAt_(std::move(cancelAt)) {}
    void SetText(int controlId, const QString& text) override
    {
        // The isEmpty test is needed because startsWith with an empty string is true for any text,
        // so a default reporter would cancel at the first archive text. The cancel is only stored
        // here; it takes effect when the job next looks at RunState.
        if (controlId == gmlharvest::kArchiveTextId && !cancelAt_.isEmpty() && text.startsWith(cancelAt_))
            state_.store(toolcommon::kRunStateCancel);
    }
    void SetPos(int, int) override {}
    // Answers at once with OK, so a run under test does not wait for a user.
    int Message(const QString&, const QString&, UINT) override { return IDOK; }
    // Hands out a reference, so a cancel stored by SetText in the middle of a run is visible to
    // the job through the same atomic.
    std::atomic<int>& RunState() override { return state_; }

private:
    QString cancelAt_;
    std::atomic<int> state_{toolcommon::kRunStateRunning};
};

// A run's archives in src/, its output folder D and its work folder, which
// holds a file of the user's.
class HarvestRun {
public:
    // The folders exist before the job starts, so tests may list D and work even when a run wrote
    // nothing. keep.txt is there so that a job which emptied the whole work folder, rather than
    // removing just its own files, would be noticed.
    HarvestRun()
    {
        for (const char* folder : {"src", "D", "work"})
            QDir(dir_.path()).mkpath(folder);
        std::ofstream(Work() / "keep.txt") << "mine";
    }
    fs::path Root() const { return dir_.path().toStdString(); }
    fs::path D() const { return Root() / "D"; }
    fs::path Work() const { return Root() / "work"; }
    QString Src(const QString& name) const { return dir_.filePath("src/" + name); }

    // A zip of entries {stored name, fixture file}, made by python3's zipfile.
    void Zip(const QString& zip, const std::vector<std::pair<QString, QString>>& entries)
    {
        shapefixture::ZipEntries(Src(zip), entries);
    }
    // An ALL archive of the mesh holding the named fixtures as agency-named files.
    void ZipFixtures(const QString& zip, const QString& mesh, const QStringList& words)
    {
        std::vector<std::pair<QString, QString>> entries;
        // The feature word picks both the stored name and the fixture: mesh 533945 with RdEdg
        // gives FG-GML-533945-RdEdg-20190101-0001.xml, filled from RdEdg.xml. The number is always
        // 0001, so a word listed twice would give two entries of the same name. The order of the
        // words is the order of the entries, which the tests on failing and cancelled runs depend
        // on.
        for (const QString& word : words)
            entries.push_back({"FG-GML-" + mesh + "-" + word + "-20190101-0001.xml", Fixture((word + ".xml").toUtf8())});
        Zip(zip, entries);
    }

    // The default argument builds a new reporter for each call, so a cancelled state cannot leak
    // into the next run. A temporary reporter lives until the call's full expression ends, which
    // covers the whole job.
    gmlharvest::GmlHarvestOutcome Run(const QStringList& zips, TestReporter&& reporter = TestReporter())
    {
        gmlharvest::GmlHarvestJob job;
        job.outputFolder = D().string();
        job.workParent = Work().string();
        // The archives are queued in the order given; tests on stopping and cancelling rely on the
        // later ones coming last.
        for (const QString& zip : zips)
            job.runList.push_back({0, dir_.filePath("src").toStdString(), zip.toStdString()});
        return gmlharvest::RunGmlHarvestJob(job, reporter);
    }

    // Paths below D of the files ending in `ending`, sorted, as find | sort lists them.
    std::vector<std::string> Found(const std::string& ending) const
    {
        // The returned paths are relative to D, so lists from different temporary folders can be
        // compared with fixed text.
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(D())) {
            const std::string path = fs::relative(entry.path(), D()).string();
            // The length is checked first because the subtraction is unsigned and would wrap for a
            // path shorter than the ending. For AdmArea/5339/533945.shp, 23 characters, and the
            // ending .shp, the comparison starts at 19.
            if (path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
                found.push_back(path);
        }
        // Directory iteration has no defined order, so the sort is what makes an exact comparison
        // of lists possible.
        std::sort(found.begin(), found.end());
        return found;
    }
    // Lists just the top level and does not sort. That is enough for the callers, which expect the
    // single name keep.txt; an expectation of two or more names would need a sort.
    std::vector<std::string> WorkFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Work()))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    // Deletes the whole tree when the HarvestRun goes out of scope, so tests share no files.
    QTemporaryDir dir_;
};

// Reads the count from ogrinfo's summary instead of the project's own code, so a fault in the
// writer cannot hide behind the same fault in a reader. Returns -1 when the output has no count
// line, which keeps an unreadable set apart from an empty one with count 0.
int OgrCount(const fs::path& shp)
{
    const QString out = QString::fromUtf8(ToolOutput("ogrinfo", {"-so", "-al", QString::fromStdString(shp.string())}));
    const QRegularExpressionMatch match = QRegularExpression("Feature Count: (\\d+)").match(out);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The keys are the paths Found returns, such as RdEdg/5339/533945.shp. Comparing two such maps
// therefore checks which sets exist as well as how many records they hold.
std::map<std::string, int> Counts(const HarvestRun& run)
{
    std::map<std::string, int> counts;
    for (const std::string& shp : run.Found(".shp"))
        counts[shp] = OgrCount(run.D() / shp);
    return counts;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// One word may feed several layers: the five words here give nine layers in the ALL test, RdEdg
// for one filling both RdEdg and RdEdgB.
const QStringList kWords = {"AdmArea", "RdEdg", "RailCL", "Cntr", "RdCompt"};

TEST(GmlHarvestNames, MeshCodesKindAndFeatureWord)
{
    // In these names the expected parts sit at fixed places: four characters from position 7, six
    // from position 7 and three from position 14. So RdEdg comes out as the kind RdE, the case of
    // the letters is kept, FG-GML-5339 has only 5339 to give for both mesh codes, and a name that
    // ends before position 7 gives three empty parts.
    static const struct {
        const char* name;
        const char* archive;
        gmlharvest::GmlArchiveName parts;
    } archives[] = {
        {"all", "FG-GML-533945-ALL-20190101.zip", {"5339", "533945", "ALL"}},
        {"lower_case", "fg-gml-533946-all-20190101.ZIP", {"5339", "533946", "all"}},
        {"feature_kind", "FG-GML-533945-RdEdg-20190101.zip", {"5339", "533945", "RdE"}},
        {"short", "FG-GML-5339", {"5339", "5339", ""}},
        {"shorter", "FG-GML", {"", "", ""}},
    };
    for (const auto& c : archives) {
        const gmlharvest::GmlArchiveName got = gmlharvest::ParseGmlArchiveName(c.archive);
        EXPECT_EQ(got.mesh1, c.parts.mesh1) << c.name;
        EXPECT_EQ(got.mesh2, c.parts.mesh2) << c.name;
        EXPECT_EQ(got.kind, c.parts.kind) << c.name;
    }
    // The word becomes a folder name below D, so the empty word, a word of dots and one with a
    // slash must not count as plain. GmlFeatureWord still returns the dots and the slash
    // unchanged, so a caller has to ask IsPlainGmlName before it builds a path.
    static const struct {
        const char* name;
        const char* file;
        const char* word;
        bool plain;
    } files[] = {
        {"agency_name", "FG-GML-533945-RdEdg-20190101-0001.xml", "RdEdg", true},
        {"one_letter", "FG-GML-533945-W-20190101-0001.xml", "W", true},
        {"thirty_two", "FG-GML-533945--20190101-0001.xml", "", false},
        {"short", "a.xml", "", false},
        {"dots", "FG-GML-533945-..-20190101-0001.xml", "..", false},
        {"slash", "FG-GML-533945-a/b-20190101-0001.xml", "a/b", false},
    };
    for (const auto& c : files) {
        EXPECT_EQ(gmlharvest::GmlFeatureWord(c.file), c.word) << c.name;
        // Asks about the expected word and not the parsed one, so a parsing error does not also
        // show up as a failure of this check.
        EXPECT_EQ(gmlharvest::IsPlainGmlName(c.word), c.plain) << c.name;
    }
    EXPECT_EQ(gmlharvest::GmlOutputLayers().size(), 24u);
    // The type numbers run from 0 to 23, matching the 24 layers; 24 is the first number past the
    // end and must give an empty name.
    EXPECT_EQ(gmlharvest::FeatureTypeName(0), "Cstline");
    EXPECT_EQ(gmlharvest::FeatureTypeName(23), "RdCompt");
    EXPECT_EQ(gmlharvest::FeatureTypeName(24), "");
}

TEST(RunGmlHarvestJob, AllArchiveBuildsTheLayerTreeAndRerunsKeepTheCounts)
{
    HarvestRun run;
    run.ZipFixtures("FG-GML-533945-ALL-20190101.zip", "533945", kWords);
    const auto outcome = run.Run({"FG-GML-533945-ALL-20190101.zip"});
    // Stops the test here on failure, since everything below compares against the output of this
    // run; the problems are printed to show the cause.
    ASSERT_EQ(outcome.result, GmlHarvestResult::Complete) << Joined(outcome.problems);

    const std::vector<std::string> layers = {"AdmArea", "Cntr", "Cntr100", "RdCompt", "RdEdg",
                                             "RdEdgB",  "RailCL", "RailCLB", "SakuDou"};
    std::vector<std::string> shapes;
    for (const std::string& layer : layers)
        shapes.push_back(layer + "/5339/533945.shp");
    // The list above is not in byte order, as RailCL comes before RdCompt there, while Found
    // returns a sorted list.
    std::sort(shapes.begin(), shapes.end());
    EXPECT_EQ(run.Found(".shp"), shapes);
    for (const std::string& shape : shapes) {
        const std::string base = (run.D() / shape).string();
        // Dropping three characters removes shp and keeps the dot, so another extension can be put
        // in its place.
        EXPECT_TRUE(fs::exists(base.substr(0, base.size() - 3) + "qix")) << shape;
        const QString prj = QString::fromStdString(base.substr(0, base.size() - 3) + "prj");
        EXPECT_EQ(ToolOutput("gdalsrsinfo", {"-e", prj}).contains("EPSG:6668"), true) << shape;
    }

    // The same files converted alone give the same counts.
    QTemporaryDir alone;
    std::map<std::string, int> expected;
    gmlharvest::GmlFeatureConverter converter;
    // Walks the member table because several members can read the same element. Each one that
    // matches is converted into its own set named after info.name, while info.element chooses the
    // fixture. The keys are then written in the layout of the run's output so that both maps can
    // be compared whole.
    for (const gmlharvest::GmlMemberInfo& info : gmlharvest::GmlMembers()) {
        const QString word = info.element;
        if (!kWords.contains(word))
            continue;
        const std::string shp = alone.filePath(QString(info.name) + ".shp").toStdString();
        ASSERT_EQ(converter.Convert(info.member, Fixture((word + ".xml").toUtf8()).toStdString(), shp), 1);
        expected[std::string(info.name) + "/5339/533945.shp"] = OgrCount(shp);
    }
    const std::map<std::string, int> first = Counts(run);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(first.at("RdCompt/5339/533945.shp"), 2) << "the hidden compartment line is left out";

    // A second run of the ALL archive clears first: every count stays, RdCompt too.
    ASSERT_EQ(run.Run({"FG-GML-533945-ALL-20190101.zip"}).result, GmlHarvestResult::Complete);
    EXPECT_EQ(Counts(run), first);

    // Another kind of the same mesh appends, deletes nothing, and leaves the index as it was.
    const fs::path qix = run.D() / "RdEdg/5339/533945.qix";
    // Taken before the append so that the last check can tell an untouched index from one that was
    // rebuilt.
    const auto qixTime = fs::last_write_time(qix);
    run.ZipFixtures("FG-GML-533945-RdEdg-20190101.zip", "533945", {"RdEdg"});
    ASSERT_EQ(run.Run({"FG-GML-533945-RdEdg-20190101.zip"}).result, GmlHarvestResult::Complete);
    std::map<std::string, int> appended = first;
    // The same fixture is added to what the ALL archive wrote, so both layers fed by RdEdg hold
    // twice their records. Comparing the whole map also shows that the other seven layers kept
    // theirs.
    appended["RdEdg/5339/533945.shp"] *= 2;
    appended["RdEdgB/5339/533945.shp"] *= 2;
    EXPECT_EQ(Counts(run), appended);
    EXPECT_EQ(fs::last_write_time(qix), qixTime);
}

TEST(RunGmlHarvestJob, MeshesMeetInOneFolderAndUnknownWordsOnlyMakeTheirFolder)
{
    HarvestRun run;
    run.ZipFixtures("FG-GML-533945-ALL-20190101.zip", "533945", {"AdmArea"});
    // The DEMPt entry carries GCP content, yet no GCP set may appear: the word in the name decides
    // what is converted, not the elements inside. The name a.xml is too short to hold a word and
    // is passed over. Neither counts as a problem as long as the archive also holds a file that is
    // converted, so the run is still Complete.
    run.Zip("FG-GML-533946-ALL-20190101.zip", {{"FG-GML-533946-AdmArea-20190101-0001.xml", Fixture("AdmArea.xml")},
                                               {"FG-GML-533946-DEMPt-20190101-0001.xml", Fixture("GCP.xml")},
                                               {"a.xml", Fixture("GCP.xml")}});
    const auto outcome = run.Run({"FG-GML-533945-ALL-20190101.zip", "FG-GML-533946-ALL-20190101.zip"});
    ASSERT_EQ(outcome.result, GmlHarvestResult::Complete) << Joined(outcome.problems);
    EXPECT_EQ(run.Found(".shp"), (std::vector<std::string>{"AdmArea/5339/533945.shp", "AdmArea/5339/533946.shp"}));
    EXPECT_TRUE(fs::is_directory(run.D() / "DEMPt/5339"));
    EXPECT_TRUE(fs::is_empty(run.D() / "DEMPt/5339"));
    EXPECT_EQ(run.WorkFolder(), std::vector<std::string>{"keep.txt"});
}

TEST(RunGmlHarvestJob, HostileEntriesAndNamesWriteNothingOutside)
{
    HarvestRun run;
    // The first name climbs out of the folder, the second has dots as its word, and the third is
    // ordinary. The third must still be converted, so a refused entry does not end its archive.
    run.Zip("FG-GML-533945-ALL-20190101.zip", {{"../../evil.xml", Fixture("GCP.xml")},
                                               {"FG-GML-533945-..-20190101-0001.xml", Fixture("GCP.xml")},
                                               {"FG-GML-533945-GCP-20190101-0001.xml", Fixture("GCP.xml")}});
    // Here the archive name itself is the case: the four characters used as the outer mesh folder
    // are all dots. Its entry has an ordinary name, so a missing GCP set for it shows that the
    // archive was refused as a whole.
    run.ZipFixtures("FG-GML-....45-ALL-20190101.zip", "533946", {"GCP"});
    const auto outcome = run.Run({"FG-GML-533945-ALL-20190101.zip", "FG-GML-....45-ALL-20190101.zip"});
    EXPECT_EQ(outcome.result, GmlHarvestResult::Problems);
    const std::string text = Joined(outcome.problems);
    // The refused names must appear in the problems as they were stored, so a user can find them
    // in the archive.
    EXPECT_NE(text.find("../../evil.xml"), std::string::npos) << text;
    EXPECT_NE(text.find("FG-GML-533945-..-20190101-0001.xml"), std::string::npos) << text;
    EXPECT_NE(text.find("FG-GML-....45-ALL-20190101.zip"), std::string::npos) << text;

    EXPECT_EQ(run.Found(".shp"), std::vector<std::string>{"GCP/5339/533945.shp"});
    std::vector<std::string> outside;
    for (const auto& entry : fs::recursive_directory_iterator(run.Root())) {
        const std::string path = fs::relative(entry.path(), run.Root()).string();
        // rfind with position 0 tests just the start of the path, so the src and D trees are left
        // out and what remains is the work folder and anything stray in the root.
        if (path.rfind("src", 0) != 0 && path.rfind("D", 0) != 0)
            outside.push_back(path);
    }
    EXPECT_EQ(outside, (std::vector<std::string>{"work", "work/keep.txt"}));
    // Two steps up from the work folder itself ends beside the test root, where the loop above
    // does not look. Two steps up from a folder inside work would end in the root, which the loop
    // covers.
    EXPECT_FALSE(fs::exists(run.Root().parent_path() / "evil.xml"));
}

// An existing AdmArea set of the mesh whose table lacks the schema's fields.
void MakeForeignAdmArea(const HarvestRun& run)
{
    fs::create_directories(run.D() / "AdmArea/5339");
    // One record and no fields. An archive of a kind other than ALL does not clear this set, so
    // the converter has to append to a table that lacks its columns and fails.
    shapefixture::MakePoints((run.D() / "AdmArea/5339/533945.shp").string(), 1, 0.0, {}, SHPT_POLYGON);
}

// The archive's kind is AdmArea, so the foreign set stays in place and its first entry fails.
// RdEdg in the same archive and mesh 533946 in the next would both leave sets if the run went on,
// so their absence proves that it stopped. Failed is the result for such a stop, while Problems is
// used for runs that carry on.
TEST(RunGmlHarvestJob, FailingConverterStopsTheRunAndIsNamed)
{
    HarvestRun run;
    MakeForeignAdmArea(run);
    run.ZipFixtures("FG-GML-533945-AdmArea-20190101.zip", "533945", {"AdmArea", "RdEdg"});
    run.ZipFixtures("FG-GML-533946-ALL-20190101.zip", "533946", {"AdmArea"});
    const auto outcome = run.Run({"FG-GML-533945-AdmArea-20190101.zip", "FG-GML-533946-ALL-20190101.zip"});
    EXPECT_EQ(outcome.result, GmlHarvestResult::Failed);
    const std::string message = gmlharvest::GmlHarvestEndMessage(outcome);
    // The text looked for is the success message, which must not appear after a failure.
    EXPECT_EQ(message.find("変換が終了しました。"), std::string::npos);
    EXPECT_NE(message.find("FG-GML-533945-AdmArea-20190101-0001.xml"), std::string::npos) << message;
    EXPECT_NE(message.find("FG-GML-533945-AdmArea-20190101.zip"), std::string::npos) << message;
    EXPECT_EQ(run.Found(".shp"), std::vector<std::string>{"AdmArea/5339/533945.shp"})
        << "neither the rest of the archive nor the next one is converted";
    EXPECT_EQ(OgrCount(run.D() / "AdmArea/5339/533945.shp"), 1) << "the set is left as it was";
    EXPECT_EQ(run.WorkFolder(), std::vector<std::string>{"keep.txt"});
}

// Keeps the full content of each file, so a comparison finds changes that leave the record count
// alone. A file that cannot be opened is left out and then shows up as a missing name.
std::map<std::string, QByteArray> FilesBelow(const fs::path& root)
{
    std::map<std::string, QByteArray> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        QFile file(QString::fromStdString(entry.path().string()));
        if (file.open(QIODevice::ReadOnly))
            files[fs::relative(entry.path(), root).string()] = file.readAll();
    }
    return files;
}

// An appending archive whose second file meets a full disk leaves every set
// as it was before the archive, the records its first file appended
// included: a rerun with room again must not add them twice.
TEST(RunGmlHarvestJob, AnAppendThatFailsPartWayLeavesEverySetAsItWas)
{
    HarvestRun run;
    run.ZipFixtures("FG-GML-533945-ALL-20190101.zip", "533945", {"Cntr"});
    ASSERT_EQ(run.Run({"FG-GML-533945-ALL-20190101.zip"}).result, GmlHarvestResult::Complete);
    // Taken after the ALL run and before the append; both the bytes and the counts must be the
    // same once the append has failed.
    const std::map<std::string, QByteArray> before = FilesBelow(run.D());
    const std::map<std::string, int> counts = Counts(run);

    QByteArray big = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                     "xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\">\n";
    // The numbers are chosen so that the shapes outgrow the text. One feature takes about 3,400
    // bytes of GML, so 300 make roughly 1.02 million, and the limit below lies 100,000 above that.
    // In a .shp a point takes 16 bytes, so 300 times 300 points need 1,440,000 bytes and do not
    // fit.
    for (int f = 0; f < 300; ++f) {
        big += "<Cntr gml:id=\"B" + QByteArray::number(f) + "\"><type>計曲線</type><alti>100</alti><gml:posList>";
        big += QByteArray("35.1 139.1 ").repeated(300);
        big += "</gml:posList></Cntr>\n";
    }
    big += "</Dataset>\n";
    const QString bigFile = run.Src("big.xml");
    QFile out(bigFile);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(big);
    // Closing flushes the data; the archive is built from this file right after, and an unflushed
    // tail would be missing from it.
    out.close();
    // The small fixture comes first so that its records are already appended when the second file
    // fails. Undoing only the failing file would leave them behind.
    run.Zip("FG-GML-533945-Cntr-20190102.zip", {{"FG-GML-533945-Cntr-20190102-0001.xml", Fixture("Cntr.xml")},
                                                 {"FG-GML-533945-Cntr-20190102-0002.xml", bigFile}});

    gmlharvest::GmlHarvestOutcome outcome;
    // Room for the extracted file, not for its shapes.
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(static_cast<std::uint64_t>(big.size()) + 100000,
                                                     [&] { outcome = run.Run({"FG-GML-533945-Cntr-20190102.zip"}); }));
    EXPECT_EQ(outcome.result, GmlHarvestResult::Failed);
    const std::string message = gmlharvest::GmlHarvestEndMessage(outcome);
    EXPECT_NE(message.find("FG-GML-533945-Cntr-20190102-0002.xml"), std::string::npos) << message;
    // The first phrase says that the output was put back to its state before the append; the one
    // below would say that it could not be.
    EXPECT_NE(message.find("追記する前の状態に戻しました"), std::string::npos) << message;
    EXPECT_EQ(message.find("戻せません"), std::string::npos) << message;
    const std::map<std::string, QByteArray> after = FilesBelow(run.D());
    std::vector<std::string> names, namesBefore;
    for (const auto& [name, bytes] : after)
        names.push_back(name);
    for (const auto& [name, bytes] : before)
        namesBefore.push_back(name);
    // The names are compared before the contents, so a leftover backup copy or a lost file is
    // reported as such and not as a change of bytes.
    EXPECT_EQ(names, namesBefore) << "no copy is left behind, no file is missing";
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name;
    EXPECT_EQ(Counts(run), counts);

    // With room again the archive appends once.
    ASSERT_EQ(run.Run({"FG-GML-533945-Cntr-20190102.zip"}).result, GmlHarvestResult::Complete);
    // With c records from the ALL archive, the append adds c from the fixture and 300 from the
    // large file, so the total is 2c + 300. Had the failed attempt left its first file behind, it
    // would be 3c + 300.
    EXPECT_EQ(OgrCount(run.D() / "Cntr/5339/533945.shp"), counts.at("Cntr/5339/533945.shp") * 2 + 300);
}

TEST(RunGmlHarvestJob, GmlCutShortInsideAWholeArchiveIsNamedAndNeverASuccess)
{
    HarvestRun run;
    QFile whole(Fixture("RdEdg.xml"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = run.Src("cut.xml");
    QFile part(cut);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    // Multiplies before dividing, since 2 / 3 on its own is 0 in integer arithmetic. The zip is
    // built from the shortened file and is itself intact, so unpacking succeeds and the damage can
    // only be noticed while reading the GML.
    part.write(bytes.left(bytes.size() * 2 / 3));
    part.close();
    run.Zip("FG-GML-533945-RdEdg-20190101.zip", {{"FG-GML-533945-RdEdg-20190101-0001.xml", cut}});
    const auto outcome = run.Run({"FG-GML-533945-RdEdg-20190101.zip"});
    EXPECT_NE(outcome.result, GmlHarvestResult::Complete);
    const std::string message = gmlharvest::GmlHarvestEndMessage(outcome);
    EXPECT_EQ(message.find("変換が終了しました。"), std::string::npos) << message;
    EXPECT_NE(message.find("FG-GML-533945-RdEdg-20190101-0001.xml"), std::string::npos) << message;
    // The phrase says that the file breaks off partway, so the user learns the cause and not just
    // the name.
    EXPECT_NE(message.find("途中で切れている"), std::string::npos) << message;
}

// An ALL archive normally clears its mesh before converting. The foreign set of 533945 must
// survive here, which shows that the archive has to be readable before anything is deleted. The
// second archive is still converted, so a bad archive is a problem and not a stop.
TEST(RunGmlHarvestJob, UnreadableArchiveIsNamedAndClearsNothing)
{
    HarvestRun run;
    MakeForeignAdmArea(run);
    std::ofstream(run.Src("FG-GML-533945-ALL-20190101.zip").toStdString()) << "not a zip";
    run.ZipFixtures("FG-GML-533946-ALL-20190101.zip", "533946", {"AdmArea"});
    const auto outcome = run.Run({"FG-GML-533945-ALL-20190101.zip", "FG-GML-533946-ALL-20190101.zip"});
    EXPECT_EQ(outcome.result, GmlHarvestResult::Problems);
    // An assertion that ends the test, because the next line reads the first element.
    ASSERT_EQ(outcome.problems.size(), 1u);
    EXPECT_NE(outcome.problems[0].find("FG-GML-533945-ALL-20190101.zip"), std::string::npos) << outcome.problems[0];
    EXPECT_EQ(run.Found(".shp"), (std::vector<std::string>{"AdmArea/5339/533945.shp", "AdmArea/5339/533946.shp"}));
}

TEST(RunGmlHarvestJob, CancelInTheSecondArchiveReadsNoFurther)
{
    HarvestRun run;
    const QStringList zips = {"FG-GML-533945-ALL-20190101.zip", "FG-GML-533946-ALL-20190101.zip",
                              "FG-GML-533947-ALL-20190101.zip"};
    for (const QString& zip : zips)
        run.ZipFixtures(zip, zip.mid(7, 6), {"AdmArea", "RdEdg"});
    // The text is the progress line for archive 2 of 3, so the cancel is set when that archive
    // begins. Its first file, AdmArea, is still finished, while its RdEdg is not started.
    const auto outcome = run.Run(zips, TestReporter(QStringLiteral("変換状況: 2/3")));
    EXPECT_EQ(outcome.result, GmlHarvestResult::Cancelled);
    EXPECT_EQ(gmlharvest::GmlHarvestEndMessage(outcome), "ユーザーがキャンセルしました。");
    EXPECT_EQ(run.Found(".shp"), (std::vector<std::string>{"AdmArea/5339/533945.shp", "AdmArea/5339/533946.shp",
                                                           "RdEdg/5339/533945.shp", "RdEdgB/5339/533945.shp"}))
        << "archive 2 stops after its current file; archive 3 is not read";
    EXPECT_EQ(run.Found(".qix"), (std::vector<std::string>{"AdmArea/5339/533945.qix", "RdEdg/5339/533945.qix",
                                                           "RdEdgB/5339/533945.qix"}))
        << "the cancelled archive gets no index step";
    // A cancelled run has to clear its own files from the work folder just as a complete one does.
    EXPECT_EQ(run.WorkFolder(), std::vector<std::string>{"keep.txt"});
}

// A GML file in src/ of features of `element`, one per {type, name}.
QString WriteFeatures(const HarvestRun& run, const QString& file, const QString& element,
                      const std::vector<std::pair<QString, QString>>& features)
{
    // The type and name go into the XML without escaping, so callers must not pass characters such
    // as an ampersand or a less-than sign.
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                      "xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\" gml:id=\"D\">\n";
    int id = 0;
    for (const auto& [type, name] : features) {
        // Each feature gets its own id, K1, K2 and so on. The first and last of the four points
        // are equal, so the same text serves as a closed ring for areas and as a line for edges.
        text += "<" + element.toUtf8() + " gml:id=\"K" + QByteArray::number(++id) + "\"><type>" + type.toUtf8() +
                "</type><name>" + name.toUtf8() + "</name><vis>表示</vis><admCode>01101</admCode>"
                "<gml:posList>35.5 139.25 35.5 139.5 35.75 139.5 35.5 139.25</gml:posList></" + element.toUtf8() +
                ">\n";
    }
    text += "</Dataset>\n";
    const QString path = run.Src(file);
    QFile out(path);
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one. The file is closed when out is destroyed on return, before the caller
    // packs it.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    return path;
}

// The 名称 values of the set as ogrinfo shows them (decoded by its .cpg).
std::vector<std::string> OgrNames(const fs::path& shp)
{
    const QString out =
        QString::fromUtf8(ToolOutput("ogrinfo", {"-al", "-q", QString::fromStdString(shp.string())}));
    std::vector<std::string> names;
    // Captures up to the end of the line, one match per record in record order, so a test can
    // check both the values and their sequence.
    QRegularExpressionMatchIterator it = QRegularExpression("名称 \\(String\\) = ([^\\n]*)").globalMatch(out);
    while (it.hasNext())
        names.push_back(it.next().captured(1).toStdString());
    return names;
}

// A run that cut names to their field names the set, the field and the
// records among its problems and never ends with the success text; the
// names are kept up to the width. A set an appending archive turns UTF-8
// counts the earlier names the widened field still cannot hold.
TEST(RunGmlHarvestJob, NamesCutToTheirFieldAreNamedAndNeverASuccess)
{
    const QString full = QString::fromUtf8("あ").repeated(25); // the field's 50 bytes in CP932
    // Half-width kana take one byte each in CP932, so 50 of them just fill the field, but three
    // each in UTF-8, where they would need 150.
    const QString kana = QString::fromUtf8("ｱ").repeated(50);
    // The first character does not exist in CP932, so appending this name forces the set over to
    // UTF-8. The kana name stored earlier then no longer fits: 25 characters, 75 bytes, are kept,
    // and that older record is the one counted as cut.
    const QString yoshino = QString::fromUtf8("𠮷野町");
    const struct {
        const char* name;
        std::vector<QString> before; // names of an earlier ALL archive; none: no such archive
        std::vector<QString> names;  // of the archive checked, ALL when nothing came before
        int cut;                     // records named as cut; 0: the success text
        std::vector<QString> kept;   // every 名称 of the set afterwards
    } cases[] = {
        {"names that fit", {}, {full, "札幌市"}, 0, {full, "札幌市"}},
        {"two names too long", {}, {full + "あ", "札幌市", full + "いいい"}, 2, {full, "札幌市", full}},
        {"a set an append turns UTF-8", {kana}, {yoshino}, 1, {kana.left(25), yoshino}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HarvestRun run;
        // Packs the names as one AdmArea file into an archive of the given kind and returns the
        // archive's name, ready for Run. The kind is also part of the GML file's name, so the two
        // archives of one case do not overwrite each other's source.
        const auto archive = [&](const QString& kind, const std::vector<QString>& names) {
            std::vector<std::pair<QString, QString>> features;
            for (const QString& name : names)
                features.push_back({"町丁・字等", name});
            const QString zip = "FG-GML-533945-" + kind + "-20190101.zip";
            run.Zip(zip, {{"FG-GML-533945-AdmArea-20190101-0001.xml", WriteFeatures(run, kind + ".xml", "AdmArea", features)}});
            return zip;
        };
        if (!row.before.empty()) {
            const auto first = run.Run({archive("ALL", row.before)});
            ASSERT_EQ(first.result, GmlHarvestResult::Complete) << Joined(first.problems);
        }
        // When names came before, the checked archive must not be ALL, because that would clear
        // the set and leave nothing to widen.
        const auto outcome = run.Run({archive(row.before.empty() ? "ALL" : "AdmArea", row.names)});
        const std::string message = gmlharvest::GmlHarvestEndMessage(outcome);
        const fs::path shp = run.D() / "AdmArea/5339/533945.shp";
        if (row.cut == 0) {
            EXPECT_EQ(outcome.result, GmlHarvestResult::Complete) << message;
            EXPECT_EQ(message, "変換が終了しました。");
        } else {
            EXPECT_EQ(outcome.result, GmlHarvestResult::Problems) << message;
            EXPECT_EQ(message.rfind("変換を終えましたが", 0), 0u) << message;
            // Cuts are gathered per set and field: the second case shortens two records but must
            // give one problem line with the count 2.
            ASSERT_EQ(outcome.problems.size(), 1u) << message;
            const std::string& line = outcome.problems[0];
            EXPECT_NE(line.find("「" + shp.string() + "」"), std::string::npos) << line;
            EXPECT_NE(line.find("「名称」"), std::string::npos) << line;
            // The leading space keeps a count of 2 from matching inside a larger number such as
            // 12.
            EXPECT_NE(line.find(" " + std::to_string(row.cut) + " 件"), std::string::npos) << line;
        }
        std::vector<std::string> kept;
        for (const QString& name : row.kept)
            kept.push_back(name.toStdString());
        EXPECT_EQ(OgrNames(shp), kept);
    }
}

// The names an appending archive cut are not named once its failure put
// the sets back: the set that held them is gone.
TEST(RunGmlHarvestJob, CutsOfAnAppendPutBackAreNotNamed)
{
    HarvestRun run;
    MakeForeignAdmArea(run);
    const QString longType = QString::fromUtf8("道").repeated(20);
    // The order of entries matters: RdEdg is converted first and has its long type cut, then
    // AdmArea fails on the foreign table and the whole archive is undone.
    run.Zip("FG-GML-533945-RdEdg-20190101.zip",
            {{"FG-GML-533945-RdEdg-20190101-0001.xml", WriteFeatures(run, "rd.xml", "RdEdg", {{longType, ""}})},
             {"FG-GML-533945-AdmArea-20190101-0001.xml", WriteFeatures(run, "adm.xml", "AdmArea", {{"町", "札幌市"}})}});
    const auto outcome = run.Run({"FG-GML-533945-RdEdg-20190101.zip"});
    EXPECT_EQ(outcome.result, GmlHarvestResult::Failed);
    const std::string message = gmlharvest::GmlHarvestEndMessage(outcome);
    EXPECT_NE(message.find("の追記を取り消し、出力を追記する前の状態に戻しました"), std::string::npos) << message;
    EXPECT_EQ(message.find("戻せません"), std::string::npos) << message;
    // The phrase belongs to the notice about shortened values, which would point the user to a set
    // that no longer exists.
    EXPECT_EQ(message.find("切り詰め"), std::string::npos) << message;
    // RdEdg had no set before this archive, so putting things back means removing the new one
    // entirely; just the foreign set remains.
    EXPECT_EQ(run.Found(".shp"), std::vector<std::string>{"AdmArea/5339/533945.shp"});
}

TEST(RunGmlHarvestJob, EmptyRunListIsACompleteRunThatMakesNothing)
{
    HarvestRun run;
    EXPECT_EQ(run.Run({}).result, GmlHarvestResult::Complete);
    // D holds nothing at all, so a run without problems leaves no log file either.
    EXPECT_TRUE(fs::is_empty(run.D()));
    EXPECT_EQ(run.WorkFolder(), std::vector<std::string>{"keep.txt"});
}

TEST(RunGmlHarvestJob, ArchivesWithNothingToConvertAreNamedAndNeverASuccess)
{
    HarvestRun run;
    const QString readme = QString::fromStdString((run.Root() / "readme.txt").string());
    // Written to the root because it only serves as content for the archive.
    std::ofstream(readme.toStdString()) << "no data";
    run.Zip("FG-GML-533945-ALL-20190101.zip", {{"readme.txt", readme}});
    // An unknown word is passed over quietly when something else in the archive is converted, but
    // here it is the only file, so the archive has to be named as having given nothing.
    run.Zip("FG-GML-533946-ALL-20190101.zip", {{"FG-GML-533946-Unknown-20190101-0001.xml", Fixture("GCP.xml")}});
    run.ZipFixtures("FG-GML-533947-ALL-20190101.zip", "533947", {"GCP"});
    std::string bytes;
    {
        std::ifstream in(run.Src("FG-GML-533947-ALL-20190101.zip").toStdString(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Half of a good archive's bytes under another mesh. A zip keeps its directory at the end, so
    // the cut loses it although the start of the file still looks like a zip.
    std::ofstream(run.Src("FG-GML-533948-ALL-20190101.zip").toStdString(), std::ios::binary)
        << bytes.substr(0, bytes.size() / 2);
    static const struct {
        const char* name;
        const char* archive;
    } cases[] = {
        {"an archive without GML", "FG-GML-533945-ALL-20190101.zip"},
        {"GML of no kind converted", "FG-GML-533946-ALL-20190101.zip"},
        {"an archive cut short", "FG-GML-533948-ALL-20190101.zip"},
    };
    for (const auto& c : cases) {
        const auto outcome = run.Run({c.archive});
        EXPECT_EQ(outcome.result, GmlHarvestResult::Problems) << c.name;
        // The cases share one output folder, and this count belongs to the single run, so an
        // earlier case cannot affect it.
        EXPECT_EQ(outcome.convertedFiles, 0) << c.name;
        const std::string text = gmlharvest::GmlHarvestEndMessage(outcome);
        // With nothing converted the message must open by saying so, not with the wording for a
        // finished run that had problems.
        EXPECT_EQ(text.rfind("何も変換しませんでした。", 0), 0u) << c.name << ": " << text;
        EXPECT_NE(text.find(c.archive), std::string::npos) << c.name << ": " << text;
    }
    // One good archive changes the opening of the message to that of a finished run, but the empty
    // archive still keeps the result from being Complete.
    const auto withGood = run.Run({"FG-GML-533945-ALL-20190101.zip", "FG-GML-533947-ALL-20190101.zip"});
    EXPECT_EQ(withGood.result, GmlHarvestResult::Problems);
    EXPECT_EQ(withGood.convertedFiles, 1);
    EXPECT_EQ(gmlharvest::GmlHarvestEndMessage(withGood).rfind("変換を終えましたが", 0), 0u);
}

TEST(RunGmlHarvestJob, ManyProblemsShowTheirCountAndGoWholeToALogBesideTheOutput)
{
    HarvestRun run;
    QStringList zips;
    for (int i = 0; i < 30; ++i) {
        // Adding 10 keeps the last part at two digits, so the codes run from 533910 to 533939 and
        // each name has a full six-digit mesh.
        const QString zip = QString("FG-GML-5339%1-ALL-20190101.zip").arg(10 + i);
        std::ofstream(run.Src(zip).toStdString()) << "not a zip";
        zips << zip;
    }
    const auto outcome = run.Run(zips);
    ASSERT_EQ(outcome.problems.size(), 30u);
    const std::string text = gmlharvest::GmlHarvestEndMessage(outcome);
    const fs::path log = run.D() / gmlharvest::kGmlHarvestLogName;
    EXPECT_NE(text.find("30 件"), std::string::npos) << text;
    EXPECT_NE(text.find(log.string()), std::string::npos) << text;
    // Twelve line breaks for thirty problems: the message shows a limited part, which keeps it
    // readable in a dialog, and gives the total and the path of the log for the rest.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 10 + 1) << text;
    // Read in binary so that the leading bytes and the line ends are checked exactly as they were
    // written.
    std::ifstream in(log, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // The log must start with the UTF-8 byte order mark, which lets editors recognise the encoding
    // of the Japanese text.
    EXPECT_EQ(written.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(written.find("FG-GML-533939-ALL-20190101.zip"), std::string::npos) << "the last problem too";
    // One line per problem, the last one ended as well, so the thirty line breaks show that
    // nothing was dropped.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 30);
}

} // namespace

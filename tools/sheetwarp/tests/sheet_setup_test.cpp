// The program's side of the converter: the line reader, index files and
// their scale, the colour tables, the settings and batch files, and the job
// runner's order of lists and its outcome.
#include "tools/sheetwarp/csv_file.h"
#include "tools/sheetwarp/sheet_colours.h"
#include "tools/sheetwarp/sheet_index.h"
#include "tools/sheetwarp/sheet_job_runner.h"
#include "tools/sheetwarp/sheet_texts.h"
#include "tools/sheetwarp/sheetwarp_settings.h"

#include "tools/sheetwarp/tests/sheet_fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace sheetwarp {
namespace {

using conversion_test::RecordingReporter;
using namespace sheetwarp_test;

// A text file written in CP932 from UTF-8 lines.
void WriteCp932(const QString& path, const std::vector<std::string>& lines)
{
    // The stream does not create folders, and without the parent folder the writes would be lost
    // without an error.
    QDir().mkpath(QFileInfo(path).path());
    std::ofstream out(path.toStdString(), std::ios::binary);
    for (const std::string& line : lines) {
        const QByteArray cp932 = ToolOutput("iconv", {"-f", "UTF-8", "-t", "CP932"}, {.input = QByteArray::fromStdString(line)});
        out << cp932.toStdString() << "\r\n";
    }
}

// Makes an empty file, enough where only its existence counts. A failed ASSERT leaves this helper
// but not the calling test.
void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(CCsvFile, SplitsAtEveryCommaAndKeepsQuotes)
{
    CCsvFile csv;
    // The records are three fields with an empty one in the middle, three with an empty one at the
    // end, two with a quote mark in each, one ended by CR LF, then an empty line with text after
    // it.
    csv.OpenText("a,,b\na,b,\n\"x,y\"\n533946\r\n\nafter\n");
    ASSERT_TRUE(csv.ReadRecord());
    ASSERT_EQ(csv.FieldCount(), 3);
    std::string text = "unchanged";
    EXPECT_TRUE(csv.GetString(1, text));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(csv.ReadRecord());
    ASSERT_EQ(csv.FieldCount(), 3);
    // Index 3 is one past the last field: a number reads as 0, while GetString returns false and
    // leaves the target as it was. An empty field that exists, as in the first record, gives true
    // and an empty string.
    EXPECT_EQ(csv.GetInt(3), 0);
    text = "unchanged";
    EXPECT_FALSE(csv.GetString(3, text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_FALSE(csv.GetString(-1, text));
    ASSERT_TRUE(csv.ReadRecord());
    ASSERT_EQ(csv.FieldCount(), 2);
    EXPECT_TRUE(csv.GetString(0, text));
    EXPECT_EQ(text, "\"x");
    ASSERT_TRUE(csv.ReadRecord());
    char buffer[8];
    // Filled with 'z' so that the comparison below holds only if GetChars writes the terminator
    // itself. The limit of 3 doesn't count that terminator, so a buffer needs one byte more than
    // the limit.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(csv.GetChars(0, buffer, 3), 3);
    EXPECT_STREQ(buffer, "533");
    EXPECT_EQ(csv.GetInt(0), 533946);
    EXPECT_EQ(csv.GetDouble(0), 533946.0);
    // A field that does not exist copies nothing, not even a terminator: the buffer keeps "533".
    EXPECT_EQ(csv.GetChars(1, buffer, 3), 0);
    EXPECT_STREQ(buffer, "533");
    EXPECT_FALSE(csv.ReadRecord()) << "an empty line ends the reading";
    EXPECT_EQ(csv.FieldCount(), 0);
}

// Gives each test an empty temporary folder of its own, which is deleted with the fixture. P and S
// turn a relative name into a full path there, for Qt and for the converter's std::string
// interfaces.
class SheetFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language outlasts a test, and some tests here switch to Japanese, so each one starts
        // by setting it.
        SetSheetwarpLanguage(kLanguageEnglish);
        ASSERT_TRUE(dir_.isValid());
    }
    QString P(const QString& relative) const { return dir_.filePath(relative); }
    std::string S(const QString& relative) const { return P(relative).toStdString(); }
    QTemporaryDir dir_;
};

TEST_F(SheetFolder, IndexPriorityAndScale)
{
    // header field 5 the islands flag: 1:50,000.
    WriteCp932(P("both/KANRI2K.CSV"), {"a,b,c,d,e,北方四島ﾌﾗｸﾞ", "0533946,東京,x"});
    WriteCp932(P("both/KANRI.CSV"), {"h", "5339,x"});
    WriteCp932(P("all/KANRI2KT.CSV"), {"h", "1,53394611"});
    WriteCp932(P("all/KANRI2K.CSV"), {"h", "53394611,x"});
    WriteCp932(P("tokyo/KANRI.CSV"), {"h", "5339,x"});
    WriteCp932(P("big/kanri.csv"), {"h", "533946,x"});
    WriteCp932(P("case/Kanri2KT.Csv"), {"h", "1,53394611"});
    // KANRI2KT goes before KANRI2K, and KANRI2K before KANRI. Case does not matter for the match,
    // but the path comes back spelled as on disk. A folder that doesn't exist gives an empty
    // string.
    EXPECT_EQ(FindIndexFile(S("both")), S("both/KANRI2K.CSV"));
    EXPECT_EQ(FindIndexFile(S("all")), S("all/KANRI2KT.CSV"));
    EXPECT_EQ(FindIndexFile(S("case")), S("case/Kanri2KT.Csv"));
    EXPECT_EQ(FindIndexFile(S("none")), "");

    // The scale is in thousands. KANRI2KZ gives 200 by its name alone, as no such file is written
    // here. The two KANRI lists differ in their first number: 5339 gives 200 and 533946 gives 25.
    // Job mode 1 goes with KANRI2KT, and geodetic is 1 where only the Tokyo choice is enabled.
    // Both choices are enabled just for the folder that holds KANRI2K and KANRI side by side.
    const struct {
        const char* path;
        int scale, jobMode, geodetic;
        bool jgd, tokyo;
    } cases[] = {
        {"both/KANRI2K.CSV", 50, 0, 0, true, true},
        {"all/KANRI2KT.CSV", 25, 1, 0, true, false},
        {"case/Kanri2KT.Csv", 25, 1, 0, true, false},
        {"x/KANRI2KZ.CSV", 200, 0, 0, true, false},
        {"tokyo/KANRI.CSV", 200, 0, 1, false, true},
        {"big/kanri.csv", 25, 0, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const IndexScale r = DetectIndexScale(S(c.path));
        EXPECT_EQ(r.scale, c.scale);
        EXPECT_EQ(r.jobMode, c.jobMode);
        EXPECT_EQ(r.geodetic, c.geodetic);
        EXPECT_EQ(r.jgdEnabled, c.jgd);
        EXPECT_EQ(r.tokyoEnabled, c.tokyo);
    }
    // Scale 0 tells the caller that the list could not be read.
    EXPECT_EQ(DetectIndexScale(S("none/KANRI.CSV")).scale, 0);
}

TEST_F(SheetFolder, SheetsWithImagesAndTheirNumbers)
{
    // The leading zero of 0533946 is dropped, both for the image path and for the reported number.
    // The upper-case .TIF shows that the extension is matched in either case.
    WriteCp932(P("d/KANRI2K.CSV"), {"a,b,c,d,e,北方四島ﾌﾗｸﾞ", "0533946,東京", "533945", "533944,横浜"});
    Touch(P("d/5339/533946.tif"));
    Touch(P("d/5339/533945.TIF"));
    std::vector<SheetEntry> entries;
    ASSERT_TRUE(ReadSheetEntries(S("d/KANRI2K.CSV"), 50, 0, S("d"), entries));
    ASSERT_EQ(entries.size(), 2u) << "533944 has no image";
    EXPECT_EQ(entries[0].number, "533946");
    EXPECT_EQ(entries[0].name, "東京");
    EXPECT_EQ(entries[1].number, "533945");
    EXPECT_EQ(entries[1].name, "東京") << "a line without a name keeps the previous one";

    WriteCp932(P("z/KANRI2KZ.CSV"), {"h", "5339,a,b,c,関東"});
    Touch(P("z/5339.tif"));
    // At 1:200,000 the image lies directly in the source folder and the name is the fifth field.
    // The vector still holds two entries from above, so a size of 1 also shows that the call
    // clears it first.
    ASSERT_TRUE(ReadSheetEntries(S("z/KANRI2KZ.CSV"), 200, 0, S("z"), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "関東");
    EXPECT_FALSE(ReadSheetEntries(S("z/missing.csv"), 200, 0, S("z"), entries));

    // Only the chosen numbers follow the header.
    QDir().mkpath(P("w"));
    ASSERT_TRUE(FilterSheetList(S("d/KANRI2K.CSV"), S("w/list.csv"), {"533945", "533944"}));
    const std::string filtered = ReadAll(S("w/list.csv"));
    // "533945" has no comma, so no first field to match.
    EXPECT_EQ(filtered, platform::Cp932FromQString(QStringLiteral("a,b,c,d,e,北方四島ﾌﾗｸﾞ\n533944,横浜\n")).c_str());
    EXPECT_EQ(filtered.find("0533946"), std::string::npos);
    EXPECT_FALSE(FilterSheetList(S("d/none.csv"), S("w/list.csv"), {}));
    EXPECT_EQ(ReadAll(S("w/list.csv")), filtered) << "a missing source leaves the target";
}

// The highest set bit of a pixel value picks the colour entry: 0 takes entry 0, 1 entry 1, 2 and 3
// entry 2, and so on up to entry 8 for 128 to 255. For example 5 is binary 101, its highest bit is
// the third, so it gets entry 3, green at this scale.
TEST(ColourTable, FollowsTheHighestBitOfEachValue)
{
    const ColourTables tables = ColourTables::BuiltIn();
    auto rgb = [](const RGBQUAD& q) { return std::array<int, 3>{q.rgbRed, q.rgbGreen, q.rgbBlue}; };
    const ColourTable t = BuildColourTable(tables, kModeOriginal, 25);
    const struct {
        int first, last;
        std::array<int, 3> colour;
    } ranges[] = {{0, 0, {255, 255, 255}},  {1, 1, {255, 255, 0}},   {2, 3, {0, 255, 255}},
                  {4, 7, {0, 255, 0}},      {8, 15, {128, 0, 0}},    {16, 31, {0, 0, 255}},
                  {32, 63, {128, 128, 128}}, {64, 127, {255, 255, 255}}, {128, 255, {0, 0, 0}}};
    for (const auto& r : ranges)
        for (int v = r.first; v <= r.last; ++v)
            EXPECT_EQ(rgb(t[static_cast<std::size_t>(v)]), r.colour) << v;
    EXPECT_EQ(t[1].rgbReserved, 0);

    // At 1:200,000 the rule differs: 4 alone gets the colour of layer 3, and the mixed values 5 to
    // 7 turn black.
    const ColourTable t200 = BuildColourTable(tables, kModeOriginal, 200);
    EXPECT_EQ(rgb(t200[4]), (std::array<int, 3>{0, 0, 255})) << "layer 3";
    for (int v = 5; v <= 7; ++v)
        EXPECT_EQ(rgb(t200[static_cast<std::size_t>(v)]), (std::array<int, 3>{0, 0, 0}));
    // Entry 1 of this row is 0xdcdcdc, and 0xdc is 220. In mode 5 even value 0 is black, which is
    // white in the original colours.
    EXPECT_EQ(rgb(BuildColourTable(tables, kModeBlackWhite, 50)[1]), (std::array<int, 3>{220, 220, 220}));
    EXPECT_EQ(rgb(BuildColourTable(tables, 5, 25)[0]), (std::array<int, 3>{0, 0, 0}));
    // LayerName takes no language argument, it follows the language set last.
    SetSheetwarpLanguage(kLanguageJapanese);
    EXPECT_EQ(LayerName(200, 3), QStringLiteral("水涯線、水田、湿地"));
    SetSheetwarpLanguage(kLanguageEnglish);
    EXPECT_EQ(LayerName(50, 1), QStringLiteral("Tree, Forest"));
}

TEST_F(SheetFolder, SettingsRoundTripByteForByte)
{
    SheetwarpSettings s;
    s.indexFile = S("データ/KANRI2K.CSV");
    s.scale = 50;
    s.rate = 80;
    s.margins = {1, 2, 3, 4};
    s.colourMode = 2;
    s.bitDepth = 8;
    s.fileType = 0;
    s.geodetic = 1;
    s.projectionKind = 1;
    s.zone = 54;
    ColourTables tables = ColourTables::BuiltIn();
    // One changed entry in one row shows whether the colours really pass through the file: it must
    // turn up as the sixth value of its line and again after reading, while the row for 1:25,000
    // keeps its built-in colours.
    tables.Row(kModeBlackWhite, 50)[5] = 0x123456;
    ASSERT_TRUE(WriteSettingsFile(S("Sheetwarp.ini"), s, tables));
    const std::string first = ReadAll(S("Sheetwarp.ini"));
    // Colours are written in hex with a 0x prefix, except zero, which is a plain 0.
    EXPECT_NE(first.find("BKPal,0xffffff,0xdcdcdc,0xb4b4b4,0xe6e6e6,0x3c3c3c,0x123456,0x808080,0xffffff,0\n"),
              std::string::npos);
    EXPECT_EQ(first.find("データ"), std::string::npos) << "the path is CP932";

    SheetwarpSettings read;
    ColourTables readTables = ColourTables::BuiltIn();
    ASSERT_TRUE(ReadSettingsFile(S("Sheetwarp.ini"), read, readTables));
    EXPECT_EQ(read.indexFile, s.indexFile);
    EXPECT_EQ(read.margins, s.margins);
    EXPECT_EQ(read.zone, 54);
    EXPECT_EQ(readTables.Row(kModeBlackWhite, 50)[5], 0x123456u);
    EXPECT_EQ(readTables.Row(kModeBlackWhite, 25), ColourTables::BuiltIn().Row(kModeBlackWhite, 25));
    // Writing what was read must give the same bytes. This also covers the values not compared one
    // by one, such as the rate, colour mode and bit depth.
    ASSERT_TRUE(WriteSettingsFile(S("again.ini"), read, readTables));
    EXPECT_EQ(ReadAll(S("again.ini")), first);

    // An index path of one character is refused before the target is created, so no file is left
    // behind.
    s.indexFile = "x";
    EXPECT_FALSE(WriteSettingsFile(S("short.ini"), s, tables));
    EXPECT_FALSE(QFile::exists(P("short.ini")));

    // Read by position: a missing line reads as zeros.
    WriteCp932(P("partial.ini"), {"Sheetwarp Initial Set", "KanriFileName,a", "DestMap,200"});
    // The objects still hold the earlier values, a rate of 80 among them. The zeros below show
    // that missing lines overwrite old values instead of leaving them.
    ASSERT_TRUE(ReadSettingsFile(S("partial.ini"), read, readTables));
    EXPECT_EQ(read.scale, 200);
    EXPECT_EQ(read.rate, 0);
    EXPECT_EQ(readTables.Row(kModeOriginal, 200)[0], 0u);
    EXPECT_FALSE(ReadSettingsFile(S("missing.ini"), read, readTables));
}

TEST_F(SheetFolder, BatchListEndsAtAShortFirstField)
{
    Touch(P("a/KANRI2K.CSV"));
    Touch(P("b/KANRI.CSV"));
    // A line whose index file does not exist is skipped and reading goes on. The too short "xx"
    // ends it, so the valid line after it is not taken and two lines remain.
    WriteCp932(P("Sheetwarp.csv"), {S("a/KANRI2K.CSV") + "," + S("out"), S("missing/KANRI.CSV"), S("b/KANRI.CSV"), "xx",
                                    S("a/KANRI2K.CSV")});
    std::vector<BatchLine> lines;
    ASSERT_TRUE(ReadBatchList(S("Sheetwarp.csv"), lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].indexFile, S("a/KANRI2K.CSV"));
    EXPECT_EQ(lines[0].outputFolder, S("out"));
    EXPECT_EQ(lines[1].indexFile, S("b/KANRI.CSV"));
    EXPECT_EQ(lines[1].outputFolder, "");
    EXPECT_FALSE(ReadBatchList(S("none.csv"), lines));

    SetSheetwarpLanguage(kLanguageJapanese);
    // The second call must add to the log, not replace it, hence two line ends below. The message
    // follows a tab and is stored in CP932.
    ASSERT_TRUE(AppendLogLine(S(""), QStringLiteral("変換済み")));
    ASSERT_TRUE(AppendLogLine(S(""), QStringLiteral("x")));
    SetSheetwarpLanguage(kLanguageEnglish);
    const std::string log = ReadAll(S("Sheetwarp.log"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    EXPECT_NE(log.find("\t" + platform::Cp932FromQString(QStringLiteral("変換済み")) + "\n"), std::string::npos);
    // The folder of the log must exist already; it is not created here.
    EXPECT_FALSE(AppendLogLine(S("no/such/folder"), "x"));
}

// A KANRI2KT job: the KANRI2KN list first, the KANRI2KW list only after it.
class TwoListJob : public SheetFolder {
protected:
    // Each list holds one sheet, so the presence of 533946.tif or 533944.tif in the output tells
    // which list has run. Job mode 1 reads the north and west lists; options.sheetListFile stays
    // empty. Every call writes the lists and source images anew.
    SheetJobSettings Settings()
    {
        QDir().mkpath(P("src/5339"));
        WriteList(S("KANRI2KN.CSV"), {RecordLine({"533946", "n", 139.75, 35 + 50 / 60.0, 140.0, 35 + 40 / 60.0, {}, {}})});
        WriteList(S("KANRI2KW.CSV"), {RecordLine({"533944", "w", 139.5, 35 + 50 / 60.0, 139.75, 35 + 40 / 60.0, {}, {}})});
        WriteQuadrantSheet(S("src/5339/533946.tif"));
        WriteQuadrantSheet(S("src/5339/533944.tif"));
        SheetJobSettings s;
        s.options.sourceFolder = S("src");
        s.options.outputFolder = S("out");
        s.options.outputWidth = 300;
        s.options.outputHeight = 200;
        s.options.scale = 50;
        s.northListFile = S("KANRI2KN.CSV");
        s.westListFile = S("KANRI2KW.CSV");
        s.jobMode = 1;
        s.batchMode = true;
        return s;
    }
};

TEST_F(TwoListJob, SecondListOnlyAfterAFirstThatEndedWell)
{
    SheetJobSettings s = Settings();
    {
        RecordingReporter reporter;
        EXPECT_EQ(RunSheetJob(s, reporter), SheetJobOutcome::Finished);
        EXPECT_TRUE(QFile::exists(P("out/5339/533946.tif")));
        EXPECT_TRUE(QFile::exists(P("out/5339/533944.tif")));
    }
    // The output of the run before must go, or its 533944.tif would make the next check fail.
    QDir(P("out")).removeRecursively();
    {
        RecordingReporter reporter;
        reporter.cancelAtPercent = 1; // during the first list
        EXPECT_EQ(RunSheetJob(s, reporter), SheetJobOutcome::Cancelled);
        EXPECT_FALSE(QFile::exists(P("out/5339/533944.tif"))) << "the second list never starts";
    }
    QDir(P("out")).removeRecursively();
    {
        // The west list is still there and sound, yet a first list that fails must keep it from
        // running.
        s.northListFile = S("missing.csv");
        RecordingReporter reporter;
        EXPECT_EQ(RunSheetJob(s, reporter), SheetJobOutcome::Failed);
        EXPECT_FALSE(QFile::exists(P("out/5339/533944.tif")));
    }
    {
        // Zone 56 has no UTM grid: nothing to convert is a failure, not a finish.
        SheetJobSettings utm = Settings();
        // Job mode 0 reads the single list in options.sheetListFile instead of the pair.
        utm.jobMode = 0;
        utm.options.sheetListFile = S("KANRI2KN.CSV");
        utm.projectionKind = kProjectionUtm;
        utm.options.zone = 56;
        RecordingReporter reporter;
        EXPECT_EQ(RunSheetJob(utm, reporter), SheetJobOutcome::Failed);
        // A projection kind that the runner does not know ends in the same outcome.
        utm.projectionKind = 7;
        EXPECT_EQ(RunSheetJob(utm, reporter), SheetJobOutcome::Failed);
    }
}

} // namespace
} // namespace sheetwarp

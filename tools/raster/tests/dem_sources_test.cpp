/*
 * Checks how elevation XML is read into a ReliefBuilder and how a job turns zip archives of such
 * XML into GeoTIFFs. The reader tests write text from DemXml to a temporary folder and compare the
 * builder's grid and tile with numbers that follow from the cell index. The job tests pack the
 * same text into archives with MakeHostileZip, run RunGsiDemJob against a work folder they create
 * first, and look at the outcome, the recorded messages and the folders left behind. Converted
 * rasters are read back with GDAL's command line tools, so the result does not rest on the
 * converter's own reading code.
 */
#include "tools/raster/dem_sources.h"

#include "tools/common/job_reporter.h"
#include "tools/conversion/tests/image_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

using conversion_test::GdalBounds;
using conversion_test::GdalInfo;
using conversion_test::RecordingReporter;
using conversion_test::ToolOutput;

// Built with push_back because an initializer list would have to copy its unique_ptr elements. The
// job settings hold just a pointer to this table, so a caller keeps it in a local that outlives
// the run.
raster::ColorClassTable Classes()
{
    raster::ColorClassTable table;
    table.push_back(std::make_unique<raster::ColorClass>(raster::ColorClass{500, 200, 100, 50}));
    table.push_back(std::make_unique<raster::ColorClass>(raster::ColorClass{0, 0, 120, 0}));
    return table;
}

// The defaults describe a 10 x 10 grid whose first value belongs to column 3 of row 0. 3 empty
// cells and 97 values make exactly 100 cells, so a test that changes one field usually has to
// adjust the others.
struct XmlSpec {
    std::string mesh = "533946";
    // Highest column and row index, both inclusive: with low "0 0", "9 9" means 10 x 10 cells.
    std::string high = "9 9";
    // Column first, then row, so "2 1" is cell 1 * 10 + 2 = 12.
    std::string start = "3 0";
    int values = 97; // cells given in the tuple list
};

// A DEM XML as the GSI files lay it out, one tag per line, cell k = 10 + k.
std::string DemXml(const XmlSpec& spec)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                      "xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\">\n<DEM>\n";
    xml += "<mesh>" + spec.mesh + "</mesh>\n";
    xml += "<gml:lowerCorner>35.25 139.75</gml:lowerCorner>\n";
    xml += "<gml:upperCorner>35.26 139.7625</gml:upperCorner>\n";
    xml += "<gml:low>0 0</gml:low>\n";
    xml += "<gml:high>" + spec.high + "</gml:high>\n";
    xml += "<gml:tupleList>\n";
    // Value k is 10.5 + k, from 10.5 up to 106.5 for the default 97. Halves are exact in a float,
    // which lets the tests compare with EXPECT_EQ. Tuple lines end in CRLF while the tag lines end
    // in a bare line feed; the layout test relies on that difference.
    for (int k = 0; k < spec.values; ++k)
        xml += "地表面," + std::to_string(10 + k) + ".5\r\n";
    xml += "</gml:tupleList>\n";
    xml += "<gml:startPoint>" + spec.start + "</gml:startPoint>\n";
    xml += "</DEM>\n</Dataset>\n";
    return xml;
}

void WriteFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps the CRLF and the raw bytes as given. The stream is a temporary, so the
    // file is flushed and closed by the end of this statement and can be read by a tool straight
    // away.
    std::ofstream(path, std::ios::binary) << text;
}

double ValueAt(const std::string& path, int x, int y)
{
    // x and y are pixel column and row, not coordinates. Output that is not a number turns into 0,
    // so the expected values should differ from 0.
    return ToolOutput("gdallocationinfo", {"-valonly", QString::fromStdString(path), QString::number(x), QString::number(y)})
        .trimmed()
        .toDouble();
}

TEST(ReadGsiDemXml, StartPointDecidesWhereValuesLand)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.xml").toStdString();
    struct Case {
        const char* start;
        // Index of the first cell that gets a value, row * 10 + column.
        int firstFilled;
    } cases[] = {{"0 0", 0}, {"3 0", 3}, {"2 1", 12}};
    for (const Case& c : cases) {
        XmlSpec spec;
        spec.start = c.start;
        // Just enough values to reach the last cell: starting at cell 12 leaves 88, and cell 99
        // then holds 10.5 + 87 = 97.5.
        spec.values = 100 - c.firstFilled;
        WriteFile(path, DemXml(spec));
        raster::ReliefBuilder builder;
        ASSERT_TRUE(raster::ReadGsiDemXml(builder, QString::fromStdString(path))) << c.start;
        EXPECT_EQ(builder.tile.width, 10);
        EXPECT_EQ(builder.tile.height, 10);
        EXPECT_EQ(builder.tile.meshCode, "533946");
        EXPECT_DOUBLE_EQ(builder.tile.south, 35.25);
        EXPECT_DOUBLE_EQ(builder.tile.east, 139.7625);
        // Fatal on a wrong size, because the checks below index up to cell 99.
        ASSERT_EQ(builder.floatGrid.size(), 100u);
        // Cells before the start point keep the no-data value -9999.
        for (int k = 0; k < c.firstFilled; ++k)
            EXPECT_EQ(builder.floatGrid[k], -9999.0f) << c.start << " cell " << k;
        EXPECT_EQ(builder.floatGrid[c.firstFilled], 10.5f) << c.start;
        EXPECT_EQ(builder.floatGrid[99], 10.5f + 99 - c.firstFilled) << c.start;
    }
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would match at each position and the
// loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The header on one line, the whole file on one line, GML bound to another
// prefix, all tuples on one line: each well-formed layout gives the grid and
// tile of the published one.
TEST(ReadGsiDemXml, EveryLayoutReadsAlike)
{
    const std::string published = DemXml({});
    const std::size_t tuples = published.find("<gml:tupleList>");
    // Joins just the part before the tuple list; the tuples keep their own line ends.
    std::string headerOnOneLine = Replaced(published.substr(0, tuples), "\n", "") + published.substr(tuples);
    // CRLF goes first. Replacing the bare line feed first would split the pairs and leave carriage
    // returns behind.
    std::string tuplesOnOneLine = published.substr(0, tuples) + Replaced(Replaced(published.substr(tuples), "\r\n", " "), "\n", " ");
    // In the one-line case CRLF becomes a blank before the bare line feeds are dropped, so
    // neighbouring tuples stay apart. The prefix case needs two passes: "gml:" does not occur in
    // the declaration "xmlns:gml=", which therefore has to be renamed separately, or the new
    // prefix would be unbound.
    static const struct {
        const char* name;
        std::string text;
    } layouts[] = {
        {"header on one line", headerOnOneLine},
        {"all on one line", Replaced(Replaced(published, "\r\n", " "), "\n", "")},
        {"gml32 prefix", Replaced(Replaced(published, "gml:", "gml32:"), "xmlns:gml=", "xmlns:gml32=")},
        {"tuples on one line", tuplesOnOneLine},
    };
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.xml").toStdString();
    WriteFile(path, published);
    // The reference comes from the same reader, so this test shows that layouts agree with each
    // other. The absolute values are pinned by the start point test.
    raster::ReliefBuilder expected;
    ASSERT_TRUE(raster::ReadGsiDemXml(expected, QString::fromStdString(path)));
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        WriteFile(path, layout.text);
        ToolOutput("xmllint", {"--noout", QString::fromStdString(path)}); // well-formed
        raster::ReliefBuilder builder;
        QString why;
        ASSERT_TRUE(raster::ReadGsiDemXml(builder, QString::fromStdString(path), &why)) << why.toStdString();
        EXPECT_EQ(builder.floatGrid, expected.floatGrid);
        EXPECT_EQ(builder.tile.meshCode, expected.tile.meshCode);
        EXPECT_EQ(builder.tile.width, expected.tile.width);
        EXPECT_EQ(builder.tile.height, expected.tile.height);
        // Exact comparison is right here, as the same digits are parsed in each layout.
        EXPECT_EQ(builder.tile.south, expected.tile.south);
        EXPECT_EQ(builder.tile.west, expected.tile.west);
        EXPECT_EQ(builder.tile.north, expected.tile.north);
        EXPECT_EQ(builder.tile.east, expected.tile.east);
    }
}

TEST(ReadGsiDemXml, DamagedFilesAreRefused)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("bad.xml").toStdString();
    // Indices up to 99999 mean 100000 x 100000 = 10^10 cells, more than a 32-bit count can hold.
    XmlSpec huge;
    huge.high = "99999 99999";
    // High lies below low: -5 - 0 + 1 gives a width of -4.
    XmlSpec inverted;
    inverted.high = "-5 9";
    // Row 10 is the first one past rows 0 to 9, so the first value would land on cell 100 of 100.
    XmlSpec pastGrid;
    pastGrid.start = "0 10";
    // The size is high - low + 1, and adding 1 to 2147483647 overflows a 32-bit int.
    XmlSpec overflow;
    overflow.high = "2147483647 0";
    // Gives a grid size but no tuple list.
    const std::string noTuples = "<gml:low>0 0</gml:low>\n<gml:high>9 9</gml:high>\n";
    // Here the tuples arrive before the grid is described, and its high corner is absent
    // altogether.
    const std::string tuplesFirst = "<gml:tupleList>\n地表面,1\n</gml:tupleList>\n<gml:low>0 0</gml:low>\n";
    for (const std::string& text :
         {DemXml(huge), DemXml(inverted), DemXml(pastGrid), DemXml(overflow), noTuples, tuplesFirst, std::string()}) {
        WriteFile(path, text);
        raster::ReliefBuilder builder;
        EXPECT_FALSE(raster::ReadGsiDemXml(builder, QString::fromStdString(path))) << text.substr(0, 200);
    }
    raster::ReliefBuilder builder;
    EXPECT_FALSE(raster::ReadGsiDemXml(builder, dir.filePath("missing.xml")));

    // More values than cells, or a list cut short: the grid keeps its size.
    XmlSpec extra;
    extra.start = "0 0";
    extra.values = 150;
    XmlSpec cut;
    // Four values from cell 3 on cover cells 3 to 6 and leave the rest of the grid without input.
    cut.values = 4;
    for (const XmlSpec& spec : {extra, cut}) {
        WriteFile(path, DemXml(spec));
        raster::ReliefBuilder b;
        ASSERT_TRUE(raster::ReadGsiDemXml(b, QString::fromStdString(path)));
        EXPECT_EQ(b.floatGrid.size(), 100u);
    }
}

// The archive of the job test: a DEM XML and three entries that must never
// be written (a climb out, an absolute name and a link).
void MakeHostileZip(const std::string& zip, const std::string& xmlName, const std::string& xml)
{
    // Python's writestr stores a name as it is given, including "../" and a leading slash. The
    // link entry is marked as made on Unix, with the symbolic link mode in the upper half of its
    // attributes, and its content is the link's target. With -c, argv[0] is "-c", so the three
    // arguments start at index 1.
    const std::string script = R"(
import sys, zipfile
zip_path, name, xml_path = sys.argv[1:4]
with zipfile.ZipFile(zip_path, 'w') as z:
    z.write(xml_path, name)
    z.writestr('../x.txt', 'climb')
    z.writestr('/abs.txt', 'absolute')
    link = zipfile.ZipInfo('link.txt')
    link.create_system = 3
    link.external_attr = (0o120777 << 16)
    z.writestr(link, '/etc/passwd')
)";
    const std::string xmlPath = zip + ".src";
    WriteFile(xmlPath, xml);
    ToolOutput("python3", {"-c", QString::fromStdString(script), QString::fromStdString(zip),
                        QString::fromStdString(xmlName), QString::fromStdString(xmlPath)});
    // The unpacked XML is removed again, so that the job can reach it just through the archive.
    QFile::remove(QString::fromStdString(xmlPath));
}

TEST(RunGsiDemJob, ConvertsArchiveAndWritesNothingOutside)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + "/src/inner");
    QDir().mkpath(root + "/work");
    const std::string zip = (root + "/src/inner/FG-GML-5339-46-DEM10B.zip").toStdString();
    // The default mesh 533946 decides the output path: folder 5339 from its first four digits,
    // then 533946.tif.
    MakeHostileZip(zip, "FG-GML-5339-46-DEM10B-20161001.xml", DemXml({}));

    // Must live until RunGsiDemJob returns, as the settings point at it.
    const auto classes = Classes();
    raster::ReliefJobSettings settings;
    settings.entries = {zip};
    settings.demFolder = root + "/dem";
    settings.outputFolder = root + "/out";
    settings.workParent = (root + "/work").toStdString();
    settings.colorClasses = &classes;
    RecordingReporter reporter;
    const raster::ReliefJobOutcome outcome = raster::RunGsiDemJob(settings, reporter);
    EXPECT_EQ(outcome.result, 1) << reporter.messages.join("\n").toStdString();
    // The three are the climbing name, the absolute name and the link; the XML entry is not
    // counted.
    EXPECT_EQ(outcome.skippedEntries, 3);
    EXPECT_TRUE(raster::ReliefEndMessage(1, outcome.skippedEntries).contains(QStringLiteral("3個")));
    // Skipped entries show up in the outcome's count and the end text, not as messages during the
    // run.
    EXPECT_TRUE(reporter.messages.isEmpty());

    const std::string dem = (root + "/dem/5339/533946.tif").toStdString();
    const QJsonObject info = GdalInfo(dem);
    const std::vector<double> bounds = GdalBounds(info);
    ASSERT_EQ(bounds.size(), 4u);
    // The order is west, north, east, south, matching the corners written by DemXml.
    EXPECT_NEAR(bounds[0], 139.75, 1e-9);
    EXPECT_NEAR(bounds[1], 35.26, 1e-9);
    EXPECT_NEAR(bounds[2], 139.7625, 1e-9);
    EXPECT_NEAR(bounds[3], 35.25, 1e-9);
    // The two closing brackets make this the code that ends an enclosing object, not one in the
    // middle of the text.
    EXPECT_TRUE(info["coordinateSystem"].toObject()["wkt"].toString().contains("\"EPSG\",6668]]"));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(ValueAt(dem, x, 0), -9999) << x;
    EXPECT_EQ(ValueAt(dem, 3, 0), 10.5);
    // Cell (9, 9) has index 99 and so takes value 99 - 3 = 96, which is 106.5.
    EXPECT_EQ(ValueAt(dem, 9, 9), 10.5 + 96);

    const QJsonObject relief = GdalInfo((root + "/out/5339/533946.tif").toStdString());
    EXPECT_TRUE(relief["coordinateSystem"].toObject()["wkt"].toString().contains("\"EPSG\",3857]]"));
    EXPECT_EQ(relief["bands"].toArray().size(), 3);

    // Nothing escaped, and the private folder is gone.
    EXPECT_FALSE(QFile::exists(root + "/x.txt"));
    EXPECT_FALSE(QFile::exists(root + "/work/x.txt"));
    EXPECT_FALSE(QFile::exists("/abs.txt"));
    // Hidden entries are listed too, so a leftover whose name starts with a dot would also fail
    // the test.
    EXPECT_TRUE(QDir(root + "/work").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST(RunGsiDemJob, DamagedArchiveIsSkippedAndFailingTileStops)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + "/work");
    const std::string damaged = (root + "/broken.zip").toStdString();
    // Starts with the signature of a zip entry but has no directory at the end. The blank after
    // \x04 also ends the hex escape.
    WriteFile(damaged, "PK\x03\x04 not really a zip");
    // A mesh code that makes no file name fails its tile with the pipeline's message.
    XmlSpec badMesh;
    // Used as part of a path, this code would climb out of the output folder.
    badMesh.mesh = "../../x";
    const std::string bad = (root + "/FG-GML-5339-46-DEM10B.zip").toStdString();
    MakeHostileZip(bad, "FG-GML-5339-46-DEM10B.xml", DemXml(badMesh));

    const auto classes = Classes();
    raster::ReliefJobSettings settings;
    // The damaged archive comes first, which shows that it does not stop the batch: the second one
    // is still reached and fails for its own reason.
    settings.entries = {damaged, bad};
    settings.outputFolder = root + "/out";
    settings.webMercator = 0;
    settings.workParent = (root + "/work").toStdString();
    settings.colorClasses = &classes;
    RecordingReporter reporter;
    EXPECT_EQ(raster::RunGsiDemJob(settings, reporter).result, 0);
    // The upper text changes during the run, so all recorded texts are searched rather than the
    // last. "0/2" means that neither of the two entries was done at that point.
    bool damagedShown = false;
    for (const auto& [id, text] : reporter.texts)
        damagedShown |= id == raster::kUpperTextId && text.contains(QStringLiteral("は破損し、変換しません。0/2"));
    EXPECT_TRUE(damagedShown);
    // The damaged archive is named, the failing tile's message follows.
    ASSERT_EQ(reporter.messages.size(), 2);
    EXPECT_EQ(reporter.messages[0], QStringLiteral("「%1」は壊れたzipファイルのため、変換しません。").arg(QString::fromStdString(damaged)));
    EXPECT_EQ(reporter.messages[1], QStringLiteral("メッシュコードから保存ファイル名を作成できません。"));
    // The output folder was not created beforehand, so a tile refused for its name must not have
    // created it either.
    EXPECT_FALSE(QDir(root + "/out").exists());
    EXPECT_TRUE(QDir(root + "/work").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());

    // Without a Documents folder the job is refused, never run elsewhere.
    settings.workParent.clear();
    // A fresh reporter, so that the count below does not include the two earlier messages.
    RecordingReporter refused;
    EXPECT_EQ(raster::RunGsiDemJob(settings, refused).result, 0);
    EXPECT_EQ(refused.messages.size(), 1);
}

// An archive whose XML cannot be read is named and passed over; the next
// archive is converted, and the end text names what was skipped.
TEST(RunGsiDemJob, AnUnreadableFileIsNamedAndTheBatchGoesOn)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + "/work");
    const std::string broken = (root + "/FG-GML-5339-45-DEM10B.zip").toStdString();
    std::string cut = DemXml({});
    // Closes Dataset while DEM is still open. The header and all 97 values are intact, but the end
    // tags no longer match and the XML is not well-formed.
    cut = Replaced(cut, "</DEM>", "</Dataset>");
    MakeHostileZip(broken, "FG-GML-5339-45-DEM10B-20161001.xml", cut);
    const std::string good = (root + "/FG-GML-5339-46-DEM10B.zip").toStdString();
    MakeHostileZip(good, "FG-GML-5339-46-DEM10B-20161001.xml", DemXml({}));

    const auto classes = Classes();
    raster::ReliefJobSettings settings;
    settings.entries = {broken, good};
    settings.demFolder = root + "/dem";
    settings.workParent = (root + "/work").toStdString();
    settings.colorClasses = &classes;
    RecordingReporter reporter;
    const raster::ReliefJobOutcome outcome = raster::RunGsiDemJob(settings, reporter);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.converted, 1);
    // Comes from the second archive; the first one's XML carries the same mesh code but yields no
    // tile.
    EXPECT_TRUE(QFile::exists(root + "/dem/5339/533946.tif"));
    const QString messages = reporter.messages.join("\n");
    EXPECT_TRUE(messages.contains("FG-GML-5339-45-DEM10B-20161001.xml")) << messages.toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("対応しません"))) << messages.toStdString();
    ASSERT_EQ(outcome.skippedSources.size(), 2u) << "the file, then its archive that gave nothing";
    // With sources skipped, the end text must name them and leave out the plain sentence of a
    // finished run.
    const QString end = raster::ReliefEndMessage(toolcommon::kRunStateRunning, 0, outcome.skippedSources);
    EXPECT_FALSE(end.contains(QStringLiteral("変換が終了しました。"))) << end.toStdString();
    EXPECT_TRUE(end.contains("FG-GML-5339-45-DEM10B-20161001.xml")) << end.toStdString();
}

// 1 is a finished run, -1 a cancelled one and 0 an error; with nothing skipped the text is exactly
// the plain sentence.
TEST(ReliefEndMessage, ByRunState)
{
    EXPECT_EQ(raster::ReliefEndMessage(1, 0), QStringLiteral("変換が終了しました。"));
    EXPECT_EQ(raster::ReliefEndMessage(-1, 0), QStringLiteral("ユーザーがキャンセルしました。"));
    EXPECT_EQ(raster::ReliefEndMessage(0, 0), QStringLiteral("処理エラー、継続処理ができません。"));
}

} // namespace

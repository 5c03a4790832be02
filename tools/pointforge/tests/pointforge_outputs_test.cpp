// What every Pointforge page does with its output: never one of its sources,
// a message naming the output when it cannot be written, and a CP932 table
// that other programs read as such.
#include "tools/pointforge/pointforge_csv.h"
#include "tools/pointforge/pointforge_dbf.h"
#include "tools/pointforge/pointforge_gpx.h"
#include "tools/pointforge/pointforge_jpeg.h"
#include "tools/pointforge/pointforge_mesh.h"
#include "tools/pointforge/pointforge_nmea.h"

#include "platform/system/text_codec.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
#include "tools/pointforge/tests/pointforge_reporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using pointforge::testing::RecordingReporter;
using pointforge::testing::RunTool;

namespace {

// SaidSuccess looks for this as a part of each message, so a path or count around it in the same
// message does not hide it.
constexpr const char* kSuccess = "Shapeファイルが作成しました";

// Binary mode writes the bytes as given, so the CR LF of the NMEA log and the CP932 bytes of
// jp.csv reach the disk unchanged.
void WriteFile(const QString& path, const std::string& bytes)
{
    std::ofstream file(path.toStdString(), std::ios::binary);
    file << bytes;
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One source of each page in `dir`: a CSV, a table with X and Y, a mesh
// code list, an NMEA log, a GPX track and a folder with a photo.
struct Sources {
    // Only paths are kept here, and QTemporaryDir deletes its folder when it is destroyed, so
    // `dir` has to outlive every use of these strings.
    explicit Sources(const QTemporaryDir& dir)
    {
        csv = dir.filePath("points.csv").toStdString();
        WriteFile(dir.filePath("points.csv"), "x,y,name\n139.5,35.5,a\n139.6,35.6,b\n");
        table = dir.filePath("table.dbf").toStdString();
        QString error;
        // Both fields are numeric, 12 characters wide with 4 decimals, so 139.5 is stored as
        // 139.5000. The field names must stay the ones the DBF page asks for in Pages.
        RunTool("dbfcreate", {dir.filePath("table.dbf"), "-n", "X", "12", "4", "-n", "Y", "12", "4"}, &error);
        RunTool("dbfadd", {dir.filePath("table.dbf"), "139.5", "35.5"}, &error);
        // One check covers both tool runs: RunTool writes `error` only on failure, so a failed
        // dbfcreate still shows after a dbfadd that worked. It is EXPECT because GoogleTest's
        // ASSERT macros return from the function and cannot be used in a constructor.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        meshList = dir.filePath("mesh.txt").toStdString();
        WriteFile(dir.filePath("mesh.txt"), "5339\n");
        nmea = dir.filePath("track.log").toStdString();
        WriteFile(dir.filePath("track.log"),
                  "$GPGGA,143000.00,3540.8742,N,13946.0275,E,1,08,0.9,40.5,M,39.4,M,,*56\r\n"
                  "$GPRMC,143000.00,A,3540.8742,N,13946.0275,E,0.5,54.7,150812,,,A*66\r\n");
        gpx = dir.filePath("track.gpx").toStdString();
        WriteFile(dir.filePath("track.gpx"),
                  R"(<?xml version="1.0"?><gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">)"
                  R"(<trk><trkseg><trkpt lat="35.6" lon="139.7"><ele>1</ele><time>2012-08-15T00:00:00Z</time></trkpt>)"
                  R"(<trkpt lat="35.7" lon="139.8"><ele>2</ele><time>2012-08-15T00:01:00Z</time></trkpt></trkseg></trk></gpx>)");
        QDir(dir.path()).mkdir("photos");
        photos = dir.filePath("photos").toStdString();
        WriteFile(dir.filePath("photos/p.jpg"), "x");
    }
    std::string csv, table, meshList, nmea, gpx, photos;
};

using Page = std::function<bool(const std::string& output, RecordingReporter& reporter)>;

// The name labels a failed expectation, and the source test also finds its page by it, so renaming
// one means changing the table of cases there.
struct PageCase {
    const char* name;
    Page run;
};

// The lambdas refer to `s` and do not copy it, so the Sources object must live as long as the
// returned vector. Each test therefore keeps it in a local declared before the pages. The CSV
// converter appears twice, once for points and once for the polylines it builds from groups of
// rows.
std::vector<PageCase> Pages(const Sources& s)
{
    using namespace pointforge;
    return {
        {"CSV points",
         [&](const std::string& out, RecordingReporter& r) {
             CsvToShapeRequest q;
             q.inputPath = s.csv;
             q.outputPath = out;
             q.form = CoordForm::Decimal;
             return ConvertCsvToShape(q, r);
         }},
        {"CSV groups",
         [&](const std::string& out, RecordingReporter& r) {
             CsvToShapeRequest q;
             q.inputPath = s.csv;
             q.outputPath = out;
             q.kind = ShapeKind::Polyline;
             q.form = CoordForm::Decimal;
             return ConvertCsvToShape(q, r);
         }},
        {"DBF",
         [&](const std::string& out, RecordingReporter& r) {
             DbfToShapeRequest q;
             q.inputPath = s.table;
             q.outputPath = out;
             q.xField = "X";
             q.yField = "Y";
             q.form = CoordForm::Decimal;
             return ConvertDbfToShape(q, r);
         }},
        {"mesh list",
         [&](const std::string& out, RecordingReporter& r) {
             return ConvertMeshListToShape({s.meshList, out, ShapeKind::Polygon}, r);
         }},
        {"degree mesh",
         [&](const std::string& out, RecordingReporter& r) {
             // This page gets bounds and no source path, so the test that writes onto a source has
             // no case for it.
             DegreeMeshRequest q;
             q.outputPath = out;
             q.west = 135;
             q.east = 140;
             q.south = 30;
             q.north = 35;
             return BuildDegreeMeshShape(q, r);
         }},
        {"NMEA", [&](const std::string& out, RecordingReporter& r) { return ConvertNmeaToShape({s.nmea, out}, r); }},
        {"GPX", [&](const std::string& out, RecordingReporter& r) { return ConvertGpxToShape({s.gpx, out}, r); }},
        {"photos",
         [&](const std::string& out, RecordingReporter& r) { return ConvertJpegFolderToShape({s.photos, out}, r); }},
    };
}

// Looks through all messages rather than the last one, so a success followed by an error still
// counts as success.
bool SaidSuccess(const RecordingReporter& reporter)
{
    for (const QString& message : reporter.messages) {
        if (message.contains(QString::fromUtf8(kSuccess)))
            return true;
    }
    return false;
}

// The sources are created beside the `ro` folder, not in it, so making that folder unwritable
// leaves them as they were and the output is what stops the page.
TEST(PointforgeOutputs, AReadOnlyOutputFolderIsReportedWithTheOutputsPath)
{
    QTemporaryDir dir;
    const Sources sources(dir);
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    const std::string output = dir.filePath("ro/out.shp").toStdString();
    platform::testing::UnwritablePath readOnly(dir.filePath("ro"));
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    for (const PageCase& page : Pages(sources)) {
        RecordingReporter reporter;
        EXPECT_FALSE(page.run(output, reporter)) << page.name;
        EXPECT_FALSE(SaidSuccess(reporter)) << page.name;
        // Fatal, because last() must not be called on an empty list.
        ASSERT_FALSE(reporter.messages.isEmpty()) << page.name;
        // The path is matched only up to "out.", since a Shape file is a set of files and the
        // message may name the .shp, the .shx or the .dbf, whichever could not be written.
        EXPECT_TRUE(reporter.messages.last().contains(dir.filePath("ro/out."))) << page.name << ": "
                                                                                 << reporter.messages.last().toStdString();
    }
}

// A limit on file size plays the full disk. A .shp header takes 100 bytes, which leaves 10 of the
// 110, while the smallest point record needs 28 (8 of record header and 20 of content), so not
// even one record fits.
TEST(PointforgeOutputs, AFullDiskLeavesNoCutOutputAndNoSuccess)
{
    QTemporaryDir dir;
    const Sources sources(dir);
    for (const PageCase& page : Pages(sources)) {
        // All pages share this name, so a file left by one page would also be found by the check
        // after the next one.
        const QString output = dir.filePath("full.shp");
        RecordingReporter reporter;
        // Starts as true, so the expectation below holds only if the page really ran under the
        // limit and returned false.
        bool result = true;
        // Enough for the headers, not for the records that follow.
        ASSERT_TRUE(platform::testing::WithFileSizeLimit(110, [&] { result = page.run(output.toStdString(), reporter); }));
        EXPECT_FALSE(result) << page.name;
        EXPECT_FALSE(SaidSuccess(reporter)) << page.name;
        ASSERT_FALSE(reporter.messages.isEmpty()) << page.name;
        EXPECT_TRUE(reporter.messages.last().contains(output)) << page.name << ": " << reporter.messages.last().toStdString();
        EXPECT_FALSE(QFile::exists(output)) << page.name << ": a cut Shape file stays behind";
    }
}

// Refusing is not enough here: the source is read before and after the run and must have the same
// bytes, which catches a page that opens its output for writing before it compares the paths.
TEST(PointforgeOutputs, AnOutputThatIsTheSourceIsRefusedAndTheSourceStays)
{
    QTemporaryDir dir;
    const Sources sources(dir);
    // Paths such as sub/../points.csv resolve on Unix only when `sub` exists.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const std::vector<PageCase> pages = Pages(sources);
    static const struct {
        const char* page;
        const char* output; // below the temporary folder
    } cases[] = {
        {"CSV points", "points.csv"}, {"CSV groups", "sub/../points.csv"}, {"DBF", "table.dbf"},
        {"mesh list", "./mesh.txt"},  {"NMEA", "track.log"},               {"GPX", "sub/../track.gpx"},
    };
    for (const auto& c : cases) {
        const auto page = std::find_if(pages.begin(), pages.end(), [&](const PageCase& p) { return p.name == std::string(c.page); });
        // Stops on a name that Pages does not have, before the iterator is dereferenced.
        ASSERT_NE(page, pages.end()) << c.page;
        const QString output = dir.filePath(c.output);
        // Resolves the "." and ".." parts, so sub/../track.gpx becomes the plain path of
        // track.gpx. It gives an empty text for a file that does not exist, so it has to run while
        // the source is there.
        const QString source = QFileInfo(output).canonicalFilePath();
        const QByteArray before = Bytes(source);
        RecordingReporter reporter;
        EXPECT_FALSE(page->run(output.toStdString(), reporter)) << c.page;
        // Exactly one message means the page stopped at the refusal and did not go on to report a
        // later error or a success.
        ASSERT_EQ(reporter.messages.size(), 1) << c.page;
        EXPECT_TRUE(reporter.messages[0].startsWith(QStringLiteral("出力ファイルが変換元ファイルと同じです"))) << c.page;
        EXPECT_EQ(Bytes(source), before) << c.page;
    }
    // The DBF page's shapes beside their own table stay allowed: it is their table.
    RecordingReporter reporter;
    // A Shape file keeps its attributes in a .dbf with the same base name, so table.shp belongs
    // with the source table.dbf. A check that compared only base names would wrongly refuse this.
    EXPECT_TRUE(std::find_if(pages.begin(), pages.end(), [](const PageCase& p) { return p.name == std::string("DBF"); })
                    ->run(dir.filePath("table.shp").toStdString(), reporter));
}

// Checks the encoding in three ways: the marker inside the table, the .cpg file beside it, and an
// outside reader that has to decode both a field name and a value.
TEST(PointforgeOutputs, TablesAreCp932ByTheirLanguageByteAndCpg)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("jp.csv"), platform::Utf8ToCp932Lenient("x,y,name\n139.5,35.5,東京\n"));
    pointforge::CsvToShapeRequest request;
    request.inputPath = dir.filePath("jp.csv").toStdString();
    request.outputPath = dir.filePath("jp.shp").toStdString();
    request.form = pointforge::CoordForm::Decimal;
    request.fields = {{true, "X", "Double", "30"}, {true, "Y", "Double", "30"}, {true, "名前", "Text", "30"}};
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertCsvToShape(request, reporter)) << reporter.messages.join('\n').toStdString();
    // Byte 29 of a DBF header is the language driver id, and 0x13 stands for Japanese Shift-JIS,
    // code page 932.
    EXPECT_EQ(static_cast<unsigned char>(Bytes(dir.filePath("jp.dbf"))[29]), 0x13);
    // The whole file is compared, so a line end after the name would fail.
    EXPECT_EQ(Bytes(dir.filePath("jp.cpg")), "CP932");
    QString error;
    // ogrinfo decodes the table by itself, so the Japanese text comes out right only if the bytes
    // written agree with the declared code page.
    const QString info = RunTool("ogrinfo", {"-ro", "-al", "-q", dir.filePath("jp.shp")}, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("名前 (String) = 東京"))) << info.toStdString();
}

} // namespace

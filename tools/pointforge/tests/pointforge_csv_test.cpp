/*
 * Tests the CSV converter from the source text to the finished Shape file. Most tests write a
 * small CSV into a temporary folder, run ConvertCsvToShape with a RecordingReporter that keeps its
 * messages, and check the result with outside programs (dbfdump, shpdump, dbfinfo, ogrinfo), so an
 * error in the converter is not hidden by reading back with its own code. Those programs must be
 * installed. The splitting of lines and records is tested directly.
 */
#include "tools/pointforge/pointforge_csv.h"

#include "tools/pointforge/tests/pointforge_reporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <shapefil.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

using pointforge::testing::RecordingReporter;
using pointforge::testing::RunTool;

namespace {

// Binary mode keeps line ends and damaged bytes exactly as given. Parent folders are made first,
// so a test can write "in/a/b.csv" straight away.
void WriteFile(const QString& path, const std::string& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::ofstream file(path.toStdString(), std::ios::binary);
    file << bytes;
}

// Field values of every record, as dbfdump -m prints them.
std::vector<std::map<std::string, std::string>> DumpRecords(const QString& dbf)
{
    QString error;
    const QString out = RunTool("dbfdump", {"-m", dbf}, &error);
    EXPECT_FALSE(out.isEmpty()) << error.toStdString() << " (dbfdump comes with shapelib)";
    std::vector<std::map<std::string, std::string>> records;
    // Each "Record:" line opens a new map and the "name: value" lines after it fill that map.
    // Lines before the first record describe the table and are skipped.
    for (const QString& line : out.split('\n')) {
        if (line.startsWith("Record:")) {
            records.emplace_back();
        } else if (!records.empty() && line.contains(": ")) {
            // Split at the first ": " so that a value containing the same two characters stays
            // whole.
            const int at = line.indexOf(": ");
            // shapelib reads an empty text as null.
            const QString value = line.mid(at + 2).trimmed();
            records.back()[line.left(at).trimmed().toStdString()] = value == "(NULL)" ? "" : value.toStdString();
        }
    }
    return records;
}

// One shape as shpdump lists it: the type word, such as Point or NullShape, and the vertices in
// file order. A null shape has none.
struct DumpedShape {
    std::string type;
    std::vector<std::pair<double, double>> vertices;
};

std::vector<DumpedShape> DumpShapes(const QString& shp)
{
    QString error;
    // Fifteen digits keep the printed coordinates well within the 1e-9 the tests allow.
    const QString out = RunTool("shpdump", {"-precision", "15", shp}, &error);
    EXPECT_FALSE(out.isEmpty()) << error.toStdString() << " (shpdump comes with shapelib)";
    std::vector<DumpedShape> shapes;
    static const QRegularExpression shape(R"(^Shape:\d+ \((\w+)\))");
    // Only blanks and a plus sign may stand before the bracket, so lines with other text in front,
    // such as the bounds, are not taken for vertices.
    static const QRegularExpression vertex(R"(^\s*\+?\s*\(\s*([-0-9.e+]+),\s*([-0-9.e+]+))");
    for (const QString& line : out.split('\n')) {
        if (const auto m = shape.match(line); m.hasMatch()) {
            shapes.push_back({m.captured(1).toStdString(), {}});
        } else if (const auto v = vertex.match(line); v.hasMatch() && !shapes.empty()) {
            shapes.back().vertices.emplace_back(v.captured(1).toDouble(), v.captured(2).toDouble());
        }
    }
    return shapes;
}

// Shoelace formula: positive for a counter-clockwise ring, negative for a clockwise one. The ring
// must repeat its first vertex at the end, since no closing edge is added. For 0,0 10,0 10,10 0,0
// the terms are 0, 100 and 0, giving 50.
double SignedArea(const std::vector<std::pair<double, double>>& ring)
{
    double sum = 0;
    // Written as i + 1 < size because size - 1 would wrap around for an empty ring.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        sum += ring[i].first * ring[i + 1].second - ring[i + 1].first * ring[i].second;
    return sum / 2;
}

// Makes one text column per name, all of the same width, in the order given.
std::vector<pointforge::CsvFieldRow> TextRows(std::initializer_list<const char*> names, const char* width = "30")
{
    std::vector<pointforge::CsvFieldRow> rows;
    for (const char* name : names)
        rows.push_back({true, name, "Text", width});
    return rows;
}

// A point run of decimal coordinates from `csv` to the .shp beside it.
pointforge::CsvToShapeRequest DecimalPoints(const QString& csv, int x, int y,
                                            std::vector<pointforge::CsvFieldRow> fields)
{
    pointforge::CsvToShapeRequest request;
    request.inputPath = csv.toStdString();
    // Swaps the last three letters, so "p.csv" gives "p.shp"; the name must end in a three-letter
    // extension.
    request.outputPath = csv.left(csv.size() - 3).toStdString() + "shp";
    request.form = pointforge::CoordForm::Decimal;
    request.xIndex = x;
    request.yIndex = y;
    request.fields = std::move(fields);
    return request;
}

} // namespace

TEST(SplitCsvItems, SeparatorsQuotesAndPadding)
{
    // Blanks play two parts when they are among the separators: a run of them separates items by
    // itself, but next to a comma it is only padding. So "a  b" gives two items, while "a , , c"
    // gives three with an empty one in the middle. A line of nothing but blanks gives no item at
    // all.
    static const struct {
        const char* name;
        const char* line;
        const char* separators;
        std::vector<std::string> items;
    } cases[] = {
        {"empty middle field kept", "a,,c", ",", {"a", "", "c"}},
        {"blank runs are one separator", "a  b\t\tc", ", \t", {"a", "b", "c"}},
        {"blanks only pad a comma", "a , b ,c", ", \t", {"a", "b", "c"}},
        {"blanks pad an empty field", "a , , c", ", \t", {"a", "", "c"}},
        {"quoted separator", "1,\"Tokyo, Station\",3", ",", {"1", "Tokyo, Station", "3"}},
        {"doubled quote", "\"say \"\"hi\"\"\",x", ",", {"say \"hi\"", "x"}},
        {"quoted blank kept", "\" a \",b", ", ", {" a ", "b"}},
        {"leading empty field", ",a", ",", {"", "a"}},
        {"trailing empty field", "a,", ",", {"a", ""}},
        {"blank line", "  \t ", ", \t", {}},
        {"empty line", "", ",", {}},
        {"quote as separator is no quote", "a\"b", "\"", {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pointforge::SplitCsvItems(c.line, c.separators), c.items);
    }
}

TEST(SplitCsvRecords, WholeLinesAndQuotedLineEnds)
{
    // Long enough to show that a line is not cut at a small fixed length.
    const std::string longLine(300, 'x');
    // The literal is split after the byte order mark because the "a" would otherwise be read as
    // another digit of the hex escape. The mark and the carriage return must both be gone from the
    // first record.
    const auto records = pointforge::SplitCsvRecords("\xEF\xBB\xBF" "a,b\r\n\"one\ntwo\",3\n" + longLine + "\n", ",");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], "a,b");
    // A line end inside quotes belongs to the value, so two lines of the source make this one
    // record.
    EXPECT_EQ(pointforge::SplitCsvItems(records[1], ","), (std::vector<std::string>{"one\ntwo", "3"}));
    EXPECT_EQ(records[2], longLine);
    // The input holds backslashes followed by letters or quotes, as a user would type them; the
    // result holds the real tab, line end and quotes.
    EXPECT_EQ(pointforge::ReplaceSeparatorEscapes(", \\t\\n\\\"\\'"), ", \t\n\"'");
}

TEST(ConvertCsvToShape, PointsAndAttributesEqualGdalsCsvReading)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath("pts.csv");
    const std::string longName(240, 'n');
    const std::string longNote(70, 'm');
    WriteFile(csv, "id,name,lon,lat,note\n"
                   "1,\"Tokyo, Station\",139.7671,35.6812,first\n"
                   "2,,139.7,35.6,empty_name\n"
                   "3," + longName + ",139.5,35.5," + longNote + "\n"
                   "4,nolat,139.4,,no_y\n"
                   "5,last,139.3,35.3,\n");
    pointforge::CsvToShapeRequest request;
    request.inputPath = csv.toStdString();
    request.outputPath = dir.filePath("pts.shp").toStdString();
    request.form = pointforge::CoordForm::Decimal;
    request.xIndex = 2;
    request.yIndex = 3;
    // At 254 characters the 240-letter name fits without being cut.
    request.fields = TextRows({"id", "name", "lon", "lat", "note"}, "254");
    RecordingReporter reporter;
    // Record 4 has no latitude: written, as a null shape, and counted.
    EXPECT_FALSE(pointforge::ConvertCsvToShape(request, reporter));
    EXPECT_EQ(reporter.messages, QStringList{QString::fromStdString(pointforge::NullShapeProblem(1))});
    EXPECT_TRUE(QFile::exists(dir.filePath("pts.qix")));

    QString error;
    // GDAL reads the same CSV by itself and gives the expected values; the two options tell it
    // which columns hold the position.
    const QString gdal = RunTool("ogrinfo", {"-al", "-oo", "X_POSSIBLE_NAMES=lon", "-oo", "Y_POSSIBLE_NAMES=lat", csv},
                                 &error);
    ASSERT_FALSE(gdal.isEmpty()) << error.toStdString() << " (ogrinfo comes with gdal-bin)";
    struct Feature {
        std::map<std::string, std::string> fields;
        // Stays empty for a feature without a geometry, which must match a null shape in the
        // output.
        std::optional<std::pair<double, double>> point;
    };
    std::vector<Feature> expected;
    static const QRegularExpression field(R"(^  (\w+) \((\w+)\) = ?(.*)$)");
    static const QRegularExpression point(R"(^  POINT \(([-0-9.]+) ([-0-9.]+)\))");
    for (const QString& line : gdal.split('\n')) {
        if (line.startsWith("OGRFeature("))
            expected.emplace_back();
        else if (const auto m = field.match(line); m.hasMatch() && !expected.empty())
            expected.back().fields[m.captured(1).toStdString()] = m.captured(3).trimmed().toStdString();
        else if (const auto p = point.match(line); p.hasMatch() && !expected.empty())
            expected.back().point = std::make_pair(p.captured(1).toDouble(), p.captured(2).toDouble());
    }
    const auto records = DumpRecords(dir.filePath("pts.dbf"));
    const auto shapes = DumpShapes(dir.filePath("pts.shp"));
    // Five data rows, the one without a latitude included. The sizes must agree before the loop
    // indexes all three lists.
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_EQ(records.size(), expected.size());
    ASSERT_EQ(shapes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        for (const char* name : {"id", "name", "note"}) {
            const auto it = expected[i].fields.find(name);
            // A field that is missing or null for GDAL counts as empty text, which is also how
            // DumpRecords returns it.
            const std::string want = it == expected[i].fields.end() || it->second == "(null)" ? "" : it->second;
            EXPECT_EQ(records[i].at(name), want) << name;
        }
        if (expected[i].point) {
            ASSERT_EQ(shapes[i].type, "Point");
            ASSERT_EQ(shapes[i].vertices.size(), 1u);
            EXPECT_NEAR(shapes[i].vertices[0].first, expected[i].point->first, 1e-9);
            EXPECT_NEAR(shapes[i].vertices[0].second, expected[i].point->second, 1e-9);
        } else {
            EXPECT_EQ(shapes[i].type, "NullShape");
        }
    }
    // Checked against the source as well, since the comparison above rests on how ogrinfo prints
    // the name.
    EXPECT_EQ(records[2].at("name"), longName);
    // "ID" is a column the converter adds, separate from the "id" of the CSV. It counts from 1, so
    // the row at index 3 has 4.
    EXPECT_EQ(records[3].at("ID"), "4");
}

TEST(ConvertCsvToShape, DmsFormAndHeaderOnlyFile)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("dms.csv"), "x,y\n1394530.5,354050.25\n");
    WriteFile(dir.filePath("head.csv"), "x,y\n");
    for (const char* name : {"dms", "head"}) {
        // The form is left at its default, which reads packed angles: 354050.25 is 35 + 40/60 +
        // 50.25/3600 = 35.680625 degrees.
        pointforge::CsvToShapeRequest request;
        request.inputPath = dir.filePath(QString(name) + ".csv").toStdString();
        request.outputPath = dir.filePath(QString(name) + ".shp").toStdString();
        request.fields = TextRows({"x", "y"});
        RecordingReporter reporter;
        EXPECT_TRUE(pointforge::ConvertCsvToShape(request, reporter)) << name;
    }
    const auto shapes = DumpShapes(dir.filePath("dms.shp"));
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_NEAR(shapes[0].vertices.at(0).first, 139.758472222, 1e-8);
    EXPECT_NEAR(shapes[0].vertices.at(0).second, 35.680625, 1e-8);
    // A file with only its header line still succeeds. The dump helpers expect some output from
    // the tools, so this also shows that an empty but readable pair exists.
    EXPECT_TRUE(DumpShapes(dir.filePath("head.shp")).empty());
    EXPECT_TRUE(DumpRecords(dir.filePath("head.dbf")).empty());
}

TEST(ConvertCsvToShape, GroupModeWritesOneRecordPerClosedClockwiseShape)
{
    QTemporaryDir dir;
    // Counter-clockwise open rings, an empty group in the middle and an
    // empty trailing group.
    const std::string groups = ">1,north\n0,0\n10,0\n10,10\n"
                               ">2,empty\n"
                               ">3,south\n0,-10\n5,-10\n5,-5\n\n"
                               ">4,trailing\n";
    WriteFile(dir.filePath("g.csv"), groups);
    WriteFile(dir.filePath("loose.csv"), "1,2\n3,4\n");
    // Four group lines give three shapes: the empty group in the middle keeps its record with a
    // null shape, while the empty one at the end gives nothing. Without any group line, all the
    // vertices form one shape.
    static const struct {
        const char* name;
        const char* source;
        pointforge::ShapeKind kind;
        std::size_t shapes;
    } cases[] = {
        {"polygons", "g.csv", pointforge::ShapeKind::Polygon, 3},
        {"polylines", "g.csv", pointforge::ShapeKind::Polyline, 3},
        {"no group line", "loose.csv", pointforge::ShapeKind::Polyline, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QString(c.name).replace(' ', '_') + ".shp");
        pointforge::CsvToShapeRequest request;
        request.inputPath = dir.filePath(c.source).toStdString();
        request.outputPath = out.toStdString();
        request.kind = c.kind;
        request.form = pointforge::CoordForm::Decimal;
        request.fields = TextRows({"code", "name"});
        RecordingReporter reporter;
        ASSERT_TRUE(pointforge::ConvertCsvToShape(request, reporter));
        const auto shapes = DumpShapes(out);
        const auto records = DumpRecords(QString(out).replace(".shp", ".dbf"));
        ASSERT_EQ(shapes.size(), c.shapes);
        ASSERT_EQ(records.size(), c.shapes);
        if (c.kind == pointforge::ShapeKind::Polygon) {
            EXPECT_EQ(records[1].at("name"), "empty");
            EXPECT_EQ(shapes[1].type, "NullShape");
            // The three vertices read become four because the ring is closed. The source rings run
            // counter-clockwise (the first has an area of +50), so a negative area shows that they
            // were turned round.
            for (std::size_t s : {0u, 2u}) {
                const auto& ring = shapes[s].vertices;
                ASSERT_EQ(ring.size(), 4u);
                EXPECT_EQ(ring.front(), ring.back()) << "ring " << s << " is closed";
                EXPECT_LT(SignedArea(ring), 0) << "ring " << s << " is clockwise";
            }
            // The group mark stays part of the first value. Being at index 2, this record also
            // shows that the empty group did not shift the later ones.
            EXPECT_EQ(records[2].at("code"), ">3");
        } else if (c.shapes == 3) {
            // Polylines keep the vertices as read: neither closed nor turned round.
            const std::vector<std::pair<double, double>> asRead{{0, 0}, {10, 0}, {10, 10}};
            EXPECT_EQ(shapes[0].vertices, asRead);
        } else {
            EXPECT_EQ(shapes[0].vertices.size(), 2u);
            // The added ID column is there even though no group line supplied values for the other
            // fields.
            EXPECT_EQ(records[0].at("ID"), "1");
        }
    }
}

TEST(ConvertCsvToShape, GroupVerticesFollowTheColumnOrder)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("g.csv"), ">a\n35,139\n36,140\n");
    pointforge::CsvToShapeRequest request;
    request.inputPath = dir.filePath("g.csv").toStdString();
    request.outputPath = dir.filePath("g.shp").toStdString();
    request.kind = pointforge::ShapeKind::Polyline;
    request.form = pointforge::CoordForm::Decimal;
    // The second column is x and the first is y, so the line "35,139" must become the vertex
    // 139,35.
    request.xIndex = 1;
    request.yIndex = 0;
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertCsvToShape(request, reporter));
    const auto shapes = DumpShapes(dir.filePath("g.shp"));
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].vertices.front(), std::make_pair(139.0, 35.0));
}

TEST(ConvertCsvToShape, FolderModeMirrorsTheTreeAndDeletesOnlyTargets)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("in/a/b.csv"), "x,y\n139,35\n");
    WriteFile(dir.filePath("in/top.CSV"), "x,y\n140,36\n");
    WriteFile(dir.filePath("in/skip.txt"), "x,y\n1,1\n");
    // Not a real Shape file, so the later dump of one shape proves that it was replaced.
    WriteFile(dir.filePath("out/a/b.shp"), "old");
    // Files named just like the extensions stand beside the two folders. They must survive, which
    // they would not if a target path lost its stem before the deletion.
    WriteFile(dir.filePath("shp"), "unrelated");
    WriteFile(dir.filePath("dbf"), "unrelated");
    pointforge::CsvToShapeRequest request;
    // Both paths name folders, so every CSV below the input is converted to the same relative
    // place below the output. "top.CSV" shows that the case of the extension does not matter.
    request.inputPath = dir.filePath("in").toStdString();
    request.outputPath = dir.filePath("out").toStdString();
    request.form = pointforge::CoordForm::Decimal;
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertCsvToShape(request, reporter));
    // The question is asked once, for the one target that exists; out/top.shp is new and needs no
    // answer.
    EXPECT_EQ(reporter.messages.count("Shapeファイルがあります、削除しますか"), 1) << "asked only about out/a/b.shp";
    EXPECT_EQ(DumpShapes(dir.filePath("out/a/b.shp")).size(), 1u);
    EXPECT_EQ(DumpShapes(dir.filePath("out/top.shp")).size(), 1u);
    EXPECT_FALSE(QFile::exists(dir.filePath("out/skip.shp")));
    EXPECT_TRUE(QFile::exists(dir.filePath("shp")));
    EXPECT_TRUE(QFile::exists(dir.filePath("dbf")));
    // One status text for each of the two sources; skip.txt does not count.
    EXPECT_EQ(reporter.texts[pointforge::IDC_STATUS].size(), 2);
}

TEST(ConvertCsvToShape, RefusalsWriteNothing)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("p.csv"), "x,y\n1,2\n");
    WriteFile(dir.filePath("old.shp"), "old");
    // The answers are what the reporter returns to questions, and only the last case gets as far
    // as one. Each case must end with exactly the one message listed.
    static const struct {
        const char* name;
        const char* input;
        const char* output;
        std::vector<int> answers;
        const char* message;
    } cases[] = {
        {"no input", "", "n.shp", {}, "入力/出力ファイル名は設定されません"},
        {"no output", "p.csv", "", {}, "入力/出力ファイル名は設定されません"},
        {"missing input", "none.csv", "n.shp", {}, "元ファイルが設定されません!"},
        {"No to the question", "p.csv", "old.shp", {IDNO}, "Shapeファイルがあります、削除しますか"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pointforge::CsvToShapeRequest request;
        // An empty name has to stay an empty path; joined to the folder it would name the folder
        // instead.
        request.inputPath = *c.input ? dir.filePath(c.input).toStdString() : "";
        request.outputPath = *c.output ? dir.filePath(c.output).toStdString() : "";
        RecordingReporter reporter(c.answers);
        EXPECT_FALSE(pointforge::ConvertCsvToShape(request, reporter));
        EXPECT_EQ(reporter.messages, QStringList{c.message});
        EXPECT_FALSE(QFile::exists(dir.filePath("n.shp")));
    }
    // The old bytes are still there, so nothing is deleted before the question has been answered.
    QFile old(dir.filePath("old.shp"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
}

// A source that does not read is named, with why.
TEST(ConvertCsvToShape, ASourceThatDoesNotReadIsNamedWithTheCause)
{
    QTemporaryDir dir;
    // A folder with a CSV name exists but cannot be read as a file, which gives an unreadable
    // source without changing permissions.
    ASSERT_TRUE(QDir(dir.path()).mkdir("g.csv"));
    pointforge::CsvToShapeRequest request;
    request.inputPath = dir.filePath("g.csv").toStdString();
    request.outputPath = dir.filePath("g.shp").toStdString();
    // The kind matters here: the folder test above leaves it at its default and has its folder
    // converted file by file, whereas polygons are read from a single source.
    request.kind = pointforge::ShapeKind::Polygon;
    RecordingReporter reporter;
    EXPECT_FALSE(pointforge::ConvertCsvToShape(request, reporter));
    EXPECT_EQ(reporter.messages, QStringList{QString::fromUtf8(pointforge::kCsvUnreadableText) + "\n"
                                             + dir.filePath("g.csv") + "\n原因: ファイルではなくフォルダーです。"});
    EXPECT_FALSE(QFile::exists(dir.filePath("g.shp")));
}

// Damaged sources: the converter reads them to the end without reading
// outside its buffers (run under the address sanitizer).
TEST(ConvertCsvToShape, DamagedSourcesAreReadSafely)
{
    QTemporaryDir dir;
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(20000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    // The case with nul bytes gives its length because a string made from the literal alone would
    // end at the first nul. The 14 bytes are the 13 written out and the closing nul of the
    // literal.
    static const struct {
        const char* name;
        std::string bytes;
        pointforge::ShapeKind kind;
    } cases[] = {
        {"random bytes", noise, pointforge::ShapeKind::Point},
        {"random groups", ">" + noise, pointforge::ShapeKind::Polygon},
        {"unterminated quote", "x,y\n\"1,2\n3,4", pointforge::ShapeKind::Point},
        {"nul bytes", std::string("x,y\n1\0,2\n\0\0\0\n", 14), pointforge::ShapeKind::Point},
        {"cut lead byte", "x,y\n1,2,\x82\n", pointforge::ShapeKind::Point},
        {"one line group", ">", pointforge::ShapeKind::Polygon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.filePath("d.csv"), c.bytes);
        pointforge::CsvToShapeRequest request;
        request.inputPath = dir.filePath("d.csv").toStdString();
        request.outputPath = dir.filePath("d.shp").toStdString();
        request.kind = c.kind;
        // Narrow fields, so that longer values from the noise do not fit their column.
        request.fields = TextRows({"a", "b", "c"}, "5");
        // A twelve-byte name exceeds the ten bytes a DBF field name can hold, and the width is
        // left empty for the converter to deal with.
        request.fields.push_back({true, "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9", "Integer", ""});
        RecordingReporter reporter;
        // Done, with or without rows that have no position.
        // (The earlier case's output is replaced after the question.)
        pointforge::ConvertCsvToShape(request, reporter);
        // Only the last message is judged, because from the second case on the question about the
        // existing output comes before it.
        ASSERT_FALSE(reporter.messages.isEmpty());
        EXPECT_TRUE(reporter.messages.last() == QString::fromUtf8(pointforge::kCompletedText) ||
                    reporter.messages.last().contains(QString::fromUtf8("位置が読めない")))
            << reporter.messages.join("|").toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("d.dbf")));
    }
}

TEST(ConvertCsvToShape, EachEncodingIsRecognisedAndWrittenBackAsItWasRead)
{
    // The UTF-8 rows use characters that CP932 does not have, so a table written in CP932 would
    // lose them. The marked case must give the same result as the plain one.
    static const struct {
        const char* name;
        std::string bytes;
        const char* cpg;
        const char* value;
    } cases[] = {
        {"cp932", std::string("\x96\xbc\x91\x4f,lon,lat\n\x93\x5f\x31,139.7,35.6\n\xfb\xfc\x8b\xb4,139.8,35.7\n"),
         "CP932", "髙橋"},
        {"utf8", "名前,lon,lat\n点1,139.7,35.6\n𠮷野东,139.8,35.7\n", "UTF-8", "𠮷野东"},
        {"utf8_with_mark", "\xEF\xBB\xBF名前,lon,lat\n点1,139.7,35.6\n𠮷野东,139.8,35.7\n", "UTF-8", "𠮷野东"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString csv = dir.filePath("jp.csv");
        WriteFile(csv, c.bytes);
        pointforge::CsvFirstLine first;
        // The separators are passed as typed, with backslash escapes.
        ASSERT_TRUE(pointforge::ReadCsvFirstLine(csv.toStdString(), ">", ", \\t\\n", first));
        // The names come back as UTF-8 whatever the file's encoding, and the byte order mark does
        // not stick to the first one.
        EXPECT_EQ(first.items, (std::vector<std::string>{"名前", "lon", "lat"}));

        const pointforge::CsvToShapeRequest request = DecimalPoints(csv, 1, 2, TextRows({"名前", "lon", "lat"}, "20"));
        RecordingReporter reporter;
        ASSERT_TRUE(pointforge::ConvertCsvToShape(request, reporter)) << reporter.messages.join("\n").toStdString();
        QFile cpg(dir.filePath("jp.cpg"));
        ASSERT_TRUE(cpg.open(QIODevice::ReadOnly));
        EXPECT_EQ(cpg.readAll().trimmed().toStdString(), c.cpg);
        // ogrinfo decodes by the .cpg: the names and values are those of the file.
        QString error;
        const QString info = RunTool("ogrinfo", {"-ro", "-al", "-q", dir.filePath("jp.shp")}, &error);
        EXPECT_TRUE(info.contains(QString::fromUtf8("名前 (String) = 点1"))) << info.toStdString() << error.toStdString();
        EXPECT_TRUE(info.contains(QString::fromUtf8("名前 (String) = ") + QString::fromUtf8(c.value)))
            << info.toStdString();
    }
}

TEST(ConvertCsvToShape, RowsWithoutAPositionAreCountedInsteadOfTheSuccessText)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath("p.csv");
    // Row b has an empty longitude and row c has words for numbers, so two of the four rows have
    // no position.
    WriteFile(csv, "name,lon,lat\na,139.7,35.6\nb,,35.6\nc,x,y\nd,139.5,35.5\n");
    const pointforge::CsvToShapeRequest request = DecimalPoints(csv, 1, 2, TextRows({"name", "lon", "lat"}));
    RecordingReporter reporter;
    EXPECT_FALSE(pointforge::ConvertCsvToShape(request, reporter));
    // Exactly one message: the count takes the place of the success text and does not follow it.
    ASSERT_EQ(reporter.messages.size(), 1);
    EXPECT_EQ(reporter.messages[0].toStdString(), pointforge::NullShapeProblem(2));
    // The rows keep their records, as null shapes.
    EXPECT_EQ(DumpRecords(dir.filePath("p.dbf")).size(), 4u);
}

TEST(ConvertCsvToShape, ATableTheDbfCannotHoldIsRefusedNamingTheLimit)
{
    // The converter adds its ID column to the requested ones, so one less than the limit is the
    // most that fits. The last case stays far below that number of fields but asks for 300 x 254 =
    // 76200 characters, more than the 65535 that the 16-bit record length of a DBF can state.
    static const struct {
        const char* name;
        std::size_t rows;
        const char* width;
        bool refused;
    } cases[] = {
        {"fields_at_the_limit", pointforge::kDbfMaxFields - 1, "1", false},
        {"one_field_too_many", pointforge::kDbfMaxFields, "1", true},
        {"record_too_long", 300, "254", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        std::string header = "x,y";
        // Starts at 2 because x and y are the first two columns, so the header has as many columns
        // as there are field rows.
        for (std::size_t i = 2; i < c.rows; ++i)
            header += ",c" + std::to_string(i);
        WriteFile(dir.filePath("w.csv"), header + "\n1,2\n");
        pointforge::CsvToShapeRequest request = DecimalPoints(dir.filePath("w.csv"), 0, 1, {});
        for (std::size_t i = 0; i < c.rows; ++i)
            request.fields.push_back({true, "c" + std::to_string(i), "Text", c.width});
        RecordingReporter reporter;
        EXPECT_EQ(pointforge::ConvertCsvToShape(request, reporter), !c.refused);
        ASSERT_EQ(reporter.messages.size(), 1);
        // Both kinds of refusal must state the number, and the run that succeeds must not.
        EXPECT_EQ(reporter.messages[0].contains("2046"), c.refused) << reporter.messages[0].toStdString();
        // A refused table must leave no file behind.
        EXPECT_EQ(QFileInfo::exists(dir.filePath("w.dbf")), !c.refused);
        if (!c.refused) {
            QString error;
            const QString info = RunTool("dbfinfo", {dir.filePath("w.dbf")}, &error);
            // The ID column brings the accepted table to exactly the limit, which dbfinfo reads
            // from the file itself.
            EXPECT_TRUE(info.contains(QString("%1 Columns").arg(pointforge::kDbfMaxFields))) << info.left(200).toStdString();
        }
    }
}

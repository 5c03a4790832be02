/*
 * Checks that a DBF table with X and Y columns becomes point geometry stored beside it, and that
 * bad requests are refused with the exact message. GDAL's ogr2ogr builds the tables from CSV text
 * in a temporary directory, pointforge converts them, and ogrinfo reads the points back, so a
 * second reader judges the result. The geometry takes the table's own base name, so the table is
 * also the DBF of the finished set and must come through unaltered. The GDAL command-line tools
 * have to be installed.
 */
#include "tools/pointforge/pointforge_dbf.h"

#include "tools/pointforge/tests/pointforge_reporter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using pointforge::testing::RecordingReporter;
using pointforge::testing::ExpectSameNumbers;
using pointforge::testing::RunTool;

namespace {

// A table made by GDAL from CSV text, with its fields typed as GDAL guesses.
QString MakeTable(const QTemporaryDir& dir, const QString& name, const std::string& csv)
{
    const QString csvPath = dir.filePath(name + ".csv");
    // The temporary stream closes at the end of this statement, so the CSV is complete on disk
    // before ogr2ogr starts.
    std::ofstream(csvPath.toStdString(), std::ios::binary) << csv;
    const QString dbf = dir.filePath(name + ".dbf");
    QString error;
    RunTool("ogr2ogr", {"-f", "ESRI Shapefile", "-oo", "AUTODETECT_TYPE=YES", dbf, csvPath}, &error);
    // A fatal assertion cannot be used in a function that returns a value, so a missing table is
    // recorded here and the test goes on.
    EXPECT_TRUE(QFile::exists(dbf)) << error.toStdString() << " (ogr2ogr comes with gdal-bin)";
    return dbf;
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The points of a Shape file as ogrinfo reads them.
QStringList Points(const QString& shp)
{
    QString error;
    const QString out = RunTool("ogrinfo", {"-al", "-q", shp}, &error);
    EXPECT_FALSE(out.isEmpty()) << error.toStdString();
    // The points stay in the order ogrinfo lists them, so points[i] can be matched to row i of the
    // CSV.
    QStringList points;
    for (const QString& line : out.split('\n'))
        if (line.trimmed().startsWith("POINT"))
            points << line.trimmed();
    return points;
}

} // namespace

TEST(ConvertDbfToShape, WritesGeometryBesideTheUnchangedTable)
{
    QTemporaryDir dir;
    // The numbers are packed degrees, minutes and seconds, the form used when the request names
    // none: 1394530.5 is 139° 45' 30.5", so 139 + 45/60 + 30.5/3600 = 139.758472222. Likewise
    // 354050.25 gives 35.680625, and the sign of -300000 carries over to -30.
    const QString dbf = MakeTable(dir, "sites", "name,lon,lat\nA,1394530.5,354050.25\nB,1000000,-300000\nC,,\n");
    const QByteArray before = Bytes(dbf);
    std::vector<std::string> names;
    ASSERT_TRUE(pointforge::ReadDbfFieldNames(dbf.toStdString(), names));
    EXPECT_EQ(names, (std::vector<std::string>{"name", "lon", "lat"}));

    pointforge::DbfToShapeRequest request;
    request.inputPath = dbf.toStdString();
    request.outputPath = pointforge::ShapePathOfTable(request.inputPath);
    request.xField = "lon";
    request.yField = "lat";
    // Twice, the second time replacing the geometry after the question.
    for (int run = 0; run < 2; ++run) {
        RecordingReporter reporter;
        ASSERT_TRUE(pointforge::ConvertDbfToShape(request, reporter));
        // The first run records one message; the second records one more because the question
        // comes before the result.
        EXPECT_EQ(reporter.messages.size(), run + 1);
        EXPECT_EQ(Bytes(dbf), before) << "the table is never rewritten";
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("sites.qix")));
    EXPECT_FALSE(QFile::exists(dir.filePath("sites.prj")));
    const QStringList points = Points(dir.filePath("sites.shp"));
    ASSERT_EQ(points.size(), 3);
    // The expected longitude is rounded to nine decimals, about 2e-10 off the exact quotient,
    // hence the explicit tolerance.
    ExpectSameNumbers(points[0], {139.758472222, 35.680625}, 1e-8);
    ExpectSameNumbers(points[1], {100, -30});
    // Row C has neither coordinate, yet it still gets a point, at 0 0, which keeps shapes and
    // records one to one.
    ExpectSameNumbers(points[2], {0, 0});
}

TEST(ConvertDbfToShape, SameFieldForXAndYAndDecimalForm)
{
    QTemporaryDir dir;
    const QString dbf = MakeTable(dir, "t", "v,w\n1.5,a\n-2,b\n");
    // Decimal form takes the values as they stand, and one column may serve both axes.
    pointforge::DbfToShapeRequest request{dbf.toStdString(), pointforge::ShapePathOfTable(dbf.toStdString()), "v", "v",
                                          pointforge::ShapeKind::Point, pointforge::CoordForm::Decimal};
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertDbfToShape(request, reporter));
    const QStringList points = Points(dir.filePath("t.shp"));
    ASSERT_EQ(points.size(), 2);
    ExpectSameNumbers(points[0], {1.5, 1.5});
    ExpectSameNumbers(points[1], {-2, -2});
}

TEST(ConvertDbfToShape, RefusalsWriteNothing)
{
    QTemporaryDir dir;
    const QString dbf = MakeTable(dir, "t", "x,y\n1,2\n");
    const std::string table = dbf.toStdString();
    const std::string shp = pointforge::ShapePathOfTable(table);
    // Each case spoils one part of a request that is otherwise good. The last one shows that field
    // names are matched by case: "X" does not find "x".
    static const struct {
        const char* name;
        bool missingTable;
        pointforge::ShapeKind kind;
        const char* x;
        const char* message;
    } cases[] = {
        {"polyline kind", false, pointforge::ShapeKind::Polyline, "x", "出力ファイルがポイントタイプしか作成できません"},
        {"table gone", true, pointforge::ShapeKind::Point, "x", "入力ファイル名設定ください"},
        {"X name matches no field", false, pointforge::ShapeKind::Point, "X",
         "X/Yフィールドがテーブルにありません。フィールドを指定し直してください"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pointforge::DbfToShapeRequest request{c.missingTable ? table + ".gone" : table, shp, c.x, "y", c.kind,
                                              pointforge::CoordForm::Decimal};
        RecordingReporter reporter;
        EXPECT_FALSE(pointforge::ConvertDbfToShape(request, reporter));
        EXPECT_EQ(reporter.messages, QStringList{c.message});
        EXPECT_FALSE(QFile::exists(QString::fromStdString(shp)));
    }
    // A table shapelib cannot open is named.
    const QString notDbf = dir.filePath("text.dbf");
    QFile text(notDbf);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("x,y\n1,2\n");
    // Closing flushes the text, so the converter finds the full content under the .dbf name.
    text.close();
    RecordingReporter unopened;
    EXPECT_FALSE(pointforge::ConvertDbfToShape({notDbf.toStdString(), pointforge::ShapePathOfTable(notDbf.toStdString()),
                                                "x", "y", pointforge::ShapeKind::Point, pointforge::CoordForm::Decimal},
                                               unopened));
    EXPECT_EQ(unopened.messages,
              QStringList {"「" + notDbf + "」はDBFファイルとして開けません。ファイルが壊れているか、DBFではありません。"});

    RecordingReporter empty;
    EXPECT_FALSE(pointforge::ConvertDbfToShape({}, empty));
    EXPECT_EQ(empty.messages, QStringList{"入力/出力ファイル名は設定されません"});
}

// A header that claims more records than the file holds: the points would
// have no rows. Refused before the earlier output is touched.
TEST(PointforgeDbfDamaged, RecordCountBeyondTheFileRefused)
{
    QTemporaryDir dir;
    const QString dbf = MakeTable(dir, "t", "x,y\n1,2\n3,4\n");
    const std::string table = dbf.toStdString();
    const std::string shp = pointforge::ShapePathOfTable(table);
    pointforge::DbfToShapeRequest request{table, shp, "x", "y", pointforge::ShapeKind::Point,
                                          pointforge::CoordForm::Decimal};
    RecordingReporter first;
    ASSERT_TRUE(pointforge::ConvertDbfToShape(request, first));
    // Taken after a good conversion, as the reference for every refusal below.
    const QByteArray written = Bytes(QString::fromStdString(shp));

    static const struct {
        const char* name;
        unsigned char count[4]; // little-endian record count of the header
    } cases[] = {
        {"one record more", {3, 0, 0, 0}},
        {"65529 records", {0xf9, 0xff, 0, 0}},
        {"negative as a signed count", {0xff, 0xff, 0xff, 0xff}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Opening for both reading and writing keeps the rest of the table; only the four
            // bytes at offset 4 change. The inner block closes the stream so that the new count is
            // on disk before the conversion reads it.
            std::fstream file(table, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(4);
            file.write(reinterpret_cast<const char*>(c.count), 4);
        }
        RecordingReporter reporter;
        EXPECT_FALSE(pointforge::ConvertDbfToShape(request, reporter));
        // An output already exists here, so a single message that starts with the table's name
        // shows the refusal came before any question to replace it.
        ASSERT_EQ(reporter.messages.size(), 1);
        EXPECT_TRUE(reporter.messages[0].startsWith("「" + dbf + "」")) << reporter.messages[0].toStdString();
        EXPECT_EQ(Bytes(QString::fromStdString(shp)), written) << "the earlier output stays";
    }
}

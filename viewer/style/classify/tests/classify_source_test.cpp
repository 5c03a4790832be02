/*
 * Reads real DBF tables through ClassifySource and compares the distinct values, their order and
 * the range counts with what ogrinfo answers for the same file. The tables come from ogr2ogr or
 * directly from shapelib, each in a temporary directory, so the GDAL tools must be available to
 * run the comparisons. Other tests script the message boxes to follow the question asked above
 * 1000 values and the messages after a failure.
 */
#include "viewer/style/classify/classify_item.h"
#include "viewer/style/classify/classify_source.h"

#include "platform/testing/test_hooks.h"
#include "platform/testing/tool_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <map>
#include <string>
#include <vector>

namespace {

using platform::testing::ToolOutput;

// A Shape file made by ogr2ogr from CSV, named and with a field named so
// that no SQL could be spliced from them.
std::string MakeShape(const QTemporaryDir& dir)
{
    // The WKT column only carries the geometry. The table ends up with name, o'k and r, in this
    // order, which is why o'k is later expected at index 1.
    QString csv = QStringLiteral("name,o'k,r,WKT\n");
    // 東京 appears twice in the cycle of five, so 40 rows give 16 of it and 8 of each other name:
    // four distinct values with unequal counts.
    const char* names[] = {"東京", "大阪", "B", "a", "東京"};
    for (int i = 0; i < 40; ++i) {
        // 7 and 11 have no common factor, so 11 successive rows reach every value from 0 to 10. No
        // gap is left that could empty a class.
        const int integer = (i * 7) % 11;       // 0..10, repeated
        const double real = 0.1 + (i % 9) * 0.05; // 0.10 .. 0.50, a small real span
        // Each arg fills the lowest marker still open, and %4 stands twice, so the last one sets
        // both coordinates.
        csv += QStringLiteral("%1,%2,%3,POINT (%4 %4)\n")
                   .arg(QString::fromUtf8(names[i % 5]))
                   .arg(integer)
                   .arg(real, 0, 'f', 2)
                   .arg(i);
    }
    QFile file(dir.filePath("t.csv"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(csv.toUtf8());
    // Closing writes out the buffered text; ogr2ogr reads the file from disk in another process.
    file.close();
    // The .csvt beside the CSV gives the column types. Without it the CSV driver would take the
    // columns as strings, and o'k would not become an integer field.
    QFile types(dir.filePath("t.csvt"));
    EXPECT_TRUE(types.open(QIODevice::WriteOnly));
    types.write("String,Integer,Real(8.2),String\n");
    types.close();
    // The base name is also the table name in SQL, so the blank, the semicolon and the quote all
    // reach the statements.
    const QString shp = dir.filePath("a b;'x.shp");
    // GEOM_POSSIBLE_NAMES makes the points from the WKT column and KEEP_GEOM_COLUMNS=NO keeps that
    // column out of the DBF fields. ENCODING sets the code page in which the names are written.
    ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=CP932", "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo",
                        "KEEP_GEOM_COLUMNS=NO", shp, dir.filePath("t.csv")});
    return shp.toStdString();
}

// The features of an ogrinfo SQL answer, each as field name -> value text.
std::vector<std::map<QString, QString>> OgrSql(const std::string& shp, const QString& sql)
{
    // The SQLite dialect is needed for GROUP BY, which OGR's own SQL does not offer.
    const QString out = QString::fromUtf8(
        ToolOutput("ogrinfo", {"-ro", "-q", "-dialect", "SQLite", "-sql", sql, QString::fromStdString(shp)}));
    std::vector<std::map<QString, QString>> features;
    // A value line looks like "  o'k (Integer) = 7". The first group takes the field name, the
    // third the value; the type between them is matched but not kept.
    static const QRegularExpression field(QStringLiteral("^  (.+) \\((\\w+)\\) = (.*)$"));
    for (const QString& line : out.split('\n')) {
        // This heading starts a new record, and the value lines that follow belong to it.
        if (line.startsWith(QLatin1String("OGRFeature")))
            features.emplace_back();
        const QRegularExpressionMatch match = field.match(line);
        // A matching line before the first heading is passed over, because back() on an empty
        // vector is undefined.
        if (match.hasMatch() && !features.empty())
            features.back()[match.captured(1)] = match.captured(3);
    }
    return features;
}

} // namespace

TEST(ClassifySource, DistinctValuesAndRangeCountsAgreeWithAnIndependentReader)
{
    QTemporaryDir dir;
    const std::string shp = MakeShape(dir);
    ClassifySource source;
    source.Open(shp);
    EXPECT_EQ(source.TableName(), "a b;'x");
    ClassifyField field;
    // The result is the position of the field, here the second one, while the details go to the
    // output argument.
    ASSERT_EQ(source.FindField("o'k", &field), 1);
    EXPECT_EQ(field.Type, kClassifyInteger);

    static const struct {
        const char* field;
        int type;
    } valueCases[] = {{"name", kClassifyString}, {"o'k", kClassifyInteger}};
    for (const auto& c : valueCases) {
        std::vector<ClassifyValue> values;
        ASSERT_EQ(source.DistinctValues(c.field, c.type, true, values), ClassifySource::ValuesResult::Listed) << c.field;
        const QString quoted = "\"" + QString::fromUtf8(c.field) + "\"";
        // Rows are compared by position, so the source must list in the same order as this ORDER
        // BY. B, a, 大阪, 東京 come in this order by CP932 bytes and by UTF-8 bytes alike.
        const auto expected = OgrSql(shp, "SELECT " + quoted + ", COUNT(*) AS c FROM \"a b;'x\" GROUP BY " + quoted
                                              + " ORDER BY " + quoted);
        // Stops the test on a difference in length, since the loop indexes both lists with the
        // same i.
        ASSERT_EQ(values.size(), expected.size()) << c.field;
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(QString::fromStdString(values[i].Text), expected[i].at(QString::fromUtf8(c.field))) << c.field;
            EXPECT_EQ(values[i].Count, expected[i].at("c").toInt()) << c.field << " " << values[i].Text;
        }
    }

    // False only skips the check for empty classes. With r, 5 ranges and no decimals, 0.1..1.0
    // rounds to the bounds 0, 0, 0, 1, 1, 1: the third class takes all 40 records and the others
    // none.
    static const struct {
        const char* field;
        int n;
        int decimals;
        bool everyClassHeld; // an even spread with the field's own decimals
    } rangeCases[] = {{"o'k", 5, 0, true}, {"o'k", 3, 1, true}, {"r", 4, 2, false}, {"r", 5, 2, true}, {"r", 5, 0, false}};
    for (const auto& c : rangeCases) {
        double minimum = 0;
        double maximum = 0;
        ASSERT_TRUE(source.MinMax(c.field, minimum, maximum)) << c.field;
        // n classes have n + 1 bounds, so bounds[j + 1] below is valid for the last class too.
        const std::vector<double> bounds = RangeBounds(minimum, maximum, c.n, c.decimals);
        const std::vector<int> counts = source.CountRanges(c.field, bounds);
        ASSERT_EQ(counts.size(), static_cast<std::size_t>(c.n));
        int total = 0;
        for (int j = 0; j < c.n; ++j) {
            const QString quoted = "\"" + QString::fromUtf8(c.field) + "\"";
            // Neighbouring classes share a bound. The strict comparison gives it to the upper one,
            // and only the last class includes its top, so no record counts twice.
            const QString top = j + 1 == c.n ? " <= " : " < ";
            // 17 significant digits bring a double back unchanged, so both readers compare with
            // exactly the same bounds.
            const auto expected = OgrSql(shp, QStringLiteral("SELECT COUNT(*) AS c FROM \"a b;'x\" WHERE %1 >= %2 AND %1%3%4")
                                                  .arg(quoted)
                                                  .arg(bounds[j], 0, 'g', 17)
                                                  .arg(top)
                                                  .arg(bounds[j + 1], 0, 'g', 17));
            ASSERT_EQ(expected.size(), 1u);
            EXPECT_EQ(counts[j], expected[0].at("c").toInt()) << c.field << " class " << j;
            if (c.everyClassHeld) {
                EXPECT_GT(counts[j], 0) << c.field << " " << c.n << " class " << j << " is empty";
            }
            total += counts[j];
        }
        EXPECT_EQ(total, 40) << c.field << " " << c.n << ": every record has a class";
    }
    // An SQL error raised by the quote in the field or table name would have shown up as a box
    // here.
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

TEST(ClassifySource, MoreThanAThousandValuesAreListedOnlyWithConsent)
{
    QTemporaryDir dir;
    // The limit lies between the first two rows: 1000 values are listed at once, 1001 bring the
    // question.
    static const struct {
        const char* name;
        int values;
        std::initializer_list<int> answers;
        ClassifySource::ValuesResult result;
        int boxes;
    } cases[] = {
        {"1000 without a question", 1000, {}, ClassifySource::ValuesResult::Listed, 0},
        {"1001 and yes", 1001, {IDYES}, ClassifySource::ValuesResult::Listed, 1},
        {"1001 and no", 1001, {IDNO}, ClassifySource::ValuesResult::Refused, 1},
    };
    for (const auto& c : cases) {
        // The file is named after its number of values, so the yes and the no case use the same
        // table and it is written once.
        const std::string base = dir.filePath(QStringLiteral("v%1").arg(c.values)).toStdString();
        if (!QFile::exists(QString::fromStdString(base + ".dbf"))) {
            DBFHandle dbf = DBFCreate((base + ".dbf").c_str());
            ASSERT_NE(dbf, nullptr);
            DBFAddField(dbf, "v", FTInteger, 6, 0);
            // Every record gets a different number, so the number of distinct values equals the
            // number of records.
            for (int i = 0; i < c.values; ++i)
                DBFWriteIntegerAttribute(dbf, i, 0, i);
            DBFClose(dbf);
        }
        ClassifySource source;
        source.Open(base + ".shp");
        platform::testing::ScriptedMessageBoxes boxes(c.answers);
        // One entry stands in the list beforehand. A refusal must keep it, while a listing must
        // replace it: the size is then c.values and not one more.
        std::vector<ClassifyValue> values{{"kept", 1}};
        EXPECT_EQ(source.DistinctValues("v", kClassifyInteger, true, values), c.result) << c.name;
        // Guards the front() calls below, which need at least one box.
        ASSERT_EQ(static_cast<int>(boxes.Calls().size()), c.boxes) << c.name;
        if (c.boxes) {
            EXPECT_EQ(boxes.Texts().front(), QStringLiteral("項目値件数は1001、継続処理しますか")) << c.name;
            EXPECT_EQ(boxes.Calls().front().caption, QStringLiteral("継続処理の問い合わせ"));
        }
        if (c.result == ClassifySource::ValuesResult::Refused)
            EXPECT_EQ(values.size(), 1u) << "a refusal leaves what was listed";
        else
            EXPECT_EQ(static_cast<int>(values.size()), c.values) << c.name;
    }
}

TEST(ClassifySource, AMissingFieldOrTableFailsWithTheMessages)
{
    QTemporaryDir dir;
    // No file exists at the path. The reports of Open and MinMax together are counted, and MinMax
    // has to return false.
    ClassifySource missing;
    {
        platform::testing::ScriptedMessageBoxes boxes;
        missing.Open(dir.filePath("none.shp").toStdString());
        double minimum = 0;
        double maximum = 0;
        EXPECT_FALSE(missing.MinMax("v", minimum, maximum));
        // The SQL layer's reports, as error boxes, before the dialogs' message.
        ASSERT_EQ(boxes.Texts().size(), 3) << boxes.Texts().join('|').toStdString();
        EXPECT_TRUE(boxes.Texts()[0].startsWith("CADODataBase Error\n")) << boxes.Texts()[0].toStdString();
        EXPECT_TRUE(boxes.Texts()[1].startsWith("CADORecordset Error\n")) << boxes.Texts()[1].toStdString();
        // The type also holds the button flags; the mask leaves only the icon for the comparison.
        EXPECT_EQ(boxes.Calls()[0].type & MB_ICONMASK, MB_ICONERROR);
        EXPECT_EQ(boxes.Texts().back(), QStringLiteral("DBFファイルの開くのにエラー、継続処理できません。"));
        EXPECT_TRUE(missing.Fields().empty());
    }
    // A path longer than the table path holds is refused, not cut short.
    ClassifySource tooLong;
    platform::testing::ScriptedMessageBoxes boxes;
    // A shortened path could name some other table, so the path stays empty and the listing ends
    // in Failed with its own message.
    tooLong.Open(dir.filePath(QString(300, 'a') + ".shp").toStdString());
    EXPECT_EQ(tooLong.DbfPath(), "");
    std::vector<ClassifyValue> values;
    EXPECT_EQ(tooLong.DistinctValues("v", 0, true, values), ClassifySource::ValuesResult::Failed);
    EXPECT_EQ(boxes.Texts().back(),
              QStringLiteral("DBFファイルはエラーがありました、継続処理できません。DBFファイル修正してから処理ください。"));
}

// Field names and values of a table whose .cpg names UTF-8 (as ogr2ogr
// writes it) are listed as ogrinfo reads them.
TEST(ClassifySource, AUtf8TableListsWhatOgrInfoReads)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("u.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // In CP932 the second byte of both ソ and 表 is 0x5C, the backslash, and 〜 is converted
    // differently by different tables. Reading these values with the wrong code page would
    // therefore show.
    file.write(QStringLiteral("名前,WKT\nソ表〜,POINT (1 1)\n東京,POINT (2 2)\nソ表〜,POINT (3 3)\n").toUtf8());
    file.close();
    const QString shp = dir.filePath("u.shp");
    // There is no .csvt this time, so the column is a string, as the listing below asks.
    ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=UTF-8", "-oo", "GEOM_POSSIBLE_NAMES=WKT", "-oo",
                        "KEEP_GEOM_COLUMNS=NO", shp, dir.filePath("u.csv")});
    ClassifySource source;
    source.Open(shp.toStdString());
    ClassifyField field;
    ASSERT_EQ(source.FindField("名前", &field), 0);
    std::vector<ClassifyValue> values;
    ASSERT_EQ(source.DistinctValues("名前", kClassifyString, true, values), ClassifySource::ValuesResult::Listed);
    const auto expected = OgrSql(shp.toStdString(), "SELECT \"名前\", COUNT(*) AS c FROM u GROUP BY 1 ORDER BY 1");
    ASSERT_EQ(values.size(), expected.size());
    // A fixed number as well, because two empty answers would also agree with each other. ソ表〜 is
    // expected twice and 東京 once.
    ASSERT_EQ(values.size(), 2u);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(QString::fromStdString(values[i].Text), expected[i].at(QStringLiteral("名前")));
        EXPECT_EQ(values[i].Count, expected[i].at("c").toInt());
    }
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

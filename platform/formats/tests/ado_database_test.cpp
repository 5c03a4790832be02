/*
 * Writes small DBF files into a temporary directory, opens them through CADODatabase and checks
 * what recordsets and commands read back or refuse. Except for the UTF-8 test, which writes its
 * own file, the tests share the four records of MakeTable, and their expected counts, sums and
 * sizes follow from its values. Failures collect in a queue on the database, which
 * TakeErrorReports empties, so a test takes the reports after each step it wants to judge alone.
 * The connection string is set before Open, and the table file is closed before the database sees
 * it.
 */
#include "platform/formats/ado_command.h"
#include "platform/formats/ado_database.h"
#include "platform/formats/ado_recordset.h"
#include "platform/system/text_codec.h"
#include "platform/testing/test_hooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <string>

namespace {

// A table with a CP932 text field, an integer, a real with 2 decimals and a
// field whose name holds a quote, in a file whose name holds ";" and "'".
std::string MakeTable(const QTemporaryDir& dir, const QString& title)
{
    const std::string path = dir.filePath(title + ".dbf").toStdString();
    DBFHandle dbf = DBFCreate(path.c_str());
    EXPECT_NE(dbf, nullptr) << path;
    // ASSERT macros work only in functions returning void, so this helper records the failure with
    // EXPECT and leaves by hand.
    if (!dbf)
        return path;
    std::string name;
    // The source literals are UTF-8, so the name and the values below are converted before
    // shapelib stores their bytes.
    platform::Utf8ToCp932("名前", name);
    DBFAddField(dbf, name.c_str(), FTString, 12, 0);
    DBFAddField(dbf, "n", FTInteger, 6, 0);
    DBFAddField(dbf, "r", FTDouble, 10, 2);
    DBFAddField(dbf, "o'k", FTInteger, 4, 0);
    const char* texts[] = {"東京", "大阪", "東京", "x' OR '1'='1"};
    // The records hold n = 0, 10, 20, 30 and r = 0.25, 1.25, 2.25, 3.25, so SUM(n) is 60 and
    // SUM(r) is 7.0. The field o'k is 7 three times and then NULL. Changing a value here changes
    // expectations in several tests.
    for (int i = 0; i < 4; ++i) {
        std::string text;
        platform::Utf8ToCp932(texts[i], text);
        DBFWriteStringAttribute(dbf, i, 0, text.c_str());
        DBFWriteIntegerAttribute(dbf, i, 1, i * 10);
        DBFWriteDoubleAttribute(dbf, i, 2, i + 0.25);
        if (i < 3)
            DBFWriteIntegerAttribute(dbf, i, 3, 7);
        else
            DBFWriteNULLAttribute(dbf, i, 3);
    }
    // The header and the last record reach the file only at the close, so callers get the path of
    // a complete table.
    DBFClose(dbf);
    return path;
}

} // namespace

TEST(CADODatabase, QuotedNamesAndBoundValuesQueryTheTable)
{
    QTemporaryDir dir;
    const std::string path = MakeTable(dir, "a b;'x");
    platform::CADODatabase db;
    // The path itself contains a semicolon and a quote, so the Data Source value must not end at
    // the first semicolon.
    db.SetConnectionString("Provider = VFPOLEDB; Data Source = " + path);
    ASSERT_TRUE(db.Open());

    const std::string table = platform::QuoteIdentifier("a b;'x");
    platform::CADORecordset grouped(&db);
    ASSERT_TRUE(grouped.Open("SELECT " + platform::QuoteIdentifier("名前") + ", COUNT(*) AS RecNo FROM " + table
                             + " GROUP BY 1 ORDER BY 1"));
    // Four records with 東京 twice make three groups. The ASCII x sorts before the Japanese names,
    // so the first row is the text that looks like SQL, with a count of 1.
    EXPECT_EQ(grouped.GetRecordCount(), 3);
    std::string text;
    int count = 0;
    ASSERT_TRUE(grouped.GetFieldValue("名前", text));
    // The column was named RecNo in the query; asking for recno checks that letter case does not
    // matter.
    ASSERT_TRUE(grouped.GetFieldValue("recno", count));
    EXPECT_EQ(text, "x' OR '1'='1");
    EXPECT_EQ(count, 1);

    // A value that looks like SQL is only a value.
    platform::CADOCommand command(&db, "SELECT COUNT(*) AS c, SUM(" + platform::QuoteIdentifier("o'k") + ") AS s FROM "
                                           + table + " WHERE " + platform::QuoteIdentifier("名前") + " = ?");
    platform::CADOParameter value;
    // Pasted into the statement, this text would make the condition true for all four records.
    // Bound, it equals only the last one, whose o'k is NULL.
    value.SetValue("x' OR '1'='1");
    command.AddParameter(value);
    platform::CADORecordset one(&db);
    ASSERT_TRUE(one.Open(command));
    // Starts at a value the query cannot give, so the 0.0 expected below must have been written by
    // GetFieldValue.
    double sum = -1;
    ASSERT_TRUE(one.GetFieldValue("c", count));
    ASSERT_TRUE(one.GetFieldValue("s", sum));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(sum, 0.0) << "a NULL reads as 0";

    value.SetValue("東京");
    // The statement text is reused in a new command with its own parameter, and the recordset is
    // opened again without an explicit close.
    platform::CADOCommand tokyo(&db, command.GetText());
    tokyo.AddParameter(value);
    ASSERT_TRUE(one.Open(tokyo));
    ASSERT_TRUE(one.GetFieldValue("s", sum));
    // Both 東京 records hold 7 in o'k, hence 14.
    EXPECT_EQ(sum, 14.0);
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

TEST(CADODatabase, FieldInformationKeepsTheFilesTypesSizesAndDecimals)
{
    QTemporaryDir dir;
    MakeTable(dir, "t");
    platform::CADODatabase db;
    db.SetConnectionString("Data Source = " + dir.path().toStdString());
    ASSERT_TRUE(db.Open());
    platform::CADORecordset records(&db);
    ASSERT_TRUE(records.Open("T", platform::CADORecordset::openTable)) << "letter case of the title is ignored";
    EXPECT_EQ(records.GetRecordCount(), 4);
    static const struct {
        const char* name;
        platform::AdoFieldType type;
        int size;
        int decimals;
    } cases[] = {
        {"名前", platform::AdoFieldType::Character, 12, 0},
        {"n", platform::AdoFieldType::Integer, 6, 0},
        {"r", platform::AdoFieldType::Real, 10, 2},
        {"o'k", platform::AdoFieldType::Integer, 4, 0},
    };
    // Stops the test here on a wrong count, because the loop pairs field i with cases[i].
    ASSERT_EQ(records.GetFieldCount(), 4);
    for (int i = 0; i < 4; ++i) {
        platform::AdoFieldInfo info;
        ASSERT_TRUE(records.GetFieldInfo(i, &info));
        EXPECT_EQ(info.Name, cases[i].name);
        EXPECT_EQ(info.Type, cases[i].type) << cases[i].name;
        EXPECT_EQ(info.Size, cases[i].size) << cases[i].name;
        EXPECT_EQ(info.Decimals, cases[i].decimals) << cases[i].name;
    }
    double real = 0;
    // The recordset stands on the first record after opening, so one step leads to the second,
    // whose r is 1 + 0.25.
    records.MoveNext();
    ASSERT_TRUE(records.GetFieldValue("r", real));
    EXPECT_DOUBLE_EQ(real, 1.25);
}

// Failures are queued for the caller to show, each once; this layer shows no box.
TEST(CADODatabase, FailuresAreReportedAndAnsweredFalse)
{
    QTemporaryDir dir;
    MakeTable(dir, "t");
    {
        platform::CADODatabase missing;
        missing.SetConnectionString("Data Source = " + dir.filePath("nothing.dbf").toStdString());
        EXPECT_FALSE(missing.Open());
        const std::vector<std::string> reports = missing.TakeErrorReports();
        ASSERT_EQ(reports.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the code's meaning after it is left open.
        EXPECT_EQ(reports.front().rfind("CADODataBase Error\n\tCode = 80004005\n\tCode meaning = ", 0), 0u)
            << reports.front();
        // The first call took the only report, so the second finds nothing. The last error string
        // below is kept apart from the queue and can still be read.
        EXPECT_TRUE(missing.TakeErrorReports().empty());
        EXPECT_NE(missing.GetLastErrorString().find("Connection String = Data Source = "), std::string::npos);
    }
    platform::CADODatabase db;
    db.SetConnectionString("Data Source = " + dir.path().toStdString());
    ASSERT_TRUE(db.Open());
    // One statement each for an unknown table, an unknown column and a syntax error.
    static const char* statements[] = {"SELECT * FROM nosuch", "SELECT nosuch FROM t", "SELEC 1"};
    for (const char* sql : statements) {
        platform::CADORecordset records(&db);
        EXPECT_FALSE(records.Open(sql)) << sql;
        EXPECT_TRUE(records.IsEOF());
        // Taking the reports in every round empties the queue, so the count of 1 belongs to this
        // statement alone.
        const std::vector<std::string> reports = db.TakeErrorReports();
        ASSERT_EQ(reports.size(), 1u) << sql;
        EXPECT_EQ(reports.front().rfind("CADORecordset Error", 0), 0u) << sql;
        EXPECT_EQ(records.GetLastErrorString().rfind(std::string("Query = ") + sql, 0), 0u) << sql;
    }
    // A command's and a parameter's failures reach the same queue.
    platform::CADOCommand unbound(&db, "SELECT * FROM t WHERE n = :nosuch");
    // The statement asks for :nosuch while the parameter is called :other, so the two cannot be
    // matched and opening fails.
    platform::CADOParameter named(":other");
    named.SetValue(1);
    unbound.AddParameter(named);
    platform::CADORecordset records(&db);
    EXPECT_FALSE(records.Open(unbound));
    const std::vector<std::string> reports = db.TakeErrorReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().rfind("CADOCommand Error", 0), 0u) << reports.front();
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

// A table whose .cpg names UTF-8 holds UTF-8 names and values; read as
// CP932 they would come out changed ("〜") or not at all.
TEST(CADODatabase, TablesWhoseCodePageNamesUtf8AreReadAsUtf8)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("u.dbf").toStdString();
    // Given this code page name, shapelib writes a .cpg file beside the table, and that file is
    // what marks the encoding. The existence check after the close guards this premise.
    DBFHandle dbf = DBFCreateEx(path.c_str(), "UTF-8");
    ASSERT_NE(dbf, nullptr);
    DBFAddField(dbf, "名前", FTString, 20, 0);
    const char* texts[] = {"ソ表〜", "東京", "ソ表〜"};
    for (int i = 0; i < 3; ++i)
        DBFWriteStringAttribute(dbf, i, 0, texts[i]);
    DBFClose(dbf);
    ASSERT_TRUE(QFile::exists(dir.filePath("u.cpg")));

    platform::CADODatabase db;
    db.SetConnectionString("Data Source = " + path);
    ASSERT_TRUE(db.Open());
    platform::CADOCommand command(&db, "SELECT COUNT(*) AS c FROM u WHERE " + platform::QuoteIdentifier("名前")
                                           + " = ?");
    platform::CADOParameter value;
    value.SetValue("ソ表〜");
    command.AddParameter(value);
    platform::CADORecordset records(&db);
    ASSERT_TRUE(records.Open(command));
    int count = 0;
    ASSERT_TRUE(records.GetFieldValue("c", count));
    // The bound text equals the first and third records. It matches only if the stored bytes were
    // read as UTF-8.
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

TEST(CADODatabase, ComputedColumnsAreDescribedByTheirValues)
{
    QTemporaryDir dir;
    MakeTable(dir, "t");
    platform::CADODatabase db;
    db.SetConnectionString("Data Source = " + dir.path().toStdString());
    ASSERT_TRUE(db.Open());
    platform::CADORecordset records(&db);
    // No table field describes these columns, so type, size and decimals come from the computed
    // values. COUNT gives 4, one digit; SUM(n) gives 60, two digits; -SUM(r) counts as the two
    // characters of -7 without decimals, yet stays Real.
    ASSERT_TRUE(records.Open("SELECT COUNT(*) AS c, SUM(n) AS s, AVG(r) AS a, MAX(\"名前\") || '区' AS m, "
                             "NULL AS z, -SUM(r) AS neg FROM t"));
    static const struct {
        const char* name;
        platform::AdoFieldType type;
        int size;
        int decimals;
    } cases[] = {
        {"c", platform::AdoFieldType::Integer, 1, 0},
        {"s", platform::AdoFieldType::Integer, 2, 0},
        {"a", platform::AdoFieldType::Real, 4, 2},      // 1.75
        {"m", platform::AdoFieldType::Character, 6, 0}, // "東京区" in CP932
        {"z", platform::AdoFieldType::Other, 0, 0},     // no value says what it is
        {"neg", platform::AdoFieldType::Real, 2, 0},    // -7.0
    };
    ASSERT_EQ(records.GetFieldCount(), 6);
    for (int i = 0; i < 6; ++i) {
        platform::AdoFieldInfo info;
        ASSERT_TRUE(records.GetFieldInfo(i, &info));
        EXPECT_EQ(info.Type, cases[i].type) << cases[i].name;
        EXPECT_EQ(info.Size, cases[i].size) << cases[i].name;
        EXPECT_EQ(info.Decimals, cases[i].decimals) << cases[i].name;
    }
}

TEST(CADODatabase, ReadOnlyQueriesRefuseEverythingButOneSelect)
{
    QTemporaryDir dir;
    MakeTable(dir, "t");
    platform::CADODatabase db;
    db.SetConnectionString("Data Source = " + dir.path().toStdString());
    ASSERT_TRUE(db.Open());
    // ATTACH and VACUUM INTO would create these files if they ran; the end of the test checks that
    // neither exists.
    const std::string attached = dir.filePath("x.db").toStdString();
    const std::string vacuumed = dir.filePath("v.db").toStdString();
    static const struct {
        const char* name;
        std::string sql;
        bool allowed;
    } cases[] = {
        {"select", "SELECT * FROM t WHERE n > 0", true},
        {"recursive cte", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3) "
                          "SELECT x FROM c", true},
        {"delete", "DELETE FROM t", false},
        {"attach", "ATTACH DATABASE '" + attached + "' AS x", false},
        {"vacuum into", "VACUUM INTO '" + vacuumed + "'", false},
        {"pragma", "PRAGMA writable_schema = 1", false},
        {"second statement", "SELECT 1; DELETE FROM t", false},
        {"begin", "BEGIN", false},
        {"extension", "SELECT load_extension('x')", false},
        {"create", "CREATE TABLE y (a)", false},
    };
    for (const auto& row : cases) {
        platform::CADORecordset records(&db);
        EXPECT_EQ(records.OpenReadOnlyQuery(row.sql) != FALSE, row.allowed) << row.name;
        // The refusal is the caller's to explain: no wrapper report in English.
        const std::vector<std::string> reports = db.TakeErrorReports();
        EXPECT_TRUE(reports.empty()) << row.name << ": " << (reports.empty() ? "" : reports.front());
        if (!row.allowed) {
            // The reason stays readable on the recordset even though nothing was queued on the
            // database.
            EXPECT_NE(records.GetLastErrorString().find("only one SELECT"), std::string::npos) << row.name;
        }
    }
    platform::CADORecordset count(&db);
    // Runs on the same database after all the cases, so it also shows that the DELETE behind the
    // semicolon never ran and that the refused BEGIN left queries working.
    ASSERT_TRUE(count.OpenReadOnlyQuery("SELECT COUNT(*) AS c FROM t"));
    int rows = 0;
    ASSERT_TRUE(count.GetFieldValue("c", rows));
    EXPECT_EQ(rows, 4) << "nothing was deleted";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(attached)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(vacuumed)));
}

TEST(CADODatabase, ATableClaimingMoreRecordsThanItHoldsIsRefused)
{
    QTemporaryDir dir;
    const std::string path = MakeTable(dir, "t");
    // The record count of the header (bytes 4 to 7) says two thousand million.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(4));
    // The count is stored with its low byte first, so these bytes read as 0x77000000, or
    // 1,996,488,192 records, while the file holds four.
    const char count[4] = {0x00, 0x00, 0x00, 0x77};
    file.write(count, 4);
    // Closing writes out Qt's buffered bytes before the database reads the header.
    file.close();
    platform::CADODatabase db;
    db.SetConnectionString("Data Source = " + dir.path().toStdString());
    // Opening the directory still succeeds; the damaged header is refused only when the table is
    // loaded, with one report.
    ASSERT_TRUE(db.Open());
    EXPECT_FALSE(db.LoadTable("t"));
    const std::vector<std::string> reports = db.TakeErrorReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("DBFファイルが壊れています"), std::string::npos) << reports[0];
}

/*
 * Runs the extraction job on a small table of ten Japanese towns and checks its files and
 * messages, in many cases through outside programs (ogr2ogr, ogrinfo, dbfdump, od, python3) that
 * share no code with the job. MakeTown writes the source set, Session turns it into a keyed work
 * copy with an open shape and database, and Extract sends a statement through RunSqlExtract. The
 * job reports through one shared message box reporter, so a test puts a ScriptedMessageBoxes in
 * scope before the call whose messages it reads. Sources and results live in temporary folders,
 * and several tests compare digests or folder listings from before and after to prove that a
 * refused run wrote nothing.
 */
#include "tools/attrsieve/attrsieve_job.h"

#include "platform/formats/ado_database.h"
#include "platform/formats/shape_index.h"
#include "platform/system/text_codec.h"
#include "platform/testing/hand_made_index.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/tool_run.h"
#include "platform/testing/unwritable_path.h"
#include "tools/common/tests/shape_fixtures.h"
#include "tools/common/ui/message_box_reporter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <shapefil.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The job's messages as the dialog shows them: message boxes, which the
// tests' scripted boxes answer and record.
toolcommon::JobReporter& Boxes()
{
    // One reporter serves the whole program, built on first use; the tests tell their messages
    // apart by the scripted boxes in scope, not by the reporter.
    static toolcommon::MessageBoxReporter reporter;
    return reporter;
}

// An outside tool's run with its outputs read as UTF-8.
struct ToolRun {
    // Stays at -1 when the program does not start, so a check for exit code 0 fails then too and
    // prints the reason from err.
    int exitCode = -1;
    QString out;
    QString err;
    // The output's untouched bytes. DbfRows needs them because dbfdump prints CP932, which reading
    // as UTF-8 into out would already have spoiled.
    QByteArray raw;
};

// Runs the program through the platform's test helper and decodes its outputs; a start that fails
// comes back as a result with err filled, not as a test failure, so callers check exitCode
// themselves.
ToolRun RunTool(const QString& program, const QStringList& arguments)
{
    const platform::testing::ToolRun run = platform::testing::RunTool(program, arguments);
    ToolRun text;
    if (!run.started) {
        text.err = program + " does not start";
        return text;
    }
    text.exitCode = run.exitCode;
    text.raw = run.out;
    text.out = QString::fromUtf8(run.out);
    text.err = QString::fromUtf8(run.err);
    return text;
}

// Ten towns as points: CODE integer (negatives among them), NAME in CP932
// (three values), AREA real, DAY a date and a field named a"b.
const int kCodes[10] = {50, 100, 120, 150, 200, 201, -1500, 300, 180, 99};
// Entry i of each array belongs to record i. The negative values separate rounding down from
// cutting off: -0.5 / 1000 floors to -1 and so lands in class -1000, where truncation would give
// 0.
const double kAreas[10] = {1.5, -2.25, 3.0, 10.75, -0.5, 7.0, 2.5, -12.0, 0.0, 4.25};
const char* const kNames[10] = {"東京都", "大阪府", "東京都", "京都府", "大阪府", "東京都", "京都府", "東京都", "大阪府", "東京都"};

// `encoding` as ogr2ogr's ENCODING: a CP932 table loses its .cpg (as the
// Windows users' files have none), a UTF-8 one keeps it.
std::string MakeTown(const QString& folder, const QString& name, const QString& encoding = "CP932")
{
    // The checks in here are EXPECT and not ASSERT because gtest's ASSERT returns without a value,
    // which a function returning a string does not allow.
    QFile json(folder + "/town.geojson");
    EXPECT_TRUE(json.open(QIODevice::WriteOnly));
    QString text = "{\"type\":\"FeatureCollection\",\"features\":[";
    // Each arg call fills the lowest numbered marker still left, so the calls must keep the order
    // %1 to %8. Days run from 10 to 19 and need no padding. Record i lies at x = 139.0 + i * 0.1,
    // which later tests use to recognise a shape, for example 139.9 for record 9.
    for (int i = 0; i < 10; ++i) {
        text += QString("%1{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[%2,%3]},"
                        "\"properties\":{\"CODE\":%4,\"NAME\":\"%5\",\"AREA\":%6,\"DAY\":\"2024-01-%7\","
                        "\"a\\\"b\":%8}}")
                    .arg(i ? "," : "")
                    .arg(139.0 + i * 0.1)
                    .arg(35.0 + i * 0.05)
                    .arg(kCodes[i])
                    .arg(QString::fromUtf8(kNames[i]))
                    .arg(kAreas[i])
                    .arg(i + 10)
                    .arg(i);
    }
    text += "]}";
    json.write(text.toUtf8());
    // Closing flushes the text to disk; ogr2ogr opens the file by name right after and would
    // otherwise see it incomplete.
    json.close();
    const QString shp = folder + "/" + name + ".shp";
    const ToolRun run = RunTool("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", "ENCODING=" + encoding, shp, json.fileName()});
    EXPECT_EQ(run.exitCode, 0) << "ogr2ogr (gdal-bin) is needed: " << run.err.toStdString();
    if (encoding == "CP932")
        QFile::remove(folder + "/" + name + ".cpg");
    return shp.toStdString();
}

// The file's SHA-256, for comparing contents before and after a run. A file that does not open
// gives an empty array, which differs from the digest of an empty file.
QByteArray Digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A source, its work copy in a private folder and the open connection, as
// the dialog has them after a pick.
struct Session {
    // The two folders are declared first so that they are destroyed last: the shape's and the
    // database's destructors run before the temporary folders are deleted from under them.
    QTemporaryDir data;
    QTemporaryDir workFolder;
    std::string source;
    std::string work;
    attrsieve::CShpFile shape;
    platform::CADODatabase database;
    std::string table;

    // `damage` gets the source's .shp path after the set is made and before the work copy is, so
    // the job meets the damaged files just as a user's would be. A constructor cannot use ASSERT,
    // so a failed preparation is only recorded here and the test goes on; some tests therefore
    // assert on `work` again.
    explicit Session(const QString& name = "town", const std::function<void(const std::string&)>& damage = {},
                     const QString& encoding = "CP932")
    {
        source = MakeTown(data.path(), name, encoding);
        if (damage)
            damage(source);
        work = attrsieve::PrepareWorkCopy(source, workFolder.path().toStdString(), Boxes());
        EXPECT_FALSE(work.empty());
        EXPECT_TRUE(shape.Open(work));
        // The work copy keeps the source's name, so its stem is also the table's name in the
        // statements.
        table = name.toStdString();
        // The data source is the work folder and not the source's, so statements read the keyed
        // copy with its gsID field.
        database.SetConnectionString("Provider = VFPOLEDB; Data Source = " + workFolder.path().toStdString() + "/");
        EXPECT_TRUE(database.Open());
    }

    // Runs a statement without a watch and with the default memory limit; tests that need either,
    // or another source or database, fill a request of their own.
    attrsieve::SqlExtractOutcome Extract(const std::string& sql, const std::string& result)
    {
        attrsieve::SqlExtractRequest request;
        request.sourcePath = source;
        request.database = &database;
        request.work = &shape;
        request.sql = sql;
        request.resultPath = result;
        return attrsieve::RunSqlExtract(request, Boxes());
    }
};

// dbfdump's records as lines of fields (it prints the file's CP932 bytes).
std::vector<QStringList> DbfRows(const QString& path)
{
    // Turns dbfdump's output into one list of values per record. Splitting at blanks works only
    // while no value contains one, which holds for the fixture's names and numbers.
    const ToolRun run = RunTool("dbfdump", {path});
    EXPECT_EQ(run.exitCode, 0) << "dbfdump (shapelib) is needed: " << run.err.toStdString();
    std::vector<QStringList> rows;
    std::string utf8;
    EXPECT_TRUE(platform::Cp932ToUtf8(run.raw.toStdString(), utf8));
    const QStringList lines = QString::fromStdString(utf8).split('\n', Qt::SkipEmptyParts);
    // Starts at 1 because the first line holds the field names.
    for (qsizetype i = 1; i < lines.size(); ++i)
        rows.push_back(lines[i].split(' ', Qt::SkipEmptyParts));
    return rows;
}

} // namespace

TEST(AttrsieveTemplates, EveryTemplateReadsAsWrittenWithQuotedNames)
{
    // The expected texts are written out in full, doubled and trailing blanks included, since the
    // template's blanks count as part of it. AREA and town appear only as quoted identifiers.
    static const struct {
        const char* name;
        attrsieve::SqlTemplate kind;
        const char* text;
    } cases[] = {
        {"count/sum", attrsieve::SqlTemplate::CountSum,
         "SELECT COUNT(\"AREA\") As Cnt, SUM(\"AREA\") As Sum FROM \"town\" "},
        {"max/min", attrsieve::SqlTemplate::MaxMin, "SELECT MAX(\"AREA\") As Max, MIN(\"AREA\") As Min FROM \"town\" "},
        {"group", attrsieve::SqlTemplate::Group,
         "SELECT \"AREA\", COUNT(*) AS RecNo FROM \"town\" GROUP BY \"AREA\" ORDER BY \"AREA\" "},
        {"like", attrsieve::SqlTemplate::Like, "SELECT * FROM \"town\" WHERE \"AREA\" LIKE  '%東京%' "},
        {"between", attrsieve::SqlTemplate::Between, "SELECT * FROM \"town\" WHERE \"AREA\" BETWEEN 100 AND 200 "},
        {"floor", attrsieve::SqlTemplate::Floor,
         "SELECT FLOOR( \"AREA\" / 1000.0 ) * 1000 AS FloorFD, COUNT(*) AS RecNo FROM \"town\" GROUP BY FloorFD  "
         "ORDER BY FloorFD "},
        {"histogram", attrsieve::SqlTemplate::Histogram,
         "Select s3.x_from, s3.x_to, Count(*) As RecNo "
         "From (Select Ceil((s2.cx) * s2.u_val) As x_from, Ceil((s2.cx+1) * s2.u_val) As x_to "
         "From (Select s1.u_val, Floor(\"AREA\" / s1.u_val) As cx "
         "From (Select ((s0.max_val - s0.min_val) / s0.breaks ) As u_val "
         "From (Select Ceil(Max(\"AREA\") + 0.0001)  As max_val, Min(\"AREA\") As min_val, 6 As breaks From \"town\") s0 "
         ") s1, \"town\") s2 ) s3 Group By s3.x_from, s3.x_to Order By s3.x_from "},
        {"user", attrsieve::SqlTemplate::User, "SELECT *  FROM \"town\" "},
    };
    for (const auto& row : cases)
        EXPECT_EQ(attrsieve::BuildSqlTemplate(row.kind, "AREA", "town"), row.text) << row.name;

    // A crafted name stays one identifier.
    EXPECT_EQ(attrsieve::BuildSqlTemplate(attrsieve::SqlTemplate::User, "x", "o'brien \"town\""),
              "SELECT *  FROM \"o'brien \"\"town\"\"\" ");
    // The table's name begins with the field's name on purpose. The search includes the closing
    // quote, so "gsID" is replaced in its three places while "gsIDs" stays as it is.
    const std::string sql = attrsieve::BuildSqlTemplate(attrsieve::SqlTemplate::Group, "gsID", "gsIDs");
    EXPECT_EQ(attrsieve::ReplaceField(sql, "gsID", "NAME"),
              "SELECT \"NAME\", COUNT(*) AS RecNo FROM \"gsIDs\" GROUP BY \"NAME\" ORDER BY \"NAME\" ");
}

TEST(AttrsieveWorkCopy, IsKeyedByRecordNumberAndIndexedAtDepthTen)
{
    // The session's constructor has already done the work: PrepareWorkCopy made the keyed copy and
    // Open wrote the index beside it.
    Session session;
    ASSERT_FALSE(session.work.empty());
    EXPECT_TRUE(QFile::exists(session.workFolder.filePath("town.qix")));
    EXPECT_FALSE(QFile::exists(session.data.filePath("town.qix"))) << "the source folder gets no index";
    // Skips the first 8 bytes of the index and prints the next 8 as two 4-byte integers. The first
    // word of od's line is the offset, so the shape count is words[1] and the depth words[2].
    const ToolRun od = RunTool("od", {"-A", "d", "-t", "d4", "-j", "8", "-N", "8", session.workFolder.filePath("town.qix")});
    const QStringList words = od.out.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    ASSERT_GE(words.size(), 3) << od.out.toStdString();
    EXPECT_EQ(words[1].toInt(), 10) << "shape count";
    EXPECT_EQ(words[2].toInt(), 10) << "depth";

    DBFHandle table = DBFOpen(session.workFolder.filePath("town.dbf").toLocal8Bit().constData(), "rb");
    ASSERT_NE(table, nullptr);
    // The town table has no gsID of its own, so the key was appended and is the last field.
    const int key = DBFGetFieldCount(table) - 1;
    char name[12] = {};
    int width = 0;
    // Starts at a value that no field has, so the check for 0 decimals proves that the call filled
    // it in.
    int decimals = -1;
    DBFGetFieldInfo(table, key, name, &width, &decimals);
    EXPECT_EQ(DBFGetNativeFieldType(table, key), 'N');
    EXPECT_EQ(decimals, 0);
    EXPECT_STREQ(name, "gsID");
    EXPECT_EQ(width, 20);
    // The key counts records from 0, so record r must read r; the extraction relies on this to
    // find a row's shape again.
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(DBFReadIntegerAttribute(table, r, key), r);
    DBFClose(table);

    // An existing gsID is renumbered, a GSID is another field.
    QTemporaryDir again;
    // Spoils the key with 99 in all ten records of the first copy, which then serves as the source
    // of a second copy.
    DBFHandle keyed = DBFOpen(session.workFolder.filePath("town.dbf").toLocal8Bit().constData(), "rb+");
    ASSERT_NE(keyed, nullptr);
    for (int r = 0; r < 10; ++r)
        DBFWriteIntegerAttribute(keyed, r, key, 99);
    DBFClose(keyed);
    // Allowed as a source although it is a work copy, because the target is another folder; with
    // its own folder as the target it would be refused.
    const std::string rekeyed = attrsieve::PrepareWorkCopy(session.work, again.path().toStdString(), Boxes());
    table = DBFOpen(again.filePath("town.dbf").toLocal8Bit().constData(), "rb");
    ASSERT_NE(table, nullptr);
    // The field count is unchanged, so the present gsID was reused and no second one was appended.
    EXPECT_EQ(DBFGetFieldCount(table), key + 1);
    // Record 7 reads 7 again and not the 99 written above.
    EXPECT_EQ(DBFReadIntegerAttribute(table, 7, key), 7);
    DBFClose(table);
}

// A hostile index beside the Shape file is written anew rather than searched.
TEST(AttrsieveShpFile, AHostileIndexIsRebuilt)
{
    // Each tree is written into an index file for 30 records beside a point set that also has 30,
    // so the damage lies in the tree and not in a wrong shape count.
    for (const handindex::HostileTree& hostile : handindex::HostileTreesOf30()) {
        QTemporaryDir dir;
        const std::string shp = dir.filePath("p.shp").toStdString();
        shapefixture::MakePoints(shp, 30);
        QFile qix(dir.filePath("p.qix"));
        ASSERT_TRUE(qix.open(QIODevice::WriteOnly));
        qix.write(handindex::HandIndex(30, hostile.tree));
        // The bytes must be on disk before Open looks at the file by name.
        qix.close();
        attrsieve::CShpFile file;
        ASSERT_TRUE(file.Open(shp)) << hostile.name;
        // An open tree alone would not show which index is in use, so the next check reads the
        // file on disk again: it must now fit the 30 records, which proves that it was replaced.
        EXPECT_NE(file.qix, nullptr) << hostile.name;
        EXPECT_TRUE(platform::IndexFitsRecords(dir.filePath("p.qix").toStdString(), 30)) << hostile.name;
    }
}

TEST(AttrsieveWorkCopy, ASourceInsideTheWorkFolderIsRefusedUntouched)
{
    // The work copy itself plays the source here, so source and target would be the same files.
    // The digest shows that its table was not renumbered or rewritten before the refusal.
    Session session;
    platform::testing::ScriptedMessageBoxes boxes;
    const QByteArray before = Digest(session.workFolder.filePath("town.dbf"));
    EXPECT_TRUE(attrsieve::PrepareWorkCopy(session.work, session.workFolder.path().toStdString(), Boxes()).empty());
    EXPECT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(Digest(session.workFolder.filePath("town.dbf")), before);
}

TEST(AttrsieveExtract, BetweenSelectsTheFeaturesOgrSelectsWithTheirDates)
{
    Session session;
    // The folder "out" does not exist yet; the run has to make it.
    const std::string result = session.data.filePath("out/townEx.shp").toStdString();
    platform::testing::ScriptedMessageBoxes boxes;
    const std::string sql = attrsieve::BuildSqlTemplate(attrsieve::SqlTemplate::Between, "CODE", session.table);
    ASSERT_EQ(session.Extract(sql, result), attrsieve::SqlExtractOutcome::ShapeOutput) << boxes.Texts().join("|").toStdString();
    EXPECT_EQ(boxes.Texts(), QStringList {"抽出処理が終わり、ファイルへ書き込みました。"});

    // ogrinfo runs the same condition on the untouched source, so the expected rows do not come
    // from the job's own SQL layer.
    const ToolRun expected = RunTool("ogrinfo", {QString::fromStdString(session.source), "-dialect", "SQLite", "-sql",
                                             "SELECT * FROM town WHERE \"CODE\" BETWEEN 100 AND 200"});
    const ToolRun got = RunTool("ogrinfo", {"-al", QString::fromStdString(result)});
    ASSERT_EQ(got.exitCode, 0) << got.err.toStdString();
    // Collects what follows the first "=" on the lines that start with `key`. A line without "=",
    // such as "POINT (139.1 35.05)", is kept whole, because indexOf gives -1 and the cut then
    // starts at 0. The multiset ignores the order of features but still counts equal values.
    auto fids = [](const QString& text, const QString& key) {
        std::multiset<QString> values;
        for (const QString& line : text.split('\n')) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(key))
                values.insert(trimmed.mid(trimmed.indexOf('=') + 1).trimmed());
        }
        return values;
    };
    // Each selected feature carries its source's number in gsID, its
    // geometry and its date.
    const auto points = fids(got.out, "POINT");
    const auto codes = fids(got.out, "CODE (");
    EXPECT_EQ(fids(expected.out, "CODE ("), codes);
    // BETWEEN includes both ends: 100, 120, 150, 200 and 180 are selected, while 99 and 201 lie
    // just outside.
    EXPECT_EQ(points.size(), 5u);
    EXPECT_EQ(fids(expected.out, "DAY ("), fids(got.out, "DAY ("));
    // Code 100 is record 1 of the source, so its number must have come through unchanged. The line
    // end in the pattern keeps a longer number that starts with 1 from matching.
    EXPECT_TRUE(got.out.contains("gsID (Real) = 1\n")) << got.out.toStdString();
    EXPECT_TRUE(QFile::exists(session.data.filePath("out/townEx.prj")));
}

TEST(AttrsieveExtract, FiguresGoToATableAndTheReport)
{
    Session session;
    // The keys 0 to 9 count 10 and add up to 45. The names come in the order of their UTF-8 bytes,
    // 京 before 大 before 東. The single row is reported as one "name: value" line per column, the
    // three groups as a header line with a line for each row.
    static const struct {
        const char* name;
        attrsieve::SqlTemplate kind;
        const char* field;
        std::vector<QStringList> rows; // dbfdump's values
        QString report;
    } cases[] = {
        {"count and sum of the key", attrsieve::SqlTemplate::CountSum, "gsID", {{"10", "45"}},
         "計算処理結果:\nCnt: 10\nSum: 45\n"},
        {"group of a text", attrsieve::SqlTemplate::Group, "NAME",
         {{"京都府", "2"}, {"大阪府", "3"}, {"東京都", "5"}},
         "NAME RecNo \n京都府 2 \n大阪府 3 \n東京都 5 \n"},
    };
    for (const auto& row : cases) {
        const QString result = session.data.filePath(QString("%1.shp").arg(row.name).replace(' ', '_'));
        platform::testing::ScriptedMessageBoxes boxes;
        ASSERT_EQ(session.Extract(attrsieve::BuildSqlTemplate(row.kind, row.field, session.table), result.toStdString()),
                  attrsieve::SqlExtractOutcome::TableOutput)
            << row.name;
        EXPECT_EQ(boxes.Texts(), QStringList {row.report}) << row.name;
        QString dbf = result;
        // Takes off "shp" and leaves the dot, so the table's ending can be appended.
        dbf.chop(3);
        EXPECT_EQ(DbfRows(dbf + "dbf"), row.rows) << row.name;
    }
}

// Python computes the same classes from the raw values. For CODE the floor template must give
// -2000 with 1 town (-1500 / 1000 floors to -2) and 0 with 9. The histogram's width is (301 -
// -1500) / 6, about 300.17, so -1500 falls in the class from -1500 to -1200 and the other nine in
// 0 to 301.
TEST(AttrsieveExtract, FloorAndHistogramClassesAgreeWithFloorAndCeilOfPython)
{
    Session session;
    for (const char* field : {"CODE", "AREA"}) {
        for (attrsieve::SqlTemplate kind : {attrsieve::SqlTemplate::Floor, attrsieve::SqlTemplate::Histogram}) {
            const bool floor = kind == attrsieve::SqlTemplate::Floor;
            const QString name = QString("%1_%2").arg(field, floor ? "floor" : "histogram");
            platform::testing::ScriptedMessageBoxes boxes;
            ASSERT_EQ(session.Extract(attrsieve::BuildSqlTemplate(kind, field, session.table),
                                      session.data.filePath(name + ".shp").toStdString()),
                      attrsieve::SqlExtractOutcome::TableOutput)
                << name.toStdString() << boxes.Texts().join("|").toStdString();

            QString values;
            const double* areas = kAreas;
            // Both branches become double and print with six significant digits, enough for the
            // fixture's values to reach Python exactly.
            for (int i = 0; i < 10; ++i)
                values += QString("%1%2").arg(i ? "," : "").arg(std::string(field) == "CODE" ? kCodes[i] : areas[i]);
            // Each script sorts its classes in ascending order, matching the ORDER BY of the
            // templates, so the rows can be compared by position. Adding 0.0001 before rounding up
            // lifts a whole-number maximum such as 300 to 301, which keeps the largest value below
            // the upper end of its class.
            const QString script = floor
                ? "import math,collections\nv=[" + values + "]\n"
                  "c=collections.Counter(math.floor(x/1000.0)*1000 for x in v)\n"
                  "for k in sorted(c): print(int(k), c[k])\n"
                : "import math,collections\nv=[" + values + "]\n"
                  "mx=math.ceil(max(v)+0.0001); mn=min(v); u=(mx-mn)/6\n"
                  "c=collections.Counter((math.ceil(math.floor(x/u)*u), math.ceil((math.floor(x/u)+1)*u)) for x in v)\n"
                  "for k in sorted(c): print(int(k[0]), int(k[1]), c[k])\n";
            const ToolRun python = RunTool("python3", {"-c", script});
            ASSERT_EQ(python.exitCode, 0) << python.err.toStdString();
            const std::vector<QStringList> rows = DbfRows(session.data.filePath(name + ".dbf"));
            const QStringList expected = python.out.split('\n', Qt::SkipEmptyParts);
            // Must hold before the loop, which uses one index for both lists.
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(expected.size())) << name.toStdString();
            for (std::size_t r = 0; r < rows.size(); ++r) {
                QStringList got;
                // dbfdump may print class limits with decimals, so each value is rounded to a
                // whole number before it is compared with Python's integers.
                for (const QString& value : rows[r])
                    got << QString::number(static_cast<long long>(std::llround(value.toDouble())));
                EXPECT_EQ(got.join(' '), expected[static_cast<qsizetype>(r)]) << name.toStdString();
            }
        }
    }
}

TEST(AttrsieveExtract, CraftedNamesRunAndWritingStatementsAreRefused)
{
    // The name serves as file name, table name and part of the connection's folder content, so
    // both kinds of quote pass through each step from the copy to the statement.
    Session session("o'brien \"town\"");
    ASSERT_FALSE(session.work.empty());
    {
        // Both the field a"b and the table name hold quotes that must be doubled to stay within
        // one identifier; a run that succeeds shows that they were.
        platform::testing::ScriptedMessageBoxes boxes;
        EXPECT_EQ(session.Extract(attrsieve::BuildSqlTemplate(attrsieve::SqlTemplate::CountSum, "a\"b", session.table),
                                  session.data.filePath("sum.shp").toStdString()),
                  attrsieve::SqlExtractOutcome::TableOutput)
            << boxes.Texts().join("|").toStdString();
    }
    const QByteArray source = Digest(QString::fromStdString(session.source));
    const QByteArray table = Digest(session.data.filePath("o'brien \"town\".dbf"));
    // Taken after the sum above was written, so that its result files belong to the expected
    // listing.
    const QStringList before = QDir(session.data.path()).entryList(QDir::Files);
    const QString attached = session.data.filePath("x.db");
    const QString vacuumed = session.data.filePath("v.db");
    // DELETE would change the table, while ATTACH and VACUUM INTO would each create a file in the
    // data folder; the digests catch the first and the folder listing the other two.
    static const struct {
        const char* name;
        QString sql;
    } cases[] = {
        {"delete", "DELETE FROM \"o'brien \"\"town\"\"\""},
        {"attach", "ATTACH DATABASE '" + attached + "' AS x"},
        {"vacuum", "VACUUM INTO '" + vacuumed + "'"},
    };
    for (const auto& row : cases) {
        platform::testing::ScriptedMessageBoxes boxes;
        EXPECT_EQ(session.Extract(row.sql.toStdString(), session.data.filePath("r.shp").toStdString()),
                  attrsieve::SqlExtractOutcome::Refused)
            << row.name;
        // One box only: a statement refused as not read-only brings no report of the SQL layer,
        // unlike the failing statements of a later test.
        EXPECT_EQ(boxes.Texts(), QStringList {"SQL式或いはDBFファイルエラーがあります、継続処理できません。"}) << row.name;
    }
    EXPECT_EQ(Digest(QString::fromStdString(session.source)), source);
    EXPECT_EQ(Digest(session.data.filePath("o'brien \"town\".dbf")), table);
    EXPECT_EQ(QDir(session.data.path()).entryList(QDir::Files), before);
}

// A cancel button pressed after a while.
struct StopAfter : platform::QueryWatch {
    // The time runs from construction, so the object has to be made right before the run it is to
    // stop. The steady clock never goes back, so once a stop is requested the answer stays true.
    explicit StopAfter(std::chrono::milliseconds wait) : deadline(std::chrono::steady_clock::now() + wait) {}
    bool StopRequested() override { return std::chrono::steady_clock::now() >= deadline; }
    std::chrono::steady_clock::time_point deadline;
};

// The SQL layer's own report comes first, as an error box, then the tool's message.
TEST(AttrsieveExtract, AFailingStatementShowsItsSqlReportBeforeTheMessage)
{
    Session session;
    // These are read-only statements that get past the job's first checks and fail only in the SQL
    // layer, which is why two boxes are expected for each.
    static const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        {"unknown column", "SELECT nosuch FROM town"},
        {"unknown table", "SELECT * FROM nosuch"},
        {"syntax", "SELECT * FROM town WHERE"},
    };
    for (const auto& row : cases) {
        platform::testing::ScriptedMessageBoxes boxes;
        EXPECT_EQ(session.Extract(row.sql, session.data.filePath("r.shp").toStdString()),
                  attrsieve::SqlExtractOutcome::Refused)
            << row.name;
        ASSERT_EQ(boxes.Calls().size(), 2u) << row.name << ": " << boxes.Texts().join("|").toStdString();
        EXPECT_TRUE(boxes.Texts()[0].startsWith("CADORecordset Error\n\tCode = 80004005\n")) << row.name;
        // The type also carries the buttons, so the icon bits are masked out before the
        // comparison.
        EXPECT_EQ(boxes.Calls()[0].type & MB_ICONMASK, MB_ICONERROR) << row.name;
        EXPECT_EQ(boxes.Texts()[1], "SQL式或いはDBFファイルエラーがあります、継続処理できません。") << row.name;
        // A statement that failed must not leave an empty result table behind.
        EXPECT_FALSE(QFile::exists(session.data.filePath("r.dbf"))) << row.name;
    }
}

TEST(AttrsieveExtract, EndlessStatementsEndOnCancelOrAtTheMemoryLimitAndWriteNothing)
{
    Session session;
    // A recursion without an end condition: r yields 1, 2, 3 and so on for as long as it is read.
    const QString endless = "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) ";
    static const char* kCancelled = "SQL式の実行を中止しました。結果は保存していません。";
    static const char* kOverLimit = "SQL式の実行に必要なメモリが上限を超えたため中止しました。結果は保存していません。";
    // The count keeps nothing but a number and would run for ever within any limit, so only the
    // cancel can end it. The others pile up rows, sort data or, with the blob, ask for 200,000,000
    // bytes in one value, and so must reach the memory limit.
    const struct {
        const char* name;
        QString sql;
        const char* message;
    } cases[] = {
        {"count_without_end", endless + "SELECT COUNT(*) AS n FROM r", kCancelled},
        {"rows_without_end", endless + "SELECT i, printf('%.200c', 'x') AS t FROM r", kOverLimit},
        {"sorted_rows_without_end", endless + "SELECT i FROM r ORDER BY i DESC", kOverLimit},
        {"one_huge_blob", "SELECT gsID, randomblob(200000000) AS b FROM town", kOverLimit},
        {"self_join_six_ways",
         "SELECT a.gsID FROM town a, town b, town c, town d, town e, town f, (" + endless
             + "SELECT i FROM r) g",
         kOverLimit},
    };
    const QStringList before = QDir(session.data.path()).entryList(QDir::Files);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        platform::testing::ScriptedMessageBoxes boxes;
        // Built anew for each case, since its three seconds start here.
        StopAfter cancel(std::chrono::seconds(3));
        attrsieve::SqlExtractRequest request;
        request.sourcePath = session.source;
        request.database = &session.database;
        request.work = &session.shape;
        request.sql = row.sql.toStdString();
        request.resultPath = session.data.filePath("never.shp").toStdString();
        // Compares pointers and not texts, which works because the table stores the very pointers
        // kCancelled and kOverLimit. Without a watch only the memory limit can end the other
        // cases.
        request.watch = row.message == kCancelled ? &cancel : nullptr;
        // 64 << 20 is 67,108,864 bytes, a small limit that keeps the test short and lies well
        // below the 200,000,000 of the blob.
        request.memoryLimit = 64 << 20;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(attrsieve::RunSqlExtract(request, Boxes()), attrsieve::SqlExtractOutcome::Refused);
        // A generous bound: it proves that the run ends, not how fast it is.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(boxes.Texts(), QStringList {QString::fromUtf8(row.message)});
        EXPECT_EQ(QDir(session.data.path()).entryList(QDir::Files), before);
    }
    // The limits are the statement's alone: the next one runs as before.
    platform::testing::ScriptedMessageBoxes boxes;
    // Uses the same connection again without a watch and with the default limit, so a stop or
    // limit left over from the cases above would show here.
    EXPECT_EQ(session.Extract("SELECT COUNT(*) AS n FROM town", session.data.filePath("n.shp").toStdString()),
              attrsieve::SqlExtractOutcome::TableOutput)
        << boxes.Texts().join("|").toStdString();
}

TEST(AttrsieveExtract, ChecksComeBeforeTheStatement)
{
    Session session;
    const std::string sourceAsResult = session.source;
    // Each case breaks one condition and expects exactly its message, with no SQL report. The
    // second statement is nine characters long including its last blank, too short to be accepted
    // although it is valid SQL.
    static const struct {
        const char* name;
        std::string source;
        std::string sql;
        std::string result;
        const char* message;
    } cases[] = {
        {"no source", "", "SELECT * FROM town", "r.shp", "ファイルが選択されません、継続処理できません。"},
        {"nine characters", session.source, "SELECT 1 ", "r.shp", "SQL文字列が正しくありません、継続処理できません。"},
        {"result is the source", session.source, "SELECT COUNT(*) AS c FROM town", sourceAsResult,
         "結果保存ファイルが元Shapeファイルと同じです。別のファイル名を指定してください。"},
    };
    const QByteArray before = Digest(session.data.filePath("town.dbf"));
    for (const auto& row : cases) {
        platform::testing::ScriptedMessageBoxes boxes;
        attrsieve::SqlExtractRequest request;
        request.sourcePath = row.source;
        request.database = &session.database;
        request.work = &session.shape;
        request.sql = row.sql;
        request.resultPath = row.result;
        EXPECT_EQ(attrsieve::RunSqlExtract(request, Boxes()), attrsieve::SqlExtractOutcome::Refused) << row.name;
        EXPECT_EQ(boxes.Texts(), QStringList {row.message}) << row.name;
    }
    EXPECT_EQ(Digest(session.data.filePath("town.dbf")), before);

    // A database that never opened was reported then: no statement, no
    // technical box now.
    platform::CADODatabase closed;
    // `closed` was constructed but never opened, while source, work copy and statement are all in
    // order, so the state of the database is the only reason to refuse.
    platform::testing::ScriptedMessageBoxes boxes;
    attrsieve::SqlExtractRequest request;
    request.sourcePath = session.source;
    request.database = &closed;
    request.work = &session.shape;
    request.sql = "SELECT * FROM town";
    request.resultPath = session.data.filePath("r.shp").toStdString();
    EXPECT_EQ(attrsieve::RunSqlExtract(request, Boxes()), attrsieve::SqlExtractOutcome::Refused);
    EXPECT_EQ(boxes.Texts(), QStringList {"ADODBが空になります、継続処理できません。"});
}

TEST(AttrsieveExtract, AKeyThatNamesNoShapeIsLeftOutAndCounted)
{
    Session session;
    platform::testing::ScriptedMessageBoxes boxes;
    // Multiplying by 3 gives the keys 0, 3, 6 and so on up to 27, of which only 0, 3, 6 and 9 name
    // one of the ten shapes; the other six rows are dropped. The alias in small letters is still
    // taken as the key. ORDER BY 1 sorts by it, so the position of each shape in the result is
    // known.
    ASSERT_EQ(session.Extract("SELECT \"gsID\" * 3 AS gsid, \"NAME\" FROM \"town\" ORDER BY 1",
                              session.data.filePath("k.shp").toStdString()),
              attrsieve::SqlExtractOutcome::ShapeOutput);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains("6")) << boxes.Texts()[0].toStdString();
    SHPHandle out = SHPOpen(session.data.filePath("k.shp").toLocal8Bit().constData(), "rb");
    DBFHandle table = DBFOpen(session.data.filePath("k.dbf").toLocal8Bit().constData(), "rb");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(table, nullptr);
    int count = 0;
    SHPGetInfo(out, &count, nullptr, nullptr, nullptr);
    EXPECT_EQ(count, 4) << "keys 0, 3, 6, 9";
    // A dropped row must be missing from the table as well, or shapes and records would no longer
    // pair up by number.
    EXPECT_EQ(DBFGetRecordCount(table), 4);
    // The result is numbered anew: index 3 holds the fourth kept key, 9, whose x is 139.0 + 9 *
    // 0.1.
    SHPObject* last = SHPReadObject(out, 3);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->padfX[0], 139.9, 1e-9) << "the shape of key 9";
    SHPDestroyObject(last);
    SHPClose(out);
    DBFClose(table);
}

// A table cut short or missing is refused before the work copy is made: the
// key field the copy gets would otherwise rebuild the missing records empty.
TEST(AttrsieveExtract, TableCutOrMissingIsRefusedBeforeTheCopy)
{
    static const struct {
        const char* name;
        std::function<void(const std::string&)> damage;
        const char* says;
    } cases[] = {
        {"dbf cut to 4 of 10", [](const std::string& shp) { shapefixture::CutTable(shp, 4, 7); },
         "は 10 件のレコードのうち 6 件が欠けているため、抽出できません。"},
        {"no dbf", [](const std::string& shp) { QFile::remove(QString::fromStdString(shp.substr(0, shp.size() - 3) + "dbf")); },
         "がないか開けないため、抽出できません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand and not with Session, whose constructor expects the work copy to succeed.
        QTemporaryDir data;
        QTemporaryDir workFolder;
        const std::string source = MakeTown(data.path(), "town");
        c.damage(source);
        const QByteArray before = Digest(QString::fromStdString(source));
        platform::testing::ScriptedMessageBoxes boxes;
        EXPECT_TRUE(attrsieve::PrepareWorkCopy(source, workFolder.path().toStdString(), Boxes()).empty());
        ASSERT_EQ(boxes.Texts().size(), 1) << boxes.Texts().join('|').toStdString();
        const QString shown = boxes.Texts().front();
        // The message has to name the source's .dbf, the file at fault, and not the .shp the user
        // picked.
        EXPECT_TRUE(shown.contains(QString::fromStdString(source.substr(0, source.size() - 3) + "dbf")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.says))) << shown.toStdString();
        // An empty folder shows that the refusal came before the first file was copied.
        EXPECT_TRUE(QDir(workFolder.path()).isEmpty());
        EXPECT_EQ(Digest(QString::fromStdString(source)), before);
    }
}

TEST(AttrsieveExtract, ShapesThatDoNotReadOrAreOfAnotherTypeAreLeftOutAndNamed)
{
    // Unlike a short table, damaged geometry does not stop the run: the good shapes are written,
    // the outcome is ShapeOutput and the message counts those left out. With 6 of 10 shapes
    // readable 4 are named; with one polygon among ten points 1 is named and 9 are written.
    static const struct {
        const char* name;
        std::function<void(const std::string&)> damage;
        int written;
        const char* named;
    } cases[] = {
        {"shp cut after 6 of 10", [](const std::string& shp) { shapefixture::CutShapes(shp, 6); }, 6,
         "」の読めないレコード 4 件"},
        // Its geometry files replaced by a point set holding a polygon at record 4.
        {"polygon among points",
         [](const std::string& shp) {
             const QTemporaryDir other;
             const std::string mixed = QDir(other.path()).filePath("m.shp").toStdString();
             shapefixture::MakeMixedPoints(mixed, 10, 4);
             // Only .shp and .shx are exchanged. The town's .dbf stays with its ten records, so
             // the record counts still agree and the run gets as far as the shapes.
             for (const char* ending : {"shp", "shx"}) {
                 const QString target = QString::fromStdString(shp.substr(0, shp.size() - 3) + ending);
                 // QFile::copy does not overwrite, so the old file has to go first.
                 QFile::remove(target);
                 QFile::copy(QString::fromStdString(mixed.substr(0, mixed.size() - 3) + ending), target);
             }
         },
         9, "」のShapeの種類がファイルと違うレコード 1 件"},
    };
    for (const auto& c : cases) {
        // The damage is done before the copy, so the work copy carries it too and the job meets it
        // when it reads the shapes.
        Session session("town", c.damage);
        platform::testing::ScriptedMessageBoxes boxes;
        const std::string result = session.data.filePath("r.shp").toStdString();
        ASSERT_EQ(session.Extract("SELECT \"gsID\" AS gsid, \"NAME\" FROM \"town\"", result),
                  attrsieve::SqlExtractOutcome::ShapeOutput)
            << c.name;
        const QString shown = boxes.Texts().join('|');
        // Path and text are checked as one string, so the count must be tied to the source the
        // user knows and not to the private work copy.
        EXPECT_TRUE(shown.contains(QString::fromStdString(session.source) + QString::fromUtf8(c.named)))
            << c.name << ": " << shown.toStdString();
        // The plain success message would hide the loss, so it must not appear next to the count.
        EXPECT_FALSE(shown.contains("抽出処理が終わり、ファイルへ書き込みました。")) << c.name;
        SHPHandle out = SHPOpen(result.c_str(), "rb");
        ASSERT_NE(out, nullptr) << c.name;
        int count = 0;
        SHPGetInfo(out, &count, nullptr, nullptr, nullptr);
        SHPClose(out);
        EXPECT_EQ(count, c.written) << c.name;
    }
}
namespace {

// The whole content of a file, empty when it does not open.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AttrsieveExtract, AResultThatIsTheSourceIsRefusedForTablesAndShapes)
{
    Session session;
    // The folder has to exist for the path through "sub/.." to lead back to the source.
    QDir(session.data.path()).mkdir("sub");
    const QString source = QString::fromStdString(session.source);
    QString table = source;
    table.chop(3);
    table += "dbf";
    const QByteArray before = Bytes(table);
    // Names the source through another path, so comparing the two paths as plain strings would not
    // notice that they are the same file.
    const QString otherSpelling = session.data.filePath("sub/../" + QFileInfo(source).fileName());
    static const struct {
        const char* name;
        attrsieve::SqlTemplate kind;
        const char* field;
    } cases[] = {
        {"a table of figures", attrsieve::SqlTemplate::CountSum, "gsID"},
        {"a selection of shapes", attrsieve::SqlTemplate::Between, "CODE"},
    };
    // Tables of figures and selections of shapes are two kinds of result, and the refusal has to
    // come for both. The digest-like comparison is on the .dbf, the file that both kinds would
    // replace.
    for (const auto& c : cases) {
        platform::testing::ScriptedMessageBoxes boxes;
        EXPECT_EQ(session.Extract(attrsieve::BuildSqlTemplate(c.kind, c.field, session.table), otherSpelling.toStdString()),
                  attrsieve::SqlExtractOutcome::Refused)
            << c.name;
        EXPECT_EQ(boxes.Texts(), QStringList {"結果保存ファイルが元Shapeファイルと同じです。別のファイル名を指定してください。"})
            << c.name;
        EXPECT_EQ(Bytes(table), before) << c.name;
    }
}

TEST(AttrsieveExtract, ResultTablesSayCp932InTheirCpg)
{
    Session session;
    for (const auto kind : {attrsieve::SqlTemplate::CountSum, attrsieve::SqlTemplate::Between}) {
        const QString result = session.data.filePath(kind == attrsieve::SqlTemplate::Between ? "shapes.shp" : "figures.shp");
        platform::testing::ScriptedMessageBoxes boxes;
        session.Extract(attrsieve::BuildSqlTemplate(kind, kind == attrsieve::SqlTemplate::Between ? "CODE" : "gsID",
                                                    session.table),
                        result.toStdString());
        QString stem = result;
        stem.chop(3);
        // Byte 29 of a dBASE header marks the table's code page. It is checked together with the
        // .cpg because readers may go by either, and the two must agree.
        EXPECT_EQ(static_cast<unsigned char>(Bytes(stem + "dbf")[29]), 0x13) << result.toStdString();
        EXPECT_EQ(Bytes(stem + "cpg"), "CP932") << result.toStdString();
    }
}

} // namespace

namespace {

TEST(AttrsieveExtract, AResultInAReadOnlyFolderIsNamedAndNeverReportedAsWritten)
{
    Session session;
    ASSERT_TRUE(QDir(session.data.path()).mkdir("ro"));
    // Declared after the session, so it is destroyed first, while the folder it refers to still
    // exists.
    platform::testing::UnwritablePath readOnly(session.data.filePath("ro"));
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    // A table and a shape set are both tried, since their results begin with different files.
    for (const auto kind : {attrsieve::SqlTemplate::CountSum, attrsieve::SqlTemplate::Between}) {
        const QString result = session.data.filePath("ro/out.shp");
        platform::testing::ScriptedMessageBoxes boxes;
        EXPECT_EQ(session.Extract(attrsieve::BuildSqlTemplate(kind, kind == attrsieve::SqlTemplate::Between ? "CODE" : "gsID",
                                                              session.table),
                                  result.toStdString()),
                  attrsieve::SqlExtractOutcome::Refused);
        ASSERT_EQ(boxes.Texts().size(), 1);
        // The path is cut after the dot because the file that fails may be the .shp or the .dbf,
        // depending on the kind of result.
        EXPECT_TRUE(boxes.Texts().front().contains(session.data.filePath("ro/out."))) << boxes.Texts().front().toStdString();
    }
}

} // namespace

TEST(AttrsieveExtract, ResultsDeclareTheEncodingOfWhatTheyHold)
{
    // The result follows its source's encoding as long as the values fit. In the last case 𠮷 has
    // no CP932 code, so the table must be written and declared as UTF-8 although its source is
    // CP932. The first case expects 京都府 twice, for records 3 and 6.
    static const struct {
        const char* name;
        const char* encoding; // of the source
        const char* sql;      // %1 the table
        attrsieve::SqlExtractOutcome outcome;
        const char* cpg;
        const char* field;
        std::multiset<std::string> values;
    } cases[] = {
        {"utf8_shape", "UTF-8", "SELECT * FROM \"%1\" WHERE \"NAME\" = '京都府'",
         attrsieve::SqlExtractOutcome::ShapeOutput, "UTF-8", "NAME", {"京都府", "京都府"}},
        {"utf8_table", "UTF-8", "SELECT \"NAME\" AS 県名, COUNT(*) AS 件数 FROM \"%1\" GROUP BY \"NAME\"",
         attrsieve::SqlExtractOutcome::TableOutput, "UTF-8", "県名", {"京都府", "大阪府", "東京都"}},
        {"cp932_table", "CP932", "SELECT \"NAME\" AS 県名, COUNT(*) AS 件数 FROM \"%1\" GROUP BY \"NAME\"",
         attrsieve::SqlExtractOutcome::TableOutput, "CP932", "県名", {"京都府", "大阪府", "東京都"}},
        {"value_outside_cp932", "CP932", "SELECT '𠮷' || \"NAME\" AS 県名, COUNT(*) AS n FROM \"%1\" GROUP BY \"NAME\"",
         attrsieve::SqlExtractOutcome::TableOutput, "UTF-8", "県名", {"𠮷京都府", "𠮷大阪府", "𠮷東京都"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No damage is passed; only the encoding differs, and with it whether the source keeps its
        // .cpg.
        Session session("town", {}, c.encoding);
        const std::string result = session.data.filePath("out/r.shp").toStdString();
        platform::testing::ScriptedMessageBoxes boxes;
        const std::string sql = QString::fromUtf8(c.sql).arg(QString::fromStdString(session.table)).toStdString();
        ASSERT_EQ(session.Extract(sql, result), c.outcome) << boxes.Texts().join("|").toStdString();
        const QString base = session.data.filePath("out/r.");
        QFile cpg(base + "cpg");
        ASSERT_TRUE(cpg.open(QIODevice::ReadOnly));
        EXPECT_EQ(cpg.readAll().trimmed().toStdString(), c.cpg);
        // ogrinfo decodes the table by what the result declares, so a .cpg that did not match the
        // stored bytes would give garbled names and values and fail the comparison.
        const ToolRun got = RunTool("ogrinfo", {"-ro", "-al", "-q", base + (c.outcome == attrsieve::SqlExtractOutcome::ShapeOutput ? "shp" : "dbf")});
        ASSERT_EQ(got.exitCode, 0) << got.err.toStdString();
        std::multiset<std::string> values;
        // Includes the field's name, so the check also covers the Japanese column names and not
        // only the values.
        const QString key = QString::fromUtf8(c.field) + " (String) = ";
        for (const QString& line : got.out.split('\n'))
            if (line.trimmed().startsWith(key))
                values.insert(line.trimmed().mid(key.size()).toStdString());
        EXPECT_EQ(values, c.values) << got.out.toStdString();
    }
}

/*
 * Checks loading and saving of DBF tables on real files in temporary folders. Many tests start
 * from MakeFixture's table of five fields and three records, load it, change some texts, save, and
 * then compare bytes or load it again. Outside programs (shapelib's dbfdump, and ogrinfo) serve as
 * second readers, so that a mistake made the same way in loading and saving still shows. Failures
 * are provoked with numbers that are too wide, a blocked backup, a file size limit and an
 * unwritable folder; after each, the old file must be unchanged and no temporary file may be left.
 */
#include "tools/tablewright/tablewright_table.h"

#include "platform/system/handles.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
#include "tools/pointforge/tests/pointforge_reporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

using pointforge::testing::RunTool;
using tablewright::TableData;

// C and N fields by shapelib's own tools; the logical and date fields,
// which those tools cannot make, are added through shapelib itself.
QString MakeFixture(const QTemporaryDir& dir)
{
    // The fields are NAME C(10), BIG N(12,0), RATE N(10,2), OK L(1) and DAY D(8). With the
    // deletion mark that makes records of 1 + 10 + 12 + 10 + 1 + 8 = 42 bytes.
    const QString path = dir.filePath("t.dbf");
    QString error;
    RunTool("dbfcreate", {path, "-s", "NAME", "10", "-n", "BIG", "12", "0", "-n", "RATE", "10", "2"}, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    RunTool("dbfadd", {path, "ab", "12345678901", "1.5"}, &error);
    // An empty argument makes the number NULL: BIG here, RATE in the next record.
    RunTool("dbfadd", {path, "c", "", "2"}, &error);
    RunTool("dbfadd", {path, "d", "-7", ""}, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Opened for update, since fields are added to a table that already has records. The keeper
    // closes it on return, before a caller reads the file.
    platform::DbfKeeper dbf(DBFOpen(path.toUtf8().constData(), "rb+"));
    EXPECT_TRUE(dbf);
    const int logical = DBFAddField(dbf.get(), "OK", FTLogical, 1, 0);
    const int date = DBFAddField(dbf.get(), "DAY", FTDate, 8, 0);
    // Written as stored text: shapelib's own writers take a date for a
    // number and a blank logical for its NULL mark.
    char values[][2] = {"T", "F", " "};
    // Eight digits and the terminator, hence 9. The arrays are writable because the shapelib call
    // takes a pointer to non-const. The third record gets blanks in both fields, which must load
    // as empty texts.
    char days[][9] = {"20240102", "20240103", "        "};
    for (int r = 0; r < 3; ++r) {
        DBFWriteAttributeDirectly(dbf.get(), r, logical, values[r]);
        DBFWriteAttributeDirectly(dbf.get(), r, date, days[r]);
    }
    return path;
}

QString Dump(const QString& path)
{
    QString error;
    const QString out = RunTool("dbfdump", {path}, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return out;
}

QByteArray Bytes(const QString& path)
{
    // A file that cannot be opened gives an empty array, just as an empty file does.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TablewrightTable, LoadShowsStoredTextAndSaveAsKeepsEveryValue)
{
    QTemporaryDir dir;
    const QString original = MakeFixture(dir);
    TableData table;
    ASSERT_TRUE(tablewright::LoadDbfTable(original.toStdString(), table));
    ASSERT_EQ(table.fields.size(), 5u);
    EXPECT_EQ(table.fields[1].type, "Numberic");
    EXPECT_EQ(table.fields[3].type, "Logical");
    EXPECT_EQ(table.fields[4].type, "Date");
    // OK shows character codes, T as 84 and F as 70. RATE was added as 1.5 but is stored with its
    // two decimals, so 1.50 is shown. NULL numbers and blank values are empty.
    const std::vector<std::vector<std::string>> expected = {
        {"ab", "12345678901", "1.50", "84", "20240102"},
        {"c", "", "2.00", "70", "20240103"},
        {"d", "-7", "", "", ""},
    };
    EXPECT_EQ(table.records, expected);

    const QString copy = dir.filePath("copy.dbf");
    ASSERT_TRUE(tablewright::WriteDbfTable(copy.toStdString(), table));
    EXPECT_EQ(Dump(copy), Dump(original));
    // The comparison starts at the first field descriptor, because the 32 bytes before it hold the
    // date of the last update, which may differ between the files.
    EXPECT_EQ(Bytes(copy).mid(32), Bytes(original).mid(32)) << "field descriptors and records byte for byte";
}

TEST(TablewrightTable, EditedCellsAreConvertedWithoutLoss)
{
    QTemporaryDir dir;
    const QString original = MakeFixture(dir);
    TableData table;
    ASSERT_TRUE(tablewright::LoadDbfTable(original.toStdString(), table));
    // Must survive as text: 98765432109 is far above 2147483647, the largest 32-bit int.
    table.records[0][1] = "98765432109"; // beyond 32 bits
    table.records[0][2] = "2.5";         // reformatted to the field's decimals
    table.records[1][2] = "";            // stays NULL
    // Turns the stored F (70) into T (84).
    table.records[1][3] = "84";
    table.records[2][3] = "";            // blank, not a NUL byte
    ASSERT_TRUE(tablewright::WriteDbfTable(original.toStdString(), table));

    TableData back;
    ASSERT_TRUE(tablewright::LoadDbfTable(original.toStdString(), back));
    EXPECT_EQ(back.records[0][1], "98765432109");
    EXPECT_EQ(back.records[0][2], "2.50");
    EXPECT_EQ(back.records[1][2], "");
    EXPECT_EQ(back.records[1][3], "84");
    // 0x1a is the DBF end-of-file mark, so this looks for a NUL as the last byte of the data.
    EXPECT_FALSE(Bytes(original).contains(QByteArray(1, '\0') + QByteArray(1, 0x1a)));
    const QString dump = Dump(original);
    EXPECT_TRUE(dump.contains("98765432109")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("(NULL)")) << dump.toStdString();
}

// Another program's numbers with fewer decimals than their field are wider
// once reformatted (1234567.89 in N(10,3)); left alone they are written back
// as stored, while an edited number that fits neither way is named before
// anything is written.
TEST(TablewrightSave, NumbersKeptAsStoredAndEditsThatDoNotFitNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.dbf");
    {
        platform::DbfKeeper dbf(DBFCreate(path.toUtf8().constData()));
        ASSERT_TRUE(dbf);
        ASSERT_EQ(DBFAddField(dbf.get(), "AREA", FTDouble, 10, 3), 0);
        // Written directly, so shapelib does not format the text. It is exactly 10 characters and
        // fills the field; with three decimals it would need 11. The second value is padded to 10
        // in the same way.
        ASSERT_TRUE(DBFWriteAttributeDirectly(dbf.get(), 0, 0, const_cast<char*>("1234567.89")));
        ASSERT_TRUE(DBFWriteAttributeDirectly(dbf.get(), 1, 0, const_cast<char*>("     1.500")));
    }
    const QByteArray before = Bytes(path);
    TableData table;
    ASSERT_TRUE(tablewright::LoadDbfTable(path.toStdString(), table));
    EXPECT_EQ(table.records[0][0], "1234567.89");
    EXPECT_EQ(tablewright::NumberThatDoesNotFit(table), "");
    EXPECT_EQ(tablewright::SaveDbfTableOverwrite(path.toStdString(), table), tablewright::SaveResult::Saved);
    // The wide number was not touched, so it must come back as stored and not be reformatted or
    // refused.
    EXPECT_EQ(Bytes(path).mid(32), before.mid(32));

    // The field is 10 wide with 3 decimals. 2.5 becomes 2.500. -123456.7 would become -123456.700,
    // 11 characters, so its 9 characters are stored as typed. 123456789.5 needs 11 characters as
    // typed and 13 reformatted, so it is refused.
    static const struct {
        const char* name;
        const char* typed;
        bool fits;
        const char* stored;
    } cases[] = {
        {"reformatted to the decimals", "2.5", true, "2.500"},
        {"fits only as typed", "-123456.7", true, "-123456.7"},
        {"fits neither way", "123456789.5", false, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each case, so that one case's edit does not reach the next.
        TableData edited = table;
        edited.records[1][0] = row.typed;
        const std::string problem = tablewright::NumberThatDoesNotFit(edited);
        if (!row.fits) {
            // The message counts records from 1, so records[1] is named as record 2.
            EXPECT_NE(problem.find("フィールド「AREA」のレコード 2"), std::string::npos) << problem;
            EXPECT_NE(problem.find(row.typed), std::string::npos) << problem;
            const QByteArray kept = Bytes(path);
            // The write refuses the number by itself too, even when NumberThatDoesNotFit was not
            // asked first.
            EXPECT_FALSE(tablewright::WriteDbfTable(path.toStdString(), edited));
            EXPECT_EQ(Bytes(path), kept);
            continue;
        }
        EXPECT_EQ(problem, "");
        ASSERT_TRUE(tablewright::WriteDbfTable(path.toStdString(), edited));
        TableData back;
        ASSERT_TRUE(tablewright::LoadDbfTable(path.toStdString(), back));
        EXPECT_EQ(back.records[1][0], row.stored);
        // The unchanged neighbour has to survive each rewrite as it was stored.
        EXPECT_EQ(back.records[0][0], "1234567.89");
    }
}

TEST(TablewrightTable, OverwriteSaveKeepsTheBackupOrChangesNothing)
{
    QTemporaryDir dir;
    const QString original = MakeFixture(dir);
    const QByteArray before = Bytes(original);
    TableData table;
    ASSERT_TRUE(tablewright::LoadDbfTable(original.toStdString(), table));
    table.records[0][0] = "zz";

    ASSERT_EQ(tablewright::SaveDbfTableOverwrite(original.toStdString(), table), tablewright::SaveResult::Saved);
    const QString backup = dir.filePath("t.old");
    EXPECT_EQ(Bytes(backup), before) << "the backup is the file as it was";
    EXPECT_TRUE(Dump(original).contains("zz"));
    // A second save replaces the older backup.
    const QByteArray saved = Bytes(original);
    ASSERT_EQ(tablewright::SaveDbfTableOverwrite(original.toStdString(), table), tablewright::SaveResult::Saved);
    // The backup now holds the result of the first save, not the fixture.
    EXPECT_EQ(Bytes(backup), saved);

    QFile::remove(backup);
    // A folder with the backup's name cannot be replaced by a file, so the backup step fails.
    ASSERT_TRUE(QDir(dir.path()).mkdir("t.old"));
    table.records[0][0] = "yy";
    EXPECT_EQ(tablewright::SaveDbfTableOverwrite(original.toStdString(), table),
              tablewright::SaveResult::BackupFailed);
    // Without a backup the table must not be written: the file still has zz, not yy.
    EXPECT_EQ(Bytes(original), saved);
    // The one file is t.dbf; t.old is a folder now and is not listed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

TEST(TablewrightTable, AFailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString original = MakeFixture(dir);
    const QByteArray before = Bytes(original);
    TableData table;
    ASSERT_TRUE(tablewright::LoadDbfTable(original.toStdString(), table));
    // 16 digits for 12 places.
    table.records[0][1] = "1234567890123456"; // wider than N(12,0)
    EXPECT_FALSE(tablewright::WriteDbfTable(original.toStdString(), table));
    EXPECT_EQ(Bytes(original), before);
    // Made to fit again, so that the second failure comes from the field width alone.
    table.records[0][1] = "1";
    table.fields[0].width = "0"; // a field shapelib refuses
    EXPECT_FALSE(tablewright::WriteDbfTable(original.toStdString(), table));
    EXPECT_EQ(Bytes(original), before);
}

TEST(TablewrightTable, FieldDefinitionsAndDecimals)
{
    // The word picks the type, and for numbers the decimals choose between integer and double.
    // Words are matched by case: "character" is unknown and so numeric, and atoi reads its
    // decimals "x" as 0, which gives FTInteger.
    static const struct {
        const char* name;
        tablewright::FieldRow row;
        DBFFieldType type;
    } definitions[] = {
        {"character", {"A", "Character", "10", "0"}, FTString},
        {"numeric without decimals", {"A", "Numberic", "10", "0"}, FTInteger},
        {"numeric with decimals", {"A", "Numberic", "10", "2"}, FTDouble},
        {"unknown word", {"A", "character", "10", "x"}, FTInteger},
        {"logical", {"A", "Logical", "1", "0"}, FTLogical},
        {"date", {"A", "Date", "8", "0"}, FTDate},
        {"null", {"A", "NULL", "8", "0"}, FTInvalid},
    };
    for (const auto& c : definitions)
        EXPECT_EQ(tablewright::ReadFieldDefinition(c.row).type, c.type) << c.name;

    // A negative count returns the text as it is, and an empty text must not turn into 0.00.
    // 12345678901 does not fit 32 bits, so going back to no decimals must not pass through an int.
    // Text that is no number is printed as zero.
    static const struct {
        const char* name;
        const char* text;
        int decimals;
        const char* expected;
    } reformats[] = {
        {"to two", "3", 2, "3.00"},     {"back to none", "3.00", 0, "3"}, {"to three", "1.5", 3, "1.500"},
        {"negative keeps", "1.5", -1, "1.5"}, {"empty stays NULL", "", 2, ""}, {"large", "12345678901", 0, "12345678901"},
        {"text counts as 0", "abc", 1, "0.0"},
    };
    for (const auto& c : reformats)
        EXPECT_EQ(tablewright::ReformatDecimals(c.text, c.decimals), c.expected) << c.name;
}

TEST(TablewrightDamagedFile, LoadingNeverReadsBeyondTheFile)
{
    QTemporaryDir dir;
    const QByteArray good = Bytes(MakeFixture(dir));
    // Bytes 4 to 7 hold the record count, low byte first: 0x7f in byte 4 claims 127 records, in
    // byte 7 it claims 0x7f000003 = 2130706435. Byte 9 is the high byte of the header length,
    // which becomes at least 127 x 256 = 32512. Byte 10 is the low byte of the record length, 42
    // in the good file. Byte 32 + 16 is the width of the first field, raised from 10 to 255.
    // Keeping 70 bytes ends 6 bytes into the second descriptor; dropping 20 cuts the last record.
    static const struct {
        const char* name;
        int keep;             // bytes kept from the good file, -1: all
        int patchAt;          // -1: none
        unsigned char value;
    } cases[] = {
        {"empty", 0, -1, 0},
        {"header only", 20, -1, 0},
        {"cut in the descriptors", 70, -1, 0},
        {"cut in the records", static_cast<int>(good.size()) - 20, -1, 0},
        {"record count too large", -1, 4, 0x7f},
        {"record count in the billions", -1, 7, 0x7f},
        {"header length too large", -1, 9, 0x7f},
        {"record length zero", -1, 10, 0},
        {"field width huge", -1, 32 + 16, 0xff},
    };
    for (const auto& c : cases) {
        QByteArray bytes = c.keep < 0 ? good : good.left(c.keep);
        if (c.patchAt >= 0 && c.patchAt < bytes.size())
            bytes[c.patchAt] = static_cast<char>(c.value);
        // The case's index makes the name, so each case has its own file.
        const QString path = dir.filePath(QString("damaged_%1.dbf").arg(&c - cases));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        TableData table;
        // Refusing the file and loading part of it are both accepted; what must not happen is more
        // records than the three that were written.
        if (tablewright::LoadDbfTable(path.toStdString(), table)) {
            EXPECT_LE(table.records.size(), 3u) << c.name << ": only the records the file holds";
        }
    }
}

} // namespace

namespace {

QString Hidden(const QTemporaryDir& dir)
{
    // QDir leaves out dot files unless asked for them. The names are joined so that a failed check
    // prints what was left behind.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.")).join(' ');
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT leaves only this helper, not the test that called it, and needs a function
    // returning void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A pid no process has now: one of a child that has ended.
qint64 EndedPid()
{
    QProcess process;
    process.start("true", {});
    process.waitForStarted();
    // Read while the process object still knows its child; processId gives 0 once it has finished.
    // Waiting for the end afterwards also reaps the child, which frees the pid.
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

} // namespace

TEST(TablewrightSave, AFullDiskInsideTheLastRecordKeepsTheOldTableAndNoTemporary)
{
    QTemporaryDir dir;
    const QString original = MakeFixture(dir);
    const QByteArray before = Bytes(original);
    TableData table;
    ASSERT_TRUE(tablewright::LoadDbfTable(original.toStdString(), table));
    table.records.push_back(table.records.front()); // one record longer than the old file
    // Bytes 10 and 11 hold the record length, low byte first, here 42. The new table is one record
    // longer than the old file, so a limit of the old size + 42 - 2 stops it two bytes short,
    // while a backup of the old size still fits.
    const int recordLength = static_cast<unsigned char>(before[10]) | (static_cast<unsigned char>(before[11]) << 8);
    // The backup fits; the new table stops inside its last record, whose
    // write shapelib leaves to its unchecked close.
    const std::uint64_t limit = static_cast<std::uint64_t>(before.size() + recordLength - 2);

    // Both start with the value the test does not expect, so the checks below also fail if the
    // saves never ran.
    tablewright::SaveResult overwrite = tablewright::SaveResult::Saved;
    bool saveAs = true;
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(limit, [&] {
        overwrite = tablewright::SaveDbfTableOverwrite(original.toStdString(), table);
        saveAs = tablewright::WriteDbfTable(dir.filePath("new.dbf").toStdString(), table);
    }));
    // WriteFailed and not BackupFailed shows that the backup went through and the table itself hit
    // the limit.
    EXPECT_EQ(overwrite, tablewright::SaveResult::WriteFailed);
    EXPECT_FALSE(saveAs);
    EXPECT_EQ(Bytes(original), before);
    EXPECT_FALSE(QFile::exists(dir.filePath("new.dbf")));
    EXPECT_EQ(Hidden(dir), "") << "no temporary file left";

    // A read-only folder fails the same way, with nothing left in it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    {
        platform::testing::UnwritablePath readOnly(dir.filePath("ro"));
        ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
        EXPECT_FALSE(tablewright::WriteDbfTable(dir.filePath("ro/t.dbf").toStdString(), table));
    }
    EXPECT_TRUE(QDir(dir.filePath("ro")).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Without the limit the same save goes through.
    EXPECT_EQ(tablewright::SaveDbfTableOverwrite(original.toStdString(), table), tablewright::SaveResult::Saved);
    TableData back;
    ASSERT_TRUE(tablewright::LoadDbfTable(original.toStdString(), back));
    // The three records of the fixture and the copy of the first one.
    EXPECT_EQ(back.records.size(), 4u);
}

TEST(TablewrightSave, RemovesWhatAKilledSaveOfTheSameTableLeft)
{
    QTemporaryDir dir;
    const QString original = MakeFixture(dir);
    const QString gone = QString::number(EndedPid());
    // Pid 1 stands for a process that is alive. Where the test itself runs as pid 1, as it may in
    // a container, 2 is used instead.
    const QString running = QString::number(QCoreApplication::applicationPid() == 1 ? 2 : 1); // init runs
    // A temporary name is made of a dot, the table's base name, .tw, the pid of the save, a number
    // and the extension. Those of the table, its .cpg and its backup must all be found.
    const QStringList stale = {".t.tw" + gone + "-1.dbf", ".t.tw" + gone + "-2.cpg", ".t.tw" + gone + "-3.old"};
    // Each name misses one condition: the process still runs, the table is u and not t, the number
    // is an x, or the leading dot is absent.
    const QStringList kept = {".t.tw" + running + "-1.dbf", ".u.tw" + gone + "-1.dbf", ".t.tw" + gone + "-x.dbf",
                              "t.tw" + gone + "-1.dbf"};
    for (const QString& name : stale + kept)
        WriteBytes(dir.filePath(name), QByteArray(500, 'x'));
    TableData table;
    ASSERT_TRUE(tablewright::LoadDbfTable(original.toStdString(), table));
    ASSERT_EQ(tablewright::SaveDbfTableOverwrite(original.toStdString(), table), tablewright::SaveResult::Saved);
    for (const QString& name : stale)
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString() << " is not a leftover of this table";
}

TEST(TablewrightSave, UnchangedNullNumbersLanguageByteAndCpgAreWrittenBackAsRead)
{
    QTemporaryDir dir;
    // BIG of record 1 and RATE of record 2 are NULL, stored with asterisks by shapelib.
    const QByteArray asterisks = Bytes(MakeFixture(dir));
    QByteArray blanks = asterisks;
    // The header length, low byte first. Replacing starts there, so the header and the field
    // descriptors stay as they are. A deleted record would also carry an asterisk as its mark, but
    // the fixture has none.
    const int header = static_cast<unsigned char>(asterisks[8]) | (static_cast<unsigned char>(asterisks[9]) << 8);
    for (int i = header; i < blanks.size(); ++i) {
        if (blanks[i] == '*')
            blanks[i] = ' ';
    }
    // If no asterisk had been found, the blank and asterisk cases would test the same bytes.
    ASSERT_NE(blanks, asterisks);

    static const struct {
        const char* name;
        bool blankNulls;
        unsigned char languageByte;
        const char* cpg; // nullptr: none
    } cases[] = {
        {"CP932 by its byte, blank NULLs", true, 0x13, nullptr},
        {"CP932 by byte and .cpg, asterisk NULLs", false, 0x13, "CP932"},
        {"another byte, no .cpg", true, 0x57, nullptr},
        {"UTF-8 by its .cpg", true, 0x00, "UTF-8"},
    };
    for (const auto& c : cases) {
        QTemporaryDir caseDir;
        QByteArray bytes = c.blankNulls ? blanks : asterisks;
        // Byte 29 is the language byte; it is patched before loading, so the load has to pick it
        // up.
        bytes[29] = static_cast<char>(c.languageByte);
        const QString path = caseDir.filePath("t.dbf");
        WriteBytes(path, bytes);
        if (c.cpg)
            WriteBytes(caseDir.filePath("t.cpg"), c.cpg);

        TableData table;
        ASSERT_TRUE(tablewright::LoadDbfTable(path.toStdString(), table)) << c.name;
        // Either fill, blanks or asterisks, must load as an empty text.
        ASSERT_EQ(table.records[1][1], "") << c.name;
        // What the field dialog does to the grids: a new field at the front, then gone again.
        for (auto& record : table.records)
            record.insert(record.begin(), "x");
        // The field and the texts are inserted at the same place and removed again, so columns and
        // fields stay in step. Cells that have moved must still be written back as they were
        // stored.
        table.fields.insert(table.fields.begin(), {"NEW", "Character", "4", "0"});
        for (auto& record : table.records)
            record.erase(record.begin());
        table.fields.erase(table.fields.begin());

        ASSERT_EQ(tablewright::SaveDbfTableOverwrite(path.toStdString(), table), tablewright::SaveResult::Saved)
            << c.name;
        // The copy had no .cpg beside it before, so the one found there must come from what was
        // kept at loading.
        const QString copy = caseDir.filePath("copy.dbf");
        ASSERT_TRUE(tablewright::WriteDbfTable(copy.toStdString(), table)) << c.name;
        for (const QString& written : {path, copy}) {
            const QByteArray after = Bytes(written);
            EXPECT_EQ(static_cast<unsigned char>(after[29]), c.languageByte) << c.name;
            EXPECT_EQ(after.mid(32), bytes.mid(32)) << c.name << ": every record byte for byte";
            const QString cpg = QFileInfo(written).path() + "/" + QFileInfo(written).completeBaseName() + ".cpg";
            // None may be created either, when the table was read without one.
            EXPECT_EQ(QFile::exists(cpg), c.cpg != nullptr) << c.name;
            if (c.cpg) {
                EXPECT_EQ(Bytes(cpg), QByteArray(c.cpg)) << c.name;
            }
        }
    }
}

TEST(TablewrightSave, JapaneseTextOfACp932TableReadsRightInAnotherProgram)
{
    QTemporaryDir dir;
    // Nothing was loaded, so the language byte 0x13 and the .cpg text checked below come from the
    // defaults of TableFormat.
    TableData table; // a new table: CP932
    table.fields = {{"NAME", "Character", "20", "0"}, {"N", "Numberic", "5", "0"}};
    table.records = {{"東京都", ""}};
    const QString path = dir.filePath("jp.dbf");
    ASSERT_TRUE(tablewright::WriteDbfTable(path.toStdString(), table));
    EXPECT_EQ(static_cast<unsigned char>(Bytes(path)[29]), 0x13);
    EXPECT_EQ(Bytes(dir.filePath("jp.cpg")), "CP932");
    QString error;
    const QString info = RunTool("ogrinfo", {"-ro", "-al", "-q", path}, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(info.contains("NAME (String) = 東京都")) << info.toStdString();
    // The empty number has to reach the other program as a NULL, not as 0.
    EXPECT_TRUE(info.contains("N (Integer) = (null)")) << info.toStdString();
}

TEST(TablewrightSave, ATextCp932CannotHoldMakesTheSavedTableUtf8)
{
    QTemporaryDir dir;
    TableData table; // a new table: CP932
    // The name takes 6 bytes in UTF-8, within the 11 a field name may have, so it still fits after
    // the change of encoding.
    table.fields = {{"名称", "Character", "20", "0"}};
    // CP932 has neither 𠮷 nor the simplified 东. In UTF-8 the texts take 4 + 3 + 3 = 10 and 3 + 3 =
    // 6 bytes, so both fit the width of 20.
    table.records = {{"𠮷野家"}, {"东京"}};
    const QString path = dir.filePath("u.dbf");
    ASSERT_TRUE(tablewright::WriteDbfTable(path.toStdString(), table));
    // The byte and the .cpg must change together: keeping 0x13 would announce CP932 for text that
    // is now UTF-8.
    EXPECT_EQ(static_cast<unsigned char>(Bytes(path)[29]), 0);
    EXPECT_EQ(Bytes(dir.filePath("u.cpg")), "UTF-8");
    QString error;
    const QString info = RunTool("ogrinfo", {"-ro", "-al", "-q", path}, &error);
    EXPECT_TRUE(info.contains("名称 (String) = 𠮷野家")) << info.toStdString();
    EXPECT_TRUE(info.contains("名称 (String) = 东京")) << info.toStdString();
}

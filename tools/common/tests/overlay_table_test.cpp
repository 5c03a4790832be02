/*
 * Checks helpers that work on attribute tables and on the .qix tree: mapping the fields of two
 * tables into one, copying single values, turning a value into text, and finding shapes by box.
 * The tests write small tables or point sets into a temporary directory of their own, run the
 * helper and judge the result through shapelib reads or the output of dbfinfo and dbfdump. Where
 * an outside tool reads a table, the handle that wrote it is closed first, because shapelib holds
 * the header and the current record in memory until then.
 */
#include "tools/common/overlay_table.h"

#include "tools/common/tests/shape_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>

using shapefixture::ToolOutput;

namespace {

// The native letter can tell an F column from an N column with decimals, which shapelib reports
// alike as FTDouble.
struct TableField {
    const char* name;
    char type; // native: C, N, F, L, D
    int width;
    int decimals;
};

// The position in `fields` becomes the field index that the tests pass to shapelib later.
platform::DbfKeeper MakeTable(const std::string& path, const std::vector<TableField>& fields)
{
    platform::DbfKeeper table(DBFCreate(path.c_str()));
    for (const TableField& f : fields)
        DBFAddNativeFieldType(table.get(), f.name, f.type, f.width, f.decimals);
    return table;
}

// shapelib's string writer formats a date field as a number.
void WriteDate(DBFHandle table, int record, int field, std::string date)
{
    // Stores the bytes as they are, so `date` must be the eight digits YYYYMMDD that fill a D
    // field of width 8.
    DBFWriteAttributeDirectly(table, record, field, date.data());
}

// Gives one "NAME type (width,decimals)" line per field, in table order. The two removals need at
// least two non-empty lines of output.
QStringList FieldLines(const QString& dbfPath)
{
    QStringList lines = QString::fromUtf8(ToolOutput("dbfinfo", {dbfPath})).split('\n', Qt::SkipEmptyParts);
    lines.removeFirst(); // "Info for ..."
    lines.removeFirst(); // column and record counts
    for (QString& line : lines)
        line = line.simplified();
    // Collapses the column padding of dbfinfo, so the expected text needs single spaces only.
    return lines;
}

TEST(OverlayFieldMap, MatchesByNameAndTypeAndAddsTheRest)
{
    QTemporaryDir dir;
    const std::string target = dir.filePath("target.dbf").toStdString();
    const std::string overlay = dir.filePath("overlay.dbf").toStdString();
    const std::string result = dir.filePath("result.dbf").toStdString();
    platform::DbfKeeper targetTable = MakeTable(target, {{"NAME", 'C', 20, 0}, {"CODE", 'N', 6, 0}});
    platform::DbfKeeper overlayTable =
        MakeTable(overlay, {{"CODE", 'N', 6, 0}, {"AREA", 'F', 14, 4}, {"NAME", 'N', 8, 0}});
    // The clone starts with the target's own fields, NAME as 0 and CODE as 1, so fields added from
    // the overlay begin at 2.
    platform::DbfKeeper resultTable = toolcommon::CloneEmptyTable(targetTable.get(), result);
    ASSERT_TRUE(resultTable);
    const toolcommon::OverlayFieldMap map(targetTable.get(), overlayTable.get(), resultTable.get());
    EXPECT_TRUE(map.Complete());
    // One entry per overlay field, holding its index in the result. CODE matches in name and type
    // and gives 1, AREA is new and becomes 2, and the numeric NAME does not match the text NAME,
    // so it is added as 3.
    EXPECT_EQ(map.Entries(), (std::vector<int>{1, 2, 3}));
    // Closes the result so that its header is complete on disk before dbfinfo reads it.
    resultTable.reset();
    EXPECT_EQ(FieldLines(dir.filePath("result.dbf")),
              (QStringList{"NAME string (20,0)", "CODE integer (6,0)", "AREA float (14,4)", "NAME integer (8,0)"}));
}

TEST(CopyFieldValue, CarriesEveryTypeDatesAndNulls)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.dbf");
    const QString copy = dir.filePath("copy.dbf");
    {
        // The keeper lives in an inner block, so the source is closed before it is opened again
        // below.
        platform::DbfKeeper table = MakeTable(source.toStdString(), {{"NAME", 'C', 12, 0},
                                                                     {"CODE", 'N', 6, 0},
                                                                     {"AREA", 'N', 12, 3},
                                                                     {"OK", 'L', 1, 0},
                                                                     {"SEEN", 'D', 8, 0}});
        DBFHandle t = table.get();
        DBFWriteStringAttribute(t, 0, 0, "kita");
        DBFWriteIntegerAttribute(t, 0, 1, 42);
        DBFWriteDoubleAttribute(t, 0, 2, 1234.5);
        DBFWriteLogicalAttribute(t, 0, 3, 'T');
        WriteDate(t, 0, 4, "20240131");
        // The second record: NULL everywhere but the name.
        DBFWriteStringAttribute(t, 1, 0, "minami");
        // Starts at 1 because field 0 holds the name that this record keeps.
        for (int field = 1; field < 5; ++field)
            DBFWriteNULLAttribute(t, 1, field);
        DBFWriteStringAttribute(t, 2, 0, "");
        // Zero and F are real values and have to stay distinct from the NULLs of the record
        // before.
        DBFWriteIntegerAttribute(t, 2, 1, 0);
        DBFWriteDoubleAttribute(t, 2, 2, -0.25);
        DBFWriteLogicalAttribute(t, 2, 3, 'F');
        WriteDate(t, 2, 4, "19991231");
    }
    {
        platform::DbfKeeper from(DBFOpen(source.toStdString().c_str(), "rb"));
        platform::DbfKeeper to = toolcommon::CloneEmptyTable(from.get(), copy.toStdString());
        ASSERT_TRUE(from && to);
        // Records go in ascending order, since shapelib accepts a write to an existing record or
        // the next new one, but not beyond it.
        for (int record = 0; record < DBFGetRecordCount(from.get()); ++record) {
            for (int field = 0; field < DBFGetFieldCount(from.get()); ++field)
                toolcommon::CopyFieldValue(from.get(), record, field, to.get(), record, field);
        }
    }
    // Raw shows the stored text of every field (dates included), cooked the NULLs.
    const QByteArray raw = ToolOutput("dbfdump", {"-r", "-m", source});
    const QByteArray cooked = ToolOutput("dbfdump", {"-m", source});
    // These two checks prove that the source really holds a date and a NULL. Without them the
    // comparisons below could pass with both missing from both tables.
    EXPECT_TRUE(raw.contains("20240131")) << raw.toStdString();
    EXPECT_TRUE(cooked.contains("CODE: (NULL)")) << cooked.toStdString();
    EXPECT_EQ(ToolOutput("dbfdump", {"-r", "-m", copy}), raw);
    EXPECT_EQ(ToolOutput("dbfdump", {"-m", copy}), cooked);

    // Into a narrower text field a name is cut without splitting a character.
    platform::DbfKeeper from(DBFOpen(source.toStdString().c_str(), "rb+"));
    // Width 5 has room for two two-byte characters and one spare byte. The name written below
    // takes six bytes, so a plain cut at 5 would keep the lead byte \x93 alone; four bytes are
    // expected.
    platform::DbfKeeper narrow = MakeTable(dir.filePath("narrow.dbf").toStdString(), {{"NAME", 'C', 5, 0}});
    DBFWriteStringAttribute(from.get(), 0, 0, "\x93\x8c\x8b\x9e\x93\x73"); // 東京都
    toolcommon::CopyFieldValue(from.get(), 0, 0, narrow.get(), 0, 0);
    EXPECT_STREQ(DBFReadStringAttribute(narrow.get(), 0, 0), "\x93\x8c\x8b\x9e");
}

// Text is limited to 11 bytes, while numbers are rounded to whole ones and keep all their digits.
// Values without a text form, and positions outside the table, give an empty string.
TEST(FieldValueText, NamesWithoutCuttingNumbers)
{
    QTemporaryDir dir;
    platform::DbfKeeper table = MakeTable(dir.filePath("t.dbf").toStdString(), {{"S", 'C', 20, 0},
                                                                               {"I", 'N', 9, 0},
                                                                               {"D", 'N', 14, 1},
                                                                               {"BIG", 'N', 13, 0},
                                                                               {"L", 'L', 1, 0},
                                                                               {"W", 'D', 8, 0}});
    DBFHandle t = table.get();
    DBFWriteStringAttribute(t, 0, 0, " 5339 ");
    DBFWriteIntegerAttribute(t, 0, 1, 533945);
    // Has a fraction above one half, so the expected 53394512 shows rounding where truncation
    // would give 53394511.
    DBFWriteDoubleAttribute(t, 0, 2, 53394511.6);
    // Twelve digits, one more than the limit for strings, to show that the limit does not apply to
    // numbers.
    DBFWriteDoubleAttribute(t, 0, 3, 123456789012.0);
    DBFWriteLogicalAttribute(t, 0, 4, 'T');
    WriteDate(t, 0, 5, "20240131");
    DBFWriteStringAttribute(t, 1, 0, "123456789012345");
    // 東京都庁 in CP932 after four one-byte characters: 11 bytes would split 庁.
    DBFWriteStringAttribute(t, 2, 0, "abcd\x93\x8c\x8b\x9e\x93\x73\x92\xa1");
    DBFWriteNULLAttribute(t, 1, 1);

    // The table has fields 0 to 5 and records 0 to 2, so field 6 and record 9 lie outside.
    static const struct {
        const char* name;
        int field;
        int record;
        const char* expected;
    } cases[] = {
        {"string_trimmed", 0, 0, "5339"},
        {"string_cut_to_11", 0, 1, "12345678901"},
        {"string_cut_on_character", 0, 2, "abcd東京都"},
        {"integer", 1, 0, "533945"},
        {"double_rounded", 2, 0, "53394512"},
        {"twelve_digits_kept_whole", 3, 0, "123456789012"},
        {"logical", 4, 0, "T"},
        {"date_has_no_text", 5, 0, ""},
        {"null_number", 1, 1, ""},
        {"field_outside", 6, 0, ""},
        {"record_outside", 0, 9, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolcommon::FieldValueText(t, c.field, c.record), c.expected) << c.name;
}

TEST(OpenOrBuildQixTree, BuildsTheMissingIndexAndFindsCandidates)
{
    QTemporaryDir dir;
    const std::string shp = dir.filePath("roads.SHP").toStdString();
    shapefixture::MakePoints(dir.filePath("roads.shp").toStdString(), 40);
    // Only the .shp gets an upper-case extension, so the index has to be found and built from a
    // path that ends in .SHP.
    ASSERT_TRUE(QDir(dir.path()).rename("roads.shp", "roads.SHP"));
    platform::QixKeeper tree;
    // No .qix exists yet, so plain opening must fail; this makes sure that the next call has to
    // build one.
    EXPECT_FALSE(toolcommon::OpenQixTree(tree, shp));
    ASSERT_TRUE(toolcommon::OpenOrBuildQixTree(tree, shp));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("roads.qix")));
    // Point i lies at (i, i), so the box from 9.5 to 11.5 holds points 10 and 11. The tree yields
    // candidates by node, so others may come along and the check asks only that these two are
    // present.
    const std::vector<int> found = toolcommon::SearchQixTree(tree.get(), 9.5, 9.5, 11.5, 11.5);
    for (const int id : {10, 11})
        EXPECT_NE(std::find(found.begin(), found.end(), id), found.end()) << id;
    EXPECT_TRUE(toolcommon::SearchQixTree(nullptr, 0, 0, 1, 1).empty());
}

} // namespace

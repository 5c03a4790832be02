/*
 * Writes small shape sets, damages them on disk and checks which records SourceRecords still gives
 * and how it counts the rest. ReadAll drives the damage test: it opens a set, reads it through
 * twice and hands back the indexes and the two counts, which a table of cases compares with the
 * expected ones. A second test opens the source with the table alone, and a third checks the
 * message texts built from the counts.
 */
#include "tools/common/source_records.h"

#include "tools/common/tests/shape_fixtures.h"

#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

using toolcommon::SourceRecords;

struct Read {
    std::vector<int> records; // read back
    // The two counts are taken once, after both passes, so a record counted at each read would
    // show up doubled.
    int unreadable;
    int otherType;
};

Read ReadAll(const std::string& path, bool withTable)
{
    // Both keepers are declared before the source that borrows their raw handles, so they are
    // destroyed after it.
    platform::ShpKeeper shp(SHPOpen(path.c_str(), "rb"));
    // A null table handle stands for a geometry-only read, where damage to the .dbf must not cost
    // any record.
    platform::DbfKeeper dbf(withTable ? DBFOpen(path.c_str(), "rb") : nullptr);
    // The ASSERT macros need a function returning void, so this one can only note the failure and
    // go on.
    EXPECT_TRUE(shp);
    SourceRecords source(path, shp.get(), dbf.get());
    Read read{};
    // Twice: a record read again (an overlay candidate) counts once.
    for (int pass = 0; pass < 2; ++pass) {
        // The list starts anew on each pass while the source's counts run on; what is returned is
        // the second pass.
        read.records.clear();
        for (int i = 0; i < source.Count(); ++i) {
            if (platform::ShpObjectKeeper shape = source.Read(i)) {
                // The point's x is expected to equal its record index, so a shape given under a
                // wrong index is noticed.
                EXPECT_EQ(shape->dfXMin, i) << "record " << i << " is another record's shape";
                read.records.push_back(i);
            }
        }
    }
    read.unreadable = source.Unreadable();
    read.otherType = source.OtherType();
    return read;
}

// The upper end is left out: Range(0, 6) gives 0 to 5, and equal ends give an empty list.
std::vector<int> Range(int from, int to)
{
    std::vector<int> values;
    for (int i = from; i < to; ++i)
        values.push_back(i);
    return values;
}

TEST(SourceRecords, CountsWhatADamagedSetCannotGiveAndGivesTheRest)
{
    static const struct {
        const char* name;
        std::function<void(const std::string&)> damage;
        bool withTable;
        std::vector<int> records;
        int unreadable;
        int otherType;
    } cases[] = {
        {"intact", [](const std::string&) {}, true, Range(0, 10), 0, 0},
        {"shp cut after 6 records", [](const std::string& p) { shapefixture::CutShapes(p, 6); }, true, Range(0, 6), 4, 0},
        {"shp cut inside record 6", [](const std::string& p) { shapefixture::CutShapes(p, 6, 13); }, true, Range(0, 6), 4, 0},
        {"dbf cut inside record 7", [](const std::string& p) { shapefixture::CutTable(p, 7, 3); }, true, Range(0, 7), 3, 0},
        {"dbf cut, geometry only", [](const std::string& p) { shapefixture::CutTable(p, 7); }, false, Range(0, 10), 0, 0},
        {"both cut, overlapping records counted once",
         [](const std::string& p) {
             // The shapes lack records 6 to 9 and the table lacks 8 and 9. Added up that would be
             // 6, but 8 and 9 are missing from both, so 4 are expected.
             shapefixture::CutShapes(p, 6);
             shapefixture::CutTable(p, 8);
         },
         true, Range(0, 6), 4, 0},
        {"polygon among points", [](const std::string& p) { shapefixture::MakeMixedPoints(p, 10, 3); }, true,
         std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9}, 0, 1},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const std::string path = dir.filePath("p.shp").toStdString();
        // Each case gets a new folder and a new set of ten, so damage does not carry over to the
        // next.
        shapefixture::MakePoints(path, 10);
        c.damage(path);
        const Read read = ReadAll(path, c.withTable);
        EXPECT_EQ(read.records, c.records) << c.name;
        EXPECT_EQ(read.unreadable, c.unreadable) << c.name;
        EXPECT_EQ(read.otherType, c.otherType) << c.name;
    }
}

TEST(SourceRecords, TableOnlyCountsRecordsTheCutTableLacks)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("t.shp").toStdString();
    shapefixture::MakePoints(path, 8);
    shapefixture::CutTable(path, 5, 1);
    platform::DbfKeeper dbf(DBFOpen(path.c_str(), "rb"));
    SourceRecords table(path, nullptr, dbf.get());
    // The cut table must still report its 8 records; the loop then finds 5 held, which leaves 3
    // skipped.
    ASSERT_EQ(table.Count(), 8);
    int held = 0;
    for (int i = 0; i < table.Count(); ++i)
        held += table.TableHolds(i) ? 1 : 0;
    EXPECT_EQ(held, 5);
    EXPECT_EQ(table.Skipped(), 3);
}

TEST(SourceRecords, ProblemNamesTheFileAndTheCounts)
{
    static const struct {
        const char* name;
        int unreadable;
        int otherType;
        const char* text;
    } cases[] = {
        {"nothing skipped", 0, 0, ""},
        {"unreadable", 5, 0, "「a/b.shp」の読めないレコード 5 件を飛ばしました。"},
        {"other type", 0, 1, "「a/b.shp」のShapeの種類がファイルと違うレコード 1 件を飛ばしました。"},
        {"both", 2, 3, "「a/b.shp」の読めないレコード 2 件とShapeの種類がファイルと違うレコード 3 件を飛ばしました。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolcommon::SkippedRecordsText("a/b.shp", c.unreadable, c.otherType), c.text) << c.name;
    EXPECT_EQ(toolcommon::RefusedRecordsText("a/b.shp", 2, 0), "「a/b.shp」の読めないレコード 2 件のため、変換しませんでした。");
    EXPECT_EQ(toolcommon::RefusedRecordsText("a/b.shp", 0, 0), "");
}

} // namespace

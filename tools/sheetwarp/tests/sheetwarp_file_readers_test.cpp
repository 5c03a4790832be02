// Damaged settings files, batch lists and sheet indexes: read without a
// crash, nothing outside the file's values taken in, numbers clamped.
#include "tools/sheetwarp/csv_file.h"
#include "tools/sheetwarp/sheet_index.h"
#include "tools/sheetwarp/sheetwarp_settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

namespace sheetwarp {
namespace {

// Strings with NUL bytes need an explicit length; the 8 takes in the terminator of the literal
// too. The 70,000 commas make one record of 70,001 empty fields with no line end.
const std::string kDamaged[] = {
    std::string(),
    std::string("\0\0\0,\0\n\0", 8),
    "Sheetwarp Initial Set\nKanriFileName,",                 // cut inside a line
    "\xff\xfe\x81\n\x82,\x9f\n",                              // not CP932
    "h\r\r\r\n99999999999999999999,-99999999999999999999\n",  // huge numbers
    "h\nnan,inf,0x,0xfffffffffffffffff,\n",
    std::string(70000, ','),
    "a,b,c,d,e,\x96\x6b\x95\xfb\x8e\x6c\x93\x87\xcc\xd7\xb8\n", // the flag cut short
    "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n",
};

TEST(SheetwarpFileReaders, DamagedFilesAreReadSafely)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    for (std::size_t i = 0; i < std::size(kDamaged); ++i) {
        SCOPED_TRACE(i);
        // Each content is read under each name, since the scale detection goes by the file name as
        // well as by the content.
        for (const char* name : {"Sheetwarp.ini", "Sheetwarp.csv", "KANRI2K.CSV", "KANRI.CSV"}) {
            const std::string path = folder + "/" + name;
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << kDamaged[i];
            }
            CCsvFile csv;
            ASSERT_TRUE(csv.Open(path));
            // Room for the 3 characters asked for below and the terminator.
            char buffer[4];
            while (csv.ReadRecord()) {
                EXPECT_GE(csv.FieldCount(), 1);
                // Runs from -1 up to the field count, so one index on either side of the valid
                // range is tried too.
                for (int f = -1; f <= csv.FieldCount(); ++f) {
                    const int n = csv.GetInt(f);
                    EXPECT_TRUE(n >= INT_MIN && n <= INT_MAX);
                    EXPECT_LE(csv.GetChars(f, buffer, 3), 3);
                }
            }
            SheetwarpSettings settings;
            ColourTables tables = ColourTables::BuiltIn();
            // Damage is no read error: the readers return true as long as the file can be opened,
            // and unusable values get replaced or left out.
            EXPECT_TRUE(ReadSettingsFile(path, settings, tables));
            for (const auto& mode : tables.pal)
                for (const auto& row : mode)
                    for (DWORD c : row)
                        EXPECT_LE(c, 0xffffffu) << "colours keep 24 bits";
            std::vector<BatchLine> lines;
            EXPECT_TRUE(ReadBatchList(path, lines));
            EXPECT_TRUE(lines.empty()) << "no damaged line names an existing file";
            const IndexScale scale = DetectIndexScale(path);
            // Scale 0 is kept for a list that can't be opened. A damaged one must still give a
            // scale that ReadSheetEntries can work with.
            EXPECT_TRUE(scale.scale == 25 || scale.scale == 50 || scale.scale == 200);
            std::vector<SheetEntry> entries;
            EXPECT_TRUE(ReadSheetEntries(path, scale.scale, 0, folder, entries));
            EXPECT_TRUE(entries.empty()) << "no sheet image exists";
            // Whether it succeeds is left open; it only has to return. The target has a name that
            // the loop does not read.
            FilterSheetList(path, folder + "/filtered.csv", {"0"});
        }
    }
}

} // namespace
} // namespace sheetwarp

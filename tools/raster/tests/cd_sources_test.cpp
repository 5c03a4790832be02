/*
 * Runs the elevation-CD readers and the CD job on made-up input and checks the GeoTIFFs that come
 * out. IndexLine and CdFile build the text of a sheet index and a CD sheet, WriteFile stores it
 * under a temporary folder, and the job or a reader is then run on that folder. Results are read
 * back through GDAL's command-line tools rather than the code under test. Each generated cell
 * encodes its own row and column, so one value read back shows whether the cell landed in the
 * right place.
 */
#include "tools/raster/dem_sources.h"

#include "tools/conversion/tests/image_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

using conversion_test::GdalBounds;
using conversion_test::GdalInfo;
using conversion_test::RecordingReporter;
using conversion_test::ToolOutput;

// Filled by push_back because the elements are unique_ptr, which an initializer list cannot hand
// over. The job settings keep only a pointer to the table, so it must outlive the run.
raster::ColorClassTable Classes()
{
    raster::ColorClassTable table;
    table.push_back(std::make_unique<raster::ColorClass>(raster::ColorClass{100, 200, 100, 50}));
    table.push_back(std::make_unique<raster::ColorClass>(raster::ColorClass{0, 0, 120, 0}));
    return table;
}

// A sheet index line: the code in field 0, south and west in 4 and 5, north
// and east in 19 and 20.
std::string IndexLine(const std::string& code, const char* south, const char* west, const char* north, const char* east)
{
    // 21 fields make east, field 20, the last one, so the line is just long enough; "x" fills the
    // unused fields.
    std::vector<std::string> fields(21, "x");
    fields[0] = code;
    fields[4] = south;
    fields[5] = west;
    fields[19] = north;
    fields[20] = east;
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + fields[i];
    return line + "\r\n";
}

// A CD file: the header line, then `side` data lines (rows in `skip` left
// out), cell (r, c) = r * 10 + c tenths of metres.
std::string CdFile(const std::string& header, const std::string& mesh, int side, std::initializer_list<int> skip = {})
{
    std::string text = header + "\r\n";
    // Row numbers in the text start at 1, while grid rows and pixels start at 0: r = 3 is pixel
    // row 2.
    for (int r = 1; r <= side; ++r) {
        if (std::find(skip.begin(), skip.end(), r) != skip.end())
            continue;
        char number[8];
        std::snprintf(number, sizeof number, "%3d", r);
        text += mesh + number;
        for (int c = 0; c < side; ++c) {
            char value[16];
            // The largest value, 320 * 10 + 319 = 3519, still fits the five columns; cells have no
            // separator, so a wider one would shift the rest of the line.
            std::snprintf(value, sizeof value, "%5d", r * 10 + c);
            text += value;
        }
        text += "\r\n";
    }
    return text;
}

void WriteFile(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).path());
    // Binary mode keeps each "\r\n" as written. The temporary stream closes at the end of the
    // statement, so the file is complete before anything reads it.
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// x is the column and y the row, both from 0. Output that is not a number converts to 0, so the
// expected cells are nonzero.
double ValueAt(const QString& path, int x, int y)
{
    return ToolOutput("gdallocationinfo", {"-valonly", path, QString::number(x), QString::number(y)}).trimmed().toDouble();
}

TEST(SplitText, FieldsAndFixedColumns)
{
    // An empty field inside the text is kept, but a trailing separator adds none.
    EXPECT_EQ(raster::SplitText("a,,b,", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(raster::SplitText("a,b", ','), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(raster::SplitText("", ',').empty());
    EXPECT_EQ(raster::CopyFixedField("533946001", 6, 3), "001");
    // A field running past the end is cut to what is there; one starting past the end is empty.
    EXPECT_EQ(raster::CopyFixedField("5339", 2, 5), "39");
    EXPECT_EQ(raster::CopyFixedField("5339", 9, 5), "");
}

TEST(LoadZumeiIndex, SortedLookupAndShortLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ZumeiM1.csv");
    // The higher code comes first and a blank line separates the two, so the lookups below depend
    // on neither file order nor unbroken lines.
    WriteFile(path, IndexLine("5440", "36.0", "140.0", "36.6667", "141.0") + "\r\n" +
                        IndexLine("5339", "35.3333", "139.0", "36.0", "140.0"));
    raster::SheetIndex index;
    ASSERT_TRUE(raster::LoadZumeiIndex(path, index));
    double s = 0, w = 0, n = 0, e = 0;
    ASSERT_TRUE(raster::FindZumeiEntry(index, 5339, s, w, n, e));
    EXPECT_EQ((std::vector<double>{s, w, n, e}), (std::vector<double>{35.3333, 139.0, 36.0, 140.0}));
    EXPECT_TRUE(raster::FindZumeiEntry(index, 5440, s, w, n, e));
    // 5400 lies between the two stored codes and 9999 beyond both, so returning the nearest entry
    // would fail here.
    EXPECT_FALSE(raster::FindZumeiEntry(index, 5400, s, w, n, e));
    EXPECT_FALSE(raster::FindZumeiEntry(index, 9999, s, w, n, e));

    WriteFile(path, "5339,1,2\r\n" + IndexLine("5339", "1", "2", "3", "4"));
    raster::SheetIndex damaged;
    EXPECT_FALSE(raster::LoadZumeiIndex(path, damaged)) << "a short line is an error of the file";
    // The good line after the short one is still loaded, although the load as a whole reports
    // failure.
    EXPECT_EQ(damaged.size(), 1u);
}

// Gives each test its own folder, index files and settings. The reporter collects messages over
// all runs within one test.
class CdJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The six-digit sheets are listed in ZumeiM2.csv and the four-digit ones in ZumeiM1.csv.
        WriteFile(dir.filePath("program/ZumeiM2.csv"), IndexLine("533946", "35.25", "139.75", "35.3333", "139.875"));
        WriteFile(dir.filePath("program/ZumeiM1.csv"), IndexLine("5339", "35.3333", "139.0", "36.0", "140.0"));
        settings.demFolder = dir.filePath("dem");
        settings.outputFolder = dir.filePath("out");
        settings.colorClasses = &classes;
    }
    raster::ReliefJobOutcome Run(raster::CdSource source, std::vector<std::string> entries)
    {
        settings.entries = std::move(entries);
        return raster::RunCdJob(source, settings, dir.filePath("program"), reporter);
    }

    QTemporaryDir dir;
    raster::ColorClassTable classes = Classes();
    raster::ReliefJobSettings settings;
    RecordingReporter reporter;
};

TEST_F(CdJob, MemFolderBecomesDemAndRelief)
{
    // The MEM entry passed to the job is the folder holding the sheet; the SEM and TEM runs name
    // the file itself.
    WriteFile(dir.filePath("cd/5339/533946.MEM"), CdFile("533946", "533946", 200));
    ASSERT_EQ(Run(raster::CdSource::Mem, {dir.filePath("cd/5339").toStdString()}).result, 1)
        << reporter.messages.join('\n').toStdString();
    const QString dem = dir.filePath("dem/5339/533946.tif");
    const std::vector<double> bounds = GdalBounds(GdalInfo(dem.toStdString()));
    ASSERT_EQ(bounds.size(), 4u);
    // GdalBounds gives west, north, east, south, unlike the south, west, north, east of
    // FindZumeiEntry.
    EXPECT_NEAR(bounds[0], 139.75, 1e-9);
    EXPECT_NEAR(bounds[1], 35.3333, 1e-9);
    EXPECT_NEAR(bounds[2], 139.875, 1e-9);
    EXPECT_NEAR(bounds[3], 35.25, 1e-9);
    EXPECT_NEAR(ValueAt(dem, 0, 0), 1.0, 1e-5);
    EXPECT_NEAR(ValueAt(dem, 5, 2), 3.5, 1e-5); // row 3: 30 + 5 tenths
    EXPECT_TRUE(GdalInfo(dir.filePath("out/5339/533946.tif").toStdString())["coordinateSystem"]
                    .toObject()["wkt"]
                    .toString()
                    .contains("\"EPSG\",4612]]"));
}

TEST_F(CdJob, SemKeepsMissingRowsAndTemFills)
{
    WriteFile(dir.filePath("cd/5339.SEM"), CdFile("5339", "533900", 320, {10, 11, 12}));
    WriteFile(dir.filePath("cd/5339.TEM"), CdFile("5339", "533900", 80));
    ASSERT_EQ(Run(raster::CdSource::Sem, {dir.filePath("cd/5339.SEM").toStdString()}).result, 1)
        << reporter.messages.join('\n').toStdString();
    const QString sem = dir.filePath("dem/5339/5339.tif");
    EXPECT_NEAR(ValueAt(sem, 0, 8), 9.0, 1e-5);
    // File rows 10 to 12 are pixel rows 9 to 11. Row 13 must still land on pixel row 12 (13 * 10 +
    // 4 = 134 tenths, 13.4 m), which shows that rows are placed by their number, not by their
    // order in the file.
    for (int row : {9, 10, 11})
        EXPECT_EQ(ValueAt(sem, 4, row), -9999) << row;
    EXPECT_NEAR(ValueAt(sem, 4, 12), 13.4, 1e-4);
    EXPECT_EQ(GdalBounds(GdalInfo(sem.toStdString())), (std::vector<double>{139.0, 36.0, 140.0, 35.3333}));

    ASSERT_EQ(Run(raster::CdSource::Tem, {dir.filePath("cd/5339.TEM").toStdString()}).result, 1);
    // Both sources write to the same path, so a width of 80 instead of 320 shows that the TEM run
    // replaced the SEM output.
    const QJsonObject tem = GdalInfo(dir.filePath("dem/5339/5339.tif").toStdString());
    EXPECT_EQ(tem["size"].toArray()[0].toInt(), 80);
}

TEST_F(CdJob, UnknownMeshAndDamagedFilesFail)
{
    // 999999 is in neither index file, so the sheet has no bounds to take.
    WriteFile(dir.filePath("cd/x/999999.MEM"), CdFile("999999", "999999", 200));
    EXPECT_EQ(Run(raster::CdSource::Mem, {dir.filePath("cd/x").toStdString()}).result, 0);
    EXPECT_EQ(reporter.messages, QStringList{QStringLiteral("MEMよりDEMを変換できません。MEMToDEM失敗。")});

    // Truncated lines, row numbers outside the grid, a header that is no
    // mesh code: nothing is written beyond the grid.
    raster::SheetIndex index;
    ASSERT_TRUE(raster::LoadZumeiIndex(dir.filePath("program/ZumeiM1.csv"), index));
    struct Case {
        std::string text;
        bool read;
    } cases[] = {
        {"5339\r\n533900  1  123\r\n533900999 1234\r\n533900-01 1234\r\n", true},
        {"5339", true},
        {"../x\r\n", false},
        {"", false},
    };
    // The first text gives row 1 a single cell, 123, and then rows 999 and -1, which the 320-row
    // grid does not have. The second has a header and no rows.
    for (const Case& c : cases) {
        WriteFile(dir.filePath("t.SEM"), c.text);
        // A new builder for each case, since its grids persist from tile to tile and could carry
        // over cells of the case before.
        raster::ReliefBuilder builder;
        EXPECT_EQ(raster::SEMToDEM(builder, dir.filePath("t.SEM"), index), c.read) << c.text;
        if (c.read) {
            // Must be an ASSERT, as the next line indexes the grid.
            ASSERT_EQ(builder.floatGrid.size(), 320u * 320u);
            // Index 1 is the second cell of the first row, which none of these texts supplies, so
            // it has to hold the no-data value.
            EXPECT_EQ(builder.floatGrid[1], -9999.0f);
        }
    }
    // A fresh reporter keeps the earlier failure's message out of the count; Run is bypassed
    // because it always passes the folder that has the index files.
    RecordingReporter none;
    settings.entries = {dir.filePath("t.SEM").toStdString()};
    EXPECT_EQ(raster::RunCdJob(raster::CdSource::Tem, settings, dir.filePath("nowhere"), none).result, 0);
    EXPECT_EQ(none.messages.size(), 1);
}

} // namespace

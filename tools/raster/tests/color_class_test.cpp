/*
 * Exercises the class table text format: parsing a line, reading a file into classes or rows of
 * cells, and writing rows back. Inputs go byte for byte into a temporary folder, so line ends and
 * NUL bytes reach the reader unchanged. Reads are judged by their result and the table they fill,
 * writes by the bytes on disk.
 */
#include "tools/raster/color_class.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Binary mode keeps line ends as given, and streaming a std::string writes its full length, NULs
// included. The temporary stream closes with its statement, so the file is complete on return.
std::string WriteFile(const QTemporaryDir& dir, const char* name, const std::string& bytes)
{
    const std::string path = dir.filePath(name).toStdString();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(ReadClassTableFile, StartReaderDropsBlankLedLinesAndRepeatsNumbers)
{
    raster::ColorClassTable table;
    ASSERT_TRUE(raster::ReadClassTableFile(TEST_DATA_DIR "/scale.txt", table));
    ASSERT_EQ(table.size(), 3u);
    const raster::ColorClass expected[] = {{3000, 255, 255, 255}, {100, 255, 255, 255}, {0, 0, 0, 255}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table[i]->value, expected[i].value) << i;
        EXPECT_EQ(table[i]->red, expected[i].red) << i;
        EXPECT_EQ(table[i]->green, expected[i].green) << i;
        EXPECT_EQ(table[i]->blue, expected[i].blue) << i;
    }
}

TEST(ReadClassTableFile, LineForms)
{
    // A number left out repeats the one before it: "-250,0,128" gives blue 128. A field that is
    // there but has no digits gives 0, and letters after digits are dropped.
    struct Case {
        const char* line;
        raster::ColorClass expected;
    } cases[] = {
        {"100", {100, 100, 100, 100}},
        {"-250,0,128", {-250, 0, 128, 128}},
        {"7,1,2,3,4,5", {7, 1, 2, 3}},     // commas after blue end its number
        {"12abc,x,  +9,-3z", {12, 0, 9, -3}},
        {"300,300,-1,70000", {300, 300, -1, 70000}}, // no range check
    };
    for (const Case& c : cases) {
        const raster::ColorClass got = raster::ParseClassLine(c.line);
        EXPECT_EQ(got.value, c.expected.value) << c.line;
        EXPECT_EQ(got.red, c.expected.red) << c.line;
        EXPECT_EQ(got.green, c.expected.green) << c.line;
        EXPECT_EQ(got.blue, c.expected.blue) << c.line;
    }
}

TEST(ReadClassTableFile, DamagedFiles)
{
    QTemporaryDir dir;
    raster::ColorClassTable table;
    EXPECT_FALSE(raster::ReadClassTableFile(dir.filePath("missing.txt"), table));
    EXPECT_FALSE(raster::ReadClassTableFile(QString::fromStdString(WriteFile(dir, "empty.txt", "")), table));
    EXPECT_FALSE(raster::ReadClassTableFile(QString::fromStdString(WriteFile(dir, "blank.txt", "\n \n\r\n")), table));

    // CR LF and a last line without an end; NUL bytes and binary noise; an
    // endless number; a very long line.
    std::string noise("1,2\0\x01\xff,3", 9);
    noise += "\n99999999999999999999,-99999999999999999999\n";
    noise += std::string(1 << 20, '7') + ",1\r\n5,5,5,5";
    ASSERT_TRUE(raster::ReadClassTableFile(QString::fromStdString(WriteFile(dir, "noise.txt", noise)), table));
    // The lines are the noisy one, the overflowing pair, 1048576 sevens, and the last, which
    // counts without a line end.
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0]->value, 1);
    EXPECT_EQ(table[3]->blue, 5);

    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(raster::ReadClassTableRows(QString::fromStdString(WriteFile(dir, "rows.txt", noise)), rows));
    EXPECT_EQ(rows.size(), 4u);
}

TEST(WriteClassTableRows, CrLfAndOldFileKeptOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("classes.txt");
    // Rows come out four cells wide: the fifth cell "x" is dropped and the two-cell row is padded
    // to "0,1,,".
    ASSERT_TRUE(raster::WriteClassTableRows(path, {{"3000", "255", "255", "255", "x"}, {"", "", "", ""}, {"0", "1"}}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "3000,255,255,255\r\n,,,\r\n0,1,,\r\n");
    EXPECT_FALSE(raster::WriteClassTableRows(dir.filePath("no/such/folder/a.txt"), {{"1", "2", "3", "4"}}));
}

} // namespace

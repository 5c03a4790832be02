/*
 * Checks that a point set whose .shx consists of a bare header is opened only when that header
 * states no records. Small sets are written with shapelib, their index is cut to the header and
 * given a chosen length, and then ShapeIndexHeaderFits and OpenShape are asked about the same
 * files. The two must agree, with or without hooks and in either letter case of the extensions.
 */
#include "platform/formats/shape_open.h"

#include "platform/formats/shape_index.h"
#include "platform/system/handles.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// A point set of `points` records at `base`.shp/.shx (shapelib's own writer).
void MakePoints(const std::string& base, int points)
{
    // Shapelib derives both file names from the base. The handle closes on return, which completes
    // the files before a test opens or cuts them.
    platform::ShpKeeper shp(SHPCreate(base.c_str(), SHPT_POINT));
    ASSERT_TRUE(shp);
    for (int i = 0; i < points; ++i) {
        double x = 139.0 + i, y = 35.0;
        SHPObject* point = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        SHPWriteObject(shp.get(), -1, point);
        // Writing does not take over the object, so it is destroyed here for each record.
        SHPDestroyObject(point);
    }
}

// Keeps the index's 100-byte header and states `words` 16-bit words in it.
void CutIndexToHeader(const std::string& shx, std::uint32_t words)
{
    std::filesystem::resize_file(shx, 100);
    // Opening for both reading and writing keeps the existing 100 bytes; an output-only stream
    // would empty the file first.
    std::fstream file(shx, std::ios::in | std::ios::out | std::ios::binary);
    // The length is stored highest byte first, so 50 becomes 0, 0, 0, 50.
    const unsigned char length[4] = {static_cast<unsigned char>(words >> 24), static_cast<unsigned char>(words >> 16),
                                     static_cast<unsigned char>(words >> 8), static_cast<unsigned char>(words)};
    // Bytes 24 to 27 hold the file length in 16-bit words; the 100-byte header alone counts as 50.
    file.seekp(24);
    file.write(reinterpret_cast<const char*>(length), 4);
}

TEST(OpenShape, RefusesAnIndexOfOnlyAHeaderThatStatesRecords)
{
    QTemporaryDir dir;
    const std::string base = dir.filePath("p").toStdString();
    MakePoints(base, 3);
    {
        // Shows that the set opens with its three records before any damage, and closes it again
        // before the index is cut.
        platform::ShpKeeper sound(platform::OpenShape(base + ".shp", "rb"));
        ASSERT_TRUE(sound);
        int records = 0;
        SHPGetInfo(sound.get(), &records, nullptr, nullptr, nullptr);
        EXPECT_EQ(records, 3);
    }
    SAHooks hooks = platform::QuietShapeHooks();
    struct Case {
        std::uint32_t words;
        bool opens;
    } cases[] = {
        {50, true},           // an empty set: the header is the whole file
        {863199552, false},   // 1.7 GB stated, as a damaged file had it
        {50 + 4 * 1024, false},
    };
    // The .shp keeps its three points throughout, so the outcome depends on the index header
    // alone.
    for (const Case& c : cases) {
        CutIndexToHeader(base + ".shx", c.words);
        EXPECT_EQ(platform::ShapeIndexHeaderFits(base + ".shp"), c.opens) << c.words;
        platform::ShpKeeper plain(platform::OpenShape(base + ".shp", "rb"));
        platform::ShpKeeper quiet(platform::OpenShape(base + ".shp", "rb", &hooks));
        EXPECT_EQ(bool(plain), c.opens) << c.words;
        EXPECT_EQ(bool(quiet), c.opens) << c.words;
    }
}

TEST(OpenShape, LooksAtTheIndexInEitherLetterCase)
{
    QTemporaryDir dir;
    const std::string base = dir.filePath("P").toStdString();
    MakePoints(base, 2);
    // The lower-case names are gone after the renaming, so on a case-sensitive system only a
    // lookup that considers .SHX can find the index.
    std::filesystem::rename(base + ".shx", base + ".SHX");
    std::filesystem::rename(base + ".shp", base + ".SHP");
    // True for the sound index and false after the cut: only a function that really reads the .SHX
    // gives both answers, as a lookup that missed it would answer the same twice.
    EXPECT_TRUE(platform::ShapeIndexHeaderFits(base + ".SHP"));
    CutIndexToHeader(base + ".SHX", 863199552);
    EXPECT_FALSE(platform::ShapeIndexHeaderFits(base + ".SHP"));
    EXPECT_EQ(platform::OpenShape(base + ".SHP", "rb"), nullptr);
}

} // namespace

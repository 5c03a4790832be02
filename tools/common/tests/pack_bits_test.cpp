#include "tools/common/pack_bits.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Raw strips of a PackBits file written by the TIFF library, one row a strip.
std::vector<std::vector<std::uint8_t>> LibraryPackBits(const std::string& path,
                                                        const std::vector<std::vector<std::uint8_t>>& rows)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(rows[0].size()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(rows.size()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    for (std::size_t y = 0; y < rows.size(); ++y)
        TIFFWriteEncodedStrip(tif, static_cast<std::uint32_t>(y), const_cast<std::uint8_t*>(rows[y].data()),
                              static_cast<tmsize_t>(rows[y].size()));
    TIFFClose(tif);
    tif = TIFFOpen(path.c_str(), "r");
    std::vector<std::vector<std::uint8_t>> strips;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        std::vector<std::uint8_t> raw(rows[y].size() * 2 + 16);
        const tmsize_t n = TIFFReadRawStrip(tif, static_cast<std::uint32_t>(y), raw.data(), static_cast<tmsize_t>(raw.size()));
        raw.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        strips.push_back(std::move(raw));
    }
    TIFFClose(tif);
    return strips;
}

// Our PackBits rows are the library's bytes: literals past 128 bytes, runs
// past 128, runs of two inside and after literals, lengths around the vector
// width, runs ending anywhere in one, colour patterns as the RGB output has
// them.
TEST(PackBitsRow, SameBytesAsTheLibraryEncoder)
{
    QTemporaryDir dir;
    std::mt19937 random(56);
    std::vector<std::vector<std::uint8_t>> rows;
    const std::uint8_t colours[][3] = {{60, 170, 60}, {0, 0, 160}, {255, 255, 255}, {200, 120, 30}, {150, 150, 255}};
    for (std::size_t length : {1, 2, 3, 15, 16, 17, 33, 127, 128, 129, 130, 255, 256, 257, 300, 4001}) {
        for (int pattern = 0; pattern < 8; ++pattern) {
            std::vector<std::uint8_t> row(length);
            std::size_t runStart = 0, runLength = 1;
            std::uint8_t runValue = 0;
            for (std::size_t i = 0; i < length; ++i) {
                switch (pattern) {
                case 0: row[i] = static_cast<std::uint8_t>(random()); break;          // all literal
                case 1: row[i] = static_cast<std::uint8_t>(random() % 2); break;      // short runs
                case 2: row[i] = 7; break;                                              // one long run
                case 3: row[i] = colours[(i / 3 / 37) % 5][i % 3]; break;              // RGB areas
                case 4: row[i] = random() % 9 ? 4 : static_cast<std::uint8_t>(random()); break;
                case 5: row[i] = (i % 5 < 2) ? 9 : static_cast<std::uint8_t>(i); break; // pairs between literals
                case 6: row[i] = static_cast<std::uint8_t>((i / (1 + i % 131)) % 3); break;
                default: // runs of every length up to 40, ending at every place in a vector
                    if (i == runStart + runLength) {
                        runStart = i;
                        runLength = runLength % 40 + 1;
                        runValue ^= 200;
                    }
                    row[i] = runValue;
                    break;
                }
            }
            rows.push_back(std::move(row));
        }
    }
    // One row a file: the library's strips share the image width.
    for (const auto& row : rows) {
        const auto strips = LibraryPackBits(QDir(dir.path()).filePath("pb.tif").toStdString(), {row});
        ASSERT_EQ(strips.size(), 1u);
        std::vector<std::uint8_t> ours(row.size() * 2 + 1);
        ours.resize(toolcommon::PackBitsRow(row.data(), row.size(), ours.data()));
        ASSERT_EQ(ours, strips[0]) << "row of " << row.size();
    }
}

} // namespace

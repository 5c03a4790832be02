// Tiny files whose headers claim pictures of gigabytes: the readers refuse
// what the file's data could never fill, and do so without taking the
// memory the header asks for.

#include "DibLib/dib_stream.h"
#include "DibLib/image_file_dispatch.h"
#include "DibLib/tests/test_support.h"
#include "platform/testing/max_resident.h"

#include <gtest/gtest.h>

using namespace diblib_test;

namespace {

QByteArray Le16(int v)
{
    return QByteArray(1, static_cast<char>(v & 0xFF)) + QByteArray(1, static_cast<char>((v >> 8) & 0xFF));
}

QByteArray Le32(std::uint32_t v)
{
    return Le16(static_cast<int>(v & 0xFFFF)) + Le16(static_cast<int>(v >> 16));
}

// A GIF of one black 1 × 1 frame at 0, 0 on a screen of the given size.
QByteArray OnePixelGif(int screenWidth, int screenHeight)
{
    QByteArray gif("GIF89a");
    gif += Le16(screenWidth) + Le16(screenHeight) + QByteArray("\x80\x00\x00", 3);
    gif += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
    gif += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    // Minimum code size 2: clear, pixel 0, end.
    gif += QByteArray("\x02\x02\x44\x01\x00\x3B", 6);
    return gif;
}

// A GIF of width × height zeros in one LZW run that never clears its table:
// the codes grow one pixel longer each until the table is full, then the
// longest one (4091 pixels) repeats, 12 bits each: about 2700 pixels a byte.
QByteArray ZeroRunGif(int width, int height)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    QByteArray data;
    std::uint32_t bits = 0;
    int held = 0;
    const auto put = [&](int code, int size) {
        bits |= static_cast<std::uint32_t>(code) << held;
        held += size;
        while (held >= 8) {
            data += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            held -= 8;
        }
    };
    // Minimum code size 2: clear 4, end 5, first free code 6.
    int size = 3;
    int next = 6;
    put(4, size);
    put(0, size);
    std::uint64_t done = 1;
    std::uint64_t length = 1;
    while (done < pixels) {
        // Each code repeats the last string and one pixel more, the entry
        // the decoder is about to add, until the table is full.
        const int code = next < 4096 ? next : 4095;
        if (next < 4096)
            ++length;
        put(code, size);
        done += length;
        if (next < 4096 && ++next == (1 << size) && size < 12)
            ++size;
    }
    put(5, size);
    if (held)
        data += static_cast<char>(bits & 0xFF);

    QByteArray gif("GIF89a");
    gif += Le16(width) + Le16(height) + QByteArray("\x80\x00\x00", 3);
    gif += QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6);
    gif += '\x2C' + Le16(0) + Le16(0) + Le16(width) + Le16(height) + QByteArray("\x00\x02", 2);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif += static_cast<char>(block.size()) + block;
    }
    return gif + QByteArray("\x00\x3B", 2);
}

// An uncompressed little-endian TIFF of one strip holding `stored` bytes,
// declaring width × height pixels of `samples` samples of `bits` bits.
QByteArray StripTiff(std::uint32_t width, std::uint32_t height, int samples, int bits, int stored,
                     std::uint32_t compression = 1)
{
    const struct {
        int tag;
        int type; // 3 short, 4 long
        std::uint32_t value;
    } entries[] = {
        {256, 4, width}, {257, 4, height}, {258, 3, static_cast<std::uint32_t>(bits)}, {259, 3, compression}, {262, 3, 1},
        {273, 4, 0}, {277, 3, static_cast<std::uint32_t>(samples)}, {278, 4, height},
        {279, 4, static_cast<std::uint32_t>(stored)}, {284, 3, 1},
    };
    const int count = static_cast<int>(std::size(entries));
    const std::uint32_t dataAt = 8 + 2 + 12 * count + 4;
    QByteArray tiff("II*\0", 4);
    tiff += Le32(8) + Le16(count);
    for (const auto& e : entries) {
        const std::uint32_t value = e.tag == 273 ? dataAt : e.value;
        tiff += Le16(e.tag) + Le16(e.type) + Le32(1) + (e.type == 3 ? Le16(static_cast<int>(value)) + Le16(0) : Le32(value));
    }
    return tiff + Le32(0) + QByteArray(stored, '\x7F');
}

// An 8-bit run-length BMP 97 pixels wide whose data holds `rows` rows of
// one run each, with a header claiming `height` rows.
QByteArray RunLengthBmp(int rows, LONG height)
{
    QByteArray data;
    for (int r = 0; r < rows; ++r)
        data += QByteArray("\x61\x07\x00\x00", 4);
    const std::uint32_t offset = 54 + 1024;
    QByteArray bmp("BM");
    bmp += Le32(offset + data.size()) + Le32(0) + Le32(offset);
    bmp += Le32(40) + Le32(97) + Le32(static_cast<std::uint32_t>(height)) + Le16(1) + Le16(8) + Le32(1)
        + Le32(static_cast<std::uint32_t>(data.size())) + Le32(0) + Le32(0) + Le32(256) + Le32(0);
    for (int i = 0; i < 256; ++i)
        bmp += QByteArray(3, static_cast<char>(i)) + QByteArray(1, '\0');
    return bmp + data;
}

QByteArray Be32(std::uint32_t v)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(v >> (24 - 8 * i));
    return bytes;
}

std::uint32_t Crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray PngChunk(const char* type, const QByteArray& data, std::uint32_t declaredLength)
{
    const QByteArray body = QByteArray(type, 4) + data;
    return Be32(declaredLength) + body + Be32(Crc32(body));
}

QByteArray PngChunk(const char* type, const QByteArray& data)
{
    return PngChunk(type, data, static_cast<std::uint32_t>(data.size()));
}

// An 8-bit grey PNG of the given size with `dataRows` black rows of image
// data, compressed as tightly as zlib can; with `textClaim`, a tEXt chunk
// declaring that many bytes follows the header, and the file ends inside it.
QByteArray GreyPng(std::uint32_t width, std::uint32_t height, std::uint32_t dataRows, std::uint32_t textClaim = 0)
{
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    png += PngChunk("IHDR", Be32(width) + Be32(height) + QByteArray("\x08\x00\x00\x00\x00", 5));
    if (textClaim)
        return png + PngChunk("tEXt", "Comment\0x", textClaim).left(21);
    const QByteArray raw(static_cast<qsizetype>(dataRows) * (width + 1), '\0');
    png += PngChunk("IDAT", qCompress(raw, 9).mid(4));
    return png + PngChunk("IEND", {});
}

// An uncompressed 32-bit TGA declaring width × height pixels and holding
// `pixels` of them.
QByteArray Tga(int width, int height, int pixels)
{
    QByteArray tga(18, '\0');
    tga[2] = 2;
    tga.replace(12, 4, Le16(width) + Le16(height));
    tga[16] = 32;
    return tga + QByteArray(4 * pixels, '\x40');
}

struct ClaimCase {
    const char* name;
    const char* file;
    QByteArray data;
    bool ok;
};

std::vector<ClaimCase> ClaimCases()
{
    return {
        {"gif_40000_square_screen", "screen.gif", OnePixelGif(40000, 40000), false},
        {"gif_screen_within_the_limit", "small_screen.gif", OnePixelGif(300, 200), true},
        {"bmp_rle_8388669_rows", "tall.bmp", RunLengthBmp(2200, 8388669), false},
        {"bmp_rle_rows_its_data_reaches", "reachable.bmp", RunLengthBmp(2200, 40000), true},
        {"png_text_chunk_claiming_2_gb", "text.png", GreyPng(1, 1, 1, 0x7FFFFFFF), false},
        {"png_30000_square_with_a_few_bytes_of_data", "large.png", GreyPng(30000, 30000, 2), false},
        {"png_as_tightly_compressed_as_zlib_goes", "tight.png", GreyPng(2000, 2000, 2000), true},
        {"tga_65535_square_in_a_few_bytes", "large.tga", Tga(65535, 65535, 4), false},
        {"tga_holding_all_its_pixels", "whole.tga", Tga(64, 48, 64 * 48), true},
        {"gif_65535_square_in_one_lzw_run", "run.gif", ZeroRunGif(65535, 65535), false},
        {"gif_12000_square_in_one_lzw_run", "wide_run.gif", ZeroRunGif(12000, 12000), false},
        {"gif_run_within_the_screen_limit", "small_run.gif", ZeroRunGif(3000, 3000), true},
        {"tiff_of_65280_samples_a_pixel", "samples.tif", StripTiff(1000, 1000, 65280, 8, 16), false},
        {"tiff_of_deep_grey_65280_samples", "deep.tif", StripTiff(1000, 1000, 65280, 16, 16), false},
        {"tiff_holding_its_strip", "strip.tif", StripTiff(40, 30, 1, 8, 40 * 30), true},
        {"tiff_holding_a_few_of_its_bytes", "short.tif", StripTiff(4000, 3000, 1, 8, 40 * 30), false},
        {"tiff_of_a_coding_without_a_decoder", "unknown.tif", StripTiff(1000, 1000, 65280, 8, 16, 4097), false},
        {"tiff_jpeg_strip_far_past_its_bytes", "jpeg.tif", StripTiff(1000, 1000, 65280, 8, 16, 7), false},
    };
}

TEST(HostileFilesTest, RefusesPicturesTheirDataCannotReach)
{
    TempDir dir;
    const std::vector<ClaimCase> cases = ClaimCases();
    EXPECT_EQ(cases[0].data.size(), 35);
    EXPECT_GT(cases[2].data.size(), 9800);
    EXPECT_LT(cases[9].data.size(), 1700000);
    EXPECT_LT(cases[12].data.size(), 200);
    for (const ClaimCase& c : cases) {
        const std::string path = dir.Path(c.file);
        ASSERT_TRUE(WriteBytes(path, c.data)) << c.name;
        DibStream dib;
        EXPECT_EQ(ReadImageFileByExtension(path.c_str(), &dib) != FALSE, c.ok) << c.name;
    }
}

TEST(HostileFilesTest, ClaimsTakeNoMemoryWhileBeingRefused)
{
    TempDir dir;
    for (const ClaimCase& c : ClaimCases()) {
        if (c.ok)
            continue;
        const std::string path = dir.Path(c.file);
        ASSERT_TRUE(WriteBytes(path, c.data)) << c.name;
        const platform::testing::MeasuredRun run =
            platform::testing::RunMeasured(READ_PROBE, {QString::fromStdString(path)});
        EXPECT_EQ(run.exitCode, 1) << c.name << ": the reader must return FALSE";
        EXPECT_GT(run.kilobytes, 0) << c.name;
        EXPECT_LT(run.kilobytes, 200 * 1024) << c.name;
        EXPECT_LT(run.milliseconds, 5000) << c.name;
    }
}

} // namespace

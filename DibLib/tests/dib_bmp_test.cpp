/*
 * Checks how DibStream loads and saves BMP files against independent programs. ReadFixtures
 * produces one file for each variant, partly with ppmtobmp and ImageMagick and partly by hand
 * through MakeBmp and WidenedRows; the read and truncation tests both go through that list.
 * Expected pixels come from ImageMagick's decoding, so a mistake shared by loader and saver does
 * not cancel out. Each test gets its own fixture object and folder, and the outside tools must be
 * installed.
 */
#include "DibLib/dib_stream.h"
#include "DibLib/tests/test_support.h"
#include "platform/testing/test_hooks.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cstring>

using namespace diblib_test;

namespace {

// A BMP built field by field, for the variants no tool writes.
QByteArray MakeBmp(int bits, DWORD compression, LONG width, LONG height,
                   const std::vector<RGBQUAD>& colours, const QByteArray& data, DWORD headerSize = 40)
{
    BITMAPINFOHEADER info;
    // headerSize changes only this field; 40 header bytes are written whatever it says.
    info.biSize = headerSize;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = static_cast<WORD>(bits);
    info.biCompression = compression;
    info.biSizeImage = static_cast<DWORD>(data.size());
    info.biClrUsed = static_cast<DWORD>(colours.size());
    BITMAPFILEHEADER file;
    // Stored low byte first, this gives the letters "BM".
    file.bfType = 0x4D42;
    // The file header takes 14 bytes and the info header 40, then 4 for each colour: 256 colours
    // put the pixels at 1078.
    file.bfOffBits = static_cast<DWORD>(54 + 4 * colours.size());
    file.bfSize = static_cast<DWORD>(file.bfOffBits + data.size());
    QByteArray out(54, '\0');
    platform::WriteBitmapFileHeader(file, reinterpret_cast<BYTE*>(out.data()));
    platform::WriteBitmapInfoHeader(info, reinterpret_cast<BYTE*>(out.data()) + 14);
    for (const RGBQUAD& q : colours)
        out.append(static_cast<char>(q.rgbBlue)).append(static_cast<char>(q.rgbGreen))
            .append(static_cast<char>(q.rgbRed)).append('\0');
    return out + data;
}

// The rows of a 24-bit ppmtobmp file with every pixel widened to 16 or 32 bits.
QByteArray WidenedRows(const RgbImage& image, int bits)
{
    // Rows are filled up to a multiple of 4 bytes: 7 pixels take 16 bytes at 16 bits, of which 14
    // are used, and 28 at 32 bits.
    const int rowBytes = ((bits * image.width + 31) / 32) * 4;
    QByteArray data(rowBytes * image.height, '\0');
    for (int y = 0; y < image.height; ++y) {
        // The first image row goes last, since a positive height means bottom row first.
        char* row = data.data() + (image.height - 1 - y) * rowBytes;
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.rgb[(y * image.width + x) * 3];
            if (bits == 16) {
                // Red takes the top five bits: red 255, green 0, blue 8 gives 0x7C01.
                const WORD v = static_cast<WORD>(((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3));
                platform::PutLE16(reinterpret_cast<BYTE*>(row) + 2 * x, v);
            } else {
                // The fourth byte keeps the 0 it was filled with.
                row[4 * x] = static_cast<char>(p[2]);
                row[4 * x + 1] = static_cast<char>(p[1]);
                row[4 * x + 2] = static_cast<char>(p[0]);
            }
        }
    }
    return data;
}

class DibBmpTest : public ::testing::Test {
protected:
    // Writes the source picture for the converters and returns its path. It uses EXPECT because
    // the ASSERT macros work only in functions returning void.
    std::string MakeSource(const std::string& name, int width, int height, int colours)
    {
        const std::string path = dir.Path(name + ".ppm");
        EXPECT_TRUE(WriteBytes(path, MakePpm(width, height, Pattern(width, height, colours))));
        return path;
    }

    // Files of every variant the reader accepts, with their bit counts.
    std::vector<std::pair<std::string, int>> ReadFixtures()
    {
        // The odd widths leave padding or unused bits in rows: 7 pixels of 24 bits take 21 of 24
        // bytes, and 9 of 1 bit take 9 bits of 4 bytes.
        const std::string many = MakeSource("many", 7, 5, 0);
        const std::string sixteen = MakeSource("sixteen", 7, 5, 11);
        const std::string two = MakeSource("two", 9, 3, 2);
        EXPECT_TRUE(RunToolToFile("ppmtobmp", {"-bpp", "24", QString::fromStdString(many)}, dir.Path("b24.bmp")));
        EXPECT_TRUE(RunToolToFile("ppmtobmp", {"-bpp", "8", QString::fromStdString(many)}, dir.Path("b8.bmp")));
        EXPECT_TRUE(RunToolToFile("ppmtobmp", {"-bpp", "4", QString::fromStdString(sixteen)}, dir.Path("b4.bmp")));
        EXPECT_TRUE(RunToolToFile("ppmtobmp", {"-bpp", "1", QString::fromStdString(two)}, dir.Path("b1.bmp")));
        // The BMP3 prefix makes ImageMagick write the plain 40-byte info header.
        ToolOutput("convert", {QString::fromStdString(many), "-type", "Palette", "-compress", "RLE",
                            QString::fromStdString("BMP3:" + dir.Path("rle8.bmp"))});

        // 16-bit (5-5-5) and 32-bit pixels, bottom-up and top-down, as no tool here writes them.
        const RgbImage source = ParsePnm(ReadBytes(many));
        WriteBytes(dir.Path("b16.bmp"), MakeBmp(16, 0, 7, 5, {}, WidenedRows(source, 16)));
        WriteBytes(dir.Path("b32.bmp"), MakeBmp(32, 0, 7, 5, {}, WidenedRows(source, 32)));
        QByteArray flipped;
        const QByteArray rows32 = WidenedRows(source, 32);
        // A row is 7 * 4 = 28 bytes. Taking them from the last to the first puts the top row
        // first, which the height of -5 below announces.
        for (int r = 4; r >= 0; --r)
            flipped += rows32.mid(r * 28, 28);
        WriteBytes(dir.Path("top_down.bmp"), MakeBmp(32, 0, 7, -5, {}, flipped));

        // The numbers are the depths expected after loading, so the run-length file counts as 8
        // bits.
        return {{"b24.bmp", 24}, {"b8.bmp", 8}, {"b4.bmp", 4}, {"b1.bmp", 1}, {"rle8.bmp", 8},
                {"b16.bmp", 16}, {"b32.bmp", 32}, {"top_down.bmp", 32}};
    }

    TempDir dir;
};

TEST_F(DibBmpTest, ReadsWhatIndependentToolsWrite)
{
    for (const auto& [file, bits] : ReadFixtures()) {
        const std::string path = dir.Path(file);
        DibStream dib;
        // 63 sets the six low bits of the mask, which admits all the depths in the list.
        ASSERT_TRUE(dib.LoadBmp(path.c_str(), 63)) << file;
        EXPECT_EQ(dib.GetBitCount(), bits) << file;
        // Holds for rle8.bmp as well: the loader unpacks the runs and the header in memory says
        // so.
        EXPECT_EQ(dib.GetHeader()->biCompression, 0u) << file;
        const RgbImage tool = DecodeWithImageMagick(path, {"-alpha", "off"});
        // Five bits can be widened to eight in more than one way, 31 to 248 or to 255, so 16-bit
        // pictures are compared through FiveBit and not directly.
        if (bits == 16)
            EXPECT_EQ(FiveBit(FromDib(dib), true), FiveBit(tool, false)) << file;
        else
            EXPECT_EQ(FromDib(dib), tool) << file;
    }

    // ppmtobmp leaves colours-used 0: all 256 entries are read.
    DibStream eight;
    ASSERT_TRUE(eight.LoadBmp(dir.Path("b8.bmp").c_str(), 63));
    EXPECT_EQ(eight.GetColorCount(), 256);
}

TEST_F(DibBmpTest, TruncatedCopiesFail)
{
    for (const auto& [file, bits] : ReadFixtures()) {
        const QByteArray data = ReadBytes(dir.Path(file));
        // The loader is called with the full mask, so that a failure cannot come from a refused
        // depth.
        ExpectTruncatedCopiesFail(data, data.size(), file, dir,
                                  [](const char* p, DibStream* d) { return d->LoadBmp(p, 63); });
    }
}

TEST_F(DibBmpTest, RefusesWhatItDoesNotRead)
{
    const std::string many = MakeSource("many", 7, 5, 0);
    // RGB565 makes the tool store channel masks, a compression type other than 0.
    ToolOutput("convert", {QString::fromStdString(many), "-define", "bmp:subtype=RGB565",
                        QString::fromStdString("BMP3:" + dir.Path("bitfields16.bmp"))});
    // Without the 3 in the prefix ImageMagick is free to write its newer, longer header.
    ToolOutput("convert", {QString::fromStdString(many), QString::fromStdString("BMP:" + dir.Path("v5.bmp"))});
    ASSERT_TRUE(RunToolToFile("ppmtobmp", {"-bpp", "24", QString::fromStdString(many)}, dir.Path("b24.bmp")));
    // Run-length 4-bit data: a run of 4 pixels, end of line, end of picture.
    WriteBytes(dir.Path("rle4.bmp"),
               MakeBmp(4, 2, 4, 1, std::vector<RGBQUAD>(16), QByteArray("\x04\x12\x00\x00\x00\x01", 6)));
    QByteArray notBmp = ReadBytes(dir.Path("b24.bmp"));
    // Only the first signature byte changes, so the refusal can have no other cause.
    notBmp[0] = 'X';
    WriteBytes(dir.Path("not_bm.bmp"), notBmp);

    static const struct {
        const char* file;
        int mask;
    } cases[] = {
        {"bitfields16.bmp", 63}, {"v5.bmp", 63}, {"rle4.bmp", 63},
        {"b24.bmp", 4}, // 8-bit files only
        {"not_bm.bmp", 63}, {"missing.bmp", 63},
    };
    for (const auto& c : cases) {
        DibStream dib;
        // The object starts with a picture; otherwise the null check below would pass even if a
        // failed load cleared nothing.
        dib.Create(2, 2, 8);
        EXPECT_FALSE(dib.LoadBmp(dir.Path(c.file).c_str(), c.mask)) << c.file;
        EXPECT_EQ(dib.GetBits(), nullptr) << c.file << ": a failed load leaves the object empty";
    }
    DibStream dib;
    // The same file that mask 4 refused loads with the 24-bit flag, so the mask was the reason for
    // that refusal.
    EXPECT_TRUE(dib.LoadBmp(dir.Path("b24.bmp").c_str(), 1 << 4));
}

TEST_F(DibBmpTest, RunLengthDataOutsideThePictureIsDropped)
{
    // 4 × 2 picture: a run of 6 (past the row end), a move past the last
    // row, then a literal that must not land anywhere.
    const QByteArray rle("\x06\x07\x00\x00"       // row 0: 7 7 7 7 (two dropped), end of line
                         "\x00\x03\x01\x02\x03\x00" // row 1: literal 1 2 3 (pad byte)
                         "\x00\x02\x01\x05"       // move right 1, down 5: outside
                         "\x00\x03\x09\x09\x09\x00" // dropped
                         "\x00\x01", 22);
    // The length 22 is given because the data contains zero bytes. After the literal the position
    // is column 3 of row 1, so the move leads to column 4 of row 6, outside the picture.
    WriteBytes(dir.Path("wild.bmp"), MakeBmp(8, 1, 4, 2, std::vector<RGBQUAD>(256), rle));
    DibStream dib;
    ASSERT_TRUE(dib.LoadBmp(dir.Path("wild.bmp").c_str(), 63));
    // Rows are in stored order, bottom first. Four 8-bit pixels need no padding, and the last
    // pixel of the second row, which no run covers, stays 0.
    const BYTE expected[2][4] = {{7, 7, 7, 7}, {1, 2, 3, 0}};
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(std::memcmp(dib.GetBits() + r * 4, expected[r], 4), 0) << "stored row " << r;
}

TEST_F(DibBmpTest, SavedFilesReadBackByImageMagick)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        DibStream dib;
        // The 8-bit case starts from a top-down picture, so the positive height checked below
        // shows that saving turns the rows round.
        ASSERT_TRUE(dib.Create(9, bits == 8 ? -4 : 4, 24));
        const std::vector<std::uint8_t> rgb = Pattern(9, 4, 13);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x) {
                BYTE* p = dib.GetPixelAddress(x, y);
                // The pattern is red first and the picture blue first.
                p[0] = rgb[(y * 9 + x) * 3 + 2];
                p[1] = rgb[(y * 9 + x) * 3 + 1];
                p[2] = rgb[(y * 9 + x) * 3];
            }
        ASSERT_TRUE(dib.ConvertBitCount(bits, bits == 8 || bits == 4 ? 2 : 0));
        const std::string path = dir.Path("saved" + std::to_string(bits) + ".bmp");
        ASSERT_TRUE(dib.SaveBmp(path.c_str())) << bits;
        const QByteArray file = ReadBytes(path);
        // The info header follows the 14 bytes of the file header.
        const BITMAPINFOHEADER info = platform::ReadBitmapInfoHeader(
            reinterpret_cast<const BYTE*>(file.constData()) + 14);
        EXPECT_GT(info.biHeight, 0) << bits << ": written bottom row first";
        EXPECT_EQ(info.biCompression, 0u);
        // The comparison is with the picture after its conversion, so colours lost by
        // ConvertBitCount do not count as save errors.
        const RgbImage tool = DecodeWithImageMagick(path, {"-alpha", "off"});
        if (bits == 16)
            EXPECT_EQ(FiveBit(FromDib(dib), true), FiveBit(tool, false));
        else
            EXPECT_EQ(FromDib(dib), tool) << bits << " bits";
    }

    // Run-length input is written back uncompressed.
    ToolOutput("convert", {QString::fromStdString(MakeSource("src", 5, 5, 0)), "-type", "Palette",
                        "-compress", "RLE", QString::fromStdString("BMP3:" + dir.Path("rle.bmp"))});
    DibStream rle;
    ASSERT_TRUE(rle.LoadBmp(dir.Path("rle.bmp").c_str(), 63));
    ASSERT_TRUE(rle.SaveBmp(dir.Path("plain.bmp").c_str()));
    DibStream plain;
    // Mask 4 admits 8-bit files only, so this also shows that saving kept the depth.
    ASSERT_TRUE(plain.LoadBmp(dir.Path("plain.bmp").c_str(), 4));
    EXPECT_EQ(FromDib(plain), FromDib(rle));
    // Offset 30 is 14 + 16, the low byte of the compression field. It is read from the file
    // because the loaded header shows 0 for run-length input too.
    EXPECT_EQ(ReadBytes(dir.Path("plain.bmp"))[30], '\0');
}

TEST_F(DibBmpTest, FailedSaveLeavesNoPartialFile)
{
    const std::string path = dir.Path("old.bmp");
    // The target exists beforehand, so the test can tell an untouched file from one that was
    // replaced or removed.
    ASSERT_TRUE(WriteBytes(path, "previous contents"));
    DibStream dib;
    // 200 rows of 600 bytes make 120,000 bytes of pixels, far over the limit of 4096, so the save
    // must fail partway.
    ASSERT_TRUE(dib.Create(200, 200, 24));
    std::memset(dib.GetBits(), 0x33, dib.GetImageBytes());

    // Starts as TRUE, so the check below also fails if the lambda never sets it.
    BOOL result = TRUE;
    // The limit wraps the save alone.
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(4096, [&] { result = dib.SaveBmp(path.c_str()); }));

    EXPECT_FALSE(result);
    EXPECT_EQ(ReadBytes(path), QByteArray("previous contents"));
    const QStringList left = QDir(QString::fromStdString(dir.Path(""))).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{"old.bmp"}) << "no temporary file may stay behind";

    // A missing folder makes the save fail; it is not created.
    EXPECT_FALSE(dib.SaveBmp(dir.Path("no/such/folder/x.bmp").c_str()));
}

} // namespace

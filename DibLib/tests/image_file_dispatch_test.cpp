/*
 * Checks that the file name's last three letters choose the codec for both writing and reading.
 * Each picture is written under a name, identified by ImageMagick where a format is expected, and
 * read back through the same dispatch. A second test makes sure that a codec's failure reaches the
 * caller.
 */
#include "DibLib/image_file_dispatch.h"

#include "DibLib/dib_stream.h"
#include "DibLib/tests/test_support.h"

#include <gtest/gtest.h>

using namespace diblib_test;

namespace {

TEST(ImageFileDispatchTest, ChoosesTheCodecByTheLastThreeLetters)
{
    TempDir dir;
    DibStream picture;
    ASSERT_TRUE(picture.Create(6, 4, 24));
    const std::vector<std::uint8_t> rgb = Pattern(6, 4, 5);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                picture.GetPixelAddress(x, y)[c] = rgb[(y * 6 + x) * 3 + 2 - c];
    // GIF needs an indexed picture, so a copy is converted and the 24-bit original stays as it is
    // for the other formats.
    DibStream indexed;
    ASSERT_TRUE(indexed.Assign(picture.GetInfo(), picture.GetBits()));
    ASSERT_TRUE(indexed.ConvertBitCount(8, 2));

    // Only three letters count, in either case: photo.jpeg ends in "peg", which no codec claims,
    // while scan.tiff ends in "iff" and goes to the ILBM codec.
    static const struct {
        const char* name;
        const char* file;
        bool indexedPicture;
        const char* imageMagickFormat; // what the written file is; null: nothing written
    } cases[] = {
        {"png", "a.png", false, "PNG"},     {"upper_case_jpg", "photo.JPG", false, "JPEG"},
        {"tif", "a.tif", false, "TIFF"},    {"gif", "a.gif", true, "GIF"},
        {"ppm", "a.ppm", false, "PPM"},     {"pgm", "a.pgm", false, "PGM"},
        {"tga", "a.tga", false, "TGA"},     {"tim", "a.tim", false, nullptr},
        {"bmp", "a.BMP", false, "BMP3"},    {"jpeg_is_not_jpg", "photo.jpeg", false, nullptr},
        {"tiff_goes_to_ilbm", "scan.tiff", false, nullptr}, {"too_short", "ab", false, nullptr},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path(c.file);
        DibStream* dib = c.indexedPicture ? &indexed : &picture;
        const BOOL written = WriteImageFileByExtension(path.c_str(), dib);
        // These two are written although identify is not asked about them.
        const bool expectWritten = c.imageMagickFormat || std::string(c.file) == "a.tim"
            || std::string(c.file) == "scan.tiff";
        EXPECT_EQ(written != FALSE, expectWritten) << c.name;
        if (c.imageMagickFormat) {
            // Three letters are compared, so JPEG is matched as "JPE" and BMP3 as "BMP", whichever
            // BMP variant identify names.
            const QByteArray format = ToolOutput("identify", {"-format", "%m", QString::fromStdString(path)});
            EXPECT_TRUE(format.startsWith(QByteArray(c.imageMagickFormat).left(3))) << c.name << ": " << format.toStdString();
        }
        DibStream back;
        EXPECT_EQ(ReadImageFileByExtension(path.c_str(), &back) != FALSE, expectWritten) << c.name;
    }
    // scan.tiff was written and read by the IFF ILBM codec.
    EXPECT_TRUE(ReadBytes(dir.Path("scan.tiff")).startsWith("FORM"));
}

TEST(ImageFileDispatchTest, WriterFailuresAreReported)
{
    TempDir dir;
    DibStream deep;
    ASSERT_TRUE(deep.Create(4, 4, 24));
    // GIF takes indexed pictures only.
    EXPECT_FALSE(WriteImageFileByExtension(dir.Path("deep.gif").c_str(), &deep));
    // The folder does not exist, so the file cannot be created.
    EXPECT_FALSE(WriteImageFileByExtension(dir.Path("no/folder/x.png").c_str(), &deep));
    // A DIB that was never created has no picture to write.
    DibStream empty;
    EXPECT_FALSE(WriteImageFileByExtension(dir.Path("empty.bmp").c_str(), &empty));
}

} // namespace

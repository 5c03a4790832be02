/*
 * Checks how CDIBSection creates, loads, saves and draws pictures. Files it writes are decoded by
 * ImageMagick, and files it reads are made by ImageMagick or patched byte by byte, so a mistake
 * shared by its own reader and writer still shows. PaintHalves paints through the memory DC, hence
 * CreateMemDC comes before it, while several load tests do without one. The drawing tests paint
 * onto a Target, a small image behind its own device context, and compare single pixels. The
 * ImageMagick tools have to be installed.
 */
#include "viewer/dialogs/dib_section.h"

#include "viewer/canvas/device_context.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/tool_run.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using platform::testing::ToolOutput;

// The pixels as ImageMagick decodes the file: red, green, blue, alpha.
QByteArray MagickRgba(const QString& path)
{
    // Four bytes a pixel, rows from the top and without padding, so pixel (x, y) starts at 4 * (y
    // * width + x); the depth of 8 brings 16-bit files down to one byte a channel.
    return ToolOutput("convert", {path, "-depth", "8", "rgba:-"});
}

QRgb PixelOf(const CDIBSection& dib, int x, int y)
{
    return dib.Image().pixel(x, y);
}

// The picture compared with ImageMagick's decoding, within `tolerance`;
// the fourth byte only for 32-bit pictures.
void ExpectPixelsAsMagick(const CDIBSection& dib, const QString& path, int tolerance, const char* name)
{
    const QByteArray rgba = MagickRgba(path);
    // A failed ASSERT returns from this helper and not from the test that called it. It must come
    // before the loop, which would read past the end if ImageMagick gave a smaller picture or no
    // output.
    ASSERT_EQ(rgba.size(), qsizetype(dib.Width()) * dib.Height() * 4) << name;
    int worst = 0;
    for (int y = 0; y < dib.Height(); ++y) {
        for (int x = 0; x < dib.Width(); ++x) {
            const QRgb ours = PixelOf(dib, x, y);
            const auto* theirs = reinterpret_cast<const unsigned char*>(rgba.constData()) + 4 * (y * dib.Width() + x);
            worst = std::max({worst, std::abs(qRed(ours) - theirs[0]), std::abs(qGreen(ours) - theirs[1]),
                              std::abs(qBlue(ours) - theirs[2])});
            // A 24-bit picture may come from a file with an alpha channel, as rgba.png below does;
            // its fourth byte then has nothing to be compared with.
            if (dib.BitCount() == 32)
                worst = std::max(worst, std::abs(qAlpha(ours) - theirs[3]));
        }
    }
    EXPECT_LE(worst, tolerance) << name;
}

// A picture whose top half is red and bottom half blue.
void PaintHalves(CDIBSection& dib, int width, int height)
{
    ASSERT_EQ(dib.Create(width, height), TRUE);
    QPainter* painter = dib.GetMemDC()->Painter();
    ASSERT_TRUE(painter);
    painter->fillRect(0, 0, width, height / 2, QColor(255, 0, 0));
    painter->fillRect(0, height / 2, width, height - height / 2, QColor(0, 0, 255));
    dib.GetMemDC()->EndPainting();
}

class DibSectionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
    std::string StdPath(const QString& name) const { return Path(name).toStdString(); }
};

TEST_F(DibSectionTest, BmpOfThreeByTwoIsSeventyEightBytesThatIdentifyReads)
{
    CDIBSection dib;
    dib.CreateMemDC(nullptr);
    PaintHalves(dib, 3, 2);
    ASSERT_EQ(dib.Save(StdPath("small.bmp")), TRUE);
    // Each row holds 3 * 3 = 9 bytes and is padded to 12; 54 bytes of headers and 2 * 12 of pixels
    // make 78.
    EXPECT_EQ(QFile(Path("small.bmp")).size(), 78);
    EXPECT_EQ(ToolOutput("identify", {"-format", "%m %w %h", Path("small.bmp")}), "BMP3 3 2") << "a version-3 header of 40 bytes";
    EXPECT_EQ(MagickRgba(Path("small.bmp")),
              QByteArray::fromHex("ff0000ffff0000ffff0000ff0000ffff0000ffff0000ffff"));

    CDIBSection back;
    back.CreateMemDC(nullptr);
    ASSERT_EQ(back.Load(StdPath("small.bmp")), TRUE);
    EXPECT_EQ(back.BitCount(), 24);
    EXPECT_EQ(PixelOf(back, 2, 0), qRgb(255, 0, 0));
    EXPECT_EQ(PixelOf(back, 0, 1), qRgb(0, 0, 255));
}

TEST_F(DibSectionTest, JpegIsSavedAtQualityOneHundredTopRowFirst)
{
    CDIBSection dib;
    dib.CreateMemDC(nullptr);
    PaintHalves(dib, 16, 16);
    ASSERT_EQ(dib.Save(StdPath("photo.JPG")), TRUE) << "upper-case endings are accepted";
    EXPECT_EQ(ToolOutput("identify", {"-format", "%Q", Path("photo.JPG")}), "100");
    const QByteArray rgba = MagickRgba(Path("photo.JPG"));
    ASSERT_EQ(rgba.size(), 16 * 16 * 4);
    EXPECT_GT(static_cast<unsigned char>(rgba[0]), 240) << "top-left is red";
    EXPECT_LT(static_cast<unsigned char>(rgba[2]), 15);
    // A decoded row takes 16 * 4 = 64 bytes, so 15 * 64 + 2 is the blue byte of the first pixel in
    // the last row.
    EXPECT_GT(static_cast<unsigned char>(rgba[15 * 64 + 2]), 240) << "bottom-left is blue";

    CDIBSection back;
    back.CreateMemDC(nullptr);
    ASSERT_EQ(back.Load(StdPath("photo.JPG")), TRUE);
    ExpectPixelsAsMagick(back, Path("photo.JPG"), 2, "jpeg_back");
}

TEST_F(DibSectionTest, OnlyTheThreeEndingsAreKnown)
{
    CDIBSection dib;
    dib.CreateMemDC(nullptr);
    PaintHalves(dib, 4, 4);
    // The ending alone picks the format, whatever its case. "jpeg" is refused though "jpg" is
    // known, and "pg" is a name shorter than an ending with its dot.
    static const struct {
        const char* name;
        const char* file;
        BOOL known;
    } cases[] = {
        {"bmp", "a.bmp", TRUE},   {"upper_png", "b.PNG", TRUE}, {"jpg", "c.jpg", TRUE},
        {"jpeg", "d.jpeg", FALSE}, {"tif", "e.tif", FALSE},     {"short", "pg", FALSE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dib.Save(StdPath(c.file)), c.known) << c.name;
        EXPECT_EQ(QFile::exists(Path(c.file)), c.known == TRUE) << c.name;
    }
    // A failed load leaves no picture.
    ASSERT_EQ(dib.Load(StdPath("a.bmp")), TRUE);
    // A real TIFF made from the same picture, so that the refusal comes from its kind and not from
    // a missing file. The load before it gave the object a picture, which the failure has to
    // clear.
    ToolOutput("convert", {Path("a.bmp"), Path("f.tif")});
    EXPECT_EQ(dib.Load(StdPath("f.tif")), FALSE);
    EXPECT_EQ(dib.Width(), 0);
    EXPECT_TRUE(dib.Image().isNull());
    EXPECT_EQ(dib.Load(StdPath("absent.png")), FALSE);
}

TEST_F(DibSectionTest, PngAndJpegKindsLoadAsTheirPictures)
{
    // The expected depth is 32 where a palette carries transparency and 24 otherwise, even for
    // grey files and for true colour with alpha. The tolerance is 0 for PNG files of up to 8 bits
    // a channel, 1 where 16 bits are cut to 8 and rounding may differ, and 2 for JPEG.
    static const struct {
        const char* name;
        const char* file;
        QStringList make; // ImageMagick arguments before the output
        int bits;
        int tolerance;
    } cases[] = {
        {"rgba_alpha_dropped", "rgba.png", {"-size", "5x3", "xc:rgba(200,100,50,0.5)", "PNG32:"}, 24, 0},
        {"palette_with_transparency", "pal.png",
         {"-size", "5x3", "xc:red", "-fill", "blue", "-draw", "point 1,1", "-transparent", "blue", "PNG8:"}, 32, 0},
        {"sixteen_bit", "deep.png", {"-size", "6x4", "gradient:rgb(10,200,30)-rgb(250,20,90)", "-depth", "16", "PNG48:"},
         24, 1},
        {"interlaced", "adam7.png", {"-size", "17x13", "gradient:red-blue", "-interlace", "PNG", "PNG24:"}, 24, 0},
        {"grey", "grey.png", {"-size", "7x5", "gradient:", "-colorspace", "Gray", "-define", "png:color-type=0",
                              "-depth", "8", "PNG:"}, 24, 0},
        {"grey_two_bit", "grey2.png", {"-size", "9x2", "gradient:", "-colorspace", "Gray", "-define", "png:color-type=0",
                                       "-define", "png:bit-depth=2", "PNG:"}, 24, 0},
        {"grey_jpeg", "grey.jpg", {"-size", "8x8", "gradient:", "-colorspace", "Gray", "-type", "Grayscale", "JPG:"},
         24, 2},
        {"rgb_jpeg", "rgb.jpg", {"-size", "8x8", "gradient:yellow-purple", "JPG:"}, 24, 2},
    };
    for (const auto& c : cases) {
        QStringList args = c.make;
        // The last argument is an output prefix that must be joined to the path: "PNG32:" and the
        // path become one argument, which sets the kind of PNG written.
        args.last() += Path(c.file);
        ToolOutput("convert", args);
        CDIBSection dib;
        dib.CreateMemDC(nullptr);
        ASSERT_EQ(dib.Load(StdPath(c.file)), TRUE) << c.name;
        EXPECT_EQ(dib.BitCount(), c.bits) << c.name;
        ExpectPixelsAsMagick(dib, Path(c.file), c.tolerance, c.name);
    }
    // The interlaced file reads as its plain twin.
    ToolOutput("convert", {Path("adam7.png"), "-interlace", "none", "PNG24:" + Path("plain.png")});
    CDIBSection interlaced, plain;
    ASSERT_EQ(interlaced.Load(StdPath("adam7.png")), TRUE);
    ASSERT_EQ(plain.Load(StdPath("plain.png")), TRUE);
    EXPECT_EQ(interlaced.Image(), plain.Image());
}

TEST_F(DibSectionTest, CmykJpegIsInvertedByItsBlackChannel)
{
    // White and black show whether the ink values are taken the right way round, since they would
    // trade places otherwise; red shows that the separate inks reach the right channels.
    static const struct {
        const char* name;
        const char* colour;
        QRgb expected;
    } cases[] = {
        {"white", "xc:white", qRgb(255, 255, 255)},
        {"black", "xc:black", qRgb(0, 0, 0)},
        {"red", "xc:red", qRgb(255, 0, 0)},
    };
    for (const auto& c : cases) {
        const QString file = Path(QString(c.name) + ".jpg");
        ToolOutput("convert", {"-size", "4x4", c.colour, "-colorspace", "CMYK", "-quality", "100", file});
        // Confirms that the file really is CMYK; an ordinary RGB JPEG would pass the checks below
        // and prove nothing.
        ASSERT_EQ(ToolOutput("identify", {"-format", "%[colorspace]", file}), "CMYK") << c.name;
        CDIBSection dib;
        ASSERT_EQ(dib.Load(file.toStdString()), TRUE) << c.name;
        const QRgb pixel = PixelOf(dib, 1, 1);
        EXPECT_NEAR(qRed(pixel), qRed(c.expected), 3) << c.name;
        EXPECT_NEAR(qGreen(pixel), qGreen(c.expected), 3) << c.name;
        EXPECT_NEAR(qBlue(pixel), qBlue(c.expected), 3) << c.name;
    }
}

TEST_F(DibSectionTest, ThirtyTwoBitPicturesSaveTheirColoursAndAlpha)
{
    ToolOutput("convert", {"-size", "6x4", "xc:rgb(30,160,220)", "-fill", "white", "-draw", "point 0,0", "-transparent",
                    "white", "PNG8:" + Path("pal.png")});
    CDIBSection dib;
    dib.CreateMemDC(nullptr);
    ASSERT_EQ(dib.Load(StdPath("pal.png")), TRUE);
    ASSERT_EQ(dib.BitCount(), 32);
    EXPECT_EQ(qAlpha(PixelOf(dib, 0, 0)), 0);

    ASSERT_EQ(dib.Save(StdPath("out.png")), TRUE);
    EXPECT_EQ(ToolOutput("identify", {"-format", "%[channels]", Path("out.png")}), "srgba");
    ExpectPixelsAsMagick(dib, Path("out.png"), 0, "png_rgba");

    ASSERT_EQ(dib.Save(StdPath("out.jpg")), TRUE);
    const QByteArray jpeg = MagickRgba(Path("out.jpg"));
    ASSERT_EQ(jpeg.size(), 6 * 4 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(jpeg.constData()) + 4 * (2 * 6 + 3);
    EXPECT_NEAR(p[0], 30, 3);
    EXPECT_NEAR(p[1], 160, 3);
    EXPECT_NEAR(p[2], 220, 3);
}

TEST_F(DibSectionTest, PngSaveThatCannotBeWrittenLeavesNoFile)
{
    CDIBSection dib;
    dib.CreateMemDC(nullptr);
    PaintHalves(dib, 64, 64);
    // Starts as TRUE, so the FALSE expected below can come only from a Save that ran under the
    // limit.
    BOOL saved24 = TRUE;
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(100, [&] { saved24 = dib.Save(StdPath("cut.png")); }));
    EXPECT_EQ(saved24, FALSE);
    // The part already written has to be removed, so that no truncated picture can be taken for a
    // good one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(dib.Save(StdPath("no/such/folder.png")), FALSE);
}

TEST_F(DibSectionTest, BmpReaderRefusesDamagedHeaders)
{
    CDIBSection dib;
    dib.CreateMemDC(nullptr);
    PaintHalves(dib, 3, 2);
    ASSERT_EQ(dib.Save(StdPath("good.bmp")), TRUE);
    QFile good(Path("good.bmp"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    // Overwrites bytes without changing the length. Values with zero bytes are passed with their
    // length, because a plain literal would end at the first zero.
    const auto patch = [&](int offset, QByteArray value) {
        QByteArray copy = bytes;
        copy.replace(offset, value.size(), value);
        return copy;
    };
    // Offsets count from the start of the file: 14 is the info header's size, 18 the width, 28 the
    // bits per pixel, 30 the compression. The width bytes a0 86 01 00 are little-endian for
    // 100000, far more than 24 pixel bytes can hold, and fd ff ff ff is -3. A cut to 60 bytes
    // keeps 6 of the 24 pixel bytes; a cut to 20 ends inside the info header.
    static const struct {
        const char* name;
        std::function<QByteArray()> make;
    } cases[] = {
        {"signature", [&] { return patch(0, "XY"); }},
        {"header_size", [&] { return patch(14, QByteArray("\x0c\0\0\0", 4)); }},
        {"compression", [&] { return patch(30, QByteArray("\x02\0\0\0", 4)); }},
        {"bit_count", [&] { return patch(28, QByteArray("\x07\0", 2)); }},
        {"width_beyond_the_data", [&] { return patch(18, QByteArray("\xa0\x86\x01\0", 4)); }},
        {"negative_width", [&] { return patch(18, QByteArray("\xfd\xff\xff\xff", 4)); }},
        {"cut_short", [&] { return bytes.left(60); }},
        {"header_only", [&] { return bytes.left(20); }},
    };
    for (const auto& c : cases) {
        const QString path = Path(QString(c.name) + ".bmp");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name;
        file.write(c.make());
        file.close();
        EXPECT_EQ(dib.Load(path.toStdString()), FALSE) << c.name;
        // In the first round the object still holds the 3 by 2 picture, so this also shows that a
        // refusal clears it.
        EXPECT_EQ(dib.Width(), 0) << c.name;
    }
    // A palette file of ImageMagick's reads with its colours.
    ToolOutput("convert", {"-size", "5x3", "xc:green", "-fill", "yellow", "-draw", "point 4,2", "-type", "Palette",
                    "BMP3:" + Path("eight.bmp")});
    ASSERT_EQ(dib.Load(StdPath("eight.bmp")), TRUE);
    ExpectPixelsAsMagick(dib, Path("eight.bmp"), 0, "eight_bit");
}

TEST_F(DibSectionTest, BmpsWithLargerInfoHeadersReadAsImageMagickReadsThem)
{
    // ImageMagick writes a 124-byte header; its 32-bit files carry their
    // layout as bit fields.
    static const struct {
        const char* name;
        QStringList make;
    } cases[] = {
        {"true_colour", {"-type", "TrueColor"}},
        {"with_alpha", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel", "-type",
                        "TrueColorAlpha"}},
        {"palette", {"-type", "Palette", "-colors", "3"}},
    };
    for (const auto& c : cases) {
        const QString path = Path(QString(c.name) + ".bmp");
        ToolOutput("convert", QStringList{"-size", "5x3", "xc:green", "-fill", "yellow", "-draw", "point 4,2", "-fill",
                                       "red", "-draw", "point 0,0"}
                               + c.make + QStringList{"BMP:" + path});
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        // The info header's size follows the 14-byte file header as a little-endian number; 124
        // fits in its lowest byte, at offset 14.
        const QByteArray head = file.read(18);
        ASSERT_EQ(static_cast<unsigned char>(head[14]), 124) << c.name << ": the fixture has a larger header";
        CDIBSection dib;
        ASSERT_EQ(dib.Load(path.toStdString()), TRUE) << c.name;
        ASSERT_EQ(dib.Width(), 5) << c.name;
        ExpectPixelsAsMagick(dib, path, 0, c.name);
    }
    // Bit fields of another layout (red and blue swapped) are refused rather
    // than shown in wrong colours.
    {
        QFile file(Path("with_alpha.bmp"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        // The masks follow 14 + 40 bytes, at 54, 58 and 62 for red, green and blue; 00 00 ff 00 is
        // 0x00ff0000 in little-endian order. The check makes sure that the patch hits the masks.
        // It swaps red and blue and leaves green alone.
        ASSERT_EQ(bytes.mid(54, 4), QByteArray("\0\0\xff\0", 4)) << "the red mask";
        bytes.replace(54, 4, QByteArray("\xff\0\0\0", 4));
        bytes.replace(62, 4, QByteArray("\0\0\xff\0", 4));
        QFile swapped(Path("swapped.bmp"));
        ASSERT_TRUE(swapped.open(QIODevice::WriteOnly));
        swapped.write(bytes);
        swapped.close();
        CDIBSection dib;
        EXPECT_EQ(dib.Load(StdPath("swapped.bmp")), FALSE);
    }
    // Cut inside the larger header.
    QFile whole(Path("true_colour.bmp"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // The headers end at 14 + 124 = 138. Lengths 30 and 100 fall inside them, and 140 leaves 2
    // bytes of pixels, too few for three rows.
    for (int length : {30, 100, 140}) {
        QFile cut(Path("cut.bmp"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes.left(length));
        cut.close();
        CDIBSection dib;
        EXPECT_EQ(dib.Load(StdPath("cut.bmp")), FALSE) << length;
    }
}

// An image with a device context drawing onto it. The image is declared first because members are
// built in that order and destroyed in reverse, and dc is given its address.
class Target {
public:
    QImage image;
    DeviceContext dc;
    explicit Target(int width, int height, QRgb fill = qRgb(255, 255, 255))
        : image(width, height, QImage::Format_RGB32), dc(&image)
    {
        image.fill(fill);
    }
    QRgb At(int x, int y)
    {
        // Painting ends first, so that what was drawn is in the image when the pixel is read.
        dc.EndPainting();
        return image.pixel(x, y);
    }
};

TEST_F(DibSectionTest, DrawsPlainStretchedAndTransparent)
{
    CDIBSection dib;
    dib.CreateMemDC(nullptr);
    // Two pixels: green left, magenta right.
    ASSERT_EQ(dib.Create(2, 1), TRUE);
    QPainter* painter = dib.GetMemDC()->Painter();
    painter->fillRect(0, 0, 1, 1, QColor(0, 255, 0));
    painter->fillRect(1, 0, 1, 1, QColor(255, 0, 255));
    dib.GetMemDC()->EndPainting();

    Target plain(4, 2);
    dib.Draw(&plain.dc);
    EXPECT_EQ(plain.At(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(plain.At(1, 0), qRgb(255, 0, 255));
    EXPECT_EQ(plain.At(2, 0), qRgb(255, 255, 255));

    Target stretched(4, 2);
    // Twice the width gives each source pixel two columns, green 0 and 1, magenta 2 and 3. The
    // columns next to the boundary must be pure, so no smoothing may mix them.
    dib.StretchDraw(&stretched.dc, 4, 2);
    EXPECT_EQ(stretched.At(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(stretched.At(2, 1), qRgb(255, 0, 255));

    Target keyed(4, 2, qRgb(10, 20, 30));
    // Drawn at (1, 1), the green pixel lands on (1, 1) and the magenta one, equal to the key
    // colour, on (2, 1), where the background must stay.
    EXPECT_EQ(dib.DrawTransparent(&keyed.dc, 1, 1, RGB(255, 0, 255)), TRUE);
    EXPECT_EQ(keyed.At(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(keyed.At(2, 1), qRgb(10, 20, 30)) << "the key colour is left out";

    // The picture is copied back from a device.
    CDIBSection copy;
    copy.CreateMemDC(&plain.dc);
    ASSERT_EQ(copy.Create(2, 2), TRUE);
    copy.CopyFromDC(&plain.dc);
    copy.GetMemDC()->EndPainting();
    EXPECT_EQ(PixelOf(copy, 1, 0), qRgb(255, 0, 255));
    EXPECT_EQ(PixelOf(copy, 0, 1), qRgb(255, 255, 255));

    // Without a memory DC nothing is drawn.
    CDIBSection bare;
    Target untouched(2, 2);
    bare.Draw(&untouched.dc);
    EXPECT_EQ(bare.DrawTransparent(&untouched.dc, 0, 0, 0), FALSE);
    EXPECT_EQ(untouched.At(0, 0), qRgb(255, 255, 255));
}

TEST_F(DibSectionTest, RotatedDrawingFillsTheSquareOfTheHalfDiagonal)
{
    static const struct {
        const char* name;
        int width, height;
        // In radians. The quarter turn moves the top left corner from (85, 185) to (116, 185), the
        // upright top right, so positive angles turn clockwise on the screen.
        double angle;
        // Where the picture's top left, top right and bottom left land for a centre of (100, 200).
        // For 64 by 16 the half diagonal is sqrt(32 * 32 + 8 * 8) = 32.98, and 32.98 / sqrt(2) =
        // 23.3 is the offset on both axes: the far sides lie at 123 and 223, the near ones at 78
        // and 178, one pixel inside 77 and 177.
        std::array<POINT, 3> corners;
    } cases[] = {
        {"square_upright", 32, 32, 0.0, {POINT{85, 185}, POINT{116, 185}, POINT{85, 216}}},
        {"square_quarter_turn", 32, 32, std::numbers::pi / 2, {POINT{116, 185}, POINT{116, 216}, POINT{85, 185}}},
        {"wide_drawn_square", 64, 16, 0.0, {POINT{78, 178}, POINT{123, 178}, POINT{78, 223}}},
    };
    for (const auto& c : cases) {
        const auto corners = CDIBSection::RotatedCorners(c.width, c.height, 100, 200, c.angle);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(corners[i].x, c.corners[i].x) << c.name << " corner " << i;
            EXPECT_EQ(corners[i].y, c.corners[i].y) << c.name << " corner " << i;
        }
    }

    // A quarter turn clockwise on the screen puts the top half on the right.
    CDIBSection dib;
    dib.CreateMemDC(nullptr);
    PaintHalves(dib, 32, 32);
    Target target(64, 64);
    ASSERT_EQ(dib.DrawRotated(&target.dc, 32, 32, std::numbers::pi / 2), TRUE);
    // Centred on (32, 32), the turned picture covers about 16 to 48 both ways: column 40 is in its
    // right half, column 24 in its left, and (5, 5) lies outside.
    EXPECT_EQ(target.At(40, 32), qRgb(255, 0, 0));
    EXPECT_EQ(target.At(24, 32), qRgb(0, 0, 255));
    EXPECT_EQ(target.At(5, 5), qRgb(255, 255, 255));
}

} // namespace

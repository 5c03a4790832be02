/*
 * Draws picture files on a 100 x 100 canvas and checks the resulting pixels, the return codes and
 * the files left on disk. A drawing test makes its pictures in a temporary folder, calls Prepare,
 * then SetImage with a file and a world rectangle, then a draw call, and reads colours back from
 * the back buffer, the window or a rendered PDF page. The palette tests need no prepared canvas:
 * they read or rewrite a file and inspect the outcome. The reader driver registered for ecw is not
 * tied to a test's own objects, so that test takes it back at its end.
 */
#include "viewer/canvas/image_ctrl.h"

#include "DibLib/bitmap_info.h"
#include "platform/formats/raster_region_reader.h"
#include "platform/testing/test_hooks.h"
#include "viewer/canvas/tests/independent_tools.h"

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>



#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The empty OnDraw adds nothing of its own, so the pixels a test sees come from the draw calls it
// makes itself.
class TestCanvas : public CImageCtrl {
protected:
    void OnDraw(DeviceContext*) override {}
};

// Side of the canvas, of the world square and of the printed page alike, so that one world unit is
// one pixel and one point on paper.
constexpr int kSize = 100;
// The colours carry no alpha; BufferPixel and WindowPixel mask it off before comparing.
constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kBlue = 0x0000FF;
constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kGreen = 0x00FF00;

// A 100 x 100 canvas over the world square 0..100; the output is the window
// or the back buffer itself.
void Prepare(TestCanvas& canvas, bool toWindow)
{
    canvas.resize(kSize, kSize);
    DeviceContext* output = toWindow ? canvas.GetWindowDC() : canvas.GetBackBufferDC();
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only Prepare, not
    // the test that called it.
    ASSERT_TRUE(canvas.CreateBackBuffer(output, RECT {0, 0, kSize, kSize}));
    // Corners go top-left, then bottom-right, with world y growing upwards: world (25, 75) is
    // pixel (25, 25).
    canvas.SetWorldRect(0, kSize, kSize, 0);
}

QRgb BufferPixel(const CDrawCtrl& canvas, int x, int y)
{
    return canvas.BackBuffer().pixel(x, y) & 0xFFFFFF;
}

QRgb WindowPixel(CDrawCtrl& canvas, int x, int y)
{
    // grab() makes the widget paint itself, so this reads what the window shows, which can differ
    // from the back buffer.
    return canvas.grab().toImage().pixel(x, y) & 0xFFFFFF;
}

class ImageCtrlTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Only puts the name together; the file need not exist, which the cases for absent files rely
    // on.
    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

    std::string Tool(const char* program, const QStringList& args)
    {
        bool ok = false;
        QString error;
        const QByteArray out = testtools::RunCapture(program, args, &ok, &error);
        // A function with a return value cannot use ASSERT_TRUE. A failed program marks the test
        // as failed, but the test goes on with whatever output there was.
        EXPECT_TRUE(ok) << error.toStdString();
        return out.toStdString();
    }
    // A picture made by ImageMagick.
    std::string Make(const char* name, const QStringList& drawing)
    {
        // The output name comes last, and its extension tells ImageMagick which format to write.
        Tool("convert", drawing + QStringList {dir_.filePath(name)});
        return Path(name);
    }
    // Left half red, right half blue.
    std::string Halves(const char* name, int width, int height)
    {
        // Each half is width / 2 columns wide and +append sets them side by side, so the width
        // should be even: 10 gives 5 and 5, but 5 would give only 4 columns.
        const QString half = QString("%1x%2").arg(width / 2).arg(height);
        return Make(name, {"-size", half, "xc:red", "-size", half, "xc:blue", "+append", "-type", "TrueColor"});
    }

    QTemporaryDir dir_;
};

TEST_F(ImageCtrlTest, StretchMatchesAPointFilterResize)
{
    // Every pixel of the tile its own colour, written by Qt's PNG writer.
    QImage tile(10, 10, QImage::Format_RGB32);
    // Red is 25 x and green 25 y, up to 225, so no two pixels of the tile are alike and a shifted
    // or swapped pixel shows up.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            tile.setPixel(x, y, qRgb(x * 25, y * 25, (x * 7 + y * 13) % 256));
    const std::string path = Path("tile.png");
    ASSERT_TRUE(tile.save(QString::fromStdString(path)));
    // ImageMagick supplies the expected picture independently: the point filter repeats pixels
    // without blending, and each tile pixel becomes a 10 x 10 block.
    Tool("convert", {QString::fromStdString(path), "-filter", "point", "-resize", "100x100!",
                     dir_.filePath("expected.png")});
    const QImage expected = QImage(dir_.filePath("expected.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), QSize(kSize, kSize));

    TestCanvas canvas;
    Prepare(canvas, false);
    canvas.SetImage(path.c_str(), 0, kSize, kSize, 0, 0);
    ASSERT_EQ(canvas.DrawImage(), 1);
    // Differences are counted and checked once, so a broken stretch reports one number instead of
    // up to 10000 failures.
    int differing = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            differing += BufferPixel(canvas, x, y) != (expected.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
}

TEST_F(ImageCtrlTest, ResultsOfDrawImage)
{
    const std::string png = Halves("ok.png", 10, 10);
    const std::string corrupt = Path("corrupt.png");
    {
        QFile file(QString::fromStdString(corrupt));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes begin with a genuine PNG signature, so the file is recognised as a PNG and
        // must fail in decoding.
        file.write("\x89PNG\r\n\x1a\n but then nothing a reader could use");
    }
    const std::string jp2 = Path("scene.jp2");
    Tool("gdal_translate", {"-q", "-of", "JP2OpenJPEG", QString::fromStdString(png), QString::fromStdString(jp2)});
    const std::string sid = Path("scene.sid");
    // The same bytes that are drawn as ok.png must give -2 under this name, which shows that the
    // extension decides and not the content.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(png), QString::fromStdString(sid)));

    // The results told apart here: 1 for a drawn picture, -1 for a rectangle under one pixel in
    // width or height (10 to 10.5 is half a pixel), -2 for a file that cannot be decoded or is
    // left to its layer, 0 for an ECW file without a reader or a canvas without a back buffer.
    static const struct {
        const char* name;
        std::string file;
        double x1, y1, x2, y2;
        bool buffer;
        int result;
        bool message;
    } cases[] = {
        {"drawn", png, 10, 90, 90, 10, true, 1, false},
        {"narrower_than_a_pixel", png, 10, 90, 10.5, 10, true, -1, false},
        {"lower_than_a_pixel", png, 10, 90, 90, 89.5, true, -1, false},
        {"corrupt_file", corrupt, 10, 90, 90, 10, true, -2, false},
        {"missing_file", Path("absent.png"), 10, 90, 90, 10, true, -2, false},
        {"jpeg_2000_is_drawn_by_its_layer", jp2, 10, 90, 90, 10, true, -2, false},
        {"mrsid_is_drawn_by_its_layer", sid, 10, 90, 90, 10, true, -2, false},
        {"ecw_in_upper_case", Path("SCENE.ECW"), 10, 90, 90, 10, true, 0, true},
        {"no_back_buffer", png, 10, 90, 90, 10, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Catches message boxes, so that the test can prove below that none was opened.
        platform::testing::ScriptedMessageBoxes boxes;
        TestCanvas canvas;
        QStatusBar bar;
        canvas.StatusBar = &bar;
        // The case without a buffer skips Prepare altogether, so its canvas has no world rectangle
        // either.
        if (c.buffer)
            Prepare(canvas, false);
        canvas.SetImage(c.file.c_str(), c.x1, c.y1, c.x2, c.y2, 0);
        EXPECT_EQ(canvas.DrawImage(), c.result);
        // Told in the status bar, not in a box from inside painting.
        EXPECT_TRUE(boxes.Texts().isEmpty());
        if (c.message) {
            // SCENE.ECW is never created, yet the message speaks of the missing ECW function: that
            // answer comes before any complaint about an absent file. It needs no driver to be
            // registered for ecw.
            EXPECT_EQ(bar.currentMessage().toStdString(),
                      c.file + " ファイル開くのに失敗。エラー = ECWファイルを読む機能がありません。");
        }
        // Pixel (50, 50) lies inside the 10 to 90 rectangle, so white there means that a refused
        // picture left no trace. Without a buffer there is nothing to read.
        if (c.buffer && c.result != 1) {
            EXPECT_EQ(BufferPixel(canvas, 50, 50), kWhite);
        }
    }
}

TEST_F(ImageCtrlTest, EachImageShowsOnTheWindowAsItIsDrawn)
{
    const std::string red = Make("red.png", {"-size", "4x4", "xc:red"});
    TestCanvas canvas;
    Prepare(canvas, true);
    canvas.SetImage(red.c_str(), 0, 100, 50, 0, 0);
    ASSERT_EQ(canvas.DrawImage(), 1);
    EXPECT_EQ(WindowPixel(canvas, 25, 50), kRed);
    // The right half must still be white here; otherwise the second picture could not be shown to
    // have added anything.
    EXPECT_EQ(WindowPixel(canvas, 75, 50), kWhite);
    canvas.SetImage(red.c_str(), 50, 100, 100, 0, 0);
    ASSERT_EQ(canvas.DrawImage(), 1);
    EXPECT_EQ(WindowPixel(canvas, 75, 50), kRed);
}

// The colour key leaves what lies below in every drawing path: on the
// window, in the back buffer of a full redraw, and on paper.
TEST_F(ImageCtrlTest, TransparentColourLeavesWhatLiesBelow)
{
    // The name lime stands for full green, 00FF00, which is what kGreen holds; plain green would
    // be the darker 008000.
    const std::string green = Make("green.png", {"-size", "4x4", "xc:lime"});
    const std::string overlay =
        Make("overlay.png", {"-size", "5x10", "xc:white", "-size", "5x10", "xc:blue", "+append", "-type", "TrueColor"});
    const std::string corner = Make("corner.png", {"-size", "4x4", "xc:red"});
    static const struct {
        const char* name;
        bool toWindow;
    } cases[] = {
        {"window", true},
        {"back_buffer", false},
    };
    for (const auto& c : cases) {
        TestCanvas canvas;
        Prepare(canvas, c.toWindow);
        // Reads the colour where the case draws: from the painted window or straight from the
        // buffer.
        auto shown = [&](int x, int y) { return c.toWindow ? WindowPixel(canvas, x, y) : BufferPixel(canvas, x, y); };
        canvas.SetImage(green.c_str(), 0, 100, 100, 0, 0);
        ASSERT_EQ(canvas.DrawImage(), 1) << c.name;

        // The key is set only after the green ground is drawn. White, the left half of the
        // overlay, is the keyed colour, so green must show at x = 25 while blue covers x = 75.
        canvas.DrawTranslateColor = 1;
        canvas.TranslateColor = RGB(255, 255, 255);
        canvas.SetImage(overlay.c_str(), 0, 100, 100, 0, 0);
        ASSERT_EQ(canvas.DrawImage(), 1) << c.name;
        EXPECT_EQ(shown(25, 50), kGreen) << c.name;
        EXPECT_EQ(shown(75, 50), kBlue) << c.name;
        EXPECT_EQ(BufferPixel(canvas, 25, 50), kGreen) << c.name << ": the next copy of the buffer keeps it";

        // A part of a picture is keyed too.
        canvas.SetImage(overlay.c_str(), 0, 100, 50, 50, 0);
        // These 5 x 5 source pixels are all white and go into the top-left quarter, so with the
        // key at work the part draws nothing and (10, 10) stays green.
        canvas.SetImageSourceRect(0, 0, 5, 5);
        canvas.DrawImagePart();
        EXPECT_EQ(shown(10, 10), kGreen) << c.name;

        // The corner picture covers only x 80 to 100 and world y 0 to 20. Drawing it without the
        // key must not bring the overlay's white back at (25, 50).
        canvas.DrawTranslateColor = 0;
        canvas.SetImage(corner.c_str(), 80, 20, 100, 0, 0);
        ASSERT_EQ(canvas.DrawImage(), 1) << c.name;
        EXPECT_EQ(shown(25, 50), kGreen) << c.name << ": other images leave it";
        canvas.SetImage(overlay.c_str(), 0, 100, 100, 0, 0);
        ASSERT_EQ(canvas.DrawImage(), 1) << c.name;
        EXPECT_EQ(shown(25, 50), kWhite) << c.name << ": without the key the colour is drawn";
    }

    const QString pdf = dir_.filePath("keyed.pdf");
    {
        // At 72 dots per inch, on a page of 100 points without margins, one point is one pixel, so
        // canvas coordinates can be looked up unchanged in the rendered page.
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setFullPage(true);
        printer.setResolution(72);
        printer.setPageSize(QPageSize(QSizeF(kSize, kSize), QPageSize::Point));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        DeviceContext paper(&printer);
        TestCanvas canvas;
        Prepare(canvas, false);
        canvas.SetOutputDC(&paper);
        canvas.SetImage(green.c_str(), 0, 100, 100, 0, 0);
        EXPECT_EQ(canvas.DrawImage(), 1);
        canvas.DrawTranslateColor = 1;
        canvas.SetImage(overlay.c_str(), 0, 100, 100, 0, 0);
        EXPECT_EQ(canvas.DrawImage(), 1);
        // Painting has to end, and the printer has to go out of scope with this block, before
        // pdftoppm opens the PDF.
        paper.EndPainting();
    }
    // With -singlefile no page number is added, so the output is keyed.png.
    Tool("pdftoppm", {"-r", "72", "-png", "-singlefile", pdf, dir_.filePath("keyed")});
    const QImage page(dir_.filePath("keyed.png"));
    ASSERT_EQ(page.size(), QSize(kSize, kSize));
    // Low red is what tells the green ground from an unkeyed white, whose red would be 255; the
    // green check alone would pass for both. The limits leave room for the renderer's colour
    // handling.
    EXPECT_LT(qRed(page.pixel(25, 50)), 40) << "paper: the green below shows";
    EXPECT_GT(qGreen(page.pixel(25, 50)), 200);
    EXPECT_GT(qBlue(page.pixel(75, 50)), 200);
}

TEST_F(ImageCtrlTest, PartAndClearDrawOnlyTheirRectangles)
{
    const std::string halves = Halves("halves.png", 10, 10);
    TestCanvas canvas;
    Prepare(canvas, true);
    canvas.SetImage(halves.c_str(), 0, 100, 100, 0, 0);
    // The arguments are left, top, width and height; the far edges are sums, 5 + 5 = 10 and 0 + 10
    // = 10. This selects just the blue half.
    canvas.SetImageSourceRect(5, 0, 5, 10);
    EXPECT_EQ(canvas.SourceRight, 10);
    EXPECT_EQ(canvas.SourceBottom, 10);
    canvas.DrawImagePart();
    // Blue near both edges shows that the part is stretched over the whole rectangle and not drawn
    // at its old place in the right half.
    EXPECT_EQ(BufferPixel(canvas, 5, 50), kBlue);
    EXPECT_EQ(BufferPixel(canvas, 95, 50), kBlue);
    EXPECT_EQ(WindowPixel(canvas, 5, 50), kBlue);

    // World 0 to 50 by 100 to 50 is the top-left quarter. The pixels to its right and below it
    // must keep their blue, in the buffer at least.
    canvas.SetImage(halves.c_str(), 0, 100, 50, 50, 0);
    canvas.ClearImageArea();
    EXPECT_EQ(BufferPixel(canvas, 25, 25), kWhite);
    EXPECT_EQ(WindowPixel(canvas, 25, 25), kWhite);
    EXPECT_EQ(BufferPixel(canvas, 75, 25), kBlue);
    EXPECT_EQ(BufferPixel(canvas, 25, 75), kBlue);
}

// 8-bit 2 x 2 bitmap whose header leaves the colour count 0: entry i is
// blue i, green 255 - i, red 7.
std::string WriteEightBitBmp(const std::string& path)
{
    // File header, info header, 256 palette entries of 4 bytes, and two rows of 2 pixels padded to
    // 4 bytes each: 1086 bytes in all. Fields not set below stay 0, among them the compression and
    // the colour count.
    QByteArray bytes(14 + 40 + 1024 + 8, '\0');
    // Writes the lowest byte first, as BMP needs: 1086, or 0x43E, becomes 3E 04 00 00.
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<std::uint32_t>(bytes.size()));
    put32(10, 14 + 40 + 1024);
    put32(14, 40);
    put32(18, 2);
    // A positive height means that rows are stored from the bottom up.
    put32(22, 2);
    bytes[26] = 1;
    bytes[28] = 8;
    for (int i = 0; i < 256; ++i) {
        // Palette entries are stored blue, green, red, then an unused byte that stays 0.
        bytes[54 + 4 * i] = static_cast<char>(i);
        bytes[54 + 4 * i + 1] = static_cast<char>(255 - i);
        bytes[54 + 4 * i + 2] = 7;
    }
    // Seen from the top, the picture has indexes 3 and 4 in its first row and 1 and 2 in its
    // second; the palette tests look up pixels by these.
    const int pixels = 54 + 1024;
    bytes[pixels] = 1; // bottom row
    bytes[pixels + 1] = 2;
    bytes[pixels + 4] = 3; // top row
    bytes[pixels + 5] = 4;
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    // The path is returned even if the file could not be written; the caller's first use of it
    // then fails.
    return path;
}

TEST_F(ImageCtrlTest, PaletteOfAFile)
{
    const std::string bmp = WriteEightBitBmp(Path("palette.bmp"));
    // Colour type 2 forces plain RGB; a picture of a single colour might otherwise be stored with
    // a palette.
    const std::string rgb = Make("colour.png", {"-size", "2x2", "xc:#123456", "-define", "png:color-type=2"});
    TestCanvas canvas;

    // Starting at -1 shows that the call really writes the count, also when that count is 0.
    int count = -1;
    // The call is told no buffer size, so the caller has to provide room for all 256 entries.
    std::vector<RGBQUAD> palette(256);
    ASSERT_TRUE(canvas.GetImagePalette(bmp.c_str(), &count, palette.data()));
    EXPECT_EQ(count, 256);
    EXPECT_EQ(palette[3].rgbBlue, 3);
    EXPECT_EQ(palette[3].rgbGreen, 252);
    EXPECT_EQ(palette[3].rgbRed, 7);
    EXPECT_EQ(palette[255].rgbBlue, 255);

    // A picture without a palette counts as success with 0 entries, and the buffer must not be
    // touched: the nines have to survive.
    RGBQUAD untouched {9, 9, 9, 9};
    count = -1;
    ASSERT_TRUE(canvas.GetImagePalette(rgb.c_str(), &count, &untouched));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(untouched.rgbBlue, 9);

    EXPECT_FALSE(canvas.GetImagePalette(Path("absent.bmp").c_str(), &count, nullptr));
}

TEST_F(ImageCtrlTest, NewPaletteReplacesTheFileOnlyWhenWritten)
{
    const std::string bmp = WriteEightBitBmp(Path("palette.bmp"));
    // The mode is fixed beforehand so that the check at the end compares with a known value and
    // not with whatever the umask gave.
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(bmp),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    std::vector<RGBQUAD> palette(256, RGBQUAD {0, 0, 0, 0});
    // Index 4 is the pixel at (1, 0). Its neighbour at (0, 0) has index 3 and turns black like the
    // other entries.
    palette[4] = RGBQUAD {255, 0, 0, 0}; // blue for the top-right pixel
    TestCanvas canvas;
    ASSERT_TRUE(canvas.SetImagePalette(bmp.c_str(), palette.data()));

    const QImage written(QString::fromStdString(bmp));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.pixel(1, 0) & 0xFFFFFF, kBlue);
    EXPECT_EQ(written.pixel(0, 0) & 0xFFFFFF, 0u);
    // Hidden files are listed too, so a leftover temporary file would be noticed whatever its
    // name.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"palette.bmp"});
    // QFile also reports what the current user may do, which depends on who runs the test; the
    // mask keeps only the owner, group and other bits.
    const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(QString::fromStdString(bmp)) & modeBits,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    // Nothing to decode: nothing written.
    EXPECT_FALSE(canvas.SetImagePalette(Path("absent.bmp").c_str(), palette.data()));
}

TEST_F(ImageCtrlTest, FailedPaletteWriteKeepsTheOriginal)
{
    // A folder of its own lets the last check expect exactly one file.
    QTemporaryDir folder;
    const std::string bmp = WriteEightBitBmp(folder.filePath("palette.bmp").toStdString());
    QFile original(QString::fromStdString(bmp));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    std::vector<RGBQUAD> palette(256, RGBQUAD {1, 2, 3, 0});
    TestCanvas canvas;
    // Starts as TRUE so that the check below fails unless the call ran and returned FALSE.
    BOOL written = TRUE;
    // 64 bytes are far less than the 1086 of the file, so writing the new version must break off
    // part way.
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(64, [&] { written = canvas.SetImagePalette(bmp.c_str(), palette.data()); }));
    EXPECT_FALSE(written);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList {"palette.bmp"}) << "no temporary file is left";
}

// A TIFF keeps everything but its colour map: GeoTIFF keys, its samples and
// later pages, for a palette page and a grey one.
TEST_F(ImageCtrlTest, NewPaletteOfATiffChangesOnlyItsColourMap)
{
    static const struct {
        const char* name;
        bool palette; // else grey levels
    } cases[] = {{"palette", true}, {"grey", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(4, 3, QImage::Format_Indexed8);
        picture.setColorCount(256);
        for (int i = 0; i < 256; ++i)
            picture.setColor(i, c.palette ? qRgb(i, 255 - i, 7) : qRgb(i, i, i));
        // Samples are 3x + y, from 0 to 11 without repeats, so both indexes looked up later occur:
        // 5 at (1, 2) and 6 at (2, 0).
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                picture.setPixel(x, y, static_cast<uint>(x * 3 + y));
        const QString png = dir_.filePath(QString(c.name) + ".png");
        ASSERT_TRUE(picture.save(png));
        const QString page = dir_.filePath(QString(c.name) + "_page.tif");
        // 400 by 300 units over 4 x 3 pixels place the page at 100 units per pixel and give it
        // GeoTIFF keys that could get lost.
        Tool("gdal_translate", {"-q", "-a_srs", "EPSG:6677", "-a_ullr", "-12000", "-34000", "-11600", "-34300", png,
                                page});
        // Grey levels stored as such, not as a colour table.
        const QString tif = dir_.filePath(QString(c.name) + ".tif");
        if (c.palette)
            QFile::copy(page, tif);
        else
            Tool("gdal_translate", {"-q", "-b", "1", "-co", "PHOTOMETRIC=MINISBLACK", "-colorinterp", "gray", page, tif});
        const std::string second = Make("second.tif", {"-size", "5x5", "xc:red"});
        // Appends a second page, which a rewrite of the first directory alone must keep.
        Tool("tiffcp", {"-a", QString::fromStdString(second), tif});
        const std::string path = tif.toStdString();
        const std::string keysBefore = Tool("listgeo", {tif});
        const std::string pixelsBefore = Tool("gdalinfo", {"-checksum", tif});
        // Without this check two listings that both lack the keys would compare as equal.
        ASSERT_NE(keysBefore.find("ProjectedCSTypeGeoKey"), std::string::npos) << keysBefore;

        std::vector<RGBQUAD> palette(256, RGBQUAD {0, 0, 0, 0});
        palette[5] = RGBQUAD {200, 100, 50, 0}; // blue, green, red
        TestCanvas canvas;
        ASSERT_TRUE(canvas.SetImagePalette(path.c_str(), palette.data()));

        EXPECT_EQ(Tool("listgeo", {tif}), keysBefore);
        const std::string pixelsAfter = Tool("gdalinfo", {"-checksum", tif});
        // Cuts out the text from "Checksum=" to the end of its line. It is empty when there is
        // none, which is why the first comparison rules out an empty result.
        const auto checksum = [](const std::string& text) {
            const std::size_t at = text.find("Checksum=");
            return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
        };
        EXPECT_NE(checksum(pixelsBefore), "");
        EXPECT_EQ(checksum(pixelsAfter), checksum(pixelsBefore)) << "the samples are untouched";
        EXPECT_NE(pixelsAfter.find("Color Table"), std::string::npos) << pixelsAfter;
        // gdalinfo prints red, green, blue, alpha, so the entry given as blue 200, green 100, red
        // 50 reads 50,100,200,255.
        EXPECT_NE(pixelsAfter.find("    5: 50,100,200,255"), std::string::npos) << "sample 5 shows the new colour";
        EXPECT_NE(pixelsAfter.find("    6: 0,0,0,255"), std::string::npos);
        const std::string directories = Tool("tiffinfo", {tif});
        // The first and last match differ only if the heading occurs at least twice; one page, or
        // none, would make them equal.
        EXPECT_NE(directories.find("TIFF Directory at offset"), directories.rfind("TIFF Directory at offset"))
            << "the second page is still there";
        // The folder holds other pictures here, so only names beginning with .palette are looked
        // for.
        EXPECT_EQ(QDir(dir_.path()).entryList({".palette*"}, QDir::Files | QDir::Hidden), QStringList {});
    }

    // A TIFF without a colour table keeps every byte.
    const std::string rgb = Make("rgb.tif", {"-size", "3x3", "xc:green", "-depth", "8", "-type", "TrueColor"});
    QFile file(QString::fromStdString(rgb));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    std::vector<RGBQUAD> palette(256, RGBQUAD {1, 2, 3, 0});
    TestCanvas canvas;
    // Having no colour table to replace counts as success, unlike a file that cannot be read.
    EXPECT_TRUE(canvas.SetImagePalette(rgb.c_str(), palette.data()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// Hands out GDAL readers for ".ecw" and records the views asked of them.
class RecordingReader : public platform::RasterRegionReader {
public:
    // Owns the inner reader but only borrows the list, which must therefore outlive every reader
    // made with it.
    RecordingReader(std::unique_ptr<platform::RasterRegionReader> inner, std::vector<std::vector<int>>* views)
        : m_inner(std::move(inner))
        , m_views(views)
    {
    }
    int Width() const override { return m_inner->Width(); }
    int Height() const override { return m_inner->Height(); }
    int BandCount() const override { return m_inner->BandCount(); }
    bool SetView(const std::vector<int>& bands, int left, int top, int right, int bottom, int width,
                 int height) override
    {
        // Noted before the call is passed on, so a view that the inner reader refuses is recorded
        // as well. The order is band count, left, top, right, bottom, width, height.
        m_views->push_back({static_cast<int>(bands.size()), left, top, right, bottom, width, height});
        return m_inner->SetView(bands, left, top, right, bottom, width, height);
    }
    platform::RegionReadStatus ReadLineBgr(unsigned char* line) override { return m_inner->ReadLineBgr(line); }

private:
    std::unique_ptr<platform::RasterRegionReader> m_inner;
    std::vector<std::vector<int>>* m_views;
};

TEST_F(ImageCtrlTest, EcwFilesAreReadInTheShownWindowAtViewSize)
{
    std::vector<std::vector<int>> views;
    // The driver keeps a reference to views, so it must be gone before this test returns. A file
    // that GDAL cannot open gives a null reader, passed on as it is.
    platform::RegisterRasterRegionDriver("ecw", [&views](const std::string& path, std::string* error) {
        std::unique_ptr<platform::RasterRegionReader> reader = platform::OpenGdalRegionReader(path, error);
        return reader ? std::make_unique<RecordingReader>(std::move(reader), &views) : nullptr;
    });
    // Four stripes of 100 columns: red, blue, lime, yellow; a small copy of 20 x 20.
    const std::string large = Make("large.tif", {"-size", "100x400", "xc:red", "xc:blue", "xc:lime", "xc:yellow",
                                                 "+append", "-type", "TrueColor"});
    const std::string small = Halves("small.tif", 20, 20);
    // The content stays TIFF, which GDAL recognises by itself; only the extension sends the file
    // to the driver registered above.
    ASSERT_TRUE(QFile::rename(QString::fromStdString(large), dir_.filePath("large.ecw")));
    ASSERT_TRUE(QFile::rename(QString::fromStdString(small), dir_.filePath("small.ecw")));

    // Right and bottom of a view are inclusive: the small picture of 20 columns is asked for as 0
    // to 19, and at its own 20 x 20 rather than at the 100 x 100 pixels it fills. For the large
    // one, 400 columns over 200 units make 2 pixels per unit; canvas pixel 60 falls on column 120,
    // in the blue stripe.
    static const struct {
        const char* name;
        const char* file;
        double x1, y1, x2, y2;
        std::vector<int> view; // bands, window, size; empty: none asked
        double pixelsPerUnit;
        QRgb left, right; // at (10, 50) and (60, 50)
    } cases[] = {
        // The view shows the top-left quarter: 201 columns into 100 pixels.
        {"larger_than_the_view", "large.ecw", 0, 100, 200, -100, {3, 0, 0, 200, 200, 100, 100}, 2.0, kRed, kBlue},
        {"smaller_than_its_device_rectangle", "small.ecw", 0, 100, 100, 0, {3, 0, 0, 19, 19, 20, 20}, 0.2, kRed,
         kBlue},
        {"outside_the_view", "small.ecw", 200, 100, 300, 0, {}, 0.2, kWhite, kWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is shared by all cases, so views of the previous one have to go.
        views.clear();
        TestCanvas canvas;
        Prepare(canvas, true);
        const std::string path = Path(c.file);
        canvas.SetImage(path.c_str(), c.x1, c.y1, c.x2, c.y2, 0);
        // For ECW files the result is 0 even when the picture is drawn, so only the recorded views
        // and the pixels tell the cases apart.
        EXPECT_EQ(canvas.DrawImage(), 0);
        if (c.view.empty())
            EXPECT_TRUE(views.empty());
        else
            EXPECT_EQ(views, std::vector<std::vector<int>> {c.view});
        // The scale is set even for the picture outside the view, for which no reader was asked:
        // 20 columns over 100 units are 0.2.
        EXPECT_DOUBLE_EQ(canvas.PixelsPerUnitX, c.pixelsPerUnit);
        EXPECT_DOUBLE_EQ(canvas.PixelsPerUnitY, c.pixelsPerUnit);
        EXPECT_EQ(BufferPixel(canvas, 10, 50), c.left);
        EXPECT_EQ(BufferPixel(canvas, 60, 50), c.right);
        EXPECT_EQ(WindowPixel(canvas, 10, 50), c.left);
    }
    // An empty function replaces the driver, whose list is about to be destroyed; the test that
    // expects the missing ECW message also depends on this.
    platform::RegisterRasterRegionDriver("ecw", {});
}

TEST_F(ImageCtrlTest, PrintedImagesAreCutAtThePageOrigin)
{
    const std::string halves = Halves("halves.png", 10, 10);
    const QString pdf = dir_.filePath("page.pdf");
    {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setFullPage(true);
        printer.setResolution(72);
        printer.setPageSize(QPageSize(QSizeF(kSize, kSize), QPageSize::Point));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        DeviceContext paper(&printer);
        TestCanvas canvas;
        Prepare(canvas, false);
        canvas.SetOutputDC(&paper);
        // Half of the picture lies left of the page: only its blue half shows.
        canvas.SetImage(halves.c_str(), -50, 100, 50, 0, 0);
        EXPECT_EQ(canvas.DrawImage(), 1);
        // With paper as the output, the back buffer stays as Prepare left it.
        EXPECT_EQ(BufferPixel(canvas, 25, 50), kWhite);
        paper.EndPainting();
    }
    Tool("pdftoppm", {"-r", "72", "-png", "-singlefile", pdf, dir_.filePath("page")});
    const QImage page(dir_.filePath("page.png"));
    ASSERT_EQ(page.size(), QSize(kSize, kSize));
    // The renderer's colour handling may move a channel by a step or two.
    auto near = [](QRgb pixel, QRgb expected) {
        return std::abs(qRed(pixel) - qRed(expected)) < 8 && std::abs(qGreen(pixel) - qGreen(expected)) < 8
            && std::abs(qBlue(pixel) - qBlue(expected)) < 8;
    };
    // World x -50 to 0, the red half, is off the page; blue fills 0 to 50, so 5 and 45 are blue
    // and 55 is bare paper. Red at 5 would mean the picture was moved to the edge instead of cut.
    EXPECT_TRUE(near(page.pixel(5, 50), kBlue));
    EXPECT_TRUE(near(page.pixel(45, 50), kBlue));
    EXPECT_TRUE(near(page.pixel(55, 50), kWhite));
}

} // namespace

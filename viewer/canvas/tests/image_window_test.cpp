// A big picture decoded only where it shows draws the pixels the stretch
// of the whole picture draws there.
#include "viewer/canvas/image_ctrl.h"
#include "viewer/canvas/image_window.h"

#include "platform/testing/test_hooks.h"
#include "viewer/canvas/tests/independent_tools.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class TestCanvas : public CImageCtrl {
protected:
    void OnDraw(DeviceContext*) override {}
};

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPicture = 2100; // just past the size the window decoding serves

std::string Tool(const char* program, const QStringList& args)
{
    bool ok = false;
    QString error;
    const QByteArray out = testtools::RunCapture(program, args, &ok, &error);
    EXPECT_TRUE(ok) << program << ": " << error.toStdString();
    return out.toStdString();
}

// Neighbouring pixels differ, so a pixel picked one off shows.
void WritePpm(const QString& path, unsigned seed)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray("P6\n") + QByteArray::number(kPicture) + " " + QByteArray::number(kPicture) + "\n255\n");
    QByteArray row(kPicture * 3, 0);
    for (int y = 0; y < kPicture; ++y) {
        for (int x = 0; x < kPicture; ++x) {
            const unsigned h = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u) ^ seed;
            row[3 * x] = static_cast<char>(h & 0xFF);
            row[3 * x + 1] = static_cast<char>((h >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<char>(((x / 50 + y / 50) * 37) & 0xFF);
        }
        out.write(row);
    }
}

QImage Drawn(const std::function<void(TestCanvas&)>& draw)
{
    TestCanvas canvas;
    canvas.resize(kWidth, kHeight);
    EXPECT_TRUE(canvas.CreateBackBuffer(canvas.GetBackBufferDC(), RECT{0, 0, kWidth, kHeight}));
    canvas.GetBackBufferDC()->Painter()->fillRect(0, 0, kWidth, kHeight, Qt::white);
    draw(canvas);
    canvas.GetBackBufferDC()->EndPainting();
    return canvas.BackBuffer().convertToFormat(QImage::Format_RGB32);
}

int Differing(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return count;
}

// The whole picture decoded and stretched, as every draw did before.
QImage WholeStretch(const std::string& path, const QRect& dest, int directory = 0)
{
    return Drawn([&](TestCanvas& canvas) {
        EXPECT_EQ(canvas.DrawImageFilePart(canvas.GetBackBufferDC(), path.c_str(), dest.x(), dest.y(), dest.width(),
                                           dest.height(), 0, 0, kPicture, kPicture, directory),
                  TRUE);
    });
}

QImage Shown(const std::string& path, const QRect& dest, int directory = 0)
{
    return Drawn([&](TestCanvas& canvas) {
        EXPECT_EQ(canvas.DrawImageFile(canvas.GetBackBufferDC(), path.c_str(), dest.x(), dest.y(), dest.width(),
                                       dest.height(), directory),
                  TRUE);
    });
}

TEST(ImageWindow, VisiblePartDrawsAsTheWholePictureStretched)
{
    QTemporaryDir dir;
    const QString ppm = dir.filePath("p.ppm");
    WritePpm(ppm, 76);
    // The first band of the picture as indexes into a colour table.
    QFile vrt(dir.filePath("palette.vrt"));
    ASSERT_TRUE(vrt.open(QIODevice::WriteOnly));
    vrt.write(QString("<VRTDataset rasterXSize=\"%1\" rasterYSize=\"%1\"><VRTRasterBand dataType=\"Byte\" band=\"1\">"
                      "<ColorInterp>Palette</ColorInterp><ColorTable>")
                  .arg(kPicture)
                  .toUtf8());
    for (int i = 0; i < 256; ++i)
        vrt.write(QString("<Entry c1=\"%1\" c2=\"%2\" c3=\"%3\" c4=\"255\"/>")
                      .arg(i)
                      .arg(255 - i)
                      .arg(i * 7 % 256)
                      .toUtf8());
    vrt.write("</ColorTable><SimpleSource><SourceFilename relativeToVRT=\"1\">p.ppm</SourceFilename>"
              "<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>");
    vrt.close();
    // A small first page, so that a picture drawn from the wrong page shows.
    Tool("gdal_translate", {"-q", "-outsize", "64", "64", ppm, dir.filePath("small.tif")});
    static const struct {
        const char* name;
        const char* input;
        QStringList translate; // gdal_translate options
        int directory;         // > 0: the picture becomes that page, after small pages
    } files[] = {
        {"rgb_strips", "p.ppm", {}, 0},
        {"rgb_tiles", "p.ppm", {"-co", "TILED=YES"}, 0},
        {"grey", "p.ppm", {"-b", "1", "-colorinterp_1", "gray"}, 0},
        {"palette", "palette.vrt", {}, 0},
        {"compressed", "p.ppm",
         {"-co", "COMPRESS=DEFLATE", "-co", "TILED=YES", "-co", "BLOCKXSIZE=512", "-co", "BLOCKYSIZE=512"}, 0},
        {"rgb_planes", "p.ppm", {"-co", "INTERLEAVE=BAND"}, 0},
        {"rgb_planes_in_tiles", "p.ppm", {"-co", "INTERLEAVE=BAND", "-co", "TILED=YES"}, 0},
        {"lzw_strips_of_seven_rows", "p.ppm", {"-co", "COMPRESS=LZW", "-co", "PREDICTOR=2", "-co", "BLOCKYSIZE=7"}, 0},
        {"jpeg_ycbcr", "p.ppm", {"-co", "COMPRESS=JPEG", "-co", "PHOTOMETRIC=YCBCR"}, 0},
        {"jpeg_ycbcr_tiles", "p.ppm", {"-co", "COMPRESS=JPEG", "-co", "PHOTOMETRIC=YCBCR", "-co", "TILED=YES"}, 0},
        {"min_is_white", "p.ppm", {"-b", "1", "-co", "PHOTOMETRIC=MINISWHITE"}, 0},
        {"grey_16_bit_strips", "p.ppm", {"-b", "1", "-ot", "UInt16", "-scale", "0", "255", "0", "4000"}, 0},
        {"grey_16_bit_big_endian", "p.ppm",
         {"-b", "1", "-ot", "UInt16", "-scale", "0", "255", "0", "4000", "-co", "ENDIANNESS=BIG"}, 0},
        {"grey_signed_16_bit_strips", "p.ppm", {"-b", "1", "-ot", "Int16", "-scale", "0", "255", "-1000", "3000"}, 0},
        {"grey_float_strips", "p.ppm", {"-b", "1", "-ot", "Float32", "-scale", "0", "255", "-10", "4300"}, 0},
        {"grey_16_bit_and_alpha", "p.ppm",
         {"-b", "1", "-b", "2", "-ot", "UInt16", "-scale", "0", "255", "0", "4000", "-colorinterp_2", "alpha"}, 0},
        {"grey_16_bit_tiles", "p.ppm",
         {"-b", "1", "-ot", "UInt16", "-scale", "0", "255", "100", "9000", "-co", "TILED=YES"}, 0},
        {"rgb_16_bit", "p.ppm", {"-ot", "UInt16", "-scale", "0", "255", "300", "60000"}, 0},
        {"rgb_second_page", "p.ppm", {}, 1},
        {"palette_third_page", "palette.vrt", {}, 2},
        {"rgb_16_bit_second_page", "p.ppm", {"-ot", "UInt16", "-scale", "0", "255", "0", "65535"}, 1},
    };
    static const struct {
        const char* name;
        QRect dest;
    } views[] = {
        {"shrunk_whole", QRect(20, 10, 600, 450)},
        {"shrunk_past_the_corner", QRect(-300, -200, 900, 913)},
        {"zoomed_in", QRect(-5000, -7000, 21000, 21000)},
        {"zoomed_at_the_right_edge", QRect(-20500, 100, 21000, 21013)},
        {"one_to_one", QRect(-700, -900, kPicture, kPicture)},
        {"shrunk_past_the_left_edge", QRect(-300, 15, 900, 450)},
        {"shrunk_past_the_bottom", QRect(30, 200, 590, 2500)},
    };
    for (const auto& f : files) {
        const QString page = dir.filePath(QString(f.name) + "_page.tif");
        const std::string tif = dir.filePath(QString(f.name) + ".tif").toStdString();
        Tool("gdal_translate",
             QStringList{"-q"} + f.translate + QStringList{dir.filePath(f.input), f.directory > 0 ? page : QString::fromStdString(tif)});
        if (f.directory > 0) {
            QStringList pages;
            for (int d = 0; d < f.directory; ++d)
                pages << dir.filePath("small.tif");
            Tool("tiffcp", pages + QStringList{page, QString::fromStdString(tif)});
        }
        for (const auto& v : views) {
            const QRect visible = v.dest & QRect(0, 0, kWidth, kHeight);
            EXPECT_TRUE(canvas::ImageWindow::Decode(tif, f.directory, v.dest, visible).has_value())
                << f.name << " " << v.name << ": decoded only where it shows";
            const QImage whole = WholeStretch(tif, v.dest, f.directory);
            const QImage shown = Shown(tif, v.dest, f.directory);
            EXPECT_LE(Differing(whole, shown), kWidth * kHeight / 1000) << f.name << " " << v.name;
            EXPECT_GT(Differing(whole, Drawn([](TestCanvas&) {})), kWidth * kHeight / 10)
                << f.name << " " << v.name << ": the picture is drawn";
        }
    }
}

// A 16-bit picture of eight upright bands of one value each, at `size`
// pixels square; `peak` puts the value 4000 into its corner pixel alone.
void WriteBands(const QString& path, int size, int samples, bool peak)
{
    static const int kValues[8] = {0, 300, 1000, 1700, 2400, 3100, 3500, 3800};
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(samples == 3 ? "P6\n" : "P5\n") + QByteArray::number(size) + " " + QByteArray::number(size)
              + "\n65535\n");
    QByteArray row(size * samples * 2, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int value = peak && x == 0 && y == 0 ? 4000 : kValues[x * 8 / size];
            for (int c = 0; c < samples; ++c) {
                row[(x * samples + c) * 2] = static_cast<char>(value >> 8);
                row[(x * samples + c) * 2 + 1] = static_cast<char>(value & 0xFF);
            }
        }
        out.write(row);
    }
}

// One value shows as one grey whatever the layout of the file and the level
// of its pyramid drawn: grey by the fixed deep grey ramp, colour by the range
// of the full-resolution page (0 to its one peak of 4000), which the smaller
// page lacks.
TEST(ImageWindow, DeepPicturesShowAValueAlikeInEveryLayoutAndLevel)
{
    QTemporaryDir dir;
    static const int kValues[8] = {0, 300, 1000, 1700, 2400, 3100, 3500, 3800};
    static const struct {
        const char* name;
        int samples;
        QStringList layout; // gdal_translate options of both pages
        int (*level)(int value);
    } files[] = {
        {"grey_strips", 1, {}, [](int v) { return static_cast<int>(v * 0.06375); }},
        {"grey_tiles", 1, {"-co", "TILED=YES", "-co", "COMPRESS=DEFLATE"},
         [](int v) { return static_cast<int>(v * 0.06375); }},
        {"colour_strips", 3, {}, [](int v) { return static_cast<int>(std::lround(v * 255.0 / 4000)); }},
        {"colour_tiles", 3, {"-co", "TILED=YES"}, [](int v) { return static_cast<int>(std::lround(v * 255.0 / 4000)); }},
    };
    // Far: the half-size second page shrunk; middle: the full page shrunk;
    // near: the full page one to one.
    static const struct {
        const char* name;
        int directory;
        QRect dest;
    } views[] = {
        {"far", 1, QRect(0, 0, 600, 600)},
        {"middle", 0, QRect(0, 0, 600, 600)},
        {"near", 0, QRect(-700, -900, kPicture, kPicture)},
    };
    for (const auto& f : files) {
        const QString ext = f.samples == 3 ? ".ppm" : ".pgm";
        WriteBands(dir.filePath("full" + ext), kPicture, f.samples, true);
        WriteBands(dir.filePath("half" + ext), kPicture / 2, f.samples, false);
        Tool("gdal_translate", QStringList{"-q"} + f.layout + QStringList{dir.filePath("full" + ext), dir.filePath("full.tif")});
        Tool("gdal_translate", QStringList{"-q"} + f.layout + QStringList{dir.filePath("half" + ext), dir.filePath("half.tif")});
        const std::string tif = dir.filePath(QString(f.name) + ".tif").toStdString();
        Tool("tiffcp", {dir.filePath("full.tif"), dir.filePath("half.tif"), QString::fromStdString(tif)});
        for (const auto& v : views) {
            const QImage shown = Shown(tif, v.dest, v.directory);
            const int pageSize = v.directory == 0 ? kPicture : kPicture / 2;
            for (int band = 0; band < 8; ++band) {
                // The band's middle column in the device, where it shows.
                const double middle = (band + 0.5) * pageSize / 8;
                const int x = v.dest.x() + static_cast<int>(middle * v.dest.width() / pageSize);
                if (x < 0 || x >= kWidth)
                    continue;
                const int expected = f.level(kValues[band]);
                EXPECT_EQ(shown.pixel(x, kHeight / 2) & 0xFFFFFF, qRgb(expected, expected, expected) & 0xFFFFFF)
                    << f.name << " " << v.name << " value " << kValues[band];
            }
        }
    }
}

// Views that move over one picture draw, from the rows earlier views left
// behind, what the whole picture's stretch draws.
TEST(ImageWindow, PansAndZoomsDrawAsTheWholePictureStretched)
{
    QTemporaryDir dir;
    WritePpm(dir.filePath("p.ppm"), 41);
    static const struct {
        const char* name;
        QStringList translate;
    } files[] = {
        {"rgb_tiles", {"-co", "TILED=YES", "-co", "COMPRESS=DEFLATE"}},
        {"rgb_strips", {}},
        {"grey_16_bit_tiles", {"-b", "1", "-ot", "UInt16", "-scale", "0", "255", "0", "4000", "-co", "TILED=YES"}},
    };
    // Each view from the one before: right, left past where the first began,
    // down, up, a zoom in and back out.
    static const QRect views[] = {
        QRect(-200, -300, 1000, 1000), QRect(-350, -300, 1000, 1000), QRect(-40, -300, 1000, 1000),
        QRect(-40, -420, 1000, 1000),  QRect(-40, -100, 1000, 1000),  QRect(-900, -800, 2500, 2500),
        QRect(-210, -300, 1000, 1000),
    };
    for (const auto& f : files) {
        const std::string tif = dir.filePath(QString(f.name) + ".tif").toStdString();
        Tool("gdal_translate", QStringList{"-q"} + f.translate + QStringList{dir.filePath("p.ppm"), QString::fromStdString(tif)});
        for (const QRect& dest : views) {
            const QRect visible = dest & QRect(0, 0, kWidth, kHeight);
            EXPECT_TRUE(canvas::ImageWindow::Decode(tif, 0, dest, visible).has_value()) << f.name;
            EXPECT_LE(Differing(WholeStretch(tif, dest), Shown(tif, dest)), kWidth * kHeight / 1000)
                << f.name << " " << dest.x() << "," << dest.y() << " " << dest.width();
        }
    }
}

// A page past the last one is left to the whole-picture decoder, which
// reads the first page for it; the window must not decode another.
TEST(ImageWindow, PagePastTheLastIsLeftToTheWholeDecoding)
{
    QTemporaryDir dir;
    WritePpm(dir.filePath("p.ppm"), 3);
    const std::string tif = dir.filePath("p.tif").toStdString();
    Tool("gdal_translate", {"-q", dir.filePath("p.ppm"), QString::fromStdString(tif)});
    const QRect dest(-300, -200, 900, 913);
    EXPECT_FALSE(canvas::ImageWindow::Decode(tif, 1, dest, dest & QRect(0, 0, kWidth, kHeight)).has_value());
    EXPECT_EQ(Differing(Shown(tif, dest, 1), WholeStretch(tif, dest, 0)), 0);
}

TEST(ImageWindow, ChangedFileIsDecodedAgain)
{
    QTemporaryDir dir;
    const std::string tif = dir.filePath("p.tif").toStdString();
    const QRect dest(-1000, -1000, 4200, 4200);
    for (const unsigned seed : {1u, 2u}) {
        WritePpm(dir.filePath("p.ppm"), seed);
        Tool("gdal_translate", {"-q", dir.filePath("p.ppm"), QString::fromStdString(tif)});
        // A rewrite within the same second must not be mistaken for the old file.
        std::filesystem::last_write_time(tif, std::filesystem::file_time_type::clock::now()
                                                  + std::chrono::seconds(seed * 10));
        EXPECT_LE(Differing(Shown(tif, dest), WholeStretch(tif, dest)), kWidth * kHeight / 1000) << seed;
    }
}

// A small picture, which is kept decoded whole for the next draws, is
// decoded anew once the file is written again, even to the same size.
TEST(ImageWindow, RewrittenSmallPictureIsDecodedAgain)
{
    QTemporaryDir dir;
    const std::string tif = dir.filePath("small.tif").toStdString();
    const QRect dest(10, 20, 500, 400);
    for (const unsigned seed : {5u, 6u}) {
        WritePpm(dir.filePath("p.ppm"), seed);
        const QString fresh = dir.filePath(QString("fresh%1.tif").arg(seed));
        Tool("gdal_translate", {"-q", "-outsize", "300", "200", dir.filePath("p.ppm"), fresh});
        QFile::remove(QString::fromStdString(tif));
        ASSERT_TRUE(QFile::copy(fresh, QString::fromStdString(tif)));
        EXPECT_EQ(Differing(Shown(tif, dest), Shown(fresh.toStdString(), dest)), 0) << seed;
    }
}

// A big picture cut short is not drawn from what the window decoder makes
// of the missing strips and tiles: it declines, and the whole-picture
// decoder has its say.
TEST(ImageWindowDamaged, CutFilesAreDeclined)
{
    QTemporaryDir dir;
    WritePpm(dir.filePath("p.ppm"), 9);
    static const struct {
        const char* name;
        QStringList translate;
    } files[] = {
        {"rgb_strips", {}},
        {"rgb_tiles", {"-co", "TILED=YES"}},
        {"deflate_strips", {"-co", "COMPRESS=DEFLATE", "-co", "BLOCKYSIZE=16"}},
        {"lzw_tiles", {"-co", "COMPRESS=LZW", "-co", "TILED=YES"}},
        {"grey_16_bit", {"-b", "1", "-ot", "UInt16"}},
        {"planes", {"-co", "INTERLEAVE=BAND"}},
    };
    const QRect dest(20, 10, 600, 450);
    for (const auto& f : files) {
        const QString tif = dir.filePath(QString(f.name) + ".tif");
        Tool("gdal_translate", QStringList{"-q"} + f.translate + QStringList{dir.filePath("p.ppm"), tif});
        QFile file(tif);
        // The directory stays: gdal_translate writes it first.
        ASSERT_TRUE(file.resize(file.size() * 2 / 3)) << f.name;
        EXPECT_FALSE(canvas::ImageWindow::Decode(tif.toStdString(), 0, dest, dest).has_value()) << f.name;
        const platform::testing::ScriptedMessageBoxes boxes;
        Drawn([&](TestCanvas& canvas) {
            canvas.DrawImageFile(canvas.GetBackBufferDC(), tif.toUtf8().constData(), dest.x(), dest.y(), dest.width(),
                                 dest.height(), 0);
        });
    }
}

} // namespace

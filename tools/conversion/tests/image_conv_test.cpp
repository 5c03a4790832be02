/*
 * Checks the affine fit, the bilinear sampler and the world file reader directly, then runs whole
 * image conversions on small pictures built in a temporary folder. A conversion test writes a
 * source and usually a world file beside it, hands a reporter, a point transform and a key writer
 * to ImageConv, sets sourcePath and targetPath, and only then calls ConvertImage. The transforms
 * defined here are simple formulas, so the expected geometry can be worked out by hand. Results
 * are judged by return value, by the messages the reporter recorded and mostly by independent
 * tools: gdalinfo, gdalwarp, cs2cs and ImageMagick.
 */
#include "tools/conversion/image_conv.h"

#include "DibLib/dib_stream.h"
#include "DibLib/tiff_codec.h"
#include "tools/conversion/proj_point_transform.h"
#include "tools/conversion/tests/image_test_support.h"
#include "tools/raster/geotiff_epsg_keys.h"

#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using conversion::ImageConv;
using conversion::ImagePointTransform;
using conversion_test::RecordingReporter;
using conversion_test::ToolOutput;

// Same system and no datum step.
class Identity : public ImagePointTransform {
public:
    // Leaving both coordinates untouched is right in either direction, so the target grid falls on
    // the source grid and pixels can be compared exactly.
    void TransformPoint(double&, double&, int) override {}
    bool SourceIsGeographic() const override { return false; }
};

// Distances from a centre raised to a power: small pixels stay small while
// the extent grows, so the output size explodes.
class Power : public ImagePointTransform {
public:
    Power(double power, double cx, double cy) : p_(power), cx_(cx), cy_(cy) {}
    void TransformPoint(double& x, double& y, int direction) override
    {
        // A direction of zero or more maps source to target; a negative one undoes it with the
        // reciprocal exponent. With power 9, a distance of 2 becomes 512, and 512 to the power 1/9
        // is 2 again.
        const double p = direction >= 0 ? p_ : 1 / p_;
        // The power is taken of the absolute distance and the sign put back afterwards: std::pow
        // of a negative base with a fractional exponent such as 1/9 gives NaN, and an even power
        // would fold both sides of the centre onto one.
        auto move = [p](double v, double c) { return c + std::copysign(std::pow(std::fabs(v - c), p), v - c); };
        x = move(x, cx_);
        y = move(y, cy_);
    }
    bool SourceIsGeographic() const override { return false; }

private:
    double p_, cx_, cy_;
};

// y moves up by k (x - cx) squared.
class Bend : public ImagePointTransform {
public:
    Bend(double cx, double k) : cx_(cx), k_(k) {}
    void TransformPoint(double& x, double& y, int direction) override
    {
        // x is never changed, so both directions compute the same offset and subtracting it is the
        // inverse of adding it. With cx 30 and k 0.01, a point at x = 0 moves up by 9 and one at x
        // = 30 stays put.
        y += (direction >= 0 ? 1 : -1) * k_ * (x - cx_) * (x - cx_);
    }
    bool SourceIsGeographic() const override { return false; }

private:
    double cx_, k_;
};

struct Files {
    // QTemporaryDir deletes the folder with its contents when it is destroyed, so fixtures last as
    // long as this object and tests cannot see each other's files.
    QTemporaryDir dir;
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
};

void WriteText(const std::string& path, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // tool started next reads the complete file. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadAll(const std::string& path)
{
    // A file that cannot be opened yields an empty string, not an error, so a deleted target also
    // fails a comparison with its old text.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FitAffineTransform, ReproducesFourAffinePairs)
{
    static const struct {
        const char* name;
        // Order of the coefficients: X = a0 x + a1 y + a4 and Y = a2 x + a3 y + a5, so the two
        // offsets come last.
        double a[6];
    } cases[] = {
        {"identity", {1, 0, 0, 1, 0, 0}},
        {"pixel_to_plane", {2.5, 0, 0, -2.5, -12000, -34000}},
        {"rotated_and_sheared", {0.8, -0.3, 0.25, 1.2, 139.7, 35.6}},
        {"degrees_per_pixel", {1.0 / 3600, 0, 0, 1.0 / 3600, 140.0, 36.0}},
    };
    const double x[4] = {0, 0, 999, 999};
    const double y[4] = {499, 0, 0, 499};
    for (const auto& c : cases) {
        double X[4], Y[4];
        for (int k = 0; k < 4; ++k) {
            // The targets are computed from the known coefficients, so the fit has an exact
            // answer. For pixel_to_plane the corner (999, 0) goes to 2.5 * 999 - 12000 = -9502.5
            // and -34000.
            X[k] = c.a[0] * x[k] + c.a[1] * y[k] + c.a[4];
            Y[k] = c.a[2] * x[k] + c.a[3] * y[k] + c.a[5];
        }
        const conversion::AffineCoefficients fit = conversion::FitAffineTransform(x, y, X, Y);
        // The tolerance grows with the coefficient: offsets such as -34000 lose absolute precision
        // in a double, while 1/3600 still has to match to about 1e-9.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(fit.a[i], c.a[i], 1e-9 * (1 + std::fabs(c.a[i]))) << c.name << " a" << i;
        // The inverse must bring the third target point back to its pixel (999, 0), which also
        // shows that Apply and the fit agree on the coefficient order.
        const conversion::AffineCoefficients back = fit.Inverted();
        double u, v;
        back.Apply(X[2], Y[2], u, v);
        EXPECT_NEAR(u, x[2], 1e-6) << c.name;
        EXPECT_NEAR(v, y[2], 1e-6) << c.name;
    }
}

TEST(BilinearSample, InterpolatesRoundsAndClamps)
{
    // Two rows of two BGR pixels, stride 8 (padded); red carries the values.
    static const struct {
        const char* name;
        BYTE ll, lr, ul, ur;
        double fx, fy;
        // Expected result of weighting the four corners by fx and fy. The first case is (0 + 255 +
        // 255 + 255) / 4 = 191.25, giving 191; the low extrapolation is 1.5 * 0 - 0.5 * 255 =
        // -127.5, which has to stop at 0 and not wrap round in a byte.
        int red;
    } cases[] = {
        {"centre_of_0_255_255_255", 0, 255, 255, 255, 0.5, 0.5, 191},
        {"corner_is_the_pixel", 17, 200, 30, 40, 0.0, 0.0, 17},
        {"half_rounds_away_from_zero", 0, 1, 0, 1, 0.5, 0.0, 1},
        {"extrapolation_clamped_low", 0, 255, 0, 255, -0.5, 0.0, 0},
        {"extrapolation_clamped_high", 0, 255, 0, 255, 1.5, 0.0, 255},
    };
    for (const auto& c : cases) {
        BYTE bits[16] = {};
        // Red is the third byte of a BGR pixel, so the lower row has it at offsets 2 and 5 and the
        // upper row, one stride further, at 10 and 13.
        bits[2] = c.ll;
        bits[5] = c.lr;
        bits[8 + 2] = c.ul;
        bits[8 + 5] = c.ur;
        EXPECT_EQ(conversion::BilinearSampleR(bits, 0, 0, c.fx, c.fy, 8), c.red) << c.name;
        // Blue was left at zero in the four pixels, so a sampler that picks the wrong channel
        // offset shows up here.
        EXPECT_EQ(conversion::BilinearSampleB(bits, 0, 0, c.fx, c.fy, 8), 0) << c.name;
    }
}

TEST(ImageConvWorldFile, PlacesSourcesByWorldFileOrGeoTiffTie)
{
    Files f;
    const std::string ppm = f.Path("p.ppm");
    conversion_test::WritePpm(ppm, 20, 10, conversion_test::SmoothColour);
    struct Case {
        const char* name;
        QStringList translate; // gdal_translate arguments before the files
        // Null means the position comes from the tags gdal_translate writes. Otherwise a world
        // file with this ending is put beside a TIFF that was given no position.
        const char* worldEnding;
    };
    const Case cases[] = {
        {"area_tie", {"-a_srs", "EPSG:6677", "-a_ullr", "-12000", "-34000", "-10000", "-35000"}, nullptr},
        {"point_tie", {"-a_srs", "EPSG:6677", "-a_ullr", "-12000", "-34000", "-10000", "-35000", "-mo", "AREA_OR_POINT=Point"}, nullptr},
        {"jgw_beside_tif", {}, "jgw"},
    };
    for (const Case& c : cases) {
        const std::string tif = f.Path(c.name) + ".tif";
        QStringList args = c.translate;
        args << "-q" << QString::fromStdString(ppm) << QString::fromStdString(tif);
        ToolOutput("gdal_translate", args);
        std::vector<double> expected;
        if (c.worldEnding) {
            // A world file gives the centre of the upper left pixel, while the bounds are outer
            // edges. Half a pixel of 10 is taken off: left 505 - 5 = 500, top 995 + 5 = 1000, then
            // 20 columns and 10 rows lead to right 700 and bottom 900.
            WriteText(tif.substr(0, tif.size() - 3) + c.worldEnding, "10\n0\n0\n-10\n505\n995\n");
            expected = {500, 1000, 700, 900};
        } else {
            // Both tie kinds describe the same rectangle, but a point tie refers to a pixel
            // centre. Pixels are 100 m wide here, so mixing the two up would be off by 50 m, far
            // beyond the tolerance.
            expected = conversion_test::GdalBounds(conversion_test::GdalInfo(tif));
        }
        double l, t, r, b;
        ASSERT_TRUE(ImageConv::ReadWorldFile(tif, 20, 10, l, t, r, b)) << c.name;
        EXPECT_NEAR(l, expected[0], 1e-9) << c.name;
        EXPECT_NEAR(t, expected[1], 1e-9) << c.name;
        EXPECT_NEAR(r, expected[2], 1e-9) << c.name;
        EXPECT_NEAR(b, expected[3], 1e-9) << c.name;
    }
    double l, t, r, b;
    // With neither a picture nor a world file under that name, the reader has to report failure
    // through its return value.
    EXPECT_FALSE(ImageConv::ReadWorldFile(f.Path("none.png"), 20, 10, l, t, r, b));
}

class ImageConvTest : public ::testing::Test {
protected:
    // A 24-bit PNG with a world file, 40 x 30 pixels of 2 m on zone IX.
    std::string MakePngWithWorld(const char* name)
    {
        // Each call overwrites the same src.ppm; what stays distinct is the PNG and its world
        // file, both named after the argument.
        const std::string ppm = files_.Path("src.ppm");
        conversion_test::WritePpm(ppm, 40, 30, conversion_test::SmoothColour);
        const std::string png = files_.Path(name);
        ToolOutput("convert", {QString::fromStdString(ppm), QString::fromStdString(png)});
        // The centre (-11999, -34001) of a 2 m pixel puts the upper left corner at (-12000,
        // -34000), and 40 x 30 pixels end at (-11920, -34060). Later checks rely on these edges.
        WriteText(png.substr(0, png.size() - 3) + "pgw", "2\n0\n0\n-2\n-11999\n-34001\n");
        return png;
    }

    Files files_;
    raster::EpsgKeyWriter keys_{6677, raster::EpsgKeyTable::WithoutMercator};
};

TEST_F(ImageConvTest, SameSystemRepeatsEverySourcePixelInPlace)
{
    const std::string png = MakePngWithWorld("same.png");
    const std::string out = files_.Path("out.tif");
    RecordingReporter reporter;
    Identity identity;
    ImageConv conv(reporter, identity, keys_, {1002, 1017});
    conv.sourcePath = png;
    conv.targetPath = out;
    ASSERT_EQ(conv.ConvertImage(), 1) << reporter.messages.join('|').toStdString();
    EXPECT_TRUE(reporter.messages.isEmpty());

    const QJsonObject info = conversion_test::GdalInfo(out);
    const QJsonArray size = info["size"].toArray();
    const int w = size[0].toInt();
    const int h = size[1].toInt();
    // The output may be one column or row short of the source, so the real size is read back and
    // used in the checks below.
    EXPECT_GE(w, 39);
    EXPECT_LE(w, 40);
    EXPECT_GE(h, 29);
    EXPECT_LE(h, 30);
    const std::vector<double> bounds = conversion_test::GdalBounds(info);
    EXPECT_NEAR(bounds[0], -12000, 1e-6);
    EXPECT_NEAR(bounds[1], -34000, 1e-6);
    // The right and bottom edges follow from the size found, which pins the pixel at exactly 2 m:
    // 40 columns end at -11920, 39 at -11922.
    EXPECT_NEAR(bounds[2], -12000 + 2.0 * w, 1e-6);
    EXPECT_NEAR(bounds[3], -34000 - 2.0 * h, 1e-6);

    const std::string cut = files_.Path("cut.png");
    // The source is cut to the output's size from the upper left corner, since the comparison
    // needs equal sizes; +repage drops the crop offset that would otherwise stay in the picture.
    ToolOutput("convert", {QString::fromStdString(png), "-crop", QStringLiteral("%1x%2+0+0").arg(w).arg(h), "+repage",
                        QString::fromStdString(cut)});
    // AE counts the pixels that differ, so zero means an exact copy with no resampling blur.
    EXPECT_EQ(conversion_test::CompareMetric("AE", cut, out), 0);
    EXPECT_EQ(reporter.positions.back().second, 100);
}

TEST_F(ImageConvTest, OwnOutputReadsBackWithoutAHalfPixelShift)
{
    const std::string png = MakePngWithWorld("first.png");
    const std::string first = files_.Path("first.tif");
    const std::string second = files_.Path("second.tif");
    RecordingReporter reporter;
    Identity identity;
    ImageConv a(reporter, identity, keys_);
    a.sourcePath = png;
    a.targetPath = first;
    ASSERT_EQ(a.ConvertImage(), 1);
    ImageConv b(reporter, identity, keys_);
    // The second pass reads what the first one wrote. Treating an edge as a centre, or the
    // reverse, would move the picture by half a pixel, 1 m here, against a tolerance of 1e-6.
    b.sourcePath = first;
    b.targetPath = second;
    ASSERT_EQ(b.ConvertImage(), 1);
    const std::vector<double> one = conversion_test::GdalBounds(conversion_test::GdalInfo(first));
    const std::vector<double> two = conversion_test::GdalBounds(conversion_test::GdalInfo(second));
    EXPECT_NEAR(two[0], one[0], 1e-6);
    EXPECT_NEAR(two[1], one[1], 1e-6);
    EXPECT_EQ(conversion_test::CompareMetric("AE", first, second), 0);
}

TEST_F(ImageConvTest, PixelsNoSourcePixelReachesAreZero)
{
    // All-white source bent upwards in its middle: the inner box of the
    // corners reaches above the picture's bent top edge.
    const std::string ppm = files_.Path("white.ppm");
    conversion_test::WritePpm(ppm, 60, 60, [](int, int) { return std::array<std::uint8_t, 3>{255, 255, 255}; });
    const std::string png = files_.Path("white.png");
    ToolOutput("convert", {QString::fromStdString(ppm), QString::fromStdString(png)});
    // Places the 60 x 60 picture on x 0 to 60 and y 0 to 60, so that x = 30, the centre of the
    // bend, is its middle column.
    WriteText(files_.Path("white.pgw"), "1\n0\n0\n-1\n0.5\n59.5\n");
    RecordingReporter reporter;
    // The corners are 30 away from the centre and rise by 0.01 * 30 * 30 = 9, while the middle
    // column stays. The box of the corners therefore has its top at 69, but the picture in the
    // middle ends at 60, leaving a gap there.
    Bend bend(30, 0.01);
    ImageConv conv(reporter, bend, keys_);
    conv.sourcePath = png;
    conv.targetPath = files_.Path("turned.tif");
    ASSERT_EQ(conv.ConvertImage(), 1);
    DibStream out;
    ASSERT_TRUE(ReadTiffDib(conv.targetPath.c_str(), &out, nullptr, 0, 0));
    // Rows 0 and 1 of the middle column lie in that gap. The centre row, near y = 39, falls inside
    // the picture and must still be white, so an entirely black output cannot pass.
    const BYTE* corner = out.GetPixelAddress(out.GetWidth() / 2, 0);
    const BYTE* second = out.GetPixelAddress(out.GetWidth() / 2, 1);
    const BYTE* centre = out.GetPixelAddress(out.GetWidth() / 2, out.GetAbsHeight() / 2);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
    EXPECT_EQ(second[0] + second[1] + second[2], 0);
    EXPECT_EQ(centre[0], 255);
}

TEST_F(ImageConvTest, RefusedInputsKeepTheOldTarget)
{
    const std::string target = files_.Path("old.tif");
    WriteText(target, "old target");
    const std::string png16 = files_.Path("pal16.png");
    ToolOutput("convert", {"-size", "16x16", "gradient:red-blue", "-colors", "16", "-define", "png:bit-depth=8",
                        "-define", "png:color-type=3", "PNG8:" + QString::fromStdString(png16)});
    // The palette picture gets a valid world file, so that its colour count is what gets it
    // refused and not a missing position.
    WriteText(files_.Path("pal16.pgw"), "1\n0\n0\n-1\n0.5\n15.5\n");
    const std::string good = MakePngWithWorld("good.png");
    const std::string noWorld = files_.Path("noworld.png");
    // Copies the PNG without its world file, which leaves a source that is readable but has no
    // position.
    std::filesystem::copy_file(good, noWorld);
    const std::string text = files_.Path("a.txt");
    WriteText(text, "x");

    struct Case {
        const char* name;
        std::string source;
        std::string target;
        // Replies handed to the reporter's questions in order, needed where the existing target
        // leads to the overwrite question. Once they run out the reporter answers IDOK.
        std::deque<int> answers;
        const char* message; // nullptr: none; else the end of the last message
        // An exponent of 1 leaves points where they are, so cases that don't set it cannot fail
        // because of the transform.
        double power = 1;
    };
    const Case cases[] = {
        {"missing_source", files_.Path("missing.png"), target, {}, nullptr},
        {"not_an_image_ending", text, target, {}, "は対応していない形式のファイルです。"},
        {"sixteen_colours", png16, target, {IDYES}, "の画像が変換できません。"},
        {"no_world_file", noWorld, target, {IDYES}, "のワールドファイル（座標位置情報）が読めません。"},
        {"overwrite_declined", good, target, {IDNO}, "既存ファイルがあります、上書きしますか。"},
        {"unwritable_folder", good, files_.Path("old.tif/inside.tif"), {}, "が作成できません。"},
        {"size_no_tiff_holds", good, target, {IDYES}, "変換後の画像の幅と高さが計算できません。", 9},
    };
    for (const Case& c : cases) {
        RecordingReporter reporter(c.answers);
        // This centre is the middle of one source pixel, whose edges lie 1 m away and stay there,
        // as 1 to the power 9 is 1. The left and right edges, 41 m and 39 m away, go out to about
        // 3.3e14 and 2.1e14, so at 2 m a pixel the width would be near 2.7e14 pixels.
        Power transform(c.power, -11959, -34031);
        ImageConv conv(reporter, transform, keys_);
        conv.sourcePath = c.source;
        conv.targetPath = c.target;
        EXPECT_EQ(conv.ConvertImage(), 0) << c.name;
        // value() returns an empty string for an index out of range, so a run without messages
        // fails the check where operator[] with -1 would be invalid.
        if (c.message)
            EXPECT_TRUE(reporter.messages.value(reporter.messages.size() - 1).endsWith(QString::fromUtf8(c.message)))
                << c.name << ": " << reporter.messages.value(reporter.messages.size() - 1).toStdString();
        else
            EXPECT_TRUE(reporter.messages.isEmpty()) << c.name;
        // Checked after each case, also the one with another target: there old.tif is used as a
        // folder name and must survive as a file.
        EXPECT_EQ(ReadAll(target), "old target") << c.name;
    }
    // The expected value equals the actual one except for the ending .part, where it is empty; the
    // check therefore fails for leftover .part files and passes for other entries.
    for (const auto& entry : std::filesystem::directory_iterator(files_.dir.path().toStdString()))
        EXPECT_EQ(entry.path().extension(), entry.path().extension() == ".part" ? "" : entry.path().extension())
            << "temporary file left: " << entry.path();
}

// Elevation models hold values, not pixels: refused by the file's own
// samples before the target or its folder is made, while a one-band byte
// picture still converts.
TEST_F(ImageConvTest, ElevationModelsAreRefusedBeforeAnythingIsWritten)
{
    static const struct {
        const char* name;
        const char* type;
        bool refused;
    } cases[] = {
        {"int16_with_nodata", "Int16", true},
        {"float32_with_nodata", "Float32", true},
        {"uint16_with_nodata", "UInt16", true},
        {"byte_grey", "Byte", false},
    };
    for (const auto& c : cases) {
        const std::string source = conversion_test::MakeOneBandTiff(
            files_.Path((std::string(c.name) + ".tif").c_str()), c.type, {"-12000", "-34000", "-11940", "-34040"},
            "EPSG:6677");
        const std::string folder = files_.Path(c.name);
        // The folder does not exist yet. The accepted byte picture shows that the conversion
        // creates it, and for the refused ones its absence shows that nothing was prepared on
        // disk.
        const std::string target = folder + "/out.tif";
        RecordingReporter reporter({IDYES});
        Identity identity;
        ImageConv conv(reporter, identity, keys_);
        conv.sourcePath = source;
        conv.targetPath = target;
        const int result = conv.ConvertImage();
        if (!c.refused) {
            EXPECT_EQ(result, 1) << c.name << ": " << reporter.messages.join('|').toStdString();
            EXPECT_EQ(conversion_test::GdalInfo(target)["bands"].toArray().size(), 1) << c.name;
            continue;
        }
        EXPECT_EQ(result, 0) << c.name;
        // Comparing the whole list requires exactly one message, so an additional question or a
        // second error would fail too.
        EXPECT_EQ(reporter.messages, QStringList{QStringLiteral("「%1」\n8色或いは24色画像しか対応しておりません。")
                                                     .arg(QString::fromStdString(source))})
            << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder)) << c.name;
    }
}

TEST_F(ImageConvTest, FullPaletteConvertsAndKeepsItsColours)
{
    DibStream source;
    ASSERT_TRUE(source.Create(64, 48, 8));
    RGBQUAD* colours = source.GetColors();
    for (int k = 0; k < 256; ++k)
        colours[k] = RGBQUAD{BYTE(k * 7 % 256), BYTE(255 - k), BYTE(k * 13 % 256), 0};
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            *source.GetPixelAddress(x, y) = static_cast<BYTE>((x * 4 + y) % 256);
    const std::string tif = files_.Path("pal256.tif");
    ASSERT_TRUE(WriteTiffDib(tif.c_str(), &source, nullptr, 0));
    WriteText(files_.Path("pal256.tfw"), "1\n0\n0\n-1\n0.5\n47.5\n");

    RecordingReporter reporter;
    Identity identity;
    ImageConv conv(reporter, identity, keys_);
    conv.sourcePath = tif;
    conv.targetPath = files_.Path("pal.tif");
    ASSERT_EQ(conv.ConvertImage(), 1) << reporter.messages.join('|').toStdString();
    const QJsonObject info = conversion_test::GdalInfo(conv.targetPath);
    EXPECT_EQ(info["bands"].toArray()[0].toObject()["colorInterpretation"].toString(), "Palette");
    const int w = info["size"].toArray()[0].toInt();
    const int h = info["size"].toArray()[1].toInt();
    const QString cut = files_.dir.filePath("palcut.png");
    // PNG24 stores plain RGB, so the comparison is about the colours and not about which index
    // stands for them.
    ToolOutput("convert", {QString::fromStdString(tif), "-crop", QStringLiteral("%1x%2+0+0").arg(w).arg(h), "+repage",
                        "PNG24:" + cut});
    EXPECT_EQ(conversion_test::CompareMetric("AE", cut.toStdString(), conv.targetPath), 0);
}

TEST_F(ImageConvTest, CancelLeavesRowsMissingButGeoreferenceAndKeys)
{
    const std::string png = MakePngWithWorld("cancel.png");
    RecordingReporter reporter;
    // The reporter switches its run state to cancel from inside SetPos once the position is 50 or
    // more, so the request arrives in the middle of the run.
    reporter.cancelAtPercent = 50;
    Identity identity;
    ImageConv conv(reporter, identity, keys_, {1002, 1017});
    conv.sourcePath = png;
    conv.targetPath = files_.Path("cancel.tif");
    // A cancelled run also returns 1, so the return value alone doesn't tell a complete picture
    // from a partial one.
    EXPECT_EQ(conv.ConvertImage(), 1);
    const QJsonObject info = conversion_test::GdalInfo(conv.targetPath);
    EXPECT_TRUE(info["coordinateSystem"].toObject()["wkt"].toString().contains("6677"));
    EXPECT_NEAR(conversion_test::GdalBounds(info)[0], -12000, 1e-6);
    // The last position is still 50: progress must stop at the cancel and not jump to 100 at the
    // end.
    EXPECT_EQ(reporter.positions.back().second, 50);

    // Cancelled before the first row: nothing to keep.
    RecordingReporter early;
    // Set before ConvertImage is called, so the run finds the cancel before it has written a row.
    // It still returns 1, but leaves no target file.
    early.runState = toolcommon::kRunStateCancel;
    ImageConv none(early, identity, keys_);
    none.sourcePath = png;
    none.targetPath = files_.Path("none.tif");
    EXPECT_EQ(none.ConvertImage(), 1);
    EXPECT_FALSE(std::filesystem::exists(none.targetPath));
}

TEST_F(ImageConvTest, GeographicToPlaneMatchesIndependentTools)
{
    const std::string ppm = files_.Path("geo.ppm");
    conversion_test::WritePpm(ppm, 120, 100, conversion_test::SmoothColour);
    const std::string src = files_.Path("geo.tif");
    // 120 x 100 pixels over 0.12 by 0.10 degrees make 0.001 degree per pixel.
    ToolOutput("gdal_translate", {"-q", "-a_srs", "EPSG:4612", "-a_ullr", "139.70", "35.80", "139.82", "35.70",
                               QString::fromStdString(ppm), QString::fromStdString(src)});
    const std::string out = files_.Path("plane.tif");
    RecordingReporter reporter;
    conversion::ProjPointTransform transform(
        "", "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs");
    // This target is EPSG:2451, so the fixture's keys_ for 6677 would label the output with the
    // wrong system.
    raster::EpsgKeyWriter keys(2451, raster::EpsgKeyTable::WithoutMercator);
    ImageConv conv(reporter, transform, keys);
    conv.sourcePath = src;
    conv.targetPath = out;
    ASSERT_EQ(conv.ConvertImage(), 1) << reporter.messages.join('|').toStdString();

    const QJsonObject info = conversion_test::GdalInfo(out);
    EXPECT_TRUE(info["coordinateSystem"].toObject()["wkt"].toString().contains("ID[\"EPSG\",2451]"));
    // The inner box of the corners as cs2cs moves them (it prints northing, easting).
    const QByteArray corners = ToolOutput("cs2cs", {"-f", "%.6f", "EPSG:4612", "EPSG:2451"},
                                          {.input = "35.80 139.70\n35.80 139.82\n35.70 139.82\n35.70 139.70\n"});
    std::vector<double> n, e;
    for (const QByteArray& line : corners.split('\n')) {
        const QList<QByteArray> v = line.simplified().split(' ');
        // The output ends with a newline, so the split leaves an empty last piece, which is
        // skipped here; the assertion below then confirms four corners.
        if (v.size() >= 2) {
            n.push_back(v[0].toDouble());
            e.push_back(v[1].toDouble());
        }
    }
    ASSERT_EQ(n.size(), 4u);
    // Corners run clockwise from the upper left: 0 and 3 are the left side, 1 and 2 the right. The
    // sides are no longer upright on the plane, so the inner box takes the larger left, the
    // smaller right, the smaller top and the larger bottom.
    const double left = std::max(e[0], e[3]);
    const double right = std::min(e[1], e[2]);
    const double top = std::min(n[0], n[1]);
    const double bottom = std::max(n[2], n[3]);
    const std::vector<double> bounds = conversion_test::GdalBounds(info);
    EXPECT_NEAR(bounds[0], left, 0.01);
    EXPECT_NEAR(bounds[1], top, 0.01);
    EXPECT_NEAR(bounds[2], right, 0.01);
    EXPECT_NEAR(bounds[3], bottom, 0.01);

    const QJsonArray size = info["size"].toArray();
    const std::string warped = files_.Path("warped.tif");
    // An error threshold of 0 makes gdalwarp transform each pixel exactly instead of
    // interpolating. -te wants left, bottom, right, top, hence the indices 0, 3, 2, 1, and -ts
    // forces the same size so that both pictures share one grid.
    ToolOutput("gdalwarp", {"-q", "-et", "0", "-r", "bilinear", "-t_srs", "EPSG:2451", "-te",
                         QString::number(bounds[0], 'f', 6), QString::number(bounds[3], 'f', 6),
                         QString::number(bounds[2], 'f', 6), QString::number(bounds[1], 'f', 6), "-ts",
                         QString::number(size[0].toInt()), QString::number(size[1].toInt()),
                         QString::fromStdString(src), QString::fromStdString(warped)});
    const std::string ours = files_.Path("ours.png");
    const std::string theirs = files_.Path("theirs.png");
    // The outermost pixels depend on each tool's edge rule; compare inside.
    const QString inner = QStringLiteral("%1x%2+2+2").arg(size[0].toInt() - 4).arg(size[1].toInt() - 4);
    ToolOutput("convert", {QString::fromStdString(out), "-crop", inner, "+repage", QString::fromStdString(ours)});
    ToolOutput("convert", {QString::fromStdString(warped), "-crop", inner, "+repage", QString::fromStdString(theirs)});
    // The metric is on a 16-bit scale, where one 8-bit level is 257, so 300 allows an average
    // deviation of a little over one level.
    EXPECT_LT(conversion_test::CompareMetric("RMSE", ours, theirs), 300.0) << "of 65535";
}

} // namespace

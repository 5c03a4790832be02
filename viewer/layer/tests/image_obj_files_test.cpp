/*
 * Tests the static file helpers of CImageObj: reading a picture's size, cropping, resizing and
 * splitting off a file name. ImageMagick makes the source pictures and describes the results, so
 * the helpers are measured against an independent program. Each test works in its own temporary
 * folder, and files whose content matters byte by byte are written by hand. Refused calls are also
 * checked for what they leave behind: untouched output values, no target file, and the expected
 * message.
 */
#include "viewer/layer/image_obj.h"

#include "platform/testing/test_hooks.h"
#include "viewer/canvas/tests/independent_tools.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ImageFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

    // ImageMagick makes the pictures and judges the results.
    QString Magick(const char* program, const QStringList& args) const
    {
        // A tool that is missing or fails is recorded as a test failure with its error text, and
        // the test goes on.
        bool ok = false;
        QString error;
        const QByteArray out = testtools::RunCapture(program, args, &ok, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return QString::fromUtf8(out).trimmed();
    }
    std::string Make(const char* name, const QStringList& drawing)
    {
        Magick("convert", drawing + QStringList{dir_.filePath(name)});
        return Path(name);
    }
    // Format, size and two pixels of a file, as ImageMagick reads it.
    std::string Describe(const std::string& path) const
    {
        // The pixels (0,0) and (19,9) are the opposite corners of a 20 x 10 picture, the size the
        // crop test produces.
        return Magick("identify", {"-format", "%m %wx%h %[pixel:p{0,0}] %[pixel:p{19,9}]",
                                   QString::fromStdString(path)})
            .toStdString();
    }

    QTemporaryDir dir_;
};

TEST_F(ImageFilesTest, SizeByTheFilesType)
{
    // TrueColor keeps ImageMagick from storing the single colour as a palette, which the 24-bit
    // check on the bitmap relies on.
    const QStringList picture{"-size", "30x20", "xc:#102030", "-type", "TrueColor"};
    static const struct {
        const char* name;
        const char* file;
        int width, height;
    } cases[] = {
        {"png", "a.png", 30, 20}, {"tiff", "a.tif", 30, 20},   {"jpeg", "a.jpg", 30, 20},
        {"gif", "a.gif", 30, 20}, {"bitmap", "a.bmp", 30, 20}, {"upper_case", "b.PNG", 30, 20},
        {"long_jpeg_extension", "c.jpeg", 30, 20},
    };
    for (const auto& c : cases) {
        const std::string path = Make(c.file, picture);
        int width = 0, height = 0, bits = 0;
        ASSERT_TRUE(CImageObj::GetImageFileSize(path, &width, &height, &bits)) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
    int width = 0, height = 0, bits = 0;
    ASSERT_TRUE(CImageObj::GetImageFileSize(Path("a.bmp"), &width, &height, &bits));
    EXPECT_EQ(bits, 24);

    // A top-down bitmap stores its height negative.
    QByteArray bmp(54, '\0');
    // The file is a bare header of 14 + 40 = 54 bytes with no pixels, so the size has to come from
    // the header fields alone.
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Stores the value low byte first, as bitmap headers require; -5 becomes FB FF FF FF.
    const auto put32 = [&bmp](int at, qint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(14, 40);
    put32(18, 7);
    // The sign only tells the row order, so the reported height must be 5.
    put32(22, -5);
    bmp[28] = 8;
    QFile file(dir_.filePath("top.bmp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bmp);
    file.close();
    ASSERT_TRUE(CImageObj::GetImageFileSize(Path("top.bmp"), &width, &height, &bits));
    EXPECT_EQ(std::vector<int>({width, height, bits}), std::vector<int>({7, 5, 8}));

    // The -1 values are markers: if a failed call wrote to its outputs, the check at the end of
    // the test would notice.
    width = height = bits = -1;
    Make("a.ppm", picture);
    EXPECT_FALSE(CImageObj::GetImageFileSize(Path("a.ppm"), &width, &height, &bits)); // no probe for that type
    EXPECT_FALSE(CImageObj::GetImageFileSize(Path("missing.png"), &width, &height, &bits));
    // PNG content under a .bmp name shows that the extension picks the reader but the content must
    // still match.
    QFile::copy(dir_.filePath("a.png"), dir_.filePath("fake.bmp"));
    EXPECT_FALSE(CImageObj::GetImageFileSize(Path("fake.bmp"), &width, &height, &bits));
    EXPECT_EQ(width, -1);
}

// The message must name the file, Japanese characters included, and the call must return false
// without a second box.
TEST_F(ImageFilesTest, AnEcwFileThatCannotBeOpenedIsReported)
{
    QFile file(dir_.filePath("地図.ecw"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an ecw file");
    file.close();
    platform::testing::ScriptedMessageBoxes boxes;
    int width = 0, height = 0, bands = 0;
    EXPECT_FALSE(CImageObj::GetImageFileSize(Path("地図.ecw"), &width, &height, &bands));
    ASSERT_EQ(boxes.Texts().size(), 1);
    const QString text = boxes.Texts()[0];
    EXPECT_TRUE(text.startsWith(dir_.filePath("地図.ecw") + " ファイル開くのに失敗。\n エラー = ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n 漢字ディレクトリ/漢字ファイル名も失敗の原因になります。\n"));
}

TEST_F(ImageFilesTest, CropKeepsThePixelRectangleInTheTargetsType)
{
    // Red picture with a blue block at columns 10..29, rows 5..14.
    const std::string source =
        Make("src.png", {"-size", "100x50", "xc:red", "-fill", "blue", "-draw", "rectangle 10,5 29,14"});
    // Columns 10 to 29 and rows 5 to 14 are exactly the blue block, so both corners must be blue.
    ASSERT_TRUE(CImageObj::CropImageFile(source, Path("part.bmp"), 10, 5, 20, 10));
    EXPECT_EQ(Describe(Path("part.bmp")), "BMP3 20x10 srgb(0,0,255) srgb(0,0,255)");
    // Starts on the block's last pixel: the first corner is blue, while the opposite one, at
    // column 48 and row 23 of the source, is red.
    ASSERT_TRUE(CImageObj::CropImageFile(source, Path("edge.png"), 29, 14, 20, 10));
    EXPECT_EQ(Describe(Path("edge.png")), "PNG 20x10 srgb(0,0,255) srgb(255,0,0)");
    // A rectangle that ends exactly on the picture's edge, 0 + 100 = 100, is still inside.
    ASSERT_TRUE(CImageObj::CropImageFile(source, Path("whole.tif"), 0, 0, 100, 50));
    EXPECT_EQ(Magick("identify", {"-format", "%m %wx%h", dir_.filePath("whole.tif")}).toStdString(), "TIFF 100x50");

    // The first two rectangles overrun the 100 x 50 picture, with 90 + 20 = 110 columns and 45 +
    // 10 = 55 rows; they must be refused, not clipped.
    static const struct {
        const char* name;
        int x, y, width, height;
    } outside[] = {
        {"past_the_right_edge", 90, 0, 20, 10}, {"past_the_bottom", 0, 45, 10, 10}, {"negative_x", -1, 0, 10, 10},
        {"empty", 10, 10, 0, 10},
    };
    for (const auto& c : outside) {
        EXPECT_FALSE(CImageObj::CropImageFile(source, Path("out.png"), c.x, c.y, c.width, c.height)) << c.name;
        // A refused crop must not leave an empty or partial target file.
        EXPECT_FALSE(QFile::exists(dir_.filePath("out.png"))) << c.name;
    }
    EXPECT_FALSE(CImageObj::CropImageFile(Path("missing.png"), Path("out.png"), 0, 0, 1, 1));
    EXPECT_FALSE(CImageObj::CropImageFile(source, Path("out.xyz"), 0, 0, 1, 1));
    EXPECT_FALSE(QFile::exists(dir_.filePath("out.xyz")));
}

TEST_F(ImageFilesTest, ResizeRefusesAnEmptySizeWithAMessage)
{
    const std::string source = Make("src.png", {"-size", "100x50", "xc:green"});
    ASSERT_TRUE(CImageObj::ResizeImageFile(source, Path("small.jpg"), 40, 20));
    EXPECT_EQ(Magick("identify", {"-format", "%m %wx%h", dir_.filePath("small.jpg")}).toStdString(), "JPEG 40x20");

    // One zero side is enough for refusal. The boxes are created anew for each size, so the count
    // of one applies to that size alone.
    for (const auto& size : {std::pair{0, 20}, std::pair{40, 0}, std::pair{-3, -3}}) {
        platform::testing::ScriptedMessageBoxes boxes;
        EXPECT_FALSE(CImageObj::ResizeImageFile(source, Path("bad.png"), size.first, size.second));
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, "画像大きさの指定が間違います。");
        EXPECT_EQ(boxes.Calls()[0].caption, "エラメセージ");
        EXPECT_EQ(boxes.Calls()[0].type & MB_ICONMASK, MB_ICONQUESTION);
        EXPECT_FALSE(QFile::exists(dir_.filePath("bad.png")));
    }
    EXPECT_FALSE(CImageObj::ResizeImageFile(Path("missing.png"), Path("bad.png"), 10, 10));
}

// Both kinds of separator end the folder part; a path ending in one gives an empty name, and so
// does a null pointer.
TEST(ImageFileNameTest, NameAndExtensionOfAPath)
{
    static const struct {
        const char* name;
        const char* path;
        const char* expected;
    } cases[] = {
        {"windows", "C:\\zqMapData\\User\\地図.tif", "地図.tif"},
        {"native", "/maps/tiles/12_34.png", "12_34.png"},
        {"bare_name", "a.gif", "a.gif"},
        {"folder_only", "/maps/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CImageObj::GetNameAndExtension(c.path), c.expected) << c.name;
    EXPECT_EQ(CImageObj::GetNameAndExtension(nullptr), "");
}

} // namespace

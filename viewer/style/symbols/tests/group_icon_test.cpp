/*
 * Checks icon group loading, choice of the current image, drawing and program file reading against
 * fixtures that command line tools build at run time. The fixture class draws pictures, packs them
 * into icon files in a temporary folder and lists them again with icotool, so that expectations do
 * not come from the reader under test. The later tests damage those files byte by byte or cut them
 * short, and check what still loads. The tools and the Python script have to be available for the
 * tests to pass.
 */
#include "viewer/style/symbols/group_icon.h"

#include "platform/testing/tool_run.h"
#include "viewer/style/pickers/tests/image_probe.h"

#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Shape = std::tuple<int, int, int>; // width, height, bits

using platform::testing::ToolText;

// Icon fixtures made by the independent tools: ImageMagick draws a picture of
// each size with few colours, icotool packs them at the given depths (PNG
// stored as such with "png").
class IconFixtures : public ::testing::Test {
protected:
    // Holds every file a test makes and removes them when the fixture is destroyed.
    QTemporaryDir dir;

    // Draws a white square with a red block in the top left and one blue pixel in the bottom right
    // corner. For size 16 the red runs from 0 to 8 and the blue pixel is at (15, 15).
    QString Picture(int size)
    {
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(size));
        // The name depends only on the size, so a size used twice in one test is drawn once.
        if (!QFile::exists(path))
            ToolText("convert", {"-size", QStringLiteral("%1x%1").arg(size), "xc:white", "-fill", "red", "-draw",
                            QStringLiteral("rectangle 0,0 %1,%1").arg(size / 2), "-fill", "blue", "-draw",
                            QStringLiteral("point %1,%1").arg(size - 1), "PNG32:" + path});
        return path;
    }

    // images: (size, depth) with depth 0 for a stored PNG.
    QString Ico(const QString& name, const std::vector<std::pair<int, int>>& images, QStringList extra = {})
    {
        const QString path = dir.filePath(name);
        // The order of `images` is the order in the file, which the index checks in the tests rely
        // on.
        QStringList arguments = {"-c", "-o", path};
        arguments += extra;
        for (const auto& [size, depth] : images) {
            if (depth == 0)
                arguments << "-r" << Picture(size);
            else
                arguments << QStringLiteral("--bit-depth=%1").arg(depth) << Picture(size);
        }
        ToolText("icotool", arguments);
        return path;
    }

    // Reads width, height and depth out of icotool's listing, in file order, in the same form as
    // Shapes() so that the two compare directly.
    static std::vector<Shape> IcotoolList(const QString& path)
    {
        std::vector<Shape> shapes;
        static const QRegularExpression line(R"(--width=(\d+) --height=(\d+) --bit-depth=(\d+))");
        auto it = line.globalMatch(ToolText("icotool", {"-l", path}));
        while (it.hasNext()) {
            const auto m = it.next();
            shapes.emplace_back(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        }
        return shapes;
    }

    static std::vector<Shape> Shapes(const CGroupIcon& group)
    {
        std::vector<Shape> shapes;
        for (const auto& icon : group.Images)
            shapes.emplace_back(icon->Width, icon->Height, icon->BitCount);
        return shapes;
    }
};

// Loads one file with palette, true colour and PNG images and compares it with icotool's listing.
// The 256 image is too large to become the current one, so the 48 x 48 image at index 2 is
// expected.
TEST_F(IconFixtures, ImagesMatchTheIndependentListing)
{
    const QString path = Ico("all.ico", {{16, 4}, {32, 8}, {48, 32}, {256, 0}});
    CGroupIcon group;
    ASSERT_EQ(group.LoadFile(path.toStdString()), 1);
    EXPECT_EQ(Shapes(group), IcotoolList(path));
    EXPECT_EQ(group.Current, 2) << "48 x 48 x 32";
    // 14 is the Win32 resource type of an icon group. A group from a file takes that type and has
    // the file name, without its folder, as its name.
    EXPECT_EQ(group.GroupType, (IconResourceId{14, {}}));
    EXPECT_EQ(group.GroupName, (IconResourceId{0, "all.ico"}));
    // Counted from 0 here, while images from a module carry their resource id.
    EXPECT_EQ(group.Images[3]->ResourceName, (IconResourceId{3, {}})) << "position in the file";
    // The 16 x 16 image has only 4 bits, yet it is chosen over the larger ones with more bits.
    EXPECT_EQ(group.FindBestImage(16, 16, 8), 0);
    EXPECT_EQ(group.FindBestImage(32, 32, 8), 1);

    // The pictures come through: the red square top left, white elsewhere,
    // in every depth.
    for (const auto& icon : group.Images) {
        SCOPED_TRACE(icon->Width);
        // One pixel of each colour; the lone blue one in the last row and column would show a
        // shift by a single pixel or a flipped image.
        EXPECT_EQ(image_probe::At(icon->Image, 1, 1), 0xFF0000u);
        EXPECT_EQ(image_probe::At(icon->Image, icon->Width - 2, icon->Height - 2), 0xFFFFFFu);
        EXPECT_EQ(image_probe::At(icon->Image, icon->Width - 1, icon->Height - 1), 0x0000FFu);
    }
}

// Pins the order of the criteria by the index that loading leaves in Current. Depth comes before
// size, so 32 x 32 at 32 bits beats 48 x 48 at 8. At equal depth the largest image that fits wins,
// then the smallest of those too large, and a tie goes to the later one.
TEST_F(IconFixtures, BestImageRule)
{
    static const struct {
        const char* name;
        std::vector<std::pair<int, int>> images;
        int current;
    } cases[] = {
        {"more_bits_win_over_size", {{32, 32}, {48, 8}}, 0},
        {"all_too_large_smallest_first", {{64, 32}, {128, 32}}, 0},
        {"all_too_large_smallest_second", {{128, 32}, {64, 32}}, 1},
        {"equal_images_go_to_the_later", {{64, 32}, {64, 32}}, 1},
        {"fitting_grows", {{16, 32}, {32, 32}, {48, 32}}, 2},
    };
    for (const auto& c : cases) {
        CGroupIcon group;
        ASSERT_EQ(group.LoadFile(Ico(QString("%1.ico").arg(c.name), c.images).toStdString()), 1) << c.name;
        EXPECT_EQ(group.Current, c.current) << c.name;
    }
    CGroupIcon empty;
    // An empty group also answers 0, so the result is no proof that an image exists; Images has to
    // be checked before indexing.
    EXPECT_EQ(empty.FindBestImage(48, 48, 32), 0);
}

// A cursor file differs from an icon file in its type and in carrying a hotspot for each image,
// and both have to reach the loaded image.
TEST_F(IconFixtures, CursorsKeepTheirHotspots)
{
    const QString path =
        Ico("arrow.cur", {{32, 32}}, {"--cursor", "--hotspot-x=3", "--hotspot-y=5"});
    CGroupIcon group;
    ASSERT_EQ(group.LoadFile(path.toStdString()), 1);
    ASSERT_EQ(group.Images.size(), 1u);
    EXPECT_EQ(group.Images[0]->IsIcon, 0);
    EXPECT_EQ(group.Images[0]->HotspotX, 3);
    EXPECT_EQ(group.Images[0]->HotspotY, 5);
    // Win32 numbers a single cursor 1 and a cursor group 12, against 14 for an icon group.
    EXPECT_EQ(group.Images[0]->ResourceType, (IconResourceId{1, {}}));
    EXPECT_EQ(group.GroupType, (IconResourceId{12, {}}));
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    // After a failure the caller goes on with an empty array.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Opening truncates, so a name can be reused, and the file is closed on return, before the caller
// loads it.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

// Each damaged file is a copy of one good file with a single change. `files` and `expected` are
// matched by index, so they have to be extended together and in the same order.
TEST_F(IconFixtures, DamagedFilesLoseOnlyTheirDamagedImages)
{
    const QByteArray good = ReadAll(Ico("good.ico", {{16, 8}, {32, 32}, {48, 0}}));
    // The directory is a 6 byte header followed by 16 byte entries, each with its data offset at
    // byte 12. Entry 1 therefore has it at 6 + 16 + 12 = 34.
    const auto entryOffset = [&](int entry) { return 6 + 16 * entry + 12; };
    static const struct {
        const char* name;
        int loaded; // 0: the load fails
    } expected[] = {
        {"first_image_beyond_the_end", 2},
        {"second_image_not_a_bitmap", 2},
        {"header_only", 0},
        {"wrong_type", 0},
        {"five_bytes", 0},
        {"directory_cut_after_one_entry", 1},
        {"stored_png_with_a_chunk_longer_than_the_file", 2},
    };
    std::vector<QByteArray> files;
    QByteArray beyond = good;
    // An offset of almost 2 GB lies far behind the end, so the first image is dropped and the
    // other two load.
    qToLittleEndian<quint32>(0x7FFFFFF0u, beyond.data() + entryOffset(0));
    files.push_back(beyond);
    QByteArray notBitmap = good;
    const quint32 second = qFromLittleEndian<quint32>(good.constData() + entryOffset(1));
    qToLittleEndian<quint32>(108u, notBitmap.data() + second); // a larger header than a plain one
    files.push_back(notBitmap);
    // The header still announces three entries but none follows, so nothing loads.
    files.push_back(good.left(6));
    QByteArray cursorType = good;
    // Byte 2 is the low byte of the file type; 3 is neither icon (1) nor cursor (2).
    cursorType[2] = 3;
    files.push_back(cursorType);
    files.push_back(good.left(5));
    QByteArray oneEntry = good;
    oneEntry.truncate(6 + 16 + 8); // the second entry is cut short
    oneEntry.append(good.mid(6 + 16 + 8));
    // The image count is the 16 bit value at byte 4. With 1 there, only the first entry is read.
    qToLittleEndian<quint16>(1u, oneEntry.data() + 4);
    files.push_back(oneEntry);
    // The chunk after the PNG's header states 1.4 GB, which libpng would allocate.
    QByteArray longChunk = good;
    const quint32 png = qFromLittleEndian<quint32>(good.constData() + entryOffset(2));
    // Guards the offset used next: the bytes after the first one of a PNG signature must spell its
    // name.
    ASSERT_EQ(good.mid(png + 1, 3), "PNG");
    // 33 is the 8 byte signature plus the 25 byte IHDR chunk, so this is the length field of the
    // next chunk. PNG numbers are big-endian, unlike those of the icon directory.
    qToBigEndian<quint32>(0x54555555u, longChunk.data() + png + 33);
    files.push_back(longChunk);
    // The view runs from the PNG to the end of the file and does not own the bytes, so the array
    // has to outlive it.
    const auto pngOf = [png](const QByteArray& file) {
        return icon_format::Bytes(reinterpret_cast<const unsigned char*>(file.constData()) + png, file.size() - png);
    };
    EXPECT_TRUE(icon_format::PngChunksFit(pngOf(good)));
    EXPECT_FALSE(icon_format::PngChunksFit(pngOf(longChunk)));

    for (std::size_t i = 0; i < files.size(); ++i) {
        CGroupIcon group;
        const QString path = Write(dir, QString("damaged%1.ico").arg(i), files[i]);
        // Loading succeeds as soon as one image survives.
        EXPECT_EQ(group.LoadFile(path.toStdString()), expected[i].loaded > 0 ? 1 : 0) << expected[i].name;
        EXPECT_EQ(static_cast<int>(group.Images.size()), expected[i].loaded) << expected[i].name;
    }

    // Cut anywhere, the file gives at most the images it still holds whole.
    for (int length = 0; length < good.size(); length += 97) {
        CGroupIcon group;
        // The result is not checked, since short cuts fail and longer ones load.
        group.LoadFile(Write(dir, "cut.ico", good.left(length)).toStdString());
        EXPECT_LE(group.Images.size(), 3u) << length;
    }
    CGroupIcon missing;
    EXPECT_EQ(missing.LoadFile(dir.filePath("none.ico").toStdString()), 0);
}

// Draws on a green canvas, so any painted pixel stands out. An index outside the images, or an
// empty group, has to leave the canvas untouched.
TEST_F(IconFixtures, DrawingNeedsACurrentImage)
{
    CGroupIcon group;
    ASSERT_EQ(group.LoadFile(Ico("draw.ico", {{16, 32}}).toStdString()), 1);
    const auto draw = [&](int current) {
        group.Current = current;
        return image_probe::Draw(20, 20, [&](QPainter& p) { group.Draw(&p, 2, 2); }, QColor(0, 255, 0));
    };
    // The icon starts at (2, 2), so (3, 3) is its pixel (1, 1), inside the red block.
    EXPECT_EQ(image_probe::At(draw(0), 3, 3), 0xFF0000u);
    // Below the range, one past the only image, and far beyond.
    for (int outside : {-1, 1, 99})
        EXPECT_EQ(image_probe::InkIn(draw(outside), QRect(0, 0, 20, 20), 0x00FF00), 0) << outside;
    CGroupIcon empty;
    EXPECT_EQ(image_probe::InkIn(image_probe::Draw(20, 20, [&](QPainter& p) { empty.Draw(&p); }, Qt::green),
                                 QRect(0, 0, 20, 20), 0x00FF00),
              0);

    // Printed, the icon's white is left out.
    group.Current = 0;
    const QImage printed = image_probe::Draw(20, 20, [&](QPainter& p) {
        DrawIconTransparent(&p, 2, 2, *group.Images[0], 16, 16, RGB(255, 255, 255));
    }, QColor(0, 255, 0));
    EXPECT_EQ(image_probe::At(printed, 3, 3), 0xFF0000u);
    // (15, 15) is the icon's pixel (13, 13), which is white, so the green canvas has to show
    // through.
    EXPECT_EQ(image_probe::At(printed, 15, 15), 0x00FF00u) << "white shows the paper";
}

// Compares the group names of a generated module with wrestool's listing, in the same order, then
// loads groups by number and by name. The second half cuts the module at several lengths.
TEST(CIconModule, ListsTheGroupsTheIndependentToolLists)
{
    QTemporaryDir dir;
    const QString dll = dir.filePath("icons.dll");
    ToolText("python3", {QStringLiteral(TEST_DATA_DIR "/make_icon_module.py"), dll});
    QStringList expected;
    // wrestool puts a textual name in quotes and prints a numeric one bare. Group 1 takes the
    // first form and group 2 the second.
    static const QRegularExpression name(R"(--name=(?:'([^']*)'|(\d+)))");
    for (const QString& line : ToolText("wrestool", {"-l", "--type=14", dll}).split('\n', Qt::SkipEmptyParts)) {
        const auto m = name.match(line);
        expected << (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
    }

    CIconModule module;
    ASSERT_TRUE(module.Load(dll.toStdString()));
    QStringList listed;
    for (const auto& group : module.Groups()) {
        const IconResourceId id = ToIconResourceId(group.name);
        listed << (id.IsId() ? QString::number(id.id) : id.name);
    }
    EXPECT_EQ(listed, expected);
    ASSERT_EQ(listed.size(), 2);

    CGroupIcon group;
    ASSERT_EQ(group.LoadFromModule(module, IconResourceId{101, {}}), 1);
    ASSERT_EQ(group.Images.size(), 2u);
    EXPECT_EQ(group.Images[1]->ResourceName, (IconResourceId{2, {}})) << "the image's resource id";
    EXPECT_EQ(group.Images[1]->Width, 32);
    EXPECT_EQ(group.Current, 1);
    EXPECT_EQ(group.GroupName, (IconResourceId{101, {}}));
    EXPECT_EQ(image_probe::At(group.Images[0]->Image, 4, 4), 0xFF0000u);
    // Loading into a group that already holds two images replaces them; one image is expected, not
    // three.
    ASSERT_EQ(group.LoadFromModule(module, IconResourceId{0, "MAINICON"}), 1);
    EXPECT_EQ(group.Images.size(), 1u);
    // The module has no group 7, and loading it reports 0.
    EXPECT_EQ(group.LoadFromModule(module, IconResourceId{7, {}}), 0);

    // Not a program file, or one cut short: no groups, no crash.
    const QByteArray bytes = ReadAll(dll);
    for (int length : {0, 2, 64, 0x200, 0x1010, static_cast<int>(bytes.size()) - 5000}) {
        QFile cut(dir.filePath("cut.dll"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(length));
        // Closed first, so that the bytes are in the file when Load() opens it.
        cut.close();
        CIconModule damaged;
        damaged.Load(cut.fileName().toStdString());
        for (const auto& g : damaged.Groups())
            for (const auto& image : g.images)
                EXPECT_LE(image.data.size(), bytes.size()) << length;
    }
    CIconModule text;
    EXPECT_FALSE(text.Load(QStringLiteral(TEST_DATA_DIR "/make_icon_module.py").toStdString()));
}

// Every byte of the program file's headers and resource directory, and a
// spread of the rest, overwritten one at a time: the reader finds fewer
// groups or other bytes, and every image it hands out lies inside the file
// and decodes or is refused. Run under AddressSanitizer by scripts/test.sh.
TEST(CIconModule, DamagedProgramFilesNeverReadOutsideThemselves)
{
    QTemporaryDir dir;
    const QString dll = dir.filePath("icons.dll");
    ToolText("python3", {QStringLiteral(TEST_DATA_DIR "/make_icon_module.py"), dll});
    QFile file(dll);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    // The spans in `groups` point into the bytes that were read. In the loop those bytes die at
    // the end of each round, so the spans may only be used within it.
    std::vector<icon_format::PeIconGroup> groups;
    const icon_format::Bytes whole(reinterpret_cast<const std::uint8_t*>(good.constData()), good.size());
    ASSERT_TRUE(icon_format::ReadPeIconGroups(whole, groups));
    // Headers and resource directory lie before the first image's data.
    qsizetype directoryEnd = good.size();
    // Finds the smallest offset of any image's data; for data at 0x400 and 0x900 it would be
    // 0x400.
    for (const auto& group : groups)
        for (const auto& image : group.images)
            directoryEnd = std::min<qsizetype>(directoryEnd, image.data.data() - whole.data());
    int damagedRead = 0;
    // Step 1 up to the first image's data, then 7, which keeps the number of runs down where a
    // byte is only picture content.
    for (qsizetype at = 0; at < good.size(); at += at < directoryEnd ? 1 : 7) {
        // Zero, the largest signed and the largest unsigned byte, to push counts, sizes and
        // offsets to their extremes.
        for (const char value : {'\x00', '\x7f', '\xff'}) {
            QByteArray bytes = good;
            // Writing detaches the copy from `good`, so damage never adds up. The pointer is taken
            // only afterwards, because detaching moves the data.
            bytes[at] = value;
            const icon_format::Bytes input(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
            if (!icon_format::ReadPeIconGroups(input, groups))
                continue;
            ++damagedRead;
            for (const auto& group : groups)
                for (const auto& image : group.images) {
                    // Both ends are checked; the end may equal the end of the input, as for an
                    // image that is last in the file.
                    ASSERT_GE(image.data.data(), input.data()) << at;
                    ASSERT_LE(image.data.data() + image.data.size(), input.data() + input.size()) << at;
                    CIcon icon;
                    // The result does not matter here: a refused image is as good as a decoded
                    // one.
                    icon.LoadFromImageData(image.data, group.type == 1, image.hotspotX, image.hotspotY);
                }
        }
    }
    // Without this the test would also pass if every damaged file were refused and no image were
    // ever checked.
    EXPECT_GT(damagedRead, 0);
}

} // namespace

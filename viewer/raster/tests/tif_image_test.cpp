/*
 * Checks CTIFImage from opening a file to the pixels it draws, mostly by making small images with
 * ImageMagick and GDAL and comparing the layer with what gdalinfo, tiffinfo, listgeo,
 * gdal_translate or gdalwarp report for the same file. TifImageTest keeps those files in a
 * temporary directory, and its helpers turn a drawing into a picture, a pyramid or a list of
 * corners. PyramidChoice needs no image file: it fills the directories by hand and varies the
 * canvas scale. The drawing tests open a layer, prepare a RecordingCanvas, set its Scale and then
 * call Draw, after which they read the back buffer or the recorded calls. The command line tools
 * must be installed for the file-based tests to pass.
 */
#include "viewer/raster/tif_image.h"

#include "viewer/raster/tests/raster_test_tools.h"

#include "platform/testing/test_hooks.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using rastertest::RecordingCanvas;
using rastertest::ToolOutput;

namespace {

class TifImageTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes its files to an
    // invalid path.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string Path(const QString& name) const { return dir_.filePath(name).toStdString(); }

    // A picture of ImageMagick's.
    std::string Picture(const QString& name, const QStringList& drawing)
    {
        // A "PNG24:" prefix chooses ImageMagick's encoder, not the name.
        const QString file = name.section(':', -1);
        // "PNG24:quad.png" splits into the prefix "PNG24:" and the file quad.png. The prefix goes
        // before the full path in the command, while the returned path is without it. A name with
        // no colon passes through whole.
        const QString prefix = name.contains(':') ? name.section(':', 0, 0) + ':' : QString();
        ToolOutput("convert", drawing + QStringList{prefix + dir_.filePath(file)});
        return Path(file);
    }

    // The GeoTIFF of the checks: plane rectangular zone IX, 2000 x 2000
    // pixels over 2 km, with three overviews.
    std::string PyramidGeoTiff()
    {
        // The source has only 20 x 20 pixels; -outsize enlarges it to 2000 x 2000, which over 2000
        // m makes one pixel a metre. The overviews by 2, 4 and 8 then have 1000, 500 and 250
        // pixels a side, giving four directories.
        const std::string source = Picture("source.png", {"-size", "20x20", "gradient:red-blue"});
        const std::string tif = Path("pyramid.tif");
        ToolOutput("gdal_translate", {"-q", "-a_srs", "EPSG:6677", "-a_ullr", "-12000", "-34000", "-10000", "-36000",
                               "-outsize", "2000", "2000", QString::fromStdString(source),
                               QString::fromStdString(tif)});
        ToolOutput("gdaladdo", {"-q", "-r", "average", QString::fromStdString(tif), "2", "4", "8"});
        return tif;
    }

    // ASSERT_TRUE needs a function that returns void. The text is written up to its first NUL, so
    // this serves text files only; the bytes of binary files are written with their length
    // elsewhere. The file is closed on return, before a layer opens it.
    static void WriteText(const std::string& path, const char* text)
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // cornerCoordinates of gdalinfo -json: left, top, right, bottom.
    static std::vector<double> GdalCorners(const std::string& path)
    {
        // The corners come from GDAL and not from numbers in the test, so an error in reading the
        // georeferencing cannot hide in both sides of the comparison.
        const QJsonObject info = QJsonDocument::fromJson(ToolOutput("gdalinfo", {"-json", QString::fromStdString(path)}))
                                     .object()
                                     .value("cornerCoordinates")
                                     .toObject();
        const QJsonArray ul = info.value("upperLeft").toArray();
        const QJsonArray lr = info.value("lowerRight").toArray();
        return {ul.at(0).toDouble(), ul.at(1).toDouble(), lr.at(0).toDouble(), lr.at(1).toDouble()};
    }

    // The order is that of GdalCorners, left, top, right, bottom, so the two vectors can be
    // compared directly.
    static std::vector<double> Extent(const CTIFImage& layer)
    {
        return {layer.MeshLeft, layer.MeshTop, layer.MeshRight, layer.MeshBottom};
    }

    QTemporaryDir dir_;
};

TEST_F(TifImageTest, GeoTiffDirectoriesExtentAndSystemMatchTheGdalTools)
{
    const std::string tif = PyramidGeoTiff();
    CTIFImage layer;
    ASSERT_TRUE(layer.Open(tif));

    std::vector<std::pair<std::uint32_t, std::uint32_t>> listed;
    const QString tiffinfo = QString::fromUtf8(ToolOutput("tiffinfo", {QString::fromStdString(tif)}));
    // tiffinfo prints this pair once for each directory, in file order, so the n-th match belongs
    // to the n-th entry of Directories.
    const QRegularExpression size("Image Width: (\\d+) Image Length: (\\d+)");
    for (auto it = size.globalMatch(tiffinfo); it.hasNext();) {
        const auto match = it.next();
        listed.emplace_back(match.captured(1).toUInt(), match.captured(2).toUInt());
    }
    ASSERT_EQ(listed.size(), 4u);
    ASSERT_EQ(layer.Directories.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // DirectoryNo counts from 1 while the vector index counts from 0.
        EXPECT_EQ(layer.Directories[i].DirectoryNo, static_cast<int>(i) + 1);
        EXPECT_EQ(layer.Directories[i].Width, listed[i].first) << "directory " << i;
        EXPECT_EQ(layer.Directories[i].Height, listed[i].second) << "directory " << i;
        // Each directory covers the same 2000 m, so its resolution follows from its width alone:
        // 1, 0.5, 0.25 and 0.125 pixels a metre.
        EXPECT_DOUBLE_EQ(layer.Directories[i].PixelsPerUnitX, listed[i].first / 2000.0);
    }
    EXPECT_EQ(Extent(layer), GdalCorners(tif));
    EXPECT_DOUBLE_EQ(layer.PixelsPerUnitX, 1.0);
    EXPECT_EQ(layer.FileType, "tif");
    EXPECT_EQ(layer.SavePath, tif);

    layer.ReadGeoKeys();
    const QString listgeo = QString::fromUtf8(ToolOutput("listgeo", {QString::fromStdString(tif)}));
    const auto code = [&listgeo](const char* label) {
        // The pattern takes a label at the start of a line, a colon or equals sign, the digits of
        // the code, and then the name after a space or slash, without an opening bracket and up to
        // a closing one or the line end. Group 1 is the code, group 2 the name.
        const auto match = QRegularExpression(QString("\\n%1 ?[:=] ?(\\d+)[ /]\\(?([^\\n)]*)").arg(label)).match(listgeo);
        EXPECT_TRUE(match.hasMatch()) << label;
        return std::make_pair(match.captured(1).toInt(), match.captured(2).trimmed().toStdString());
    };
    const auto pcs = code("PCS");
    const auto gcs = code("GCS");
    const auto datum = code("Datum");
    EXPECT_EQ(pcs.first, 6677);
    EXPECT_EQ(layer.ProjModel, 1);
    EXPECT_EQ(layer.EPSG, pcs.first);
    EXPECT_EQ(layer.ProjName, pcs.second);
    EXPECT_EQ(layer.GcsCode, gcs.first);
    EXPECT_EQ(layer.GcsName, gcs.second);
    EXPECT_EQ(layer.DatumCode, datum.first);
    EXPECT_EQ(layer.DatumName, datum.second);
    EXPECT_DOUBLE_EQ(layer.Radius, 6378137.0);
    // This is the inverse flattening of the GRS 1980 ellipsoid, not the flattening itself, hence a
    // value near 298 and a tolerance instead of an exact comparison.
    EXPECT_NEAR(layer.Factor, 298.257222101, 1e-6);

    int width = -1, height = -1;
    double ppuX = -1, ppuY = -1;
    // The index counts from 0, so 2 is the third directory: 500 pixels over 2000 m, or 0.25 a
    // metre. The last valid index is 3, and the call with 4 must leave the 500 from this call in
    // place.
    layer.GetDirectoryInfo(2, &width, &height, &ppuX, &ppuY);
    EXPECT_EQ(width, 500);
    EXPECT_DOUBLE_EQ(ppuY, 0.25);
    layer.GetDirectoryInfo(4, &width, &height, &ppuX, &ppuY);
    EXPECT_EQ(width, 500) << "a directory past the last leaves the outputs";
}

TEST_F(TifImageTest, CoordinateSystemsOfGeoTiffKeys)
{
    // One file has latitude and longitude with a known code, the other a projection given only by
    // its parameters. For the second the layer has to report the user-defined name and -1 for the
    // systems it cannot name, yet still find the ellipsoid's radius.
    static const struct {
        const char* name;
        const char* srs;
        QStringList ullr;
        int model;
        int epsg;
        const char* projName;
        int gcs;
        int datum;
    } cases[] = {
        {"geographic", "EPSG:6668", {"139", "36", "140", "35"}, 2, 6668, "JGD2011", 6668, 1128},
        {"user_defined_projection",
         "+proj=tmerc +lat_0=36 +lon_0=139.5 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs",
         {"0", "10", "10", "0"}, 1, 1901, "ユーザー定義", -1, -1},
    };
    const std::string source = Picture("plain.png", {"-size", "4x4", "xc:white"});
    for (const auto& row : cases) {
        const std::string tif = Path(QString(row.name) + ".tif");
        ToolOutput("gdal_translate", QStringList{"-q", "-a_srs", row.srs, "-a_ullr"} + row.ullr
                                      + QStringList{QString::fromStdString(source), QString::fromStdString(tif)});
        CTIFImage layer;
        // The fields start with values that neither row expects. Without them, a ReadGeoKeys that
        // left a field untouched could pass by luck; with them, the -1 of the second row must
        // really have been written.
        layer.GcsCode = 5;
        layer.DatumCode = 5;
        layer.Radius = 1;
        ASSERT_TRUE(layer.Open(tif)) << row.name;
        layer.ReadGeoKeys();
        EXPECT_EQ(layer.ProjModel, row.model) << row.name;
        EXPECT_EQ(layer.EPSG, row.epsg) << row.name;
        EXPECT_EQ(layer.ProjName, row.projName) << row.name;
        EXPECT_EQ(layer.GcsCode, row.gcs) << row.name;
        EXPECT_EQ(layer.DatumCode, row.datum) << row.name;
        EXPECT_DOUBLE_EQ(layer.Radius, 6378137.0) << row.name << ": GRS 1980 either way";
    }
}

TEST_F(TifImageTest, WorldFilesPlaceImagesOfEveryKind)
{
    // A PNG with its own world file: 10 units a pixel from (1000, 2000).
    const std::string png = Picture("photo.png", {"-size", "30x20", "xc:green"});
    // A world file gives the centre of the upper left pixel, so half a pixel, 5 units, is taken
    // off to reach the corner: 1005 - 5 = 1000 and 1995 + 5 = 2000. With 30 x 20 pixels the extent
    // ends at 1300 and 1800.
    WriteText(Path("photo.pgw"), "10\n0\n0\n-10\n1005\n1995\n");
    CTIFImage photo;
    ASSERT_TRUE(photo.Open(png));
    EXPECT_EQ(Extent(photo), GdalCorners(png));
    ASSERT_EQ(photo.Directories.size(), 1u);
    EXPECT_EQ(photo.Directories[0].Width, 30u);
    EXPECT_EQ(photo.FileType, "png");

    // A "tfw" beside a GeoTIFF wins over its keys.
    const std::string tif = PyramidGeoTiff();
    // Two units a pixel with the first centre at (1, -1) put the corner at (0, 0), and 2000 pixels
    // reach 4000 and -4000. The GeoTIFF's own keys would give -12000 and -34000, so the result
    // shows which source was used.
    WriteText(Path("pyramid.tfw"), "2\n0\n0\n-2\n1\n-1\n");
    CTIFImage placed;
    ASSERT_TRUE(placed.Open(tif));
    EXPECT_EQ(Extent(placed), (std::vector<double>{0, 0, 4000, -4000}));

    // ".tiff": the last three characters "iff" are replaced.
    const std::string tiff = Picture("scan.tiff", {"-size", "8x4", "xc:white"});
    // Replacing "iff" by "tfw" leaves the first t of the extension, hence the double t in the
    // name. The centre (100.5, 199.5) gives the corner (100, 200), and 8 x 4 pixels end at 108 and
    // 196. FileType is cut from the same last three characters.
    WriteText(Path("scan.ttfw"), "1\n0\n0\n-1\n100.5\n199.5\n");
    CTIFImage scan;
    ASSERT_TRUE(scan.Open(tiff));
    EXPECT_EQ(Extent(scan), (std::vector<double>{100, 200, 108, 196}));
    EXPECT_EQ(scan.FileType, "iff");
}

TEST_F(TifImageTest, OpenWithoutGeoreferencingAndFailures)
{
    const std::string plain = Picture("plain.tif", {"-size", "40x30", "xc:white"});
    CTIFImage layer;
    ASSERT_TRUE(layer.Open(plain));
    // Without a georeference the extent is counted in pixels with y growing downwards, so the
    // bottom, 30, is larger than the top, 0.
    EXPECT_EQ(Extent(layer), (std::vector<double>{0, 0, 40, 30})) << "pixel corners";

    static const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"missing_file", "absent.tif"},
        {"not_a_tiff", "text.tif"},
        {"picture_without_world_file", "lone.png"},
    };
    WriteText(Path("text.tif"), "not an image");
    Picture("lone.png", {"-size", "4x4", "xc:red"});
    // The same layer that opened plain.tif is used for each failing file, so the checks show that
    // a failed Open keeps the earlier extent and directory list instead of leaving half of a new
    // state.
    for (const auto& row : cases) {
        EXPECT_FALSE(layer.Open(Path(row.file))) << row.name;
        EXPECT_EQ(Extent(layer), (std::vector<double>{0, 0, 40, 30})) << row.name << ": extent kept";
        EXPECT_EQ(layer.Directories.size(), 1u) << row.name;
    }
}

// Little-endian bytes of v, `n` of them.
QByteArray Le(std::uint32_t v, int n)
{
    // The lowest byte comes first: Le(40000, 2), which is 0x9C40, gives the bytes 40 9C. Bytes
    // above the n-th are dropped.
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    return bytes;
}

// An uncompressed grey TIFF of `directories` pages of side × side pixels
// sharing one strip that holds `stored` bytes.
QByteArray DirectoryChain(int directories, std::uint32_t side = 8, int stored = 64)
{
    // Each entry holds tag, type and value, in the ascending tag order that TIFF asks for. Type 4
    // is a 32-bit and type 3 a 16-bit number. Tag 273 points at byte 8, just behind the header,
    // where the strip shared by all the pages lies; tag 279 is its stored length, which may be
    // less than the page size needs.
    const std::uint32_t entries[][3] = {
        {256, 4, side}, {257, 4, side}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
        {273, 4, 8}, {277, 3, 1}, {278, 4, side}, {279, 4, static_cast<std::uint32_t>(stored)},
    };
    const int count = static_cast<int>(std::size(entries));
    // A directory is a 2-byte count, 12 bytes for each entry and a 4-byte offset of the next one.
    // With nine entries that makes 114 bytes.
    const int ifdBytes = 2 + 12 * count + 4;
    // The header needs an explicit length because it contains a NUL. The first directory starts
    // behind the strip, at 8 + stored, which is 72 with the default of 64 bytes.
    QByteArray tiff = QByteArray("II*\0", 4) + Le(8 + stored, 4) + QByteArray(stored, '\x40');
    for (int d = 0; d < directories; ++d) {
        // At this point the array ends where the directory about to be written starts, so its size
        // plus one directory's length is where the next one begins: 72 + 114 = 186 for the first.
        // The last directory stores 0, which ends the chain.
        const std::uint32_t next = d + 1 < directories ? static_cast<std::uint32_t>(tiff.size() + ifdBytes) : 0;
        tiff += Le(count, 2);
        // A 16-bit value sits in the first two of the four value bytes, so two zero bytes follow
        // it. Without them the entry would be 10 bytes long and the offsets behind it would be
        // wrong.
        for (const auto& e : entries)
            tiff += Le(e[0], 2) + Le(e[1], 2) + Le(1, 4) + Le(e[2], e[1] == 3 ? 2 : 4) + (e[1] == 3 ? Le(0, 2) : QByteArray());
        tiff += Le(next, 4);
    }
    return tiff;
}

TEST_F(TifImageTest, RefusedFilesAreNamedQuicklyAndLeaveTheLayer)
{
    // The bytes go out with their length, so the NULs inside the images survive. The QFile is
    // destroyed on return, which flushes it before Open reads the path.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return Path(name);
    };
    // A 1 x 1 frame on a 40000 x 40000 screen, placed by its world file.
    const QByteArray screen = QByteArray("GIF89a", 6) + Le(40000, 2) + Le(40000, 2)
        + QByteArray("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                     "\x02\x02\x44\x01\x00\x3B",
                     25);
    // The world file puts the corner at (0, 0). Without it the GIF would be refused for lacking a
    // position, as lone.png is, and the reading of the image itself would not be reached.
    WriteText(Path("screen.gfw"), "1\n0\n0\n-1\n0.5\n-0.5\n");
    // The first two rows stand on both sides of the limit of 64 directories. In the short strip
    // row, a 1000 x 1000 page of 8-bit grey needs 1,000,000 bytes, but the strip holds 64. An 8 x
    // 8 page needs exactly 64, so the accepted chain has complete data.
    static const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
        std::size_t directories; // 0: refused
        const char* reason;
    } cases[] = {
        {"a_pyramid_of_64_levels", "levels.tif", DirectoryChain(64), 64, ""},
        {"one_level_more", "more.tif", DirectoryChain(65), 0, "ディレクトリが64を超えています"},
        {"forty_thousand_directories", "chain.tif", DirectoryChain(40000), 0, "ディレクトリが64を超えています"},
        {"strip_holding_a_few_of_its_bytes", "short.tif", DirectoryChain(1, 1000), 0,
         "圧縮データが足りません"},
        {"picture_the_image_library_refuses", "screen.gif", screen, 0, "画像として読めません"},
    };
    for (const auto& c : cases) {
        const std::string path = write(c.file, c.bytes);
        // Every row gets a new layer, so the zero extent and empty list expected after a refusal
        // are the untouched initial state.
        CTIFImage layer;
        QElapsedTimer clock;
        clock.start();
        const BOOL opened = layer.Open(path);
        // The time limit matters most for the chain of 40000 directories, about 4.5 MB: the
        // refusal has to come without long work on every page.
        EXPECT_LT(clock.elapsed(), 3000) << c.name;
        EXPECT_EQ(opened != FALSE, c.directories > 0) << c.name;
        EXPECT_EQ(layer.Directories.size(), c.directories) << c.name;
        const QString text = QString::fromStdString(layer.OpenFailureText);
        if (c.directories == 0) {
            // The failure text must name both the file and the reason; an opened file must leave
            // it empty.
            EXPECT_TRUE(text.contains(c.file) && text.contains(c.reason)) << c.name << ": " << text.toStdString();
            EXPECT_EQ(Extent(layer), (std::vector<double>{0, 0, 0, 0})) << c.name;
        } else {
            EXPECT_TRUE(text.isEmpty()) << c.name;
        }
    }
}

// Directories of 2000, 1000, 500 and 250 pixels over a 2000-unit extent, on a
// view in plain coordinates.
class PyramidChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The arguments are the pixel size and then left, top, right and bottom in map units. The
        // view covers exactly the layer's extent, at 10 units a pixel.
        canvas_.Prepare(200, 200, 0, 2000, 2000, 0);
        layer_.MeshLeft = 0;
        layer_.MeshTop = 2000;
        layer_.MeshRight = 2000;
        layer_.MeshBottom = 0;
        // Numbers run from 1 as they do after Open. The remaining fields are 0 on purpose, so a
        // display scale found later must have been computed by ChooseDirectory.
        for (std::uint32_t size : {2000u, 1000u, 500u, 250u})
            layer_.Directories.push_back({static_cast<int>(layer_.Directories.size()) + 1, size, size, 0, 0, 0});
    }

    // The upper end of a directory's band: one and a half times the scale at which its pixels fill
    // the extent. Fewer pixels give a larger scale, so the bands follow one another from the
    // finest directory to the coarsest.
    double BandTop(std::uint32_t size) const { return 1.5 * canvas_.ScaleOfRect(0, 2000, 2000, 0, size, size); }

    RecordingCanvas canvas_;
    CTIFImage layer_;
};

TEST_F(PyramidChoice, BandsOfOneAndAHalfDisplayScales)
{
    const double top0 = BandTop(2000);
    const double top1 = BandTop(1000);
    const double top2 = BandTop(500);
    // The end of a band belongs to it, and the next representable double above already picks the
    // next directory. At the outer limits, 1.0 itself is excluded and 10000000 is included.
    // Outside them the answer is 4, the number of directories, which is not a valid index.
    static const struct {
        const char* name;
        double scale;
        int expected;
    } cases[] = {
        {"just_above_min_scale", 1.0000001, 0},
        {"exactly_one_and_a_half_of_level_0", top0, 0},
        {"just_above_it", std::nextafter(top0, 1e9), 1},
        {"exactly_one_and_a_half_of_level_1", top1, 1},
        {"just_above_level_1", std::nextafter(top1, 1e9), 2},
        {"just_above_level_2", std::nextafter(top2, 1e9), 3},
        {"last_band_reaches_max_scale", 10000000.0, 3},
        {"above_max_scale_fits_nothing", 10000001.0, 4},
        {"at_min_scale_fits_nothing", 1.0, 4},
    };
    for (const auto& row : cases) {
        canvas_.Scale = row.scale;
        EXPECT_EQ(layer_.ChooseDirectory(&canvas_), row.expected) << row.name;
    }
    // ChooseDirectory leaves the plain scale in the directory, without the factor 1.5. Its value
    // before the call was 0.
    EXPECT_DOUBLE_EQ(layer_.Directories[1].DisplayScale, top1 / 1.5);
}

TEST_F(PyramidChoice, OneDirectoryAndPlainMapsAlwaysDrawTheFirst)
{
    // A layer with one directory has nothing to choose from, so scales that give 4 with the full
    // pyramid, such as 0.5 and 1e9, still have to give 0. The pyramid layer does the same once its
    // ProjModel is -1.
    CTIFImage single;
    single.MeshLeft = 0;
    single.MeshTop = 2000;
    single.MeshRight = 2000;
    single.MeshBottom = 0;
    single.Directories.push_back({1, 2000, 2000, 1, 1, 0});
    layer_.ProjModel = -1;
    for (double scale : {0.5, 50.0, 1e9}) {
        canvas_.Scale = scale;
        EXPECT_EQ(single.ChooseDirectory(&canvas_), 0) << scale;
        EXPECT_EQ(layer_.ChooseDirectory(&canvas_), 0) << "no coordinate system, " << scale;
    }
}

TEST_F(PyramidChoice, DrawHandsTheChosenDirectoryToTheView)
{
    const QTemporaryDir dir;
    layer_.FileName = dir.filePath("gone.tif").toStdString();
    layer_.TranslateColor = RGB(1, 2, 3);
    layer_.DrawTranslateColor = 1;
    // The smallest step above the first band makes the second directory, index 1, the expected
    // one. Draw returns the index it used.
    canvas_.Scale = std::nextafter(BandTop(2000), 1e9);
    EXPECT_EQ(layer_.Draw(&canvas_), 1);
    ASSERT_EQ(canvas_.Drawn.size(), 1u);
    EXPECT_EQ(canvas_.Drawn[0].directory, 1);
    EXPECT_EQ(canvas_.Cleared, 1) << "a missing file whitens its rectangle";
    EXPECT_EQ(canvas_.Drawn[0].key, RGB(1, 2, 3)) << "the layer's key while it draws";
    EXPECT_EQ(canvas_.Drawn[0].keyed, 1);
    EXPECT_EQ(canvas_.DrawTranslateColor, 0) << "and not after";

    canvas_.Scale = 1e12;
    EXPECT_EQ(layer_.Draw(&canvas_), 4) << "no band: the count, nothing drawn";
    EXPECT_EQ(canvas_.Drawn.size(), 1u);

    // The new view starts at x = 3000, beyond the layer's right edge at 2000. The return value 0
    // is also the index of the first directory, so only the unchanged number of recorded calls
    // shows that nothing was drawn.
    canvas_.SetWorldRect(3000, 2000, 5000, 0);
    canvas_.Scale = 100;
    EXPECT_EQ(layer_.Draw(&canvas_), 0) << "outside the view";
    EXPECT_EQ(canvas_.Drawn.size(), 1u);
}

TEST_F(TifImageTest, DrawnPixelsLandWhereGdalPutsThem)
{
    // Four coloured quadrants, 20 x 20 pixels over 100..300 x 100..300.
    // Written as 24-bit RGB: a palette image would give gdal's fill colour 0
    // the palette's first entry.
    const std::string source = Picture("PNG24:quad.png", {"-size", "10x10", "xc:red", "-size", "10x10", "xc:lime",
                                                          "+append", "(", "-size", "10x10", "xc:blue", "-size",
                                                          "10x10", "xc:yellow", "+append", ")", "-append"});
    const std::string tif = Path("quad.tif");
    ToolOutput("gdal_translate", {"-q", "-a_ullr", "100", "300", "300", "100", QString::fromStdString(source),
                           QString::fromStdString(tif)});
    const QString expectedPath = dir_.filePath("expected.png");
    // The window of 400 units on 100 pixels makes a pixel 4 units, so the picture covers pixels 25
    // to 74. One source pixel is 2.5 screen pixels wide, so the comparison also covers how the
    // edges between source pixels are rounded. Nearest sampling keeps the four colours unmixed.
    ToolOutput("gdal_translate", {"-q", "-of", "PNG", "-projwin", "0", "400", "400", "0", "-outsize", "100", "100", "-r",
                           "nearest", QString::fromStdString(tif), expectedPath});
    const QImage expected = QImage(expectedPath).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), QSize(100, 100));

    CTIFImage layer;
    ASSERT_TRUE(layer.Open(tif));
    RecordingCanvas canvas;
    canvas.Prepare(100, 100, 0, 400, 400, 0);
    canvas.Scale = 1.5 * canvas.ScaleOfRect(100, 300, 300, 100, 20, 20);
    ASSERT_EQ(layer.Draw(&canvas), 0);
    ASSERT_EQ(canvas.Drawn.size(), 1u);
    int differing = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            // The mask removes the alpha byte, which may differ between the two images without any
            // visible difference.
            QRgb want = expected.pixel(x, y) & 0xFFFFFF;
            if (want == 0) // outside the image gdal writes 0, the view keeps its white
                want = 0xFFFFFF;
            differing += (canvas.BackBuffer().pixel(x, y) & 0xFFFFFF) != want;
        }
    }
    EXPECT_EQ(differing, 0);
}

// 透明描画 keys the chosen colour in the ordinary redraw into the back
// buffer: the map's background shows there, and only while this layer draws.
TEST_F(TifImageTest, TransparentColourShowsTheBackgroundBelow)
{
    const std::string source = Picture("PNG24:keyed.png", {"-size", "10x20", "xc:#fff8dc", "-size", "10x20",
                                                           "xc:red", "+append"});
    const std::string tif = Path("keyed.tif");
    ToolOutput("gdal_translate", {"-q", "-a_ullr", "0", "100", "100", "0", QString::fromStdString(source),
                               QString::fromStdString(tif)});
    CTIFImage layer;
    ASSERT_TRUE(layer.Open(tif));
    layer.DrawTranslateColor = 1;
    // COLORREF keeps red in its lowest byte while QRgb keeps blue there, so the key is built with
    // RGB(). The same holds for the background: RGB(30, 60, 200) is read back from the image as
    // 0x1E3CC8.
    layer.TranslateColor = RGB(0xff, 0xf8, 0xdc);
    RecordingCanvas canvas;
    canvas.BKGroundColor = RGB(30, 60, 200);
    canvas.Prepare(100, 100, 0, 100, 100, 0);
    canvas.Scale = canvas.ScaleOfRect(0, 100, 100, 0, 20, 20);
    ASSERT_EQ(layer.Draw(&canvas), 0);
    // The two halves meet at x = 50, so (25, 50) lies inside the key-coloured half and (75, 50)
    // inside the red one, both well away from the edge.
    EXPECT_EQ(canvas.BackBuffer().pixel(25, 50) & 0xFFFFFF, 0x1E3CC8u) << "the background under the key colour";
    EXPECT_EQ(canvas.BackBuffer().pixel(75, 50) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(canvas.DrawTranslateColor, 0) << "layers drawn later are not keyed";

    // Only the layer's switch changes and the same canvas is drawn again, so the colour that now
    // appears is due to the switch alone.
    layer.DrawTranslateColor = 0;
    ASSERT_EQ(layer.Draw(&canvas), 0);
    EXPECT_EQ(canvas.BackBuffer().pixel(25, 50) & 0xFFFFFF, 0xFFF8DCu) << "off: the colour is drawn";
}

// A 16-bit RGB GeoTIFF shows as the 8-bit image a min/max stretch gives.
TEST_F(TifImageTest, SixteenBitImagesShowStretchedToEightBits)
{
    const std::string source = Picture("PNG24:colours.png", {"-size", "40x40", "gradient:#204060-#d0a070"});
    const QString byteTif = dir_.filePath("byte.tif");
    ToolOutput("gdal_translate", {"-q", "-a_srs", "EPSG:6677", "-a_ullr", "0", "40", "40", "0",
                               QString::fromStdString(source), byteTif});
    const std::string wide = Path("wide.tif");
    // Values 0 to 255 are spread over 300 to 60000, about 234 for each step, so 32 becomes about
    // 7792. The image then uses neither end of the 16-bit range, and dividing by 256 would not
    // give the expected picture.
    ToolOutput("gdal_translate", {"-q", "-ot", "UInt16", "-scale", "0", "255", "300", "60000", byteTif,
                               QString::fromStdString(wide)});
    const QString expectedPath = dir_.filePath("expected.png");
    // Without numbers, -scale stretches from the minimum and maximum found in the file to 0 to
    // 255. That is the reference for the layer's own stretch.
    ToolOutput("gdal_translate", {"-q", "-of", "PNG", "-ot", "Byte", "-scale", QString::fromStdString(wide), expectedPath});
    const QImage expected = QImage(expectedPath).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), QSize(40, 40));

    CTIFImage layer;
    ASSERT_TRUE(layer.Open(wide));
    RecordingCanvas canvas;
    canvas.Prepare(40, 40, 0, 40, 40, 0);
    canvas.Scale = canvas.ScaleOfRect(0, 40, 40, 0, 40, 40);
    const platform::testing::ScriptedMessageBoxes boxes;
    ASSERT_EQ(layer.Draw(&canvas), 0);
    int worst = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QRgb got = canvas.BackBuffer().pixel(x, y);
            const QRgb want = expected.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                              std::abs(qBlue(got) - qBlue(want))});
        }
    }
    // One grey level is allowed because the two stretches may round differently. The largest
    // difference of any channel is kept, so one bad pixel is enough to fail.
    EXPECT_LE(worst, 1);
    EXPECT_TRUE(boxes.Texts().isEmpty());

    // A damaged one is named once, not at every redraw.
    QFile file(QString::fromStdString(wide));
    // The file is cut to a third behind the back of the open layer, so the damage shows only when
    // Draw reads it again. Closing the file first makes sure the new length is in place.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 3));
    file.close();
    ASSERT_EQ(layer.Draw(&canvas), 0);
    ASSERT_EQ(layer.Draw(&canvas), 0);
    // The list was empty after the good draw, so the single text comes from the two draws of the
    // cut file. Both still return 0, the chosen directory.
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts().front().contains("wide.tif"));
}

// A GeoTIFF in plane rectangular zone IX on a map in JGD2011 latitude and
// longitude lands where gdalwarp puts it, not with its metres taken as
// degrees.
TEST_F(TifImageTest, APictureOfAnotherSystemIsDrawnWhereGdalwarpPutsIt)
{
    const std::string source = Picture("PNG24:red.png", {"-size", "20x20", "xc:red"});
    const std::string tif = Path("zone9.tif");
    ToolOutput("gdal_translate", {"-q", "-a_srs", "EPSG:6677", "-a_ullr", "-12000", "-34000", "-10000", "-36000",
                                  QString::fromStdString(source), QString::fromStdString(tif)});
    const std::string warped = Path("warped.tif");
    // gdalwarp converts the picture to latitude and longitude, and the corners of its result are
    // the place where the layer has to appear.
    ToolOutput("gdalwarp", {"-q", "-t_srs", "EPSG:6668", QString::fromStdString(tif), QString::fromStdString(warped)});
    const std::vector<double> corners = GdalCorners(warped); // west, north, east, south

    CTIFImage layer;
    ASSERT_TRUE(layer.Open(tif));
    RecordingCanvas canvas;
    canvas.BKGroundColor = RGB(30, 60, 200);
    // A margin as wide and as high as the picture makes the view three times its size, so the
    // picture should fill about the middle third, pixels 100 to 200 of 300. An error of place or
    // size therefore stays visible on each side.
    const double marginX = corners[2] - corners[0];
    const double marginY = corners[1] - corners[3];
    canvas.Prepare(300, 300, corners[0] - marginX, corners[1] + marginY, corners[2] + marginX, corners[3] - marginY);
    canvas.ProjModel = 2;
    canvas.EPSG = 6668;
    canvas.Proj4 = "+proj=longlat +ellps=GRS80 +no_defs";
    canvas.Scale = 1.0;
    const platform::testing::ScriptedMessageBoxes boxes;
    ASSERT_EQ(layer.Draw(&canvas), 0);
    // The limits start inverted, so the first red pixel sets all four. If no red is drawn, right
    // and bottom stay at -1 and the comparisons below fail.
    int left = 300, top = 300, right = -1, bottom = -1;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            if ((canvas.BackBuffer().pixel(x, y) & 0xFFFFFF) != 0xFF0000u)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    int wantLeft = 0, wantTop = 0, wantRight = 0, wantBottom = 0;
    canvas.WorldToDevice(corners[0], corners[1], &wantLeft, &wantTop);
    canvas.WorldToDevice(corners[2], corners[3], &wantRight, &wantBottom);
    EXPECT_NEAR(left, wantLeft, 2);
    EXPECT_NEAR(top, wantTop, 2);
    // The last red pixel lies inside the picture, while WorldToDevice gives the position of its
    // edge, so 1 is added on the right and at the bottom. Two pixels are allowed for rounding and
    // for the slightly turned shape of the warped picture.
    EXPECT_NEAR(right + 1, wantRight, 2);
    EXPECT_NEAR(bottom + 1, wantBottom, 2);
    EXPECT_EQ(canvas.BackBuffer().pixel(5, 5) & 0xFFFFFF, 0x1E3CC8u) << "the map around it shows";
    EXPECT_DOUBLE_EQ(layer.MeshLeft, -12000) << "the layer keeps its own extent";
    EXPECT_TRUE(boxes.Texts().isEmpty());

    // The same picture on a map of its own system is drawn on its numbers.
    RecordingCanvas own;
    own.BKGroundColor = RGB(30, 60, 200);
    // The view of 4000 m on 100 pixels is 40 m a pixel, so the picture begins at (-12000 + 13000)
    // / 40 = 25 and ends at 75. Pixels 26 and 74 lie just inside it, 23 just outside.
    own.Prepare(100, 100, -13000, -33000, -9000, -37000);
    own.ProjModel = 1;
    own.EPSG = 6677;
    own.Scale = 1.0;
    ASSERT_EQ(layer.Draw(&own), 0);
    ASSERT_FALSE(own.Drawn.empty());
    // The recorded left side is the file's own number, which shows that no conversion was applied
    // when both codes are 6677.
    EXPECT_DOUBLE_EQ(own.Drawn.back().x1, -12000);
    EXPECT_EQ(own.BackBuffer().pixel(26, 26) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(own.BackBuffer().pixel(74, 74) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(own.BackBuffer().pixel(23, 50) & 0xFFFFFF, 0x1E3CC8u);
}

// Cells the picture leaves empty show the map below: the NoData (and NaN)
// cells of a Float32 elevation model, whose heights are grey by their range
// as gdal_translate -scale gives them, and the clear cells of an alpha band.
TEST_F(TifImageTest, NoDataAndAlphaShowTheMapBelow)
{
    // 20 x 20 heights rising eastwards and southwards, the west quarter sea.
    QByteArray grid = "ncols 20\nnrows 20\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
    for (int row = 0; row < 20; ++row) {
        // The first land cell, row 0 and column 5, is 12.5 + 37.5 = 50 high, and the last, row 19
        // and column 19, is 216.75. Columns 0 to 4 hold the NODATA value.
        for (int column = 0; column < 20; ++column)
            grid += column < 5 ? "-9999 " : QByteArray::number(12.5 + row * 3.25 + column * 7.5) + " ";
        grid += "\n";
    }
    const std::string asc = Path("dem.asc");
    {
        QFile file(QString::fromStdString(asc));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(grid);
    }
    const std::string dem = Path("dem.tif");
    ToolOutput("gdal_translate", {"-q", "-ot", "Float32", QString::fromStdString(asc), QString::fromStdString(dem)});
    const QString expectedDem = dir_.filePath("dem.png");
    // GDAL leaves NoData cells out of the minimum and maximum, so the grey range runs over the
    // land only. Counting -9999 as a height would press all the land into the brightest greys.
    ToolOutput("gdal_translate", {"-q", "-of", "PNG", "-ot", "Byte", "-scale", QString::fromStdString(dem), expectedDem});

    // Red, the east half clear.
    const std::string rgba = Picture("PNG32:half.png", {"-size", "10x20", "xc:red", "-size", "10x20", "xc:none",
                                                        "+append"});
    const std::string alpha = Path("alpha.tif");
    ToolOutput("gdal_translate", {"-q", "-a_ullr", "0", "20", "20", "0", QString::fromStdString(rgba),
                                  QString::fromStdString(alpha)});

    static const struct {
        const char* name;
        const char* file;
        const char* expected; // gdal's grey picture, or none for plain red
    } cases[] = {{"float_elevation_with_nodata", "dem.tif", "dem.png"}, {"alpha_band", "alpha.tif", nullptr}};
    // The same colour as the canvas background set below, in the byte order of QRgb.
    constexpr QRgb kMap = 0x1E3CC8u;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTIFImage layer;
        ASSERT_TRUE(layer.Open(Path(c.file)));
        RecordingCanvas canvas;
        canvas.BKGroundColor = RGB(30, 60, 200);
        // Twenty units on 40 pixels make each cell 2 x 2 pixels, which is why the expected picture
        // is read at x / 2 and y / 2.
        canvas.Prepare(40, 40, 0, 20, 20, 0);
        canvas.Scale = canvas.ScaleOfRect(0, 20, 20, 0, 20, 20);
        const platform::testing::ScriptedMessageBoxes boxes;
        ASSERT_EQ(layer.Draw(&canvas), 0);
        EXPECT_TRUE(boxes.Texts().isEmpty());
        const QImage expected = c.expected ? QImage(dir_.filePath(c.expected)) : QImage();
        int worst = 0;
        int wrongClear = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const QRgb got = canvas.BackBuffer().pixel(x, y) & 0xFFFFFF;
                // The five NoData columns are pixels 0 to 9; the clear half of the alpha picture
                // begins at cell 10, pixel 20.
                const bool clear = c.expected ? x < 10 : x >= 20;
                if (clear) {
                    // Clear cells must match the map colour exactly. They are counted apart and
                    // skipped below, since the one level of tolerance is meant for the stretched
                    // greys only.
                    wrongClear += got != kMap;
                    continue;
                }
                const QRgb want = c.expected ? expected.pixel(x / 2, y / 2) & 0xFFFFFF : 0xFF0000u;
                worst = std::max({worst, std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                                  std::abs(qBlue(got) - qBlue(want))});
            }
        }
        EXPECT_EQ(wrongClear, 0);
        EXPECT_LE(worst, 1);
        if (c.expected) {
            // Pixel (11, 1) is the cell of height 50 and (39, 39) that of 216.75, the two ends of
            // the range. These checks do not rely on GDAL's picture, so a reference without
            // contrast would not go unnoticed.
            EXPECT_LT(qRed(canvas.BackBuffer().pixel(11, 1)), 20) << "the lowest land is dark";
            EXPECT_GT(qRed(canvas.BackBuffer().pixel(39, 39)), 235) << "the highest light";
        }
    }
}

TEST_F(TifImageTest, PropertyListRows)
{
    // Four samples and a compression outside the table (ZSTD).
    const std::string source = Picture("PNG32:rgba.png", {"-size", "6x4", "xc:rgba(10,20,30,0.5)"});
    const std::string tif = Path("rgba.tif");
    // The compression code of ZSTD in a TIFF is 50000. As it is not in the layer's table, the list
    // has to show the bare number with an empty description. Tiles of 16 x 16 are larger than the
    // 6 x 4 image, so the tile row cannot be confused with the image size.
    ToolOutput("gdal_translate", {"-q", "-co", "COMPRESS=ZSTD", "-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co",
                           "BLOCKYSIZE=16", QString::fromStdString(source), QString::fromStdString(tif)});
    CTIFImage layer;
    ASSERT_TRUE(layer.Open(tif));
    QTreeWidget list;
    QDialog owner;
    ASSERT_TRUE(layer.FillInfoList(&list, &owner));
    EXPECT_EQ(owner.windowTitle().toStdString(), tif);
    // Rows are looked up by their name in column 2, with the value and the description from
    // columns 3 and 4, so the checks do not depend on the order of the list. Column 0 is the
    // running number from 1.
    std::map<std::string, std::pair<std::string, std::string>> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        EXPECT_EQ(item->text(0).toInt(), i + 1);
        rows[item->text(2).toStdString()] = {item->text(3).toStdString(), item->text(4).toStdString()};
    }
    using Row = std::pair<std::string, std::string>;
    EXPECT_EQ(rows["Extension"], (Row{"tif", ""}));
    EXPECT_EQ(rows["Page Number"], (Row{"1", ""}));
    EXPECT_EQ(rows["Width x Height"], (Row{"6 x 4", ""}));
    EXPECT_EQ(rows["Sample Per Pixcel"], (Row{"4", ""}));
    EXPECT_EQ(rows["Compression"], (Row{"50000", ""}));
    EXPECT_EQ(rows["PhotoMetric"], (Row{"2", "RGBカラー"}));
    EXPECT_EQ(rows["Tile Width x Length"], (Row{"16 x 16", ""}));
    // A tiled file has no strips, so the row must be absent. count() is used because rows[...]
    // would insert an empty entry.
    EXPECT_EQ(rows.count("Rows Per Strip"), 0u);
    EXPECT_EQ(rows["Left"], (Row{"0", ""}));
    // The file has no georeference, so the extent is in pixels and the bottom is the image height,
    // 4.
    EXPECT_EQ(rows["Bottom"], (Row{"4", ""}));

    CTIFImage missing;
    // The name is set without Open, so FillInfoList meets the absent file itself and has to return
    // false.
    missing.FileName = Path("absent.tif");
    QTreeWidget empty;
    EXPECT_FALSE(missing.FillInfoList(&empty, &owner));
    EXPECT_EQ(owner.windowTitle().toStdString(), missing.FileName) << "the path is shown all the same";
}

} // namespace

/*
 * Checks the conversion of land use meshes from XML to palette GeoTIFFs and the exchange of the
 * palette in an existing TIFF. The first tests take the parts alone: palette text, the mapping of
 * land use codes to pixels and the datum lookup. The fixture LandUseFiles then loads a ramp
 * palette into a converter, which has to happen before a mesh can be converted, and its subclasses
 * add damaged input and source images made by GDAL. Outputs are examined with gdallocationinfo,
 * gdalinfo and tiffinfo, and the failure cases also check that no target file is left.
 */
#include "tools/raster/land_use_converter.h"

#include "tools/conversion/tests/image_test_support.h"
#include "platform/testing/unwritable_path.h"
#include "tools/raster/jasc_palette.h"
#include "tools/raster/tests/land_use_fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <xtiffio.h>

namespace {

using conversion_test::GdalBounds;
using conversion_test::GdalInfo;
using conversion_test::ToolOutput;
using land_use_test::WriteFile;
using raster::PaletteColour;

std::vector<PaletteColour> Parse(const char* text)
{
    return raster::ParseJascPalette(text);
}

TEST(JascPalette, ReadsEveryLineAfterTheHeaderAsAnEntry)
{
    EXPECT_TRUE(Parse("JASC-PAL\r\n0100\r\n0\r\n").empty());
    EXPECT_TRUE(Parse("").empty());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(Parse("JASC-PAL\r\n0100\r\n1\r\n0 5 255\r\n"), (std::vector<PaletteColour>{{0, 5, 255}}));
    // The count line is not trusted; an empty line is black; no final line end.
    EXPECT_EQ(Parse("JASC-PAL\n0100\n7\n1 2 3\n\n4 5 6"),
              (std::vector<PaletteColour>{{1, 2, 3}, {0, 0, 0}, {4, 5, 6}}));
    // Numbers as atoi reads them, clipped to a byte rather than wrapped.
    EXPECT_EQ(Parse("a\nb\nc\n300 -4 12x\nred\n7\n"),
              (std::vector<PaletteColour>{{255, 0, 12}, {0, 0, 0}, {7, 0, 0}}));

    QByteArray count255 = land_use_test::RampPalette();
    // The count line now says 255 while 256 rows follow; the last row must still be read.
    count255.replace("\r\n256\r\n", "\r\n255\r\n");
    const auto ramp = raster::ParseJascPalette(count255.toStdString());
    ASSERT_EQ(ramp.size(), 256u);
    EXPECT_EQ(ramp[255], (PaletteColour{255, 0, 127}));
}

TEST(JascPalette, WritesHeaderCountAndRowsAndReadsThemBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.pal");
    std::vector<std::array<std::string, 3>> rows(256, {"0", "0", "0"});
    rows[9] = {"255", "0", "0"};
    ASSERT_TRUE(raster::WriteJascPalette(path, rows));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // 3 header lines and 256 rows make 259. Splitting at the line feed leaves the carriage return
    // on each line, which the comparisons below include.
    ASSERT_EQ(lines.size(), 260); // 259 lines and the empty rest after the last line end
    EXPECT_EQ(lines[0], "JASC-PAL\r");
    EXPECT_EQ(lines[2], "256\r");
    // Entry 9 stands behind the three header lines, at index 12.
    EXPECT_EQ(lines[12], "255 0 0\r");

    std::vector<PaletteColour> read;
    ASSERT_EQ(raster::ReadJascPaletteFile(path, read), raster::PaletteFileStatus::Read);
    ASSERT_EQ(read.size(), 256u);
    EXPECT_EQ(read[9], (PaletteColour{255, 0, 0}));
    EXPECT_EQ(raster::ReadJascPaletteFile(dir.filePath("none.pal"), read), raster::PaletteFileStatus::Missing);
    // A folder exists but cannot be read as a file, which is told apart from a missing one.
    EXPECT_EQ(raster::ReadJascPaletteFile(dir.path(), read), raster::PaletteFileStatus::Unreadable);
    // Failed reads leave the caller's 256 entries in place.
    EXPECT_EQ(read.size(), 256u);
    EXPECT_FALSE(raster::WriteJascPalette(dir.filePath("no/such/p.pal"), rows));

    // Cut after 37 of its 256 entries: refused, naming both counts.
    const QByteArray whole = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString cut = dir.filePath("cut.pal");
    {
        // The inner block closes the file, and so flushes it, before it is read back.
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Keeps the first line, 6 bytes of "0100" and 5 of "256" with their line ends, then 259
        // bytes of rows. A row "0 0 0" takes 7 bytes, but row 9, "255 0 0", takes 9. The first 36
        // rows therefore use 254 bytes, and the last 5 are the 37th row without its line end,
        // which still counts as an entry.
        f.write(whole.left(whole.indexOf("\n", 0) + 1 + 6 + 5 + 37 * 7));
    }
    QString problem;
    EXPECT_EQ(raster::ReadJascPaletteFile(cut, read, &problem), raster::PaletteFileStatus::Short);
    EXPECT_TRUE(problem.contains("256 色と書かれていますが、37 色")) << problem.toStdString();
    EXPECT_EQ(read.size(), 256u);
}

TEST(LandUsePixel, KeepsTheTwoWaterCodesAndDropsTheLastDigitOfOthers)
{
    // Dropping the last digit would turn both 901 and 902 into 90, so they get 91 and 92 instead.
    // For the others it is a division by ten that rounds down: 1600 gives 160 and 55 gives 5.
    const std::pair<int, int> cases[] = {{0, 0}, {100, 10}, {700, 70}, {901, 91}, {902, 92}, {1600, 160}, {55, 5}};
    for (const auto& [code, pixel] : cases)
        EXPECT_EQ(raster::LandUsePixel(code), pixel) << code;
}

TEST(ReadXmlReferenceSystem, GivesTheDatumsCode)
{
    QTemporaryDir dir;
    // Case does not matter; a datum outside the three known ones, an empty one and a missing file
    // all give -1.
    const std::pair<const char*, int> cases[] = {
        {"TD / (B, L)", 4301}, {"JGD2000 / (B, L)", 4612}, {"JGD2011 / (B, L)", 6668},
        {"jgd2011 / (b, l)", 6668}, {"WGS84 / (B, L)", -1}, {"", -1}};
    for (const auto& [datum, code] : cases) {
        const QString path = dir.filePath("KS-META-1.xml");
        ASSERT_TRUE(WriteFile(path, land_use_test::MetaXml(datum)));
        EXPECT_EQ(raster::ReadXmlReferenceSystem(path), code) << datum;
    }
    EXPECT_EQ(raster::ReadXmlReferenceSystem(dir.filePath("missing.xml")), -1);
}

// GoogleTest builds a new fixture for each test, so the folder, the palette, epsg and progress do
// not carry over from one test to the next.
class LandUseFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    raster::LandUseConverter converter;
    QString Path(const char* name) const { return dir.filePath(name); }
    // A fatal failure here keeps the test body from running, so the tests can count on a loaded
    // palette.
    void SetUp() override
    {
        ASSERT_TRUE(WriteFile(Path("Pal.pal"), land_use_test::RampPalette()));
        ASSERT_TRUE(converter.ReadJascPalette(Path("Pal.pal")));
    }
    // Returns the pixel as text, which keeps empty tool output distinct from a pixel of value 0.
    static QString At(const QString& path, int x, int y)
    {
        return QString::fromUtf8(ToolOutput("gdallocationinfo", {"-valonly", path, QString::number(x), QString::number(y)}))
            .simplified();
    }
};

TEST_F(LandUseFiles, MeshBecomesAPaletteGeoTiff)
{
    const int codes[] = {0, 100, 700, 901, 902, 1600};
    const QString xml = Path("L03-b-14_5339.xml");
    // Row 0 holds the six codes and row 1 is 500 throughout, so a swap of rows or columns would
    // show.
    ASSERT_TRUE(WriteFile(xml, land_use_test::MeshXml(6, 2, [&](int x, int y) { return y == 0 ? codes[x] : 500; })));
    // Has to be set before the conversion, which writes the reference system into the file.
    converter.epsg = 6668;
    std::vector<int> shown;
    // The callback refers to a local vector, so conversions that report progress have to end
    // within this test body.
    converter.progress = [&](int position, const QString&) { shown.push_back(position); };
    const QString out = Path("5339.tif");
    QString error;
    ASSERT_TRUE(converter.ConvertLandUseXmlToTiff(xml, out, &error)) << error.toStdString();
    EXPECT_FALSE(shown.empty());

    const int pixels[] = {0, 10, 70, 91, 92, 160};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(At(out, x, 0), QString::number(pixels[x])) << x;
    EXPECT_EQ(At(out, 0, 1), "50");

    const QJsonObject info = GdalInfo(out.toStdString());
    EXPECT_TRUE(info["coordinateSystem"].toObject()["wkt"].toString().contains("ID[\"EPSG\",6668]"));
    const std::vector<double> bounds = GdalBounds(info);
    EXPECT_NEAR(bounds[0], 139.0, 1e-9);
    EXPECT_NEAR(bounds[1], 35.5, 1e-9);
    EXPECT_NEAR(bounds[2], 140.0, 1e-9);
    EXPECT_NEAR(bounds[3], 35.0, 1e-9);

    // The palette file's colours at full scale.
    const QString map = QString::fromUtf8(ToolOutput("tiffinfo", {"-c", out}));
    // TIFF colour maps have 16 bits per channel, and a byte is scaled by 257 so that 255 becomes
    // 65535. Entry 1 of the ramp is (1, 254, 0), giving 257, 65278 and 0; in entry 255 the blue
    // 127 gives 32639.
    EXPECT_TRUE(map.contains("   1:   257 65278     0")) << map.toStdString();
    EXPECT_TRUE(map.contains(" 255: 65535     0 32639")) << map.toStdString();
    const QString tags = QString::fromUtf8(ToolOutput("tiffinfo", {out}));
    EXPECT_TRUE(tags.contains("Rows/Strip: 11"));
    EXPECT_TRUE(tags.contains("PackBits"));
}

TEST_F(LandUseFiles, AReadOnlyOutputFolderIsNamedAndLeavesNothing)
{
    ASSERT_TRUE(WriteFile(Path("m.xml"), land_use_test::MeshXml(3, 2, [](int, int) { return 100; })));
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    // The folder exists before it is made unwritable, so the failure comes from creating the
    // target and not from a missing folder.
    platform::testing::UnwritablePath readOnly(Path("ro"));
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    QString error;
    EXPECT_FALSE(converter.ConvertLandUseXmlToTiff(Path("m.xml"), Path("ro/m.tif"), &error));
    EXPECT_TRUE(error.contains(Path("ro/m.tif"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(Path("ro/m.tif")));
}

TEST_F(LandUseFiles, FullMeshIsWrittenInStripsOfElevenRows)
{
    const QString xml = Path("L03-b-14_5340.xml");
    // A chessboard: odd x + y gives code 100, even gives 0. Pixel (799, 798) has the odd sum 1597
    // and so reads as 10.
    ASSERT_TRUE(WriteFile(xml, land_use_test::MeshXml(800, 800, [](int x, int y) { return (x + y) % 2 ? 100 : 0; })));
    const QString out = Path("5340.tif");
    ASSERT_TRUE(converter.ConvertLandUseXmlToTiff(xml, out));
    const QString strips = QString::fromUtf8(ToolOutput("tiffinfo", {"-s", out}));
    EXPECT_TRUE(strips.contains("Image Width: 800 Image Length: 800"));
    // 800 rows in strips of 11 need 72 full strips and a last one of 8 rows.
    EXPECT_TRUE(strips.contains("73 Strips:")) << strips.left(800).toStdString();
    EXPECT_EQ(At(out, 799, 798), "10");
    // Without a reference system the file has no GeoKeys but its extent.
    const QJsonObject info = GdalInfo(out.toStdString());
    EXPECT_FALSE(info.contains("coordinateSystem") &&
                 !info["coordinateSystem"].toObject()["wkt"].toString().isEmpty());
    // One degree of longitude is spread over 800 columns.
    EXPECT_NEAR(info["geoTransform"].toArray()[1].toDouble(), 1.0 / 800, 1e-12);
}

TEST_F(LandUseFiles, ShortRowsAndMissingRowsStayNoData)
{
    QByteArray text = land_use_test::MeshXml(4, 3, [](int, int) { return 200; });
    // The second row holds two cells; the list ends before the third.
    text.truncate(text.indexOf("<gml:tupleList>\r\n") + 17);
    text += " 0200,0200,0200,0200,\r\n 0300,0300\r\n</gml:tupleList>\r\n</Dataset>\r\n";
    ASSERT_TRUE(WriteFile(Path("short.xml"), text));
    const QString out = Path("short.tif");
    ASSERT_TRUE(converter.ConvertLandUseXmlToTiff(Path("short.xml"), out));
    EXPECT_EQ(At(out, 3, 0), "20");
    EXPECT_EQ(At(out, 1, 1), "30");
    // Cells without input hold 255, whether the row is too short or missing as a whole.
    EXPECT_EQ(At(out, 2, 1), "255");
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(At(out, x, 2), "255") << x;
}

// Adds nothing to the fixture; it groups the tests on damaged input under a suite name of their
// own.
class LandUseDamaged : public LandUseFiles {};

TEST_F(LandUseDamaged, RefusesFilesWithoutAUsableGridAndWritesNothing)
{
    const QByteArray good = land_use_test::MeshXml(3, 2, [](int, int) { return 100; });
    QByteArray noHigh = good;
    noHigh.replace("<gml:high>2 1</gml:high>", "");
    QByteArray huge = good;
    // Adding 1 to either index to get the size would overflow a 32-bit int.
    huge.replace("<gml:high>2 1</gml:high>", "<gml:high>2147483647 2147483647</gml:high>");
    QByteArray negative = good;
    // -1 - 0 + 1 gives a width of 0, although the height of 6 is plausible.
    negative.replace("<gml:high>2 1</gml:high>", "<gml:high>-1 5</gml:high>");
    // The last case passes its length because the leading zero bytes would otherwise end the
    // string at once.
    const QByteArray cases[] = {noHigh, huge, negative, good.left(good.indexOf("<gml:tupleList>")), QByteArray("\0\0\xff", 3)};
    for (const QByteArray& text : cases) {
        ASSERT_TRUE(WriteFile(Path("bad.xml"), text));
        QString error;
        EXPECT_FALSE(converter.ConvertLandUseXmlToTiff(Path("bad.xml"), Path("bad.tif"), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(Path("bad.tif")));
    }
    EXPECT_FALSE(converter.ConvertLandUseXmlToTiff(Path("missing.xml"), Path("bad.tif")));

    // No palette, no output.
    ASSERT_TRUE(WriteFile(Path("good.xml"), good));
    QString error;
    // The failed load also takes away the palette from SetUp; otherwise the well-formed good.xml
    // would be converted below.
    EXPECT_FALSE(converter.ReadJascPalette(Path("none.pal"), &error));
    EXPECT_EQ(error, QStringLiteral("変換用パレットファイルがありません。"));
    EXPECT_FALSE(converter.ConvertLandUseXmlToTiff(Path("good.xml"), Path("bad.tif")));
    EXPECT_FALSE(QFile::exists(Path("bad.tif")));
}

// A 4 x 7 palette TIFF of 3-row strips, EPSG 6668, made by GDAL.
class ReplacePaletteFiles : public LandUseFiles {
protected:
    // Goes from a text grid through a VRT, which adds the colour table, to a TIFF written by
    // gdal_translate. The name may include a subfolder, which is created. s.asc stays in the
    // folder, and one test converts it again.
    QString MakeSource(const QString& name)
    {
        WriteFile(Path("s.asc"), "ncols 4\nnrows 7\nxllcorner 139\nyllcorner 35\ncellsize 0.25\n"
                                 "0 1 2 3\n3 2 1 0\n0 0 1 1\n2 2 3 3\n1 1 1 1\n0 1 0 1\n3 3 3 3\n");
        QByteArray vrt = "<VRTDataset rasterXSize=\"4\" rasterYSize=\"7\"><VRTRasterBand dataType=\"Byte\" band=\"1\">"
                         "<ColorInterp>Palette</ColorInterp><ColorTable>";
        // Red values of 0, 10, 20 and 30 differ from the ramp, so it is visible whether the
        // palette was exchanged.
        for (int k = 0; k < 4; ++k)
            vrt += "<Entry c1=\"" + QByteArray::number(10 * k) + "\" c2=\"0\" c3=\"0\" c4=\"255\"/>";
        vrt += "</ColorTable><SimpleSource><SourceFilename relativeToVRT=\"1\">s.asc</SourceFilename>"
               "<SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>";
        WriteFile(Path("s.vrt"), vrt);
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        // Seven rows in strips of three give strips of 3, 3 and 1 rows, so the short last strip is
        // covered as well.
        ToolOutput("gdal_translate", {"-q", "-a_srs", "EPSG:6668", "-co", "BLOCKYSIZE=3", Path("s.vrt"), path});
        return path;
    }
};

TEST_F(ReplacePaletteFiles, KeepsIndicesStripsAndGeoreferencing)
{
    const QString source = MakeSource("src/p.tif");
    const QString target = Path("p.tif");
    QString error;
    ASSERT_TRUE(converter.ReplacePalette(source, target, &error)) << error.toStdString();
    // The points touch all three strips: rows 0 and 2 lie in the first, row 5 in the second and
    // row 6 in the last.
    for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {1, 2}, {2, 5}, {3, 6}})
        EXPECT_EQ(At(target, x, y), At(source, x, y));
    const QString map = QString::fromUtf8(ToolOutput("tiffinfo", {"-c", target}));
    // Entry 3 is now the ramp's (3, 252, 1) times 257, no longer the source's red of 30.
    EXPECT_TRUE(map.contains("   3:   771 64764   257")) << map.toStdString();
    EXPECT_TRUE(QString::fromUtf8(ToolOutput("tiffinfo", {target})).contains("Rows/Strip: 3"));
    const QJsonObject before = GdalInfo(source.toStdString());
    const QJsonObject after = GdalInfo(target.toStdString());
    EXPECT_EQ(after["geoTransform"], before["geoTransform"]);
    EXPECT_TRUE(after["coordinateSystem"].toObject()["wkt"].toString().contains("ID[\"EPSG\",6668]"));
}

// A source placed only by its world file (GDAL's baseline profile, which
// writes no GeoTIFF tags) gives an output that gdalinfo places the same.
TEST_F(ReplacePaletteFiles, AWorldFileOnlySourceGivesItsOutputOne)
{
    const QString tagged = MakeSource("palette.tif");
    const QString source = Path("src/w.tif");
    QDir().mkpath(Path("src"));
    ToolOutput("gdal_translate", {"-q", "-co", "PROFILE=BASELINE", "-co", "BLOCKYSIZE=3", tagged, source});
    // GDAL can keep placement in this side file; with it gone, the world file below is what places
    // the image.
    QFile::remove(source + ".aux.xml");
    // The palette source carries no placement of its own: only this world
    // file (the centre of the first pixel) places it.
    ASSERT_TRUE(WriteFile(Path("src/w.tfw"), "0.25\n0\n0\n-0.25\n139.125\n36.625\n"));
    const QJsonObject before = GdalInfo(source.toStdString());
    ASSERT_EQ(before["geoTransform"].toArray().size(), 6) << "the source is placed by its world file";
    const QString target = Path("w.tif");
    QString error;
    ASSERT_TRUE(converter.ReplacePalette(source, target, &error)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(Path("w.tfw")));
    const QJsonArray placed = before["geoTransform"].toArray();
    EXPECT_EQ(GdalInfo(target.toStdString())["geoTransform"].toArray(), placed);
    // A world file names the centre of the first pixel while GDAL reports its corner, half a pixel
    // of 0.125 away: 139.125 - 0.125 = 139.0 and 36.625 + 0.125 = 36.75.
    EXPECT_DOUBLE_EQ(placed[0].toDouble(), 139.0);
    EXPECT_DOUBLE_EQ(placed[3].toDouble(), 36.75);
}

TEST_F(ReplacePaletteFiles, TiePointAtAnyRasterPositionKeepsTheExtent)
{
    // 4 x 2 pixels of 0.5 degrees whose tie names raster (2, 1) at (140, 36).
    const QByteArray name = QFile::encodeName(Path("tied.tif"));
    TIFF* tif = XTIFFOpen(name.constData(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
    const double scale[3] = {0.5, 0.5, 0};
    // The corner follows by stepping back from the tie: 140 - 2 * 0.5 = 139 and, as rows run
    // south, 36 + 1 * 0.5 = 36.5. Code that took the tie for the corner would give 140 and 36.
    const double tie[6] = {2, 1, 0, 140, 36, 0};
    TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
    TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
    std::uint8_t pixels[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // With 2 rows per strip, strip 0 is the whole image of 4 x 2 bytes.
    ASSERT_GE(TIFFWriteEncodedStrip(tif, 0, pixels, 8), 0);
    // Closing writes the TIFF directory; the file cannot be read as a source before that.
    XTIFFClose(tif);

    ASSERT_TRUE(converter.ReplacePalette(Path("tied.tif"), Path("out.tif")));
    const QJsonArray gt = GdalInfo(Path("out.tif").toStdString())["geoTransform"].toArray();
    EXPECT_NEAR(gt[0].toDouble(), 139.0, 1e-9);
    EXPECT_NEAR(gt[3].toDouble(), 36.5, 1e-9);
    EXPECT_NEAR(gt[1].toDouble(), 0.5, 1e-9);
    EXPECT_EQ(At(Path("out.tif"), 3, 1), "7");
}

TEST_F(ReplacePaletteFiles, RefusesItsOwnSourceAndOtherLayouts)
{
    const QString source = MakeSource("p.tif");
    const qint64 size = QFileInfo(source).size();
    QString error;
    ASSERT_TRUE(QFile::link(source, Path("link.tif")));
    // A hard link is a second name for the same file, so resolving paths does not reveal it,
    // unlike the symbolic link above.
    ASSERT_EQ(::link(source.toLocal8Bit().constData(), Path("hard.tif").toLocal8Bit().constData()), 0);
    for (const char* spelling : {"./p.tif", "link.tif", "hard.tif"}) {
        EXPECT_FALSE(converter.ReplacePalette(source, dir.filePath(spelling), &error)) << spelling;
        EXPECT_EQ(error, QStringLiteral("保存先が変換元と同じファイルです。")) << spelling;
        // Opening the target for writing would already have emptied the source, so its size and a
        // pixel are checked after each refusal.
        EXPECT_EQ(QFileInfo(source).size(), size) << spelling;
        EXPECT_EQ(At(source, 3, 0), "3") << spelling;
    }

    // One source has 16-bit samples, the other has tiles in place of strips; both must be refused
    // before a target appears.
    ToolOutput("gdal_translate", {"-q", "-ot", "Int16", Path("s.asc"), Path("i16.tif")});
    ToolOutput("gdal_translate", {"-q", "-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16", source,
                               Path("tiled.tif")});
    for (const char* name : {"i16.tif", "tiled.tif"}) {
        EXPECT_FALSE(converter.ReplacePalette(Path(name), Path("out.tif"), &error)) << name;
        EXPECT_FALSE(QFile::exists(Path("out.tif")));
    }
    // The target's folder must exist.
    EXPECT_FALSE(converter.ReplacePalette(source, Path("no/such/p.tif"), &error));
}

TEST_F(LandUseDamaged, TruncatedSourceFailsWithoutOutput)
{
    // Codes run in tens from 0 to 960, so the strips hold varied data, and 60 rows at 11 per strip
    // make several of them.
    ASSERT_TRUE(WriteFile(Path("m.xml"), land_use_test::MeshXml(40, 60, [](int x, int y) { return 10 * ((x * y) % 97); })));
    ASSERT_TRUE(converter.ConvertLandUseXmlToTiff(Path("m.xml"), Path("m.tif")));
    QFile file(Path("m.tif"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // Cut inside the strips (the directory comes after them), then with a bad directory.
    QByteArray cut = bytes;
    cut.truncate(bytes.size() / 2);
    QByteArray scrambled = bytes;
    // Starts behind the 8-byte TIFF header, so the file still looks like a TIFF while its strips
    // and directory are altered.
    for (int i = 8; i < scrambled.size(); i += 7)
        scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);
    // The third case keeps the header and just 4 bytes more, so the directory it points to lies
    // past the end.
    for (const QByteArray& damaged : {cut, scrambled, bytes.left(12)}) {
        ASSERT_TRUE(WriteFile(Path("d.tif"), damaged));
        EXPECT_FALSE(converter.ReplacePalette(Path("d.tif"), Path("out.tif")));
        EXPECT_FALSE(QFile::exists(Path("out.tif")));
    }
}

} // namespace

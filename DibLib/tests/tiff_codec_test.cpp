/*
 * Compares the TIFF reader and writer with independent programs. The fixture class makes files
 * with ImageMagick, the libtiff tools and netpbm, reads them into a DibStream and checks depth and
 * pixels against ImageMagick's own decoding. The writing tests go the other way, from a DibStream
 * to tiffinfo and a pixel comparison. The last two tests check the coordinate system a DibStream
 * derives from a few numbers, first field by field, then through a GeoTIFF that gdalinfo reads.
 */
#include "DibLib/tiff_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/tests/test_support.h"
#include "platform/testing/test_hooks.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cstring>
#include <geo_normalize.h>
#include <geotiffio.h>
#include <xtiffio.h>

using namespace diblib_test;

namespace {

BOOL ReadTiff(const char* path, DibStream* dib)
{
    return ReadTiffDib(path, dib, nullptr, 0, 0);
}

// bits is the depth the DibStream must have after reading, and tolerance is handed to Near. It is
// 0 for lossless files, 12 for JPEG and 1 for CMYK, where the conversion to RGB may round
// differently.
struct TiffFixture {
    std::string file;
    int bits;
    int tolerance;
};

// Writes three bytes per pixel, so the picture must be 24 bits deep here and is converted
// afterwards if a test wants another depth. The index 2 - c turns red, green, blue into a DIB's
// blue, green, red.
void FillPattern(DibStream& dib, int colours)
{
    const LONG w = dib.GetWidth();
    const LONG h = dib.GetAbsHeight();
    const std::vector<std::uint8_t> rgb = Pattern(w, h, colours);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                dib.GetPixelAddress(x, y)[c] = rgb[(y * w + x) * 3 + 2 - c];
}

// End of what a reader needs of a file: its pixel data and its directory
// entries (tag values that follow, such as chromaticities, carry nothing
// the picture needs).
qsizetype TiffDataEnd(const std::string& path)
{
    TIFF* tif = XTIFFOpen(path.c_str(), "r");
    if (!tif)
        return 0;
    uint64_t end = 0;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    const bool tiled = TIFFIsTiled(tif);
    if (TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets)
        && TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts)) {
        const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        // Takes the largest end, not the last one, because TIFF lets strips lie in any order. The
        // arrays belong to the TIFF handle, so this has to happen before XTIFFClose.
        for (uint32_t i = 0; i < n; ++i)
            end = std::max(end, offsets[i] + counts[i]);
    }
    const uint64_t directory = TIFFCurrentDirOffset(tif);
    XTIFFClose(tif);
    const QByteArray data = ReadBytes(path);
    // The directory counts if it ends after the pixels. It opens with a two-byte entry count, read
    // here low byte first, and has 12 bytes per entry: at offset 1000 with 10 entries it ends at
    // 1000 + 2 + 120 = 1122.
    if (directory + 2 <= static_cast<uint64_t>(data.size())) {
        const int entries = static_cast<unsigned char>(data[directory]) | (static_cast<unsigned char>(data[directory + 1]) << 8);
        end = std::max<uint64_t>(end, directory + 2 + 12 * entries);
    }
    return static_cast<qsizetype>(end);
}

class TiffCodecTest : public ::testing::Test {
protected:
    QString Q(const std::string& name) const { return QString::fromStdString(dir.Path(name)); }

    // The size 37 by 21 is no multiple of 8 or 16, so partly filled units occur: tiles of 16 by 16
    // form 3 columns and 2 rows with 5 pixels used in the last ones, and a row of one-bit pixels
    // ends inside its fifth byte. Later commands read files made by earlier ones, so their order
    // matters.
    std::vector<TiffFixture> ReadFixtures()
    {
        WriteBytes(dir.Path("src.ppm"), MakePpm(37, 21, Pattern(37, 21)));
        WriteBytes(dir.Path("few.ppm"), MakePpm(37, 21, Pattern(37, 21, 12)));
        WriteBytes(dir.Path("forty.ppm"), MakePpm(37, 21, Pattern(37, 21, 40)));
        ToolOutput("convert", {Q("src.ppm"), "-compress", "none", Q("base.tif")});
        // Options for tiffcp, applied to base.tif. The suffix :2 selects horizontal differencing
        // before compression, and -p separate stores each colour sample in a plane of its own.
        const struct {
            const char* name;
            QStringList options;
        } copies[] = {
            {"lzw.tif", {"-c", "lzw"}},
            {"packbits.tif", {"-c", "packbits"}},
            {"deflate.tif", {"-c", "zip"}},
            {"predictor.tif", {"-c", "lzw:2"}},
            {"jpeg.tif", {"-c", "jpeg"}},
            {"strips3.tif", {"-r", "3", "-c", "lzw"}},
            {"tiles_lzw.tif", {"-t", "-w", "16", "-l", "16", "-c", "lzw"}},
            {"tiles_deflate.tif", {"-t", "-w", "16", "-l", "16", "-c", "zip:2"}},
            {"tiles_jpeg.tif", {"-t", "-w", "16", "-l", "16", "-c", "jpeg"}},
            {"separate.tif", {"-p", "separate", "-c", "lzw"}},
            {"separate_strips3.tif", {"-p", "separate", "-r", "3"}},
            {"separate_tiles.tif", {"-p", "separate", "-t", "-w", "16", "-l", "16", "-c", "zip"}},
        };
        for (const auto& c : copies)
            ToolOutput("tiffcp", QStringList(c.options) << Q("base.tif") << Q(c.name));
        ToolOutput("convert", {Q("forty.ppm"), "-type", "Palette", "-compress", "lzw", Q("palette8.tif")});
        ToolOutput("convert", {Q("few.ppm"), "-colors", "12", "-depth", "4", "-type", "Palette", Q("palette4.tif")});
        ToolOutput("tiffcp", {"-t", "-w", "16", "-l", "16", Q("palette4.tif"), Q("palette4_tiles.tif")});
        ToolOutput("convert", {Q("src.ppm"), "-colorspace", "Gray", "-compress", "zip", Q("grey8.tif")});
        ToolOutput("convert", {Q("src.ppm"), "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%",
                            "+channel", Q("rgba.tif")});
        const QByteArray pgm = ToolOutput("ppmtopgm", {Q("src.ppm")});
        WriteBytes(dir.Path("src.pgm"), pgm);
        RunToolToFile("pgmtopbm", {"-threshold", Q("src.pgm")}, dir.Path("src.pbm"));
        RunToolToFile("pnmtotiff", {"-miniswhite", Q("src.pbm")}, dir.Path("miniswhite.tif"));
        ToolOutput("tiffcp", {"-t", "-w", "16", "-l", "16", Q("miniswhite.tif"), Q("bilevel_tiles.tif")});
        ToolOutput("tiffcp", {"-p", "separate", Q("rgba.tif"), Q("rgba_separate.tif")});
        // The separate copy of this file is not in the returned list; ReadsLikeImageMagick
        // compares it with its interleaved twin instead.
        ToolOutput("convert", {Q("src.ppm"), "-colorspace", "Gray", "-alpha", "set", Q("grey_alpha.tif")});
        ToolOutput("tiffcp", {"-p", "separate", Q("grey_alpha.tif"), Q("grey_alpha_separate.tif")});
        ToolOutput("convert", {Q("src.ppm"), "-colorspace", "CMYK", "-compress", "lzw", Q("cmyk.tif")});
        ToolOutput("tiffcp", {"-p", "separate", Q("cmyk.tif"), Q("cmyk_separate.tif")});
        ToolOutput("tiffcp", {"-p", "separate", "-t", "-w", "16", "-l", "16", Q("cmyk.tif"), Q("cmyk_separate_tiles.tif")});
        // Files with an alpha sample are expected at the depth of their colours alone, 24 bits for
        // RGB and 8 for grey. CMYK gives 24 bits although it stores four samples.
        return {{"base.tif", 24, 0},          {"lzw.tif", 24, 0},           {"packbits.tif", 24, 0},
                {"deflate.tif", 24, 0},       {"predictor.tif", 24, 0},     {"jpeg.tif", 24, 12},
                {"strips3.tif", 24, 0},       {"tiles_lzw.tif", 24, 0},     {"tiles_deflate.tif", 24, 0},
                {"tiles_jpeg.tif", 24, 12},   {"palette8.tif", 8, 0},       {"palette4.tif", 4, 0},
                {"palette4_tiles.tif", 4, 0}, {"grey8.tif", 8, 0},          {"rgba.tif", 24, 0},
                {"miniswhite.tif", 1, 0},     {"bilevel_tiles.tif", 1, 0},
                {"separate.tif", 24, 0},      {"separate_strips3.tif", 24, 0}, {"separate_tiles.tif", 24, 0},
                {"rgba_separate.tif", 24, 0}, {"grey_alpha.tif", 8, 0},
                // ImageMagick's own CMYK to sRGB, without a colour profile.
                {"cmyk.tif", 24, 1},          {"cmyk_separate.tif", 24, 1}, {"cmyk_separate_tiles.tif", 24, 1}};
    }

    TempDir dir;
};

TEST_F(TiffCodecTest, ReadsLikeImageMagick)
{
    for (const TiffFixture& f : ReadFixtures()) {
        const std::string path = dir.Path(f.file);
        DibStream dib;
        ASSERT_TRUE(ReadTiff(path.c_str(), &dib)) << f.file;
        EXPECT_EQ(dib.GetBitCount(), f.bits) << f.file;
        const RgbImage tool = DecodeWithImageMagick(path, {"-alpha", "off", "-colorspace", "sRGB"});
        EXPECT_TRUE(Near(FromDib(dib), tool, f.tolerance))
            << f.file << ": " << ::testing::PrintToString(FromDib(dib)) << " vs "
            << ::testing::PrintToString(tool);
        int width = 0, height = 0, bits = -1;
        ASSERT_TRUE(GetTiffInfo(path.c_str(), &width, &height, &bits));
        EXPECT_EQ(width, 37);
        EXPECT_EQ(height, 21);
    }
    // ImageMagick takes the alpha plane of this one for green; its
    // interleaved twin is the reference.
    DibStream separate, interleaved;
    ASSERT_TRUE(ReadTiff(dir.Path("grey_alpha_separate.tif").c_str(), &separate));
    ASSERT_TRUE(ReadTiff(dir.Path("grey_alpha.tif").c_str(), &interleaved));
    EXPECT_EQ(FromDib(separate), FromDib(interleaved));

    DibStream white;
    ASSERT_TRUE(ReadTiff(dir.Path("miniswhite.tif").c_str(), &white));
    // A zero bit means white in this file, so entry 0 of the colour table has to be white and
    // entry 1 black.
    EXPECT_EQ(white.GetColors()[0].rgbRed, 255);
    EXPECT_EQ(white.GetColors()[1].rgbRed, 0);
}

// TiffDataEnd limits the test to bytes that matter. A copy that merely lost trailing tag values
// could still read correctly and would be counted as an error.
TEST_F(TiffCodecTest, TruncatedCopiesFail)
{
    for (const TiffFixture& f : ReadFixtures()) {
        const QByteArray data = ReadBytes(dir.Path(f.file));
        ExpectTruncatedCopiesFail(data, TiffDataEnd(dir.Path(f.file)), f.file, dir, ReadTiff);
    }
}

TEST_F(TiffCodecTest, RefusesInksItCannotTurnIntoLight)
{
    WriteBytes(dir.Path("src.ppm"), MakePpm(37, 21, Pattern(37, 21)));
    ToolOutput("convert", {Q("src.ppm"), "-colorspace", "CMYK", Q("multi_ink.tif")});
    // Tag 332 is InkSet, and 2 declares inks other than cyan, magenta, yellow and black. The pixel
    // data stays that of an ordinary CMYK file, so the tag alone must cause the refusal.
    ToolOutput("tiffset", {"-s", "332", "2", Q("multi_ink.tif")});
    ToolOutput("convert", {Q("src.ppm"), "-colorspace", "CMYK", "-depth", "16", Q("cmyk16.tif")});
    for (const char* name : {"multi_ink.tif", "cmyk16.tif"}) {
        DibStream dib;
        EXPECT_FALSE(ReadTiff(dir.Path(name).c_str(), &dib)) << name;
    }
}

TEST_F(TiffCodecTest, DeepGreyPalettesAndPages)
{
    // 16-bit grey: 4000 and above is white, 2000 mid grey.
    QByteArray pgm("P5\n4 1\n65535\n");
    // PGM stores two-byte samples high byte first: 2000, or 0x07D0, goes out as 07 D0.
    for (int v : {0, 2000, 4000, 5000})
        pgm.append(static_cast<char>(v >> 8)).append(static_cast<char>(v & 0xFF));
    WriteBytes(dir.Path("deep.pgm"), pgm);
    ToolOutput("convert", {Q("deep.pgm"), "-depth", "16", "-compress", "lzw", Q("deep.tif")});
    // Tiles take the same ramp as strips.
    ToolOutput("gdal_translate", {"-q", "-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16", Q("deep.pgm"),
                               Q("deep_tiles.tif")});
    for (const char* name : {"deep.tif", "deep_tiles.tif"}) {
        DibStream deep;
        ASSERT_TRUE(ReadTiff(dir.Path(name).c_str(), &deep)) << name;
        ASSERT_EQ(deep.GetBitCount(), 24);
        // The ramp takes 0 to 4000 onto 0 to 255 and clips above: 2000 * 255 / 4000 is 127.5, cut
        // to 127, and 5000 gives 255 just as 4000 does.
        const int expected[4] = {0, 127, 255, 255};
        for (int x = 0; x < 4; ++x) {
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(deep.GetPixelAddress(x, 0)[c], expected[x]) << name << " x " << x;
        }
    }

    // A palette of 16-bit values is scaled down.
    DibStream palette;
    ReadFixtures();
    ASSERT_TRUE(ReadTiff(dir.Path("palette8.tif").c_str(), &palette));
    const RgbImage tool = DecodeWithImageMagick(dir.Path("palette8.tif"));
    EXPECT_EQ(FromDib(palette), tool);

    // Pages: index 1 is the second, an index past the last page the first.
    ToolOutput("convert", {Q("src.ppm"), Q("few.ppm"), Q("pages.tif")});
    static const struct {
        const char* name;
        int directory;
        const char* sameAs;
    } pages[] = {{"first", 0, "src.ppm"}, {"second", 1, "few.ppm"}, {"past_the_end", 3, "src.ppm"}};
    for (const auto& p : pages) {
        DibStream dib;
        ASSERT_TRUE(ReadTiffDib(dir.Path("pages.tif").c_str(), &dib, nullptr, 0, p.directory)) << p.name;
        EXPECT_EQ(FromDib(dib), ParsePnm(ReadBytes(dir.Path(p.sameAs)))) << p.name;
    }
}

// Each picture starts as a 24-bit pattern and is then converted. The reference is made from the
// converted picture, so colours lost on the way to 1 bit do not count against the writer. Depths
// of 16 and above must come out as RGB with three samples, hence the step to 24 bits before
// comparing.
TEST_F(TiffCodecTest, WrittenFilesReadByLibtiffTools)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        DibStream dib;
        // A negative height makes a top-first DIB, so the 24-bit case covers that row order and
        // the others the bottom-first one.
        ASSERT_TRUE(dib.Create(23, bits == 24 ? -9 : 9, 24));
        FillPattern(dib, 11);
        ASSERT_TRUE(dib.ConvertBitCount(bits, bits == 4 || bits == 8 ? 2 : 0));
        const std::string path = dir.Path("out" + std::to_string(bits) + ".tif");
        ASSERT_TRUE(WriteTiffDib(path.c_str(), &dib, nullptr, 0)) << bits;
        const QString info = QString::fromUtf8(ToolOutput("tiffinfo", {QString::fromStdString(path)}));
        EXPECT_TRUE(info.contains("Compression Scheme: PackBits")) << info.toStdString();
        EXPECT_TRUE(info.contains("Artist: \"Quillmere Works\"") || info.contains("Artist: Quillmere Works"))
            << info.toStdString();
        if (bits >= 16) {
            EXPECT_TRUE(info.contains("Photometric Interpretation: RGB color")) << info.toStdString();
            EXPECT_TRUE(info.contains("Samples/Pixel: 3")) << info.toStdString();
            ASSERT_TRUE(dib.ConvertBitCount(24, 0));
        } else {
            EXPECT_TRUE(info.contains("palette color")) << info.toStdString();
        }
        EXPECT_EQ(CompareAE(path, WriteReferencePpm(dib, dir, "tif" + std::to_string(bits))), 0) << bits;
    }
}

TEST_F(TiffCodecTest, FailedWriteLeavesNoPartialFile)
{
    DibStream dib;
    // The raw pixels take 300 * 300 * 3 = 270000 bytes against a limit of 8192. A flat picture
    // would not do: PackBits codes a row of 900 equal bytes as 8 packets of 2 bytes, so 300 rows
    // need just 4800.
    ASSERT_TRUE(dib.Create(300, 300, 24));
    FillPattern(dib, 0);
    const std::string path = dir.Path("big.tif");
    // Starts as TRUE so that the check for FALSE also fails if the callback is never run.
    BOOL result = TRUE;
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(8192, [&] { result = WriteTiffDib(path.c_str(), &dib, nullptr, 0); }));
    EXPECT_FALSE(result);
    // Looks at the whole directory, so a temporary file left under another name is found too.
    EXPECT_TRUE(QDir(QString::fromStdString(dir.Path(""))).entryList(QDir::Files).isEmpty());
}

TEST(GeoTiffKeysTest, DefinitionsOfTheJapaneseSystems)
{
    // The expected numbers follow the zone: 54 gives 3046 + 54 = 3100, 16000 + 54 = 16054 and the
    // central meridian 54 * 6 - 183 = 141. The second case passes zone 0 and the meridian, so the
    // zone must come from (141 + 183) / 6 = 54. Plane zone 9 gives 2442 + 9 = 2451 or 30160 + 9 =
    // 30169. Dividing by 60.0 keeps 50 / 60 from becoming the integer 0.
    static const struct {
        const char* name;
        int type, gcs, zone, meridian;
        int pcs;
        int projCode;
        double originLat, originLong;
    } cases[] = {
        {"utm_jgd2000_zone_54", 3, 4612, 54, 0, 3100, 16054, 0, 141},
        {"utm_by_meridian", 3, 4326, 0, 141, 32654, 16054, 0, 141},
        {"plane_tokyo_zone_9", 2, 4301, 9, 0, 30169, 17809, 36, 139 + 50 / 60.0},
        {"plane_jgd2000_zone_9", 2, 4612, 9, 0, 2451, 17809, 36, 139 + 50 / 60.0},
    };
    for (const auto& c : cases) {
        DibStream dib;
        ASSERT_TRUE(dib.SetGeoTiffCrsKeys(c.type, c.gcs, c.zone, c.meridian));
        const GTIFDefn& d = dib.m_geoDefn;
        // Model 1 is a projected system and CTProjection 1 is transverse Mercator; the codes for
        // units and prime meridian are EPSG's metre, degree and Greenwich.
        EXPECT_EQ(d.Model, 1) << c.name;
        EXPECT_EQ(d.PCS, c.pcs) << c.name;
        EXPECT_EQ(d.ProjCode, c.projCode) << c.name;
        EXPECT_EQ(d.CTProjection, 1) << c.name;
        EXPECT_DOUBLE_EQ(d.ProjParm[0], c.originLat) << c.name;
        EXPECT_DOUBLE_EQ(d.ProjParm[1], c.originLong) << c.name;
        EXPECT_EQ(d.UOMLength, 9001);
        EXPECT_EQ(d.UOMAngle, 9102);
        EXPECT_EQ(d.PM, 8901);
    }
    DibStream tokyo;
    tokyo.SetGeoTiffCrsKeys(2, 4301, 1, 0);
    // The projected and the geographic definition carry slightly different axes, 6377397.16 and
    // 6377397.155. EXPECT_DOUBLE_EQ allows a few units in the last place, so mixing them up would
    // be noticed.
    EXPECT_DOUBLE_EQ(tokyo.m_geoDefn.SemiMajor, 6377397.16);
    DibStream geographic;
    geographic.SetGeoTiffCrsKeys(1, 4301, 0, 0);
    EXPECT_EQ(geographic.m_geoDefn.Model, 2);
    EXPECT_DOUBLE_EQ(geographic.m_geoDefn.SemiMajor, 6377397.155);
}

// Writes a GeoTIFF whose keys come from the definition, as a GeoTIFF writer
// of the suite does, and asks GDAL which system it sees.
TEST(GeoTiffKeysTest, GdalReportsTheEpsgCode)
{
    TempDir dir;
    static const struct {
        const char* name;
        int type, gcs, zone;
        int epsg;
    } cases[] = {
        {"plane_zone_9", 2, 4612, 9, 2451}, {"utm_zone_54", 3, 4612, 54, 3100}, {"geographic", 1, 4612, 0, 4612}};
    for (const auto& c : cases) {
        DibStream dib;
        dib.SetGeoTiffCrsKeys(c.type, c.gcs, c.zone, 0);
        const GTIFDefn& d = dib.m_geoDefn;
        const std::string path = dir.Path(std::string(c.name) + ".tif");
        TIFF* tif = XTIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // The raster corner (0, 0) lies at x 100, y 200, and y falls as rows go down: the corner
        // (1, 1) is at 101, 199.
        const double tie[6] = {0, 0, 0, 100, 200, 0};
        const double scale[3] = {1, 1, 0};
        TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
        TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
        GTIF* gtif = GTIFNew(tif);
        GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, d.Model);
        GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
        if (d.Model == 1)
            GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, d.PCS);
        else
            GTIFKeySet(gtif, GeographicTypeGeoKey, TYPE_SHORT, 1, d.GCS);
        // The keys reach the file as TIFF tags, so they must be written while the handle is open.
        // The GTIF is freed first because it refers to that handle.
        GTIFWriteKeys(gtif);
        GTIFFree(gtif);
        BYTE row[2] = {1, 2};
        TIFFWriteScanline(tif, row, 0, 0);
        TIFFWriteScanline(tif, row, 1, 0);
        XTIFFClose(tif);

        const QJsonDocument json = QJsonDocument::fromJson(
            ToolOutput("gdalinfo", {"-json", QString::fromStdString(path)}));
        const QString wkt = json.object()["coordinateSystem"].toObject()["wkt"].toString();
        // WKT can also hold IDs for nested parts such as the base system. The two closing brackets
        // end the ID and the whole text, so together with endsWith they match the code of the
        // outermost system only.
        const QString id = QString("ID[\"EPSG\",%1]]").arg(c.epsg);
        EXPECT_TRUE(wkt.endsWith(id)) << c.name << ": " << wkt.right(60).toStdString();
    }
}

} // namespace

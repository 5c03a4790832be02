/*
 * Checks the readers that list the facts of BMP, JPEG, PNG and TIFF files as rows of key, value,
 * name and value name. The files are made afresh in a Fixtures folder, and the rows are compared
 * with what identify, exiftool, pngcheck, tiffinfo and gdalinfo report, so those tools must be
 * installed. Rows are found by key through RowOf or by place through NumberOf and Keys, since
 * their order is part of what is tested. Copies that are cut, altered or wrongly named show where
 * a reader stops and what it still lists.
 */
#include "viewer/dialogs/file_properties_dlg_readers.h"

#include "viewer/crs/format_text.h"
#include "viewer/crs/tests/new_map_fixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using crstest::Fixtures;
using crstest::ToolOutput;

// One comma-separated line of keys, so that a single comparison checks which rows there are and
// their order.
std::string Keys(const FilePropertyRows& rows)
{
    std::string keys;
    for (const FilePropertyRow& row : rows)
        keys += (keys.empty() ? "" : ",") + row.key;
    return keys;
}

// The row of a key, or an empty row (with a test failure) when none.
FilePropertyRow RowOf(const FilePropertyRows& rows, const std::string& key)
{
    // The first match wins, which matters where a key repeats: a TIFF has one "Width x Height" row
    // per page.
    for (const FilePropertyRow& row : rows)
        if (row.key == key)
            return row;
    // The test goes on after this failure with an empty value, which std::stoi and std::stod then
    // refuse with an exception.
    ADD_FAILURE() << "no row " << key << " in " << Keys(rows);
    return {};
}

// 1-based place of a key's first row, 0 when none.
int NumberOf(const FilePropertyRows& rows, const std::string& key)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key == key)
            return int(i + 1);
    return 0;
}

QString Q(const std::string& text)
{
    // Reads the bytes as UTF-8, which the Japanese names and the degree marks in the rows need.
    return QString::fromStdString(text);
}

// ImageMagick's convert into `name` of the fixtures' folder; `format` is
// its output prefix ("BMP3:", "PNG8:").
std::string Convert(const Fixtures& files, const QStringList& args, const QString& name, const QString& format = {})
{
    ToolOutput("convert", args + QStringList{format + Q(files.Path(name))});
    return files.Path(name);
}

QString Identify(const std::string& path, const char* format)
{
    return QString::fromUtf8(ToolOutput("identify", {"-format", format, Q(path)})).trimmed();
}

// Copies `source`, cut to its first `keep` bytes and with the byte at `offset` changed; a negative
// number leaves that step out. The cut comes first, so an offset has to lie inside what is kept.
std::string CorruptCopy(const Fixtures& files, const std::string& source, const QString& name, qint64 offset,
                        qint64 keep = -1)
{
    QFile file(Q(source));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    if (keep >= 0)
        bytes.truncate(keep);
    // XOR with a nonzero constant changes the byte whatever it holds, where a fixed value might
    // already be there.
    if (offset >= 0)
        bytes[offset] = char(bytes[offset] ^ 0x5A);
    return files.Write(name, bytes);
}

// ---------------------------------------------------------------- BMP

TEST(BmpProperties, HeaderFactsAgreeWithIdentify)
{
    static const struct {
        const char* name;
        QStringList options;
        const char* bits;
        // The number of colours as listed: 2 to the 24th is 16777216, given in units of ten
        // thousand (万) with the rest dropped, hence 1677; 8 bits give 256.
        const char* colors;
        const char* compression;
        const char* compressionName;
    } cases[] = {
        {"24-bit uncompressed", {"-type", "TrueColor"}, "24", "1677万", "0", "非圧縮 RGB"},
        {"8-bit run-length", {"-type", "Palette", "-compress", "RLE"}, "8", "256", "1", "BI_RLE8圧縮"},
    };
    Fixtures files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bmp
            = Convert(files, QStringList{"-size", "13x7", "plasma:"} + c.options, QString("%1.bmp").arg(c.name), "BMP3:");
        const FilePropertyRows rows = ReadBmpProperties(bmp);
        ASSERT_EQ(rows.size(), 6u) << Keys(rows);
        EXPECT_EQ(rows[0].value, "bmp");
        EXPECT_EQ(Q(RowOf(rows, "width").value + " " + RowOf(rows, "Height").value), Identify(bmp, "%w %h"));
        EXPECT_EQ(RowOf(rows, "BitCount").value, c.bits);
        EXPECT_EQ(RowOf(rows, "Color Number").value, c.colors);
        EXPECT_EQ(rows[5].value, c.compression);
        EXPECT_EQ(rows[5].valueName, c.compressionName);
    }
}

TEST(BmpProperties, OtherFilesListNothing)
{
    Fixtures files;
    const std::string png = Convert(files, {"-size", "4x4", "xc:red"}, "real.png");
    // A valid picture of another kind under the .bmp name: the contents decide, so nothing is
    // listed, not even the extension.
    QFile::copy(Q(png), Q(files.Path("named.bmp")));
    EXPECT_TRUE(ReadBmpProperties(files.Path("named.bmp")).empty());
    EXPECT_TRUE(ReadBmpProperties(files.Write("short.bmp", "BM\x10\0\0\0")).empty());
    EXPECT_TRUE(ReadBmpProperties(files.Path("missing.bmp")).empty());
}

// ---------------------------------------------------------------- JPEG

TEST(JpegProperties, SizeColourAndQualityAgreeWithIdentify)
{
    static const struct {
        const char* name;
        QStringList source;
        int quality;
        const char* components;
        const char* colorSpace;
    } cases[] = {
        {"colour at 10", {"-size", "40x24", "plasma:"}, 10, "3", "JCS_YCbCr"},
        {"colour at 50", {"-size", "40x24", "plasma:"}, 50, "3", "JCS_YCbCr"},
        {"colour at 75", {"-size", "40x24", "plasma:"}, 75, "3", "JCS_YCbCr"},
        {"colour at 92", {"-size", "40x24", "plasma:"}, 92, "3", "JCS_YCbCr"},
        {"colour at 100", {"-size", "40x24", "plasma:"}, 100, "3", "JCS_YCbCr"},
        {"grey at 60", {"-size", "17x9", "gradient:", "-colorspace", "Gray"}, 60, "1", "JCS_GRAYSCALE"},
    };
    Fixtures files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Convert(files, c.source + QStringList{"-quality", QString::number(c.quality)},
                                         QString("%1.jpg").arg(c.name));
        const FilePropertyRows rows = ReadJpegProperties(path);
        // Six rows in this order; EXIF resolutions, tested below, put three more before the
        // quality.
        EXPECT_EQ(Keys(rows), "Extension,Width,Height,num_components,out_color_space,quality");
        EXPECT_EQ(Q(RowOf(rows, "Width").value + " " + RowOf(rows, "Height").value), Identify(path, "%w %h"));
        EXPECT_EQ(RowOf(rows, "num_components").value, c.components);
        EXPECT_EQ(RowOf(rows, "out_color_space").valueName, c.colorSpace);
        // Without EXIF resolutions the quality is the sixth row.
        EXPECT_EQ(NumberOf(rows, "quality"), 6);
        const int identified = Identify(path, "%Q").toInt();
        // A JPEG does not store its quality; both sides estimate it from the quantisation tables,
        // hence the allowance of 1.
        EXPECT_NEAR(std::stoi(RowOf(rows, "quality").value), identified, 1);
    }
}

TEST(JpegProperties, ResolutionsAreThoseExiftoolReads)
{
    static const struct {
        const char* name;
        QStringList tags;
    } cases[] = {
        {"resolutions in centimetres", {"-XResolution=300", "-YResolution=150.5", "-ResolutionUnit=cm"}},
        // exiftool adds the required resolution tags when it creates the EXIF
        // block; the position itself is not one of the listed facts.
        {"GPS position", {"-GPSLatitude=35.25", "-GPSLatitudeRef=N", "-GPSLongitude=139.5", "-GPSLongitudeRef=E"}},
    };
    Fixtures files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Convert(files, {"-size", "16x16", "plasma:", "-quality", "80"}, QString("%1.jpg").arg(c.name));
        ToolOutput("exiftool", QStringList{"-q", "-overwrite_original"} + c.tags + QStringList{Q(path)});
        const FilePropertyRows rows = ReadJpegProperties(path);
        EXPECT_EQ(Keys(rows),
                  "Extension,Width,Height,num_components,out_color_space,XResolution,YResolution,Resolution Unit,quality");
        for (const char* tag : {"XResolution", "YResolution"}) {
            // The EXIF group is named because a JFIF header can hold a resolution of its own. An
            // absent tag gives empty text, which turns into 0 and fails the next check.
            const double expected = ToolOutput("exiftool", {"-s3", QString("-EXIF:%1").arg(tag), Q(path)}).trimmed().toDouble();
            EXPECT_GT(expected, 0.0) << tag;
            // 300 becomes "300.00" and 150.5 becomes "150.50"; the width of 5 would pad a value
            // below 10 with a blank.
            EXPECT_EQ(RowOf(rows, tag).value, FormatText("%5.2f", expected)) << tag;
        }
        // With -n exiftool prints the stored number, 2 for inches and 3 for centimetres, in place
        // of the word.
        const QByteArray unit = ToolOutput("exiftool", {"-n", "-s3", "-EXIF:ResolutionUnit", Q(path)}).trimmed();
        EXPECT_EQ(RowOf(rows, "Resolution Unit").value, unit.toStdString());
        EXPECT_EQ(NumberOf(rows, "quality"), 9);
    }
}

// The EXIF library fills in the resolutions the standard requires when it
// tidies what it read; a file without them must not show invented ones.
TEST(JpegProperties, ExifWithoutResolutionsListsNone)
{
    Fixtures files;
    const std::string path = Convert(files, {"-size", "16x16", "plasma:"}, "bare.jpg");
    // Writing the artist creates an EXIF block, and with it the resolution tags; the next call
    // removes those again. The two ASSERTs confirm that the block is there without them, as the
    // test would otherwise prove nothing.
    ToolOutput("exiftool", {"-q", "-overwrite_original", "-Artist=someone", Q(path)});
    ToolOutput("exiftool", {"-q", "-overwrite_original", "-XResolution=", "-YResolution=", "-ResolutionUnit=", Q(path)});
    ASSERT_TRUE(ToolOutput("exiftool", {"-s3", "-EXIF:XResolution", Q(path)}).trimmed().isEmpty());
    ASSERT_FALSE(ToolOutput("exiftool", {"-s3", "-EXIF:Artist", Q(path)}).trimmed().isEmpty());
    const FilePropertyRows rows = ReadJpegProperties(path);
    EXPECT_EQ(Keys(rows), "Extension,Width,Height,num_components,out_color_space,quality");
}

TEST(JpegProperties, DamagedFileKeepsTheRowsReadBeforeTheError)
{
    Fixtures files;
    const std::string path = Convert(files, {"-size", "16x16", "plasma:"}, "whole.jpg");
    // Cut inside the headers, before any image data.
    const std::string cut = CorruptCopy(files, path, "cut.jpg", -1, 40);
    // The first bytes still mark the file as a JPEG, so the extension is listed, but the cut comes
    // before the size.
    EXPECT_EQ(Keys(ReadJpegProperties(cut)), "Extension");

    // Here the first bytes are those of a PNG, and not even the extension is listed.
    const std::string png = Convert(files, {"-size", "4x4", "xc:red"}, "real.png");
    QFile::copy(Q(png), Q(files.Path("named.jpg")));
    EXPECT_TRUE(ReadJpegProperties(files.Path("named.jpg")).empty());
    EXPECT_TRUE(ReadJpegProperties(files.Path("missing.jpg")).empty());
}

TEST(JpegQuality, IsZeroWithoutALuminanceTable)
{
    EXPECT_EQ(EstimateJpegQuality(nullptr, nullptr), 0);
}

// ---------------------------------------------------------------- PNG

struct PngCheck {
    int width = 0;
    int height = 0;
    // Bits of a whole pixel, the channels taken together, as pngcheck prints them; the reader's
    // bit_depth is per channel.
    int bitsPerPixel = 0;
    QString kind;
    bool interlaced = false;
    bool hasTrns = false;
    QStringList keywords;
};

PngCheck RunPngCheck(const std::string& path)
{
    const QString text = QString::fromUtf8(ToolOutput("pngcheck", {"-v", Q(path)}));
    PngCheck check;
    const auto ihdr = QRegularExpression(R"re((\d+) x (\d+) image, (\d+)-bit ([a-zA-Z+]+)(, (non-)?interlaced)?)re").match(text);
    EXPECT_TRUE(ihdr.hasMatch()) << text.toStdString();
    check.width = ihdr.captured(1).toInt();
    check.height = ihdr.captured(2).toInt();
    check.bitsPerPixel = ihdr.captured(3).toInt();
    check.kind = ihdr.captured(4);
    // Compares the whole group, because ", non-interlaced" also contains the word interlaced.
    check.interlaced = ihdr.captured(5) == ", interlaced";
    check.hasTrns = text.contains("chunk tRNS");
    // Takes the keywords of tEXt, iTXt and zTXt chunks in file order. A dot does not match a line
    // break here, so each keyword comes from the line of its own chunk.
    auto keywords = QRegularExpression(R"re(chunk [tiz]\w\w\w at .*keyword: (.+)\n)re").globalMatch(text);
    while (keywords.hasNext())
        check.keywords << keywords.next().captured(1).trimmed();
    return check;
}

TEST(PngProperties, HeaderAndTextsAgreeWithPngcheck)
{
    static const struct {
        const char* name;
        QStringList args;
        const char* colorType;
        int channels;
    } cases[] = {
        {"rgb with two texts",
         {"-size", "20x10", "plasma:", "-set", "comment", "hello", "-set", "Title", "a map", "PNG24:"}, "2", 3},
        {"grey and alpha",
         {"-size", "7x5", "xc:graya(50%,0.5)", "-define", "png:color-type=4", "-define", "png:bit-depth=8", "PNG:"}, "4", 2},
        {"palette with transparency", {"-size", "6x6", "xc:none", "-fill", "red", "-draw", "point 1,1", "PNG8:"}, "3", 1},
        {"interlaced rgba", {"-size", "9x9", "plasma:", "-alpha", "set", "-interlace", "PNG", "-set", "comment", "late", "PNG32:"}, "6", 4},
    };
    Fixtures files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args = c.args;
        const QString format = args.takeLast();
        // Keeps ImageMagick from adding date and time chunks, so the texts in the file are the
        // ones the case sets.
        args << "-define" << "png:exclude-chunks=date,time";
        const std::string path = Convert(files, args, QString("%1.png").arg(c.name), format);
        const PngCheck check = RunPngCheck(path);
        const FilePropertyRows rows = ReadPngProperties(path);
        // Eleven fixed rows come first, then one per text chunk.
        ASSERT_EQ(rows.size(), 11u + check.keywords.size()) << Keys(rows);
        EXPECT_EQ(rows[0].value, "png");
        EXPECT_EQ(RowOf(rows, "Width").value, std::to_string(check.width));
        EXPECT_EQ(RowOf(rows, "Height").value, std::to_string(check.height));
        EXPECT_EQ(RowOf(rows, "color_type").value, c.colorType);
        EXPECT_EQ(RowOf(rows, "channels").value, std::to_string(c.channels));
        const int bitDepth = std::stoi(RowOf(rows, "bit_depth").value);
        // Grey and alpha at depth 8 gives 8 * 2 = 16 bits a pixel; a palette has one channel of
        // indices, and its depth is compared as it stands.
        EXPECT_EQ(c.channels == 1 ? bitDepth : bitDepth * c.channels, check.bitsPerPixel) << check.kind.toStdString();
        // A row is rounded up to whole bytes: 20 pixels of 24 bits are 480 bits, (480 + 7) / 8 =
        // 60; 6 pixels of 1 bit would be (6 + 7) / 8 = 1.
        EXPECT_EQ(RowOf(rows, "rowbytes").value, std::to_string((check.width * check.bitsPerPixel + 7) / 8));
        EXPECT_EQ(RowOf(rows, "interlace_type").value, check.interlaced ? "1" : "0");
        // Transparency comes from a tRNS chunk or from an alpha channel, which two and four
        // channels imply. The palette case has one channel and so depends on the chunk.
        EXPECT_EQ(RowOf(rows, "Trans_alpha").value, check.hasTrns || c.channels == 2 || c.channels == 4 ? "1" : "0");
        for (int i = 0; i < check.keywords.size(); ++i) {
            const FilePropertyRow& text = rows[11 + i];
            // In a text row the keyword sits in the name and the text itself in the key.
            EXPECT_EQ(Q(text.name), check.keywords[i]);
            EXPECT_EQ(text.valueName, "-1"); // uncompressed tEXt
        }
    }
}

TEST(PngProperties, TwoTextChunksAreRowsTwelveAndThirteen)
{
    Fixtures files;
    const std::string path = Convert(files, {"-size", "3x3", "xc:blue", "-set", "comment", "hello", "-set", "Title", "a map",
                                             "-define", "png:exclude-chunks=date,time"},
                                     "texts.png");
    const FilePropertyRows rows = ReadPngProperties(path);
    ASSERT_EQ(rows.size(), 13u) << Keys(rows);
    EXPECT_EQ(rows[11].name + "=" + rows[11].key, "comment=hello");
    EXPECT_EQ(rows[12].name + "=" + rows[12].key, "Title=a map");
}

TEST(PngProperties, DamageEndsTheReading)
{
    Fixtures files;
    // The IHDR data ends at 8 + 4 + 4 + 13 = 29: signature, length, type and data. Offset 30 thus
    // hits the checksum and leaves the data whole, so the refusal shows that the checksum is
    // verified.
    const std::string path = Convert(files, {"-size", "5x5", "plasma:", "-set", "comment", "hello", "-define",
                                             "png:exclude-chunks=date,time"},
                                     "whole.png");
    // The IHDR checksum (bytes 29..32): the header itself is refused.
    EXPECT_EQ(Keys(ReadPngProperties(CorruptCopy(files, path, "header.png", 30))), "Extension");
    const std::string jpg = Convert(files, {"-size", "4x4", "xc:red"}, "real.jpg");
    QFile::copy(Q(jpg), Q(files.Path("named.png")));
    EXPECT_TRUE(ReadPngProperties(files.Path("named.png")).empty());
    EXPECT_TRUE(ReadPngProperties(files.Path("missing.png")).empty());
}

// ---------------------------------------------------------------- TIFF

struct TiffInfo {
    QStringList sizes; // "w x h" per directory
    // From here on the facts are those of the first directory, as each is the first match in
    // tiffinfo's output.
    QString bitsPerSample;
    QString compression;
    QString rowsPerStrip;
    QString tile;
};

TiffInfo RunTiffInfo(const std::string& path)
{
    const QString text = QString::fromUtf8(ToolOutput("tiffinfo", {Q(path)}));
    TiffInfo info;
    auto sizes = QRegularExpression(R"re(Image Width: (\d+) Image Length: (\d+))re").globalMatch(text);
    while (sizes.hasNext()) {
        const auto m = sizes.next();
        info.sizes << m.captured(1) + " x " + m.captured(2);
    }
    info.bitsPerSample = QRegularExpression(R"re(Bits/Sample: (\d+))re").match(text).captured(1);
    info.compression = QRegularExpression(R"re(Compression Scheme: (\S+))re").match(text).captured(1);
    info.rowsPerStrip = QRegularExpression(R"re(Rows/Strip: (\d+))re").match(text).captured(1);
    const auto tile = QRegularExpression(R"re(Tile Width: (\d+) Tile Length: (\d+))re").match(text);
    if (tile.hasMatch())
        info.tile = tile.captured(1) + " x " + tile.captured(2);
    return info;
}

QString Normalised(QString name)
{
    // Brings spellings together, so that "ADOBE_DEFLATE" equals "AdobeDeflate".
    return name.remove('_').toUpper();
}

TEST(TiffProperties, ThreePagesListTheirSizesBeforeTheFirstPageFacts)
{
    Fixtures files;
    const std::string a = files.Image("a.tif", 20, 10, {});
    const std::string b = files.Image("b.tif", 10, 5, {});
    const std::string c = files.Image("c.tif", 5, 3, {});
    ToolOutput("tiffcp", {Q(a), Q(b), Q(c), Q(files.Path("pages.tif"))});
    const std::string path = files.Path("pages.tif");
    const TiffInfo info = RunTiffInfo(path);
    const FilePropertyRows rows = ReadTiffProperties(path);
    ASSERT_EQ(rows.size(), 14u) << Keys(rows);
    EXPECT_EQ(RowOf(rows, "Page Number").value, "3");
    ASSERT_EQ(info.sizes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // With three pages the sizes fill rows 3 to 5, which puts the first fact of the first
        // page, checked below, in row 6.
        EXPECT_EQ(rows[2 + i].key, "Width x Height");
        EXPECT_EQ(Q(rows[2 + i].value), info.sizes[i]);
    }
    EXPECT_EQ(NumberOf(rows, "Bits Per Sample"), 6);
    EXPECT_EQ(Q(RowOf(rows, "Bits Per Sample").value), info.bitsPerSample);
    EXPECT_EQ(Q(RowOf(rows, "Rows Per Strip").value), info.rowsPerStrip);
    // The corners are those of the first page.
    EXPECT_EQ(RowOf(rows, "Right").value, "20");
    EXPECT_EQ(RowOf(rows, "Bottom").value, "10");
}

TEST(TiffProperties, LayoutAndCompressionAgreeWithTiffinfo)
{
    static const struct {
        const char* name;
        // GDAL creation options. BLOCKYSIZE sets the rows per strip, or with TILED=YES the height
        // of a tile, which must be a multiple of 16.
        QStringList options;
        const char* code;
        const char* codeName;
    } cases[] = {
        {"uncompressed strips", {}, "1", "NONE"},
        {"lzw tiles", {"-co", "COMPRESS=LZW", "-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"}, "5", "LZW"},
        {"deflate strips", {"-co", "COMPRESS=DEFLATE", "-co", "BLOCKYSIZE=4"}, "8", "ADOBE_DEFLATE"},
        {"packbits", {"-co", "COMPRESS=PACKBITS"}, "32773", "PACKBITS"},
    };
    Fixtures files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.Image(QString("%1.tif").arg(c.name), 40, 30, c.options);
        const TiffInfo info = RunTiffInfo(path);
        const FilePropertyRows rows = ReadTiffProperties(path);
        const FilePropertyRow compression = RowOf(rows, "Compression");
        EXPECT_EQ(compression.value, c.code);
        EXPECT_EQ(compression.valueName, c.codeName);
        // The name is checked against tiffinfo too, so an error in the table above would show.
        EXPECT_EQ(Normalised(Q(compression.valueName)), Normalised(info.compression));
        EXPECT_EQ(RowOf(rows, "PhotoMetric").valueName, "MINISBLACK");
        EXPECT_EQ(Q(RowOf(rows, "Bits Per Sample").value), info.bitsPerSample);
        EXPECT_EQ(RowOf(rows, "Sample Per Pixcel").value, "1");
        if (info.tile.isEmpty()) {
            EXPECT_EQ(Q(RowOf(rows, "Rows Per Strip").value), info.rowsPerStrip);
        } else {
            // Tiles replace the strip row. NumberOf gives 0 for an absent key without failing the
            // test, as RowOf would.
            EXPECT_EQ(NumberOf(rows, "Rows Per Strip"), 0);
            EXPECT_EQ(Q(RowOf(rows, "Tile Width x Length").value), info.tile);
        }
    }
}

struct Corners {
    double left, top, right, bottom;
};

// Two opposite corners are enough for an image whose sides run along the axes. Each is an [x, y]
// pair, and the result follows the order of Corners: left, top, right, bottom.
Corners GdalCorners(const std::string& path)
{
    const QJsonObject corners = crstest::RunJson("gdalinfo", {"-json", Q(path)})["cornerCoordinates"].toObject();
    const QJsonArray ul = corners["upperLeft"].toArray();
    const QJsonArray lr = corners["lowerRight"].toArray();
    return {ul[0].toDouble(), ul[1].toDouble(), lr[0].toDouble(), lr[1].toDouble()};
}

// "E139ﾟ30' 0.00"" back to signed degrees.
double DmsDegrees(const std::string& text)
{
    // The degree mark is the half-width ﾟ, not °. Spaces may pad the numbers, as before the 0.00
    // seconds.
    const auto m = QRegularExpression(R"re(^([NSEW])\s*(\d+)ﾟ\s*(\d+)'\s*([\d.]+)"$)re").match(Q(text));
    EXPECT_TRUE(m.hasMatch()) << text;
    // 139 degrees 30 minutes give 139 + 30 / 60 = 139.5; west and south turn negative.
    const double value = m.captured(2).toDouble() + m.captured(3).toDouble() / 60 + m.captured(4).toDouble() / 3600;
    return m.captured(1) == "W" || m.captured(1) == "S" ? -value : value;
}

TEST(TiffProperties, CornersAgreeWithGdalinfo)
{
    Fixtures files;
    {
        SCOPED_TRACE("geographic");
        // The four numbers are left, top, right and bottom. 140.25 is 140 degrees 15 minutes, and
        // 35.875 is 35 degrees 52 minutes 30 seconds.
        const std::string path = files.Image("geo.tif", 20, 10, {"-a_srs", "EPSG:4326", "-a_ullr", "139.5", "36.25", "140.25", "35.875"});
        const FilePropertyRows rows = ReadTiffProperties(path);
        const Corners gdal = GdalCorners(path);
        EXPECT_EQ(RowOf(rows, "Left").value, "E139ﾟ30' 0.00\"");
        EXPECT_EQ(RowOf(rows, "Top").value, "N36ﾟ15' 0.00\"");
        // Seconds are printed with two decimals, a rounding of at most 0.005 / 3600, about 1.4e-6
        // degrees, well within 1e-5.
        EXPECT_NEAR(DmsDegrees(RowOf(rows, "Left").value), gdal.left, 1e-5);
        EXPECT_NEAR(DmsDegrees(RowOf(rows, "Right").value), gdal.right, 1e-5);
        EXPECT_NEAR(DmsDegrees(RowOf(rows, "Top").value), gdal.top, 1e-5);
        EXPECT_NEAR(DmsDegrees(RowOf(rows, "Bottom").value), gdal.bottom, 1e-5);
    }
    // These corners are listed as whole numbers, in metres for the projected file and in pixels, 0
    // 0 to 30 20, for the one without a georeference.
    static const struct {
        const char* name;
        QStringList options;
    } plain[] = {
        {"projected", {"-a_srs", "EPSG:6677", "-a_ullr", "-1000.4", "2000.6", "3500.5", "-4200.25"}},
        {"not georeferenced", {}},
    };
    for (const auto& c : plain) {
        SCOPED_TRACE(c.name);
        const std::string path = files.Image(QString("%1.tif").arg(c.name), 30, 20, c.options);
        const FilePropertyRows rows = ReadTiffProperties(path);
        const Corners gdal = GdalCorners(path);
        // Left, right, top, bottom, to match the keys below; Corners itself has top second.
        const double expected[4] = {gdal.left, gdal.right, gdal.top, gdal.bottom};
        const char* keys[4] = {"Left", "Right", "Top", "Bottom"};
        for (int i = 0; i < 4; ++i) {
            const std::string value = RowOf(rows, keys[i]).value;
            EXPECT_EQ(value.find('.'), std::string::npos) << keys[i] << " " << value;
            // Half a unit demands rounding: 2000.6 has to become 2001, since 2000 would be 0.6
            // off. 3500.5 may go either way.
            EXPECT_NEAR(std::stod(value), expected[i], 0.5) << keys[i];
        }
    }
}

TEST(TiffProperties, OnlyPathsEndingInTifAreRead)
{
    Fixtures files;
    const std::string tif = files.Image("img.tif", 8, 4, {});
    QFile::copy(Q(tif), Q(files.Path("IMG.TIF")));
    QFile::copy(Q(tif), Q(files.Path("img.tiff")));
    // The case of the ending does not matter, but .tiff is refused with the very same contents,
    // and a right ending does not help a file that is no TIFF.
    EXPECT_EQ(RowOf(ReadTiffProperties(files.Path("IMG.TIF")), "Width x Height").value, "8 x 4");
    EXPECT_TRUE(ReadTiffProperties(files.Path("img.tiff")).empty());
    EXPECT_TRUE(ReadTiffProperties(files.Path("missing.tif")).empty());
    EXPECT_TRUE(ReadTiffProperties(files.Write("text.tif", "not an image")).empty());
}

} // namespace

/*
 * Makes 8-bit palette GeoTIFFs, either from a land-use mesh XML or by copying an existing image's
 * indices under a new palette. ReadJascPalette must succeed before either conversion, since both
 * refuse an empty palette. The XML path fills the grid, corners and pixels in the members and
 * writes them strip by strip; the copy path streams strips from the source and uses the members
 * just to carry the georeferencing across. Output goes through GeoTiffOutput, so a failure part
 * way removes the file.
 */
#include "tools/raster/land_use_converter.h"

#include "platform/system/handles.h"
#include "tools/common/tool_outputs.h"
#include "tools/raster/colorize_raster.h"
#include "tools/raster/geotiff_epsg_keys.h"
#include "tools/raster/geotiff_output.h"
#include "tools/raster/jasc_palette.h"

#include <QFile>
#include <QFileInfo>

#include <geotiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace raster {

namespace {

// A mesh is 800 cells a side; far larger grids are damaged headers, and
// their buffer would be taken from a number in the file.
constexpr int kMaxMeshCells = 8000;

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A line without its line end.
std::string NextLine(QFile& file, bool& atEnd)
{
    QByteArray line = file.readLine();
    // Tested before the line end is cut off: a blank line still holds its newline here and so does
    // not count as the end of the file.
    atEnd = line.isEmpty() && file.atEnd();
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    return line.toStdString();
}

// The text between `open` and `close` on the line; false without both.
bool Between(const std::string& line, const char* open, const char* close, std::string& value)
{
    const std::size_t start = line.find(open);
    if (start == std::string::npos)
        return false;
    const std::size_t from = start + std::strlen(open);
    // The closing mark is looked for after the opening one, so both must stand on the same line in
    // that order. `value` keeps its old content when the result is false.
    const std::size_t end = line.find(close, from);
    if (end == std::string::npos)
        return false;
    value = line.substr(from, end - from);
    return true;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameNoCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // The lengths are equal by now, so one index serves both. The casts are needed because tolower
    // is undefined for negative char values.
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::uint8_t LandUsePixel(int code)
{
    // Dividing by ten would turn both 901 and 902 into 90 and merge two classes. Other codes
    // divide plainly: 100 becomes 10 and 1100 becomes 110.
    if (code == 901)
        return 91;
    if (code == 902)
        return 92;
    return static_cast<std::uint8_t>(code / 10);
}

// Scans line by line for the first reference-system element and decides on that one; a later
// element is not looked at.
int ReadXmlReferenceSystem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool atEnd = false;
    while (true) {
        const std::string line = NextLine(file, atEnd);
        if (atEnd)
            return -1;
        if (line.find("<extentReferenceSystem>") == std::string::npos)
            continue;
        std::string code;
        if (!Between(line, "<code>", "</code>", code)) {
            // The code may stand on the element's own line or on the line right after it, but no
            // further down.
            const std::string next = NextLine(file, atEnd);
            if (!Between(next, "<code>", "</code>", code))
                return -1;
        }
        code = Trimmed(code);
        // "TD" is the Tokyo datum (4301); JGD2000 is 4612.
        if (SameNoCase(code, "TD / (B, L)"))
            return 4301;
        if (SameNoCase(code, "JGD2000 / (B, L)"))
            return 4612;
        if (SameNoCase(code, "JGD2011 / (B, L)"))
            return 6668;
        return -1;
    }
}

bool LandUseConverter::ReadJascPalette(const QString& paletteFile, QString* error)
{
    // Emptied before reading, so after a failure the conversions find no palette and stop instead
    // of using the colours of an earlier file.
    red.clear();
    green.clear();
    blue.clear();
    std::vector<PaletteColour> entries;
    QString problem;
    switch (ReadJascPaletteFile(paletteFile, entries, &problem)) {
    case PaletteFileStatus::Missing:
        return Fail(error, QStringLiteral("変換用パレットファイルがありません。"));
    case PaletteFileStatus::Unreadable:
        return Fail(error, QStringLiteral("変換用パレットファイルを読めません。"));
    case PaletteFileStatus::Short:
        return Fail(error, problem + QStringLiteral("途中で切れたパレットでは変換しません。"));
    case PaletteFileStatus::Read:
        break;
    }
    // The three vectors grow together; SetOutputTags indexes all of them by the size of `red`.
    for (const PaletteColour& c : entries) {
        red.push_back(c.red);
        green.push_back(c.green);
        blue.push_back(c.blue);
    }
    return true;
}

void LandUseConverter::Report(int done, int total, const QString& what, int& shown) const
{
    if (!progress || total <= 0)
        return;
    const int percent = static_cast<int>(static_cast<double>(done) / total * 100.0);
    // `shown` belongs to the caller's loop and holds the last percentage sent, so a value is sent
    // once and the callback is not flooded. With 800 rows, rows 1 to 7 are 0% and stay silent, and
    // row 8 sends 1%.
    if (percent <= shown)
        return;
    shown = percent;
    progress(percent, QStringLiteral("変換状況: %1/%2 %3...").arg(done).arg(total).arg(what));
}

// Reads the file once from top to bottom and returns at the cell list. The grid size and both
// corners therefore have to come before the list to take effect; anything after it is ignored.
bool LandUseConverter::ReadLandUseXml(const QString& xmlPath, QString* error)
{
    width = 99;
    height = 99;
    hasCorners = false;
    pixels.clear();
    QFile file(xmlPath);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("XMLファイルを開けません。"));
    bool lower = false, upper = false, grid = false;
    bool atEnd = false;
    while (true) {
        const std::string line = NextLine(file, atEnd);
        if (atEnd)
            break;
        std::string value;
        if (Between(line, "<gml:lowerCorner>", "</gml:lowerCorner>", value)) {
            // The first number is the north-south coordinate and the second the east-west one,
            // which is how WriteTiePointAndScale uses them.
            lower = std::sscanf(value.c_str(), "%lf %lf", &lowerFirst, &lowerSecond) == 2;
        } else if (Between(line, "<gml:upperCorner>", "</gml:upperCorner>", value)) {
            upper = std::sscanf(value.c_str(), "%lf %lf", &upperFirst, &upperSecond) == 2;
        } else if (Between(line, "<gml:low>", "</gml:low>", value)) {
            std::sscanf(value.c_str(), "%d %d", &lowX, &lowY);
        } else if (Between(line, "<gml:high>", "</gml:high>", value)) {
            // The high values are the indices of the last column and row, so 799 gives a width of
            // 800. The limits are checked before the addition and before any memory is sized from
            // them.
            if (std::sscanf(value.c_str(), "%d %d", &highX, &highY) == 2 && highX >= 0 && highY >= 0 &&
                highX < kMaxMeshCells && highY < kMaxMeshCells) {
                width = highX + 1;
                height = highY + 1;
                grid = true;
            } else {
                return Fail(error, QStringLiteral("メッシュの大きさが正しくありません。"));
            }
        } else if (line.find("<gml:tupleList>") != std::string::npos) {
            // The buffer is sized from the grid, so a list that comes before a valid size is
            // refused rather than read with the default 99.
            if (!grid)
                return Fail(error, QStringLiteral("メッシュの大きさがありません。"));
            try {
                // 255 marks no data; rows and cells that the file does not supply keep it.
                pixels.assign(static_cast<std::size_t>(width) * height, 255);
            } catch (const std::bad_alloc&) {
                return Fail(error, QStringLiteral("変換用のメモリを確保できません。"));
            }
            int shown = 0;
            for (int row = 0; row < height; ++row) {
                const std::string cells = NextLine(file, atEnd);
                // Rows missing before the list's end stay no data.
                if (atEnd || cells.find("</gml:tupleList>") != std::string::npos)
                    break;
                std::uint8_t* out = pixels.data() + static_cast<std::size_t>(row) * width;
                for (int k = 0; k < width; ++k) {
                    // A cell takes five characters, its code being the last four: cell 0 starts at
                    // position 1, cell 1 at 6, cell 2 at 11. A line that ends early leaves the
                    // rest of its row as no data.
                    const std::size_t at = 5 * static_cast<std::size_t>(k) + 1;
                    if (at >= cells.size())
                        break;
                    // atoi drops leading zeros, so "0100" is code 100 and becomes pixel 10.
                    out[k] = LandUsePixel(std::atoi(cells.substr(at, 4).c_str()));
                }
                Report(row + 1, height, QStringLiteral("XMLからTIFへ変換中..."), shown);
            }
            // One corner alone cannot give a scale, so both must have been read; otherwise the
            // output is written without a position.
            hasCorners = lower && upper;
            return true;
        }
    }
    return Fail(error, QStringLiteral("XMLファイルにメッシュのデータがありません。"));
}

bool LandUseConverter::SetOutputTags(TIFF* output, std::uint32_t imageWidth, std::uint32_t imageHeight,
                                     std::uint32_t rowsPerStrip, const char* software, QString* error) const
{
    // Full-scale colour map: 0-255 values would be near black to other readers.
    std::vector<ValueColour> colours;
    for (std::size_t k = 0; k < red.size(); ++k)
        colours.push_back({red[k], green[k], blue[k]});
    const TiffColourMap map = BuildTiffColourMap(colours, 256, 0);
    if (!SetColourImageTags(output, imageWidth, imageHeight, 8, &map, software, "Quillmere Works"))
        return Fail(error, QStringLiteral("カラーマップを設定できません。"));
    // Has to be the strip height the caller then writes with, and has to be set before the first
    // strip.
    TIFFSetField(output, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    return true;
}

// Ties raster position 0, 0 to the west and north edges. Needs width and height to be nonzero and
// to match the corners: 800 columns from 135 to 136 degrees give a scale of 0.00125.
void LandUseConverter::WriteTiePointAndScale(TIFF* output) const
{
    // GeoTIFF expects positive scales, with rows running south from the tie point, so the
    // differences are taken without sign.
    const double scale[3] = {std::fabs(upperSecond - lowerSecond) / width, std::fabs(upperFirst - lowerFirst) / height,
                             0};
    const double tie[6] = {0, 0, 0, lowerSecond, upperFirst, 0};
    TIFFSetField(output, TIFFTAG_GEOPIXELSCALE, 3, scale);
    TIFFSetField(output, TIFFTAG_GEOTIEPOINTS, 6, tie);
}

bool LandUseConverter::ReadTiePointAndScale(TIFF* input, std::uint32_t imageWidth, std::uint32_t imageHeight)
{
    std::uint16_t scaleCount = 0, tieCount = 0;
    // libtiff keeps ownership of these two arrays; they must not be freed here.
    double* scale = nullptr;
    double* tie = nullptr;
    if (!TIFFGetField(input, TIFFTAG_GEOPIXELSCALE, &scaleCount, &scale) || scaleCount < 2 ||
        !TIFFGetField(input, TIFFTAG_GEOTIEPOINTS, &tieCount, &tie) || tieCount < 6)
        return false;
    // The tie point may name any raster position, not only the corner.
    const double x = tie[3] - tie[0] * scale[0];
    const double y = tie[4] + tie[1] * scale[1];
    lowerSecond = x;
    upperFirst = y;
    upperSecond = x + imageWidth * scale[0];
    lowerFirst = y - imageHeight * scale[1];
    return true;
}

bool LandUseConverter::ConvertLandUseXmlToTiff(const QString& xmlPath, const QString& outputPath, QString* error)
{
    // The mesh and the palette are checked before Create, so bad input does not overwrite an
    // output that already exists.
    if (!ReadLandUseXml(xmlPath, error))
        return false;
    if (red.empty())
        return Fail(error, QStringLiteral("変換用パレットがありません。"));
    GeoTiffOutput output;
    if (!output.Create(outputPath, error))
        return false;
    QString reason;
    if (!SetOutputTags(output.Tiff(), width, height, kLandUseRowsPerStrip, "Tintbox 1.0.0", &reason))
        return output.Abandon(error, reason);
    int shown = 0;
    // Rounded up so that a partial strip counts: 800 rows need 73 strips of 11, the last holding 8
    // rows. The row count below is cut to match, which keeps the write inside `pixels`.
    const tstrip_t strips = (height + kLandUseRowsPerStrip - 1) / kLandUseRowsPerStrip;
    for (tstrip_t s = 0; s < strips; ++s) {
        const int first = static_cast<int>(s * kLandUseRowsPerStrip);
        const int rows = std::min<int>(kLandUseRowsPerStrip, height - first);
        if (TIFFWriteEncodedStrip(output.Tiff(), s, pixels.data() + static_cast<std::size_t>(first) * width,
                                  static_cast<tmsize_t>(rows) * width) < 0)
            return output.AbandonUnwritten(error);
        Report(first + rows, height, QStringLiteral("完了..."), shown);
    }
    if (hasCorners)
        WriteTiePointAndScale(output.Tiff());
    // -1 means the datum is not known, and the file then gets no coordinate system keys. They have
    // to be written before Finish, which frees the key directory.
    if (epsg != -1) {
        GTIFDefn defn{};
        SetGeoTiffDefinitionFromEpsg(&defn, output.Gtif(), epsg);
    }
    return output.Finish(error);
}

// Copies the source's palette indices unchanged under the loaded colours. All checks on the source
// come before Create, so a refused source leaves the target untouched.
bool LandUseConverter::ReplacePalette(const QString& sourcePath, const QString& targetPath, QString* error)
{
    if (red.empty())
        return Fail(error, QStringLiteral("変換用パレットがありません。"));
    // Opening the target for writing would empty the source first.
    if (toolcommon::IsSameFile(QFile::encodeName(targetPath).toStdString(), QFile::encodeName(sourcePath).toStdString()))
        return Fail(error, QStringLiteral("保存先が変換元と同じファイルです。"));

    platform::TiffKeeper in(XTIFFOpen(QFile::encodeName(sourcePath).constData(), "r"));
    if (!in)
        return Fail(error, QStringLiteral("変換元ファイルを開けません。\n") + sourcePath);
    platform::GtifKeeper inGtif(GTIFNew(in.get()));
    if (!inGtif)
        return Fail(error, QStringLiteral("変換元ファイルのGeoTIFF情報を読めません。\n") + sourcePath);
    std::uint32_t imageWidth = 0, imageHeight = 0, rowsPerStrip = 0;
    std::uint16_t bits = 0, spp = 1;
    TIFFGetField(in.get(), TIFFTAG_IMAGEWIDTH, &imageWidth);
    TIFFGetField(in.get(), TIFFTAG_IMAGELENGTH, &imageHeight);
    // The defaulted form supplies the TIFF default of 1 when the tag is absent, so a file without
    // it is refused below as not 8-bit.
    TIFFGetFieldDefaulted(in.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(in.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    if (imageWidth == 0 || imageHeight == 0)
        return Fail(error, QStringLiteral("変換元ファイルの画像サイズが読めません。"));
    // Only the indices are copied; another layout would be read as them.
    if (bits != 8 || spp != 1 || TIFFIsTiled(in.get()))
        return Fail(error, QStringLiteral("変換元ファイルは8ビット1バンドのストリップ画像ではありません。"));
    // Without the tag the default is the largest 32-bit number, meaning one strip for the whole
    // image. The clamp turns that into the image height, which keeps the buffer no larger than the
    // image, and raises 0 to 1 so the division below is valid.
    TIFFGetFieldDefaulted(in.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, imageHeight);

    GeoTiffOutput output;
    if (!output.Create(targetPath, error))
        return false;
    QString reason;
    if (!SetOutputTags(output.Tiff(), imageWidth, imageHeight, rowsPerStrip, "Tintbox 2.0.0", &reason))
        return output.Abandon(error, reason);

    std::vector<std::uint8_t> buffer;
    try {
        buffer.assign(static_cast<std::size_t>(imageWidth) * rowsPerStrip, 0);
    } catch (const std::bad_alloc&) {
        return output.Abandon(error, QStringLiteral("変換用のメモリを確保できません。"));
    }
    int shown = 0;
    // Counted in 64 bits because the sum can pass the 32-bit range. A height of 100 with 30 rows a
    // strip gives 4 strips, the last with 10 rows.
    const std::uint64_t strips = (static_cast<std::uint64_t>(imageHeight) + rowsPerStrip - 1) / rowsPerStrip;
    for (std::uint64_t s = 0; s < strips; ++s) {
        const std::uint64_t first = s * rowsPerStrip;
        const tmsize_t bytes = static_cast<tmsize_t>(std::min<std::uint64_t>(rowsPerStrip, imageHeight - first)) *
                               static_cast<tmsize_t>(imageWidth);
        // A short strip would leave the rest of the copy as stale bytes.
        if (TIFFReadEncodedStrip(in.get(), static_cast<tstrip_t>(s), buffer.data(), bytes) != bytes)
            return output.Abandon(error, QStringLiteral("変換元ファイルの画像データを読めません。"));
        if (TIFFWriteEncodedStrip(output.Tiff(), static_cast<tstrip_t>(s), buffer.data(), bytes) < 0)
            return output.AbandonUnwritten(error);
        Report(static_cast<int>(std::min<std::uint64_t>(imageHeight, first + rowsPerStrip)),
               static_cast<int>(imageHeight), QStringLiteral("完了..."), shown);
    }

    // WriteTiePointAndScale divides the corners by these members, so they must hold this image's
    // size to give the source's scale back.
    width = static_cast<int>(imageWidth);
    height = static_cast<int>(imageHeight);
    const bool tagged = ReadTiePointAndScale(in.get(), imageWidth, imageHeight);
    if (tagged)
        WriteTiePointAndScale(output.Tiff());
    CopyGeoTiffKeys(inGtif.get(), output.Gtif());
    inGtif.reset();
    if (!output.Finish(error))
        return false;
    // A source placed by its world file alone must not give an output placed nowhere.
    QString worldError;
    // Finish has left the TIFF open, so Abandon can still close and remove the finished image if
    // its world file cannot be carried over. Factor 1 passes the six numbers on unchanged.
    if (!tagged && !CarryWorldFile(sourcePath, targetPath, 1, &worldError))
        return output.Abandon(error, worldError);
    return true;
}

} // namespace raster

/*
 * Lists the properties of a TIFF file through libtiff, with the corner coordinates taken from its
 * GeoTIFF keys. The open handle has one current directory that the tag calls read, and the code
 * moves it: first page by page for the sizes, then back to the first page for layout, compression
 * and corners. Tags are read into variables that start at 0, so a tag that is missing and has no
 * default shows as 0 or as an empty value. Rows already made are kept when a later step fails.
 */
#include "platform/formats/quiet_tiff.h"
#include "platform/system/handles.h"
#include "viewer/dialogs/file_properties_dlg_readers.h"

#include "viewer/crs/format_text.h"
#include "viewer/layer/geotiff_corners.h"
#include "viewer/layer/image_obj.h"

#include <QFileInfo>
#include <QString>

#include <geotiff.h>
#include <geovalues.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <memory>

namespace {

// A code without a name here gives an empty text; the row still shows its number.
const char* CompressionName(int code)
{
    switch (code) {
    case 1: return "NONE";
    case 2: return "CCITTRLE";
    case 3: return "CCITTFAX3 or CCITT_T4";
    case 4: return "CCITTFAX4 or CCITT_T6";
    case 5: return "LZW";
    case 6: return "OJPEG";
    case 7: return "JPEG";
    case 8: return "ADOBE_DEFLATE";
    case 32766: return "NEXT";
    case 32771: return "CCITTRLEW";
    case 32773: return "PACKBITS";
    case 32809: return "THUNDERSCAN";
    case 32895: return "IT8CTPAD";
    case 32896: return "IT8LW";
    case 32897: return "IT8MP";
    case 32898: return "IT8BL";
    case 32908: return "PIXARFILM";
    case 32909: return "PIXARLOG";
    case 32946: return "DEFLATE";
    case 32947: return "DCS";
    case 34661: return "JBIG";
    case 34676: return "SGILOG";
    case 34677: return "SGILOG24";
    case 34712: return "JP2000";
    default: return "";
    }
}

const char* PhotometricName(int code)
{
    switch (code) {
    case 0: return "MINISWHITE";
    case 1: return "MINISBLACK";
    case 2: return "RGB";
    case 3: return "PALETTE";
    case 4: return "MASK";
    case 5: return "SEPARATED";
    case 6: return "YCBCR";
    case 8: return "CIELAB";
    case 9: return "ICCLAB";
    case 10: return "ITULAB";
    case 32844: return "LOGL";
    case 32845: return "LOGLUV";
    default: return "";
    }
}


// Works on the current directory, so the caller must have selected the page first. If no GeoTIFF
// handle can be made, the four corner rows are left out and the other rows stand.
void AddCorners(TIFF* tif, FilePropertyRows* rows)
{
    platform::GtifKeeper gtif(GTIFNew(tif));
    if (!gtif)
        return;
    uint32_t width = 0;
    uint32_t length = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    // Without tie points or a transformation the corners stay in raster
    // coordinates.
    double left = 0.0, top = 0.0;
    double right = width, bottom = length;
    GeoTiffImageCorners(gtif.get(), width, length, &left, &top, &right, &bottom);
    // Stays 0 when the key is missing, and the corners are then written as plain numbers.
    unsigned short model = 0;
    GTIFKeyGetSHORT(gtif.get(), GTModelTypeGeoKey, &model, 0, 1);

    std::string leftText, rightText, topText, bottomText;
    if (model == ModelTypeGeographic) {
        // Each call formats one corner as a pair, longitude before latitude.
        CImageObj::FormatLonLatDms(left, top, leftText, topText);
        CImageObj::FormatLonLatDms(right, bottom, rightText, bottomText);
    } else {
        leftText = FormatText("%.0f", left);
        rightText = FormatText("%.0f", right);
        topText = FormatText("%.0f", top);
        bottomText = FormatText("%.0f", bottom);
    }
    rows->push_back({"左", "Left", leftText, ""});
    rows->push_back({"右", "Right", rightText, ""});
    rows->push_back({"上", "Top", topText, ""});
    rows->push_back({"下", "Bottom", bottomText, ""});
}

} // namespace

FilePropertyRows ReadTiffProperties(const std::string& path)
{
    const QString name = QString::fromStdString(path);
    // Compares the last three letters, so "a.TIF" passes while "a.tiff", ending in "iff", gives no
    // rows. isFile also turns away folders and missing paths.
    if (!name.right(3).toLower().endsWith("tif") || !QFileInfo(name).isFile())
        return {};
    // Declared before the handle, so it is destroyed after it and spans opening, reading and
    // closing.
    platform::QuietTiff quiet;
    // XTIFFOpen also registers the GeoTIFF tags, which AddCorners needs.
    platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "r"));
    if (!tif)
        return {};

    FilePropertyRows rows{{"拡張子", "Extension", "tif", ""}};
    const int pages = TIFFNumberOfDirectories(tif.get());
    rows.push_back({"ページ数", "Page Number", std::to_string(pages), ""});
    for (int page = 0; page < pages; ++page) {
        // A page that cannot be selected ends the list, so there may be fewer size rows than the
        // page count says.
        if (!TIFFSetDirectory(tif.get(), tdir_t(page)))
            break;
        uint32_t width = 0;
        uint32_t length = 0;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &length);
        rows.push_back({"幅 x 高", "Width x Height", FormatText("%u x %u", width, length), ""});
    }
    // The loop left another page selected; everything below, AddCorners included, describes the
    // first one.
    if (!TIFFSetDirectory(tif.get(), 0))
        return rows;

    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t compression = 0;
    // For a missing tag libtiff supplies the standard default: 1 bit, 1 sample and compression 1,
    // shown as NONE.
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    rows.push_back({"画像BPS", "Bits Per Sample", std::to_string(bitsPerSample), ""});
    rows.push_back({"画像SPP", "Sample Per Pixcel", std::to_string(samplesPerPixel), ""});
    rows.push_back({"圧縮方法", "Compression", std::to_string(compression), CompressionName(compression)});
    uint16_t photometric = 0;
    // This tag has no default, so its absence gives a row with an empty value.
    if (TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        rows.push_back({"色構成", "PhotoMetric", std::to_string(photometric), PhotometricName(photometric)});
    else
        rows.push_back({"色構成", "PhotoMetric", "", ""});
    if (TIFFIsTiled(tif.get())) {
        uint32_t tileWidth = 0;
        uint32_t tileLength = 0;
        TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &tileLength);
        rows.push_back({"タイル幅 x 高", "Tile Width x Length", FormatText("%u x %u", tileWidth, tileLength), ""});
    } else {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rows.push_back({"ストリップ行数", "Rows Per Strip", std::to_string(rowsPerStrip), ""});
    }
    AddCorners(tif.get(), &rows);
    return rows;
}

/*
 * Turns a picture in memory into a georeferenced TIFF on disk. WriteGeoTiff has WriteFile build
 * the file under a temporary name and renames it over the target only on success. WriteFile sets
 * the tags first, because the strip and line sizes are worked out from them, then packs and writes
 * the strips from the top row down, and adds the geographic keys through WriteKeys before it
 * flushes and closes. An early return leaves the open handles to their keepers.
 */
#include "tools/sheetwarp/geotiff_output.h"

#include "DibLib/dib_stream.h"
#include "platform/system/handles.h"
#include "tools/common/pack_bits.h"

#include <geokeys.h>
#include <geotiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace sheetwarp {
namespace {

bool WriteKeys(GTIF* gtif, const GTIFDefn& d)
{
    // Model 1 is GeoTIFF's projected type; other pictures get no projection keys.
    const bool projected = d.Model == 1;
    GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, d.Model);
    GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    if (d.GCS == 4612)
        GTIFKeySet(gtif, GTCitationGeoKey, TYPE_ASCII, 0, "JGD2000");
    else if (d.GCS == 4301)
        GTIFKeySet(gtif, GTCitationGeoKey, TYPE_ASCII, 0, "TOKYO");
    GTIFKeySet(gtif, GeographicTypeGeoKey, TYPE_SHORT, 1, d.GCS);
    GTIFKeySet(gtif, GeogAngularUnitsGeoKey, TYPE_SHORT, 1, d.UOMAngle);
    GTIFKeySet(gtif, GeogGeodeticDatumGeoKey, TYPE_SHORT, 1, d.Datum);
    GTIFKeySet(gtif, GeogEllipsoidGeoKey, TYPE_SHORT, 1, d.Ellipsoid);
    GTIFKeySet(gtif, GeogSemiMajorAxisGeoKey, TYPE_DOUBLE, 1, d.SemiMajor);
    if (projected) {
        GTIFKeySet(gtif, GeogLinearUnitsGeoKey, TYPE_SHORT, 1, d.UOMLength);
        GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, d.PCS);
        GTIFKeySet(gtif, ProjectionGeoKey, TYPE_SHORT, 1, d.ProjCode);
        GTIFKeySet(gtif, ProjCoordTransGeoKey, TYPE_SHORT, 1, d.CTProjection);
        if (d.nParms > 5) {
            GTIFKeySet(gtif, ProjNatOriginLatGeoKey, TYPE_DOUBLE, 1, d.ProjParm[0]);
            GTIFKeySet(gtif, ProjNatOriginLongGeoKey, TYPE_DOUBLE, 1, d.ProjParm[1]);
            GTIFKeySet(gtif, ProjScaleAtNatOriginGeoKey, TYPE_DOUBLE, 1, d.ProjParm[4]);
            GTIFKeySet(gtif, ProjFalseEastingGeoKey, TYPE_DOUBLE, 1, d.ProjParm[5]);
            GTIFKeySet(gtif, ProjFalseNorthingGeoKey, TYPE_DOUBLE, 1, d.ProjParm[6]);
        }
    }
    // The calls above only collect the keys in the GTIF object; this one puts them into the TIFF's
    // tags.
    return GTIFWriteKeys(gtif) != 0;
}

bool WriteFile(const std::string& path, const DibStream& image)
{
    const BITMAPINFOHEADER* header = image.GetHeader();
    const BYTE* bits = image.GetBits();
    // A negative height marks a top-down picture and is accepted; only zero is refused.
    if (!header || !bits || header->biWidth <= 0 || header->biHeight == 0)
        return false;
    const int bitCount = header->biBitCount;
    const bool palette = bitCount == 1 || bitCount == 4 || bitCount == 8;
    if (!palette && bitCount != 24)
        return false; // the tiles are 8 or 24 bits; other layouts would be copied wrongly
    const uint32_t width = static_cast<uint32_t>(header->biWidth);
    const uint32_t height = static_cast<uint32_t>(std::abs(header->biHeight));
    const uint16_t samples = palette ? 1 : 3;

    platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "w"));
    if (!tif)
        return false;
    // Declared after tif, so that an early return destroys it first, while the TIFF it refers to
    // is still open.
    platform::GtifKeeper gtif(GTIFNew(tif.get()));
    if (!gtif)
        return false;
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, palette ? bitCount : 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    // libtiff derives its default from the bytes in a line, so the width, bits and samples must be
    // set before this call.
    const uint32_t rowsPerStrip = TIFFDefaultStripSize(t, 0);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    if (palette) {
        // TIFF colour maps hold 16 bits a channel. Multiplying by 257 spreads 0 to 255 over the
        // full range: 255 becomes 65535 and 128 becomes 32896. Entries beyond the picture's
        // colours stay black.
        std::vector<uint16_t> r(256, 0), g(256, 0), b(256, 0);
        const RGBQUAD* colours = image.GetColors();
        const int count = std::min(image.GetColorCount(), 256);
        for (int i = 0; i < count; ++i) {
            r[i] = static_cast<uint16_t>(colours[i].rgbRed * 257);
            g[i] = static_cast<uint16_t>(colours[i].rgbGreen * 257);
            b[i] = static_cast<uint16_t>(colours[i].rgbBlue * 257);
        }
        // libtiff reads as many entries as the bit count allows
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Pixels per metre become whole pixels per inch: 11811 * 0.0254 is 299.9994, and adding 0.5
    // before the cut gives 300.
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(static_cast<int>(header->biXPelsPerMeter * 0.0254 + 0.5)));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(static_cast<int>(header->biYPelsPerMeter * 0.0254 + 0.5)));
    TIFFSetField(t, TIFFTAG_SOFTWARE, kSoftwareText);
    TIFFSetField(t, TIFFTAG_ARTIST, "Quillmere Works");
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    const double left = image.m_worldLeft, right = image.m_worldRight;
    const double top = image.m_worldTop, bottom = image.m_worldBottom;
    // The size of a pixel in world units, both positive: a tile 10000 m wide with 2000 columns
    // gives 5.
    double scale[3] = {(right - left) / width, std::fabs((top - bottom) / height), 0};
    double tie[6] = {0, 0, 0, left, top, 0};
    TIFFSetField(t, TIFFTAG_GEOPIXELSCALE, 3, scale);
    TIFFSetField(t, TIFFTAG_GEOTIEPOINTS, 6, tie);

    const tmsize_t stripBytes = TIFFStripSize(t);
    const tmsize_t lineBytes = TIFFScanlineSize(t);
    if (stripBytes <= 0 || lineBytes <= 0)
        return false;
    // Rows are packed straight from the picture, byte for byte as the
    // library's encoder packs them row by row, and written as raw strips.
    std::vector<BYTE> line, packed;
    try {
        line.resize(static_cast<std::size_t>(lineBytes));
        // PackBits can lengthen data: a single byte packs to two, and longer rows grow by a
        // smaller share, so twice the strip size is room enough.
        packed.resize(2 * static_cast<std::size_t>(stripBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const LONG rowBytes = image.GetRowBytes();
    const bool bottomUp = header->biHeight > 0;
    uint32_t row = 0;
    for (tstrip_t s = 0; row < height; ++s) {
        // The last strip holds only the rows that are left.
        const uint32_t rows = std::min(rowsPerStrip, height - row);
        std::size_t used = 0;
        for (uint32_t k = 0; k < rows; ++k, ++row) {
            // A positive height means the bottom row comes first in memory: with 100 rows, output
            // row 0 reads memory row 99. The cast comes before the product so that large offsets
            // are not computed in 32 bits.
            const BYTE* src = bits + static_cast<std::size_t>(bottomUp ? height - 1 - row : row) * rowBytes;
            if (samples == 3) {
                // The picture stores blue, green, red and TIFF wants red, green, blue. Palette
                // rows need no change and are packed from the picture directly.
                for (uint32_t x = 0; x < width; ++x) {
                    line[3 * x] = src[3 * x + 2];
                    line[3 * x + 1] = src[3 * x + 1];
                    line[3 * x + 2] = src[3 * x];
                }
                src = line.data();
            }
            // The length is the TIFF line's, not rowBytes, so the padding of picture rows to four
            // bytes stays out of the file. Each row is packed on its own, as TIFF requires of
            // PackBits.
            used += toolcommon::PackBitsRow(src, line.size(), packed.data() + used);
        }
        if (TIFFWriteRawStrip(t, s, packed.data(), static_cast<tmsize_t>(used)) < 0)
            return false;
    }
    if (!WriteKeys(gtif.get(), image.m_geoDefn))
        return false;
    // The GTIF object goes before the TIFF it refers to. The TIFF is then taken out of its keeper
    // because closing returns no result, so the flush has to be checked separately.
    gtif.reset();
    TIFF* raw = tif.release();
    // Closing flushes the directory; a failed flush is a failed file.
    const bool flushed = TIFFFlush(raw) == 1;
    XTIFFClose(raw);
    GTIFDeaccessCSV();
    return flushed;
}

} // namespace

bool WriteGeoTiff(const std::string& path, const DibStream& image)
{
    if (path.empty())
        return false;
    const std::filesystem::path target(path);
    std::filesystem::path temporary = target;
    // "a.tif" is built as "~a.tif.part". Staying in the same folder keeps the rename on one
    // volume, where it needs no copying.
    temporary.replace_filename("~" + target.filename().string() + ".part");
    std::error_code error;
    if (!WriteFile(temporary.string(), image)) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        // The error code is reused here, as the result is false whether or not the removal works.
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace sheetwarp

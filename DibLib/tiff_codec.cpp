#include "DibLib/tiff_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/image_file_writer.h"
#include "platform/system/handles.h"

#include <tiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The most one stored byte can give back decoded, by compression: a 12-bit
// LZW code yields at most 4096 bytes, deflate at most 1032 to 1, a PackBits
// run 128 bytes from 2. Other codings have no such bound and are not checked.
double MostExpansion(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1.0;
    case COMPRESSION_LZW:
        return 4096.0 / 1.5;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032.0;
    case COMPRESSION_PACKBITS:
        return 64.0;
    default:
        return 0.0;
    }
}

constexpr double kUnboundedCodingExpansion = 4096.0;

// Sparse blocks (no offset, no bytes) are filled without reading; a
// decoder still allocates each of them whole.
constexpr std::uint64_t kLargestSparseBlock = 64ull << 20;

struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bps = 1;
    uint16_t spp = 1;
    uint16_t photometric = 1;
    int bits = 0;       // of the picture
    int samples = 1;    // samples kept per pixel: 1 or 3
    bool separate = false; // one plane per sample
    bool cmyk = false;
    // Samples per pixel of the rows CopyRow gets: the file's for interleaved
    // data, those read from their planes for separate ones.
    uint16_t step = 1;
};

BYTE CmykToChannel(BYTE ink, BYTE black)
{
    return static_cast<BYTE>(((255 - ink) * (255 - black) + 127) / 255);
}

// Copies one decoded row of the file into a picture row starting at pixel
// `x`, never more than `srcBytes` from the source nor past the picture's
// width. Three kept samples are turned from red, green, blue into blue,
// green, red, and ink into light for CMYK; extra samples (alpha, a second
// grey channel) are skipped.
void CopyRow(const Layout& l, const BYTE* src, std::size_t srcBytes, BYTE* dst, uint32_t x,
             uint32_t pixels)
{
    const uint32_t count = std::min<uint32_t>(pixels, l.width - x);
    if (l.bps == 8) {
        const std::size_t step = l.step;
        const std::size_t usable = std::min<std::size_t>(count, srcBytes / step);
        BYTE* out = dst + static_cast<std::size_t>(x) * l.samples;
        if (step == 1 && l.samples == 1 && !l.cmyk) {
            // Palette and grey rows are the picture's bytes as they stand.
            std::memcpy(out, src, usable);
            return;
        }
        for (std::size_t i = 0; i < usable; ++i) {
            const BYTE* p = src + i * step;
            if (l.cmyk) {
                out[3 * i] = CmykToChannel(p[2], p[3]);
                out[3 * i + 1] = CmykToChannel(p[1], p[3]);
                out[3 * i + 2] = CmykToChannel(p[0], p[3]);
            } else if (l.samples == 3) {
                out[3 * i] = p[2];
                out[3 * i + 1] = p[1];
                out[3 * i + 2] = p[0];
            } else {
                out[i] = p[0];
            }
        }
        return;
    }
    // 1 and 4-bit pixels: whole bytes of the row, starting at a byte
    // boundary (tile widths are multiples of 16).
    const std::size_t startByte = static_cast<std::size_t>(x) * l.bits / 8;
    const std::size_t bytes = (static_cast<std::size_t>(count) * l.bits + 7) / 8;
    std::memcpy(dst + startByte, src, std::min(bytes, srcBytes));
}

// The tile size of a tiled page and the bytes of a tile and of its rows;
// false where they do not fit together.
bool TileGeometry(TIFF* tif, uint32_t& width, uint32_t& length, tmsize_t& tileSize, tmsize_t& rowSize)
{
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &length) || width == 0
        || length == 0)
        return false;
    tileSize = TIFFTileSize(tif);
    rowSize = TIFFTileRowSize(tif);
    return tileSize > 0 && rowSize > 0 && static_cast<uint64_t>(rowSize) * length <= static_cast<uint64_t>(tileSize);
}

// Grey levels of `count` deep samples, `stride` samples apart.
void DeepGreyRow(const Layout& l, const BYTE* src, std::size_t stride, uint32_t count, BYTE* dst)
{
    for (uint32_t x = 0; x < count; ++x) {
        double v = 0;
        const std::size_t at = static_cast<std::size_t>(x) * stride;
        if (l.bps == 16) {
            uint16_t s;
            std::memcpy(&s, src + 2 * at, 2);
            v = s;
        } else {
            float s;
            std::memcpy(&s, src + 4 * at, 4);
            v = s;
        }
        const BYTE grey = DeepGreyLevel(v);
        dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = grey;
    }
}

// Tiles take the same fixed ramp as scanlines, so that a file shows alike
// in either layout.
bool ReadDeepGreyTiles(TIFF* tif, const Layout& l, uint16_t stride, DibStream& dib)
{
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    tmsize_t tileSize = 0;
    tmsize_t tileRow = 0;
    if (!TileGeometry(tif, tileWidth, tileLength, tileSize, tileRow)
        || static_cast<uint64_t>(tileRow) < static_cast<uint64_t>(tileWidth) * stride * (l.bps / 8))
        return false;
    std::vector<BYTE> tile(static_cast<std::size_t>(tileSize));
    for (uint32_t y = 0; y < l.height; y += tileLength) {
        for (uint32_t x = 0; x < l.width; x += tileWidth) {
            if (TIFFReadTile(tif, tile.data(), x, y, 0, 0) < 0)
                return false;
            const uint32_t rows = std::min(tileLength, l.height - y);
            const uint32_t count = std::min(tileWidth, l.width - x);
            for (uint32_t i = 0; i < rows; ++i)
                DeepGreyRow(l, tile.data() + static_cast<std::size_t>(i) * tileRow, stride, count,
                            dib.GetRowFromTop(static_cast<LONG>(y + i)) + 3 * static_cast<std::size_t>(x));
        }
    }
    return true;
}

bool ReadDeepGrey(TIFF* tif, const Layout& l, DibStream& dib)
{
    if (!dib.Create(static_cast<LONG>(l.width), static_cast<LONG>(l.height), 24))
        return false;
    // Only the first plane of separate data is read: the grey one.
    const uint16_t stride = l.separate ? 1 : l.spp;
    if (TIFFIsTiled(tif))
        return ReadDeepGreyTiles(tif, l, stride, dib);
    const tmsize_t size = TIFFScanlineSize(tif);
    if (size <= 0 || static_cast<uint64_t>(size) < static_cast<uint64_t>(l.width) * stride * (l.bps / 8))
        return false;
    std::vector<BYTE> line(size);
    for (uint32_t y = 0; y < l.height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
            return false;
        DeepGreyRow(l, line.data(), stride, l.width, dib.GetRowFromTop(static_cast<LONG>(y)));
    }
    return true;
}

void SetColourTable(TIFF* tif, const Layout& l, DibStream& dib)
{
    if (l.bits < 16)
        TiffColourTable(tif, l.bps, l.photometric, dib.GetColors(), std::min(1 << l.bps, dib.GetColorCount()));
}

// Separate 8-bit planes, one buffer each with `rows` rows of `rowBytes`:
// row i of them as one row of interleaved pixels, as CopyRow takes it.
class PlaneRows {
public:
    PlaneRows(uint16_t planes, std::size_t bufferBytes, std::size_t rowBytes)
        : m_planes(planes, std::vector<BYTE>(bufferBytes, 0)), m_rowBytes(rowBytes),
          m_row(rowBytes * planes)
    {
    }
    BYTE* Plane(uint16_t s) { return m_planes[s].data(); }
    const BYTE* Interleaved(std::size_t i)
    {
        const std::size_t n = m_planes.size();
        for (std::size_t s = 0; s < n; ++s) {
            const BYTE* plane = m_planes[s].data() + i * m_rowBytes;
            for (std::size_t x = 0; x < m_rowBytes; ++x)
                m_row[x * n + s] = plane[x];
        }
        return m_row.data();
    }
    std::size_t RowBytes() const { return m_row.size(); }

private:
    std::vector<std::vector<BYTE>> m_planes;
    std::size_t m_rowBytes;
    std::vector<BYTE> m_row;
};

bool ReadStrips(TIFF* tif, const Layout& l, DibStream& dib)
{
    uint32_t rowsPerStrip = l.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, l.height);
    const tmsize_t stripSize = TIFFStripSize(tif);
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    if (stripSize <= 0 || lineSize <= 0 || static_cast<uint64_t>(lineSize) * rowsPerStrip > static_cast<uint64_t>(stripSize))
        return false;
    const uint16_t planes = l.separate ? l.step : 1;
    PlaneRows buffers(planes, stripSize, lineSize);
    for (uint32_t row = 0; row < l.height; row += rowsPerStrip) {
        const uint32_t rows = std::min(rowsPerStrip, l.height - row);
        for (uint16_t s = 0; s < planes; ++s) {
            const uint32_t strip = TIFFComputeStrip(tif, row, s);
            if (TIFFReadEncodedStrip(tif, strip, buffers.Plane(s), static_cast<tmsize_t>(rows) * lineSize) < 0)
                return false;
        }
        for (uint32_t i = 0; i < rows; ++i) {
            const BYTE* src = l.separate ? buffers.Interleaved(i) : buffers.Plane(0) + static_cast<std::size_t>(i) * lineSize;
            CopyRow(l, src, l.separate ? buffers.RowBytes() : lineSize, dib.GetRowFromTop(static_cast<LONG>(row + i)), 0,
                    l.width);
        }
    }
    return true;
}

bool ReadTiles(TIFF* tif, const Layout& l, DibStream& dib)
{
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    tmsize_t tileSize = 0;
    tmsize_t tileRow = 0;
    if (!TileGeometry(tif, tileWidth, tileLength, tileSize, tileRow))
        return false;
    const uint16_t planes = l.separate ? l.step : 1;
    PlaneRows buffers(planes, tileSize, tileRow);
    for (uint32_t y = 0; y < l.height; y += tileLength) {
        for (uint32_t x = 0; x < l.width; x += tileWidth) {
            for (uint16_t s = 0; s < planes; ++s) {
                if (TIFFReadTile(tif, buffers.Plane(s), x, y, 0, s) < 0)
                    return false;
            }
            const uint32_t rows = std::min(tileLength, l.height - y);
            for (uint32_t i = 0; i < rows; ++i) {
                const BYTE* src = l.separate ? buffers.Interleaved(i) : buffers.Plane(0) + static_cast<std::size_t>(i) * tileRow;
                CopyRow(l, src, l.separate ? buffers.RowBytes() : tileRow, dib.GetRowFromTop(static_cast<LONG>(y + i)), x,
                        tileWidth);
            }
        }
    }
    return true;
}

bool ReadRgba(TIFF* tif, const Layout& l, DibStream& dib)
{
    if (l.samples != 3)
        return false;
    const uint64_t pixels = static_cast<uint64_t>(l.width) * l.height;
    std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[pixels]);
    if (!raster) {
        TIFFError(TIFFFileName(tif), "No space for raster buffer");
        return false;
    }
    if (!TIFFReadRGBAImage(tif, l.width, l.height, raster.get(), 0))
        return false;
    // Raster row 0 is the bottom row: the first stored row.
    for (uint32_t r = 0; r < l.height; ++r) {
        BYTE* dst = dib.GetBits() + static_cast<std::size_t>(r) * dib.GetRowBytes();
        const uint32_t* src = raster.get() + static_cast<std::size_t>(r) * l.width;
        for (uint32_t x = 0; x < l.width; ++x) {
            dst[3 * x] = static_cast<BYTE>(TIFFGetB(src[x]));
            dst[3 * x + 1] = static_cast<BYTE>(TIFFGetG(src[x]));
            dst[3 * x + 2] = static_cast<BYTE>(TIFFGetR(src[x]));
        }
    }
    return true;
}

bool ReadLayout(TIFF* tif, Layout& l)
{
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    l.separate = planar == PLANARCONFIG_SEPARATE && l.spp > 1;
    return l.width > 0 && l.height > 0 && l.width <= 0x7FFFFFFF && l.height <= 0x7FFFFFFF
        && l.spp > 0;
}

} // namespace

bool TiffColourTable(TIFF* tif, int bps, int photometric, RGBQUAD* table, int entries)
{
    const int n = 1 << bps;
    if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) {
        for (int i = 0; i < entries; ++i) {
            const int level = photometric == PHOTOMETRIC_MINISWHITE ? n - 1 - i : i;
            const BYTE v = static_cast<BYTE>(level * 255 / (n - 1));
            table[i] = RGBQUAD{v, v, v, 0};
        }
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t* red = nullptr;
        uint16_t* green = nullptr;
        uint16_t* blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
            return false;
        bool wide = false;
        for (int i = 0; i < n; ++i)
            wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
        auto scale = [wide](uint16_t v) { return static_cast<BYTE>(wide ? v * 255 / 65535 : v); };
        for (int i = 0; i < entries; ++i)
            table[i] = RGBQUAD{scale(blue[i]), scale(green[i]), scale(red[i]), 0};
    }
    return true;
}

BYTE DeepGreyLevel(double sample)
{
    const double v = sample * 0.06375;
    return static_cast<BYTE>(v < 0 || v != v ? 0 : v > 255 ? 255 : v);
}

bool TiffBlocksFitTheirBytes(TIFF* tif, std::uint64_t fileSize, std::uint64_t* sparseBytes)
{
    if (sparseBytes)
        *sparseBytes = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // A coding libtiff cannot decode would still have its buffers taken
    // before the decode fails.
    if (compression != COMPRESSION_NONE && !TIFFIsCODECConfigured(compression))
        return false;
    double most = MostExpansion(compression);
    // Codings without a bound of their own (JPEG, the fax codings) get a
    // wide one: no real file comes near it, a hostile one far exceeds it.
    if (most <= 0)
        most = kUnboundedCodingExpansion;
    const bool tiled = TIFFIsTiled(tif);
    std::uint32_t height = 0;
    std::uint32_t rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (!tiled && (rowsPerStrip == 0 || rowsPerStrip > height))
        rowsPerStrip = height;
    const std::uint32_t perPlane = tiled || rowsPerStrip == 0 ? 1 : (height + rowsPerStrip - 1) / rowsPerStrip;
    const std::uint32_t blocks = TIFFNumberOfStrips(tif);
    for (std::uint32_t i = 0; i < blocks; ++i) {
        // What the file holds of the block, whatever its count claims.
        const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
        const std::uint64_t count = TIFFGetStrileByteCount(tif, i);
        const std::uint64_t stored = offset >= fileSize ? 0 : std::min(count, fileSize - offset);
        // A plane's last strip holds only the rows left.
        const std::uint32_t first = (i % perPlane) * rowsPerStrip;
        const std::uint64_t decoded
            = tiled ? TIFFTileSize64(tif) : TIFFVStripSize64(tif, std::min(rowsPerStrip, height - first));
        if (count == 0 && offset == 0) {
            if (decoded > kLargestSparseBlock)
                return false;
            if (sparseBytes)
                *sparseBytes += decoded;
        } else if (static_cast<double>(decoded) > most * static_cast<double>(stored) + 4096) {
            return false;
        }
    }
    return true;
}

BOOL GetTiffInfo(const char* path, int* width, int* height, int* bitCount)
{
    if (!path)
        return FALSE;
    // XTIFFClose is TIFFClose: the keeper of plain handles releases these too.
    const platform::TiffKeeper tif(XTIFFOpen(path, "r"));
    if (!tif)
        return FALSE;
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    if (width)
        *width = static_cast<int>(w);
    if (height)
        *height = static_cast<int>(h);
    if (bitCount) {
        if (bps == 8 && spp == 3)
            *bitCount = 24;
        else if (bps == 8 && spp == 1)
            *bitCount = 8;
        else if (bps == 4 && spp == 1)
            *bitCount = 4;
        else if (bps == 1 && spp == 1)
            *bitCount = 1;
    }
    return TRUE;
}

BOOL ReadTiffDib(const char* path, DibStream* dib, ImageProgressFn, std::int32_t, int directory)
{
    if (!path || !dib)
        return FALSE;
    const platform::TiffKeeper keeper(XTIFFOpen(path, "r"));
    TIFF* tif = keeper.get();
    if (!tif)
        return FALSE;
    // Counting the pages would walk every directory of the file, however
    // many; the walk to the page asked for is enough to learn it is there.
    if (directory > 0 && !TIFFSetDirectory(tif, static_cast<tdir_t>(directory)) && !TIFFSetDirectory(tif, 0))
        return FALSE;
    Layout l;
    if (!ReadLayout(tif, l))
        return FALSE;
    std::uint64_t sparseBytes = 0;
    const std::uint64_t fileSize = TIFFGetSizeProc(tif)(TIFFClientdata(tif));
    if (!TiffBlocksFitTheirBytes(tif, fileSize, &sparseBytes) || sparseBytes > kLargestSparseBlock)
        return FALSE;
    if ((l.bps == 16 || l.bps == 32)
        && (l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK))
        return ReadDeepGrey(tif, l, *dib) ? TRUE : FALSE;

    l.cmyk = l.photometric == PHOTOMETRIC_SEPARATED;
    if (l.cmyk) {
        // Only four inks of 8 bits each are light we can compute.
        uint16_t inks = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
        if (inks != INKSET_CMYK || l.spp < 4 || l.bps != 8)
            return FALSE;
    }
    l.samples = (l.spp == 3 || l.spp == 4 || l.cmyk) ? 3 : 1;
    l.bits = l.bps * l.samples;
    l.step = l.cmyk ? 4 : l.samples == 3 ? 3 : 1;
    if (!l.separate)
        l.step = l.spp;
    // Planes of less than a byte a sample are not interleaved here.
    if (l.separate && l.bps != 8 && l.photometric != PHOTOMETRIC_YCBCR)
        return FALSE;
    if (!dib->Create(static_cast<LONG>(l.width), static_cast<LONG>(l.height), l.bits))
        return FALSE;
    SetColourTable(tif, l, *dib);
    // Samples of more than a byte reach only the deep grey path above.
    if (l.bps != 1 && l.bps != 4 && l.bps != 8)
        return FALSE;

    bool ok = false;
    // YCbCr always goes through libtiff's RGBA interface, tiled or not: the
    // tile and strip copies would show the raw luma and chroma.
    if (l.photometric == PHOTOMETRIC_YCBCR)
        ok = ReadRgba(tif, l, *dib);
    else if (TIFFIsTiled(tif))
        ok = ReadTiles(tif, l, *dib);
    else
        ok = ReadStrips(tif, l, *dib);
    return ok ? TRUE : FALSE;
}

BOOL WriteTiffDib(const char* path, DibStream* dib, ImageProgressFn, std::int32_t)
{
    if (!path || !dib || !dib->GetBits())
        return FALSE;
    ImageFileWriter out(path);
    if (!out.IsOpen())
        return FALSE;
    out.CloseStream();
    std::unique_ptr<DibStream> copy;
    const DibStream* src = dib;
    if (dib->GetBitCount() == 16 || dib->GetBitCount() == 32) {
        copy.reset(dib->Clone());
        if (!copy || !copy->ConvertBitCount(24, 0))
            return FALSE;
        src = copy.get();
    }
    const int bits = src->GetBitCount();
    const bool indexed = bits <= 8;
    const uint32_t width = static_cast<uint32_t>(src->GetWidth());
    const uint32_t height = static_cast<uint32_t>(src->GetAbsHeight());

    platform::TiffKeeper keeper(XTIFFOpen(out.TempPath().c_str(), "w"));
    TIFF* tif = keeper.get();
    if (!tif)
        return FALSE;
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, indexed ? bits : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, indexed ? 1 : 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, indexed ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    const uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, 0);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_ARTIST, "Quillmere Works");
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, 0, 1);
    std::vector<uint16_t> red(256, 0), green(256, 0), blue(256, 0);
    if (indexed) {
        const int colours = std::min(src->GetColorCount(), 256);
        const RGBQUAD* table = src->GetColors();
        for (int i = 0; i < colours; ++i) {
            red[i] = static_cast<uint16_t>(table[i].rgbRed * 257);
            green[i] = static_cast<uint16_t>(table[i].rgbGreen * 257);
            blue[i] = static_cast<uint16_t>(table[i].rgbBlue * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);

    const tmsize_t lineSize = TIFFScanlineSize(tif);
    const tmsize_t stripSize = TIFFStripSize(tif);
    if (lineSize <= 0 || stripSize <= 0)
        return FALSE;
    std::vector<BYTE> strip(static_cast<std::size_t>(stripSize) + 128);
    for (uint32_t row = 0; row < height; row += rowsPerStrip) {
        const uint32_t rows = std::min(rowsPerStrip, height - row);
        for (uint32_t i = 0; i < rows; ++i) {
            const BYTE* line = src->GetRowFromTop(static_cast<LONG>(row + i));
            BYTE* dst = strip.data() + static_cast<std::size_t>(i) * lineSize;
            if (indexed) {
                std::memcpy(dst, line, lineSize);
            } else {
                for (uint32_t x = 0; x < width; ++x) {
                    dst[3 * x] = line[3 * x + 2];
                    dst[3 * x + 1] = line[3 * x + 1];
                    dst[3 * x + 2] = line[3 * x];
                }
            }
        }
        if (TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, row, 0), strip.data(),
                                  static_cast<tmsize_t>(rows) * lineSize) < 0)
            return FALSE;
    }
    if (!TIFFWriteDirectory(tif) || !TIFFFlush(tif))
        return FALSE;
    keeper.reset();
    return out.Commit() ? TRUE : FALSE;
}

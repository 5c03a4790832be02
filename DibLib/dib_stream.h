#pragma once
// DibStream: the one picture type of the image library. A device-independent
// bitmap in memory as two blocks: the header block (40-byte BITMAPINFOHEADER
// followed by its colour table of blue, green, red, 0 quads) and the pixel
// rows (each padded to 4 bytes; bottom row first when the height is
// positive, top row first when it is negative). Every reader fills one,
// every writer reads one, and the conversions change one in place.
//
// Failures are reported by results only (FALSE, null, 0); nothing throws and
// nothing is shown. An allocation that fails leaves no half-built picture.
// Not thread-safe: a DibStream belongs to one thread at a time.

#include "DibLib/bitmap_info.h"
#include "platform/system/win_types.h"

#include <QImage>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <geo_normalize.h>

class QPainter;

// How a block was obtained, and so how it is released. The moveable and
// fixed local/global kinds of the Windows heap calls are kept as values with
// their release rules (a moveable block that this library did not hand out
// is not released), all backed by the C heap.
enum class DibAllocKind : std::int32_t {
    None = 0,
    Heap = 1,
    LocalMoveable = 2,
    GlobalMoveable = 3,
    LocalFixed = 4,
    GlobalFixed = 5, // every block the library allocates itself
};

// A block of the given kind, or null for a kind outside 1..5 or a failed
// allocation. Release it with FreeDibMemory or hand it to a DibStream.
void* AllocDibMemory(DibAllocKind kind, std::size_t bytes);
// Releases a block by its kind; kinds 0 and unknown ones release nothing.
void FreeDibMemory(DibAllocKind kind, void* block);

// Owner of a kind-5 working buffer (the unpacked copies of the conversions).
struct DibMemoryDeleter {
    void operator()(BYTE* p) const { FreeDibMemory(DibAllocKind::GlobalFixed, p); }
};
using DibBuffer = std::unique_ptr<BYTE, DibMemoryDeleter>;

// Fills a header for an uncompressed picture; FALSE for a bit count other
// than 1, 4, 8, 16, 24 or 32 (or a size whose image bytes overflow).
BOOL InitBitmapInfoHeader(BITMAPINFOHEADER* header, LONG width, LONG height, int bitCount);

// Bytes of one row, padded to 4: ((bits × width + 31) / 32) × 4. 0 when the
// result would not fit the header's 32-bit image size.
std::uint64_t DibRowBytes(LONG width, int bitCount);
// |height| × row bytes, or 0 when it overflows the 32-bit image size field.
std::uint64_t DibImageBytes(LONG width, LONG height, int bitCount);

class DibStream {
public:
    DibStream();
    virtual ~DibStream();
    DibStream(const DibStream&) = delete;
    DibStream& operator=(const DibStream&) = delete;

    // --- construction and release
    void Free();
    BOOL Create(LONG width, LONG height, int bitCount);
    BOOL Attach(BITMAPINFO* header, DibAllocKind headerKind, BYTE* bits, DibAllocKind bitsKind);
    BOOL AttachBits(BYTE* bits, DibAllocKind kind);
    BOOL Assign(const BITMAPINFO* header, const BYTE* bits);
    // A new object with copies of both blocks; null when memory ran out.
    DibStream* Clone() const;

    // --- copies of parts (y counted from the top; results bottom row first)
    DibStream* CopyRect(LONG x, LONG y, LONG width, LONG height) const;
    BOOL Crop(LONG x, LONG y, LONG width, LONG height);

    // --- queries
    BITMAPINFO* GetInfo() const { return m_info; }
    BITMAPINFOHEADER* GetHeader() const { return m_info ? &m_info->bmiHeader : nullptr; }
    RGBQUAD* GetColors() const { return m_info ? BitmapColors(m_info) : nullptr; }
    BYTE* GetBits() const { return m_bits; }
    DibAllocKind GetInfoKind() const { return m_infoKind; }
    DibAllocKind GetBitsKind() const { return m_bitsKind; }
    LONG GetWidth() const { return m_info ? m_info->bmiHeader.biWidth : 0; }
    LONG GetHeight() const { return m_info ? m_info->bmiHeader.biHeight : 0; } // signed
    LONG GetAbsHeight() const;
    int GetBitCount() const { return m_info ? m_info->bmiHeader.biBitCount : 0; }
    LONG GetRowBytes() const;
    int GetColorCount() const;
    // Bytes of the pixel rows as stored: the header's image size, or
    // |height| × row bytes when that is 0.
    std::size_t GetImageBytes() const;
    // Address of pixel (x, y), y from the top; no range check. Null for an
    // unsupported bit count or without a picture.
    BYTE* GetPixelAddress(LONG x, LONG y) const;
    // Address of row y counted from the top (null without a picture).
    BYTE* GetRowFromTop(LONG y) const;

    // The colour table for 1, 4 and 8 bits as the palette to draw with;
    // empty for other bit counts or without a header.
    QList<QRgb> CreatePalette() const;
    void SetGreyPalette();

    // --- drawing (nearest-neighbour scaling); the caller owns the painter
    int StretchDraw(QPainter* dc, int x, int y, int width, int height) const;
    int StretchDrawPart(QPainter* dc, int x, int y, int width, int height,
                        int srcX, int srcY, int srcWidth, int srcHeight) const;
    int Draw(QPainter* dc, int x, int y) const;
    int DrawWithPalette(QPainter* dc, int x, int y) const;
    // A deep copy for the screen: Indexed8 for 1, 4 and 8 bits, RGB32 above
    // (the fourth byte of 32-bit pixels is not shown, as on the platform).
    // A null image without a picture.
    QImage ToQImage() const;

    // --- BMP files (compression 0 and 8-bit run-length read, 0 written).
    // mask: bit 0 accepts 1-bit files, 1 4-bit, 2 8-bit, 3 16-bit, 4 24-bit,
    // 5 32-bit (63 accepts all). A run-length picture taller than its run
    // data can reach is refused. On failure the object is empty.
    BOOL LoadBmp(const char* path, int mask);
    // The file is replaced only when everything was written; on failure no
    // partial file is left behind.
    BOOL SaveBmp(const char* path) const;

    // --- conversions (dib_convert.cpp)
    // Unpacked copies in storage order without row padding; null for an
    // unsupported bit count, without bits or when memory ran out.
    DibBuffer ToBgr24Buffer() const;
    DibBuffer ToBgra32Buffer() const;
    DibBuffer ToGreyBuffer() const;
    // option low 16 bits: method (1 ordered dither / carried error, 2 median
    // cut); bits 16..23: median-cut colour count (0 = 256).
    BOOL ConvertBitCount(int bitCount, int option);
    // Needs at least 2 × 2 pixels on both sides; FALSE otherwise.
    BOOL Resize(LONG width, LONG height);
    BOOL AdjustBrightness(double factor);
    BOOL Invert();
    void FlipRows(BOOL topFirst);
    BOOL Roll(LONG dx, LONG dy);
    BOOL ResizeCanvas(LONG width, LONG height, DWORD fill);
    BOOL SetAlpha(const DibStream& alpha);
    DibStream* ExtractAlpha() const;

    // --- georeferencing carried for Sheetwarp (tiff_codec.cpp)
    BOOL SetGeoTiffCrsKeys(int crsType, int geographicCode, int zone, int centralMeridian);

    // Extent in the map's coordinate system; the library neither sets nor reads it.
    double m_worldTop = 0;
    double m_worldLeft = 0;
    double m_worldBottom = 0;
    double m_worldRight = 0;
    GTIFDefn m_geoDefn{};

private:
    void FreeInfo();
    void FreeBits();
    BOOL CopyRows(DibStream& dst, LONG x, LONG y) const;

    BITMAPINFO* m_info = nullptr;
    BYTE* m_bits = nullptr;
    DibAllocKind m_infoKind = DibAllocKind::None;
    DibAllocKind m_bitsKind = DibAllocKind::None;
};

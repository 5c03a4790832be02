#pragma once
// The device-independent bitmap structures as they stand in BMP files and in
// DibStream's header block. In memory they are plain structs of fixed-width
// fields (the info header and colour entries have no padding on any ABI we
// build for; checked below); on disk they are always read and written field
// by field in little-endian order, never by copying the struct, so host
// packing and byte order never reach a file.

#include "platform/system/win_types.h"

#include <cstddef>

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;

struct BITMAPINFOHEADER {
    DWORD biSize = 0;
    LONG biWidth = 0;
    LONG biHeight = 0; // > 0: bottom row first; < 0: top row first
    WORD biPlanes = 0;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

// The header block: the info header followed at once by its colour table.
// The table's real length is known only from the header; reach it through
// BitmapColors() rather than by indexing bmiColors past its declared size.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAPFILEHEADER {
    WORD bfType = 0; // "BM" = 0x4D42
    DWORD bfSize = 0;
    WORD bfReserved1 = 0;
    WORD bfReserved2 = 0;
    DWORD bfOffBits = 0;
};

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER must be 40 bytes");
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD must be 4 bytes");
static_assert(offsetof(BITMAPINFO, bmiColors) == sizeof(BITMAPINFOHEADER),
              "the colour table must follow the header at once");

inline RGBQUAD* BitmapColors(BITMAPINFO* info)
{
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info) + sizeof(BITMAPINFOHEADER));
}
inline const RGBQUAD* BitmapColors(const BITMAPINFO* info)
{
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info)
                                            + sizeof(BITMAPINFOHEADER));
}

namespace platform {

// Little-endian field access on byte buffers.
constexpr WORD GetLE16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
constexpr DWORD GetLE32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8)
        | (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}
constexpr void PutLE16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
constexpr void PutLE32(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

inline constexpr std::size_t kBitmapFileHeaderBytes = 14;
inline constexpr std::size_t kBitmapInfoHeaderBytes = 40;

// Decode from / encode to the on-disk layout (14 and 40 bytes).
BITMAPFILEHEADER ReadBitmapFileHeader(const BYTE* bytes);
void WriteBitmapFileHeader(const BITMAPFILEHEADER& header, BYTE* bytes);
BITMAPINFOHEADER ReadBitmapInfoHeader(const BYTE* bytes);
void WriteBitmapInfoHeader(const BITMAPINFOHEADER& header, BYTE* bytes);

} // namespace platform

/*
 * Converts the two BMP headers between their packed on-disk bytes and the in-memory structs, one
 * field at a time at fixed offsets; each writer mirrors its reader, and none of them checks field
 * values or buffer length.
 */
#include "DibLib/bitmap_info.h"

namespace platform {

// Needs 14 readable bytes. bfSize sits at offset 2 on disk, right behind a 16-bit field, where the
// in-memory struct would normally have padding.
BITMAPFILEHEADER ReadBitmapFileHeader(const BYTE* b)
{
    BITMAPFILEHEADER h;
    h.bfType = GetLE16(b);
    h.bfSize = GetLE32(b + 2);
    h.bfReserved1 = GetLE16(b + 6);
    h.bfReserved2 = GetLE16(b + 8);
    h.bfOffBits = GetLE32(b + 10);
    return h;
}

void WriteBitmapFileHeader(const BITMAPFILEHEADER& h, BYTE* b)
{
    PutLE16(b, h.bfType);
    PutLE32(b + 2, h.bfSize);
    PutLE16(b + 6, h.bfReserved1);
    PutLE16(b + 8, h.bfReserved2);
    PutLE32(b + 10, h.bfOffBits);
}

BITMAPINFOHEADER ReadBitmapInfoHeader(const BYTE* b)
{
    BITMAPINFOHEADER h;
    h.biSize = GetLE32(b);
    // Signed fields travel as unsigned words and are cast back, so a height stored as FE FF FF FF
    // returns as -2.
    h.biWidth = static_cast<LONG>(GetLE32(b + 4));
    h.biHeight = static_cast<LONG>(GetLE32(b + 8));
    h.biPlanes = GetLE16(b + 12);
    h.biBitCount = GetLE16(b + 14);
    h.biCompression = GetLE32(b + 16);
    h.biSizeImage = GetLE32(b + 20);
    h.biXPelsPerMeter = static_cast<LONG>(GetLE32(b + 24));
    h.biYPelsPerMeter = static_cast<LONG>(GetLE32(b + 28));
    h.biClrUsed = GetLE32(b + 32);
    h.biClrImportant = GetLE32(b + 36);
    return h;
}

void WriteBitmapInfoHeader(const BITMAPINFOHEADER& h, BYTE* b)
{
    PutLE32(b, h.biSize);
    PutLE32(b + 4, static_cast<DWORD>(h.biWidth));
    PutLE32(b + 8, static_cast<DWORD>(h.biHeight));
    PutLE16(b + 12, h.biPlanes);
    PutLE16(b + 14, h.biBitCount);
    PutLE32(b + 16, h.biCompression);
    PutLE32(b + 20, h.biSizeImage);
    PutLE32(b + 24, static_cast<DWORD>(h.biXPelsPerMeter));
    PutLE32(b + 28, static_cast<DWORD>(h.biYPelsPerMeter));
    PutLE32(b + 32, h.biClrUsed);
    PutLE32(b + 36, h.biClrImportant);
}

} // namespace platform

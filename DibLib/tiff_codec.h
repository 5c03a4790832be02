#pragma once
// TIFF files through libtiff, opened with the GeoTIFF tag extension: size
// query, reader of one directory (page) into a DibStream and writer. The
// reader takes strips and tiles of 1, 4, 8 and 24-bit pixels with any codec
// libtiff has (LZW, PackBits, deflate, JPEG, CCITT, predictor), interleaved
// or in separate 8-bit planes, YCbCr through libtiff's RGBA interface, 8-bit
// CMYK as the light its inks leave (no colour profile), and maps 16-bit and
// float grey, striped or tiled, to a 24-bit grey picture (0..4000 to
// 0..255, one ramp for every file and page). Other inks and
// deeper CMYK are refused. The writer stores 1, 4 and 8 bits
// as palette images and everything else as 8-bit RGB, PackBits-compressed,
// top row first.
//
// The reader refuses a page whose strips or tiles declare more than the
// bytes the file holds of them can decode to (TiffBlocksFitTheirBytes), or
// whose sparse blocks together make more than 64 MB: a few hundred bytes may
// otherwise ask for gigabytes of buffers.
//
// Neither reports progress. Failures give FALSE; a failed read may leave a
// partly filled picture, a failed write leaves no file.

#include "DibLib/image_progress.h"
#include "platform/system/win_types.h"

#include <cstdint>

class DibStream;
struct RGBQUAD;
typedef struct tiff TIFF;

BOOL GetTiffInfo(const char* path, int* width, int* height, int* bitCount);
// A directory index past the file's last page reads the first page.
BOOL ReadTiffDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user,
                 int directory);
// The grey level of one 16-bit or float sample of a deep grey picture.
BYTE DeepGreyLevel(double sample);
// The colour table the reader gives a grey or palette page of `bps` bits
// (under 16): its first `entries` (at most 1 << bps) entries. Grey ramps
// for min-is-black and min-is-white, the colour map scaled to 8 bits for a
// palette; other kinds leave the table as it is. False for a palette page
// without a colour map.
bool TiffColourTable(TIFF* tif, int bps, int photometric, RGBQUAD* table, int entries);
// Whether every strip or tile of the current directory could decode from
// the bytes the file (of `fileSize` bytes) holds of it, by the most its
// compression expands (none, LZW, deflate, PackBits; 4096 times for other
// codings; false for a coding libtiff cannot decode); a sparse block (no
// offset, no bytes) may not exceed 64 MB.
// `sparseBytes`, when given, receives the sum of the sparse blocks.
bool TiffBlocksFitTheirBytes(TIFF* tif, std::uint64_t fileSize, std::uint64_t* sparseBytes = nullptr);
BOOL WriteTiffDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);

#pragma once
// TIFF files through libtiff, opened with the GeoTIFF tag extension: size
// query, reader of one directory (page) into a DibStream and writer. The
// reader takes strips and tiles of 1, 4, 8 and 24-bit pixels with any codec
// libtiff has (LZW, PackBits, deflate, JPEG, CCITT, predictor), interleaved
// or in separate 8-bit planes, YCbCr through libtiff's RGBA interface, 8-bit
// CMYK as the light its inks leave (no colour profile), and maps 16-bit and
// float grey to a 24-bit grey picture (0..4000 to 0..255). Other inks and
// deeper CMYK are refused. The writer stores 1, 4 and 8 bits
// as palette images and everything else as 8-bit RGB, PackBits-compressed,
// top row first.
//
// Neither reports progress. Failures give FALSE; a failed read may leave a
// partly filled picture, a failed write leaves no file.

#include "DibLib/image_progress.h"
#include "platform/win_types.h"

class DibStream;

BOOL GetTiffInfo(const char* path, int* width, int* height, int* bitCount);
// A directory index past the file's last page reads the first page.
BOOL ReadTiffDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user,
                 int directory);
// The grey level of one 16-bit or float sample of a deep grey picture.
BYTE DeepGreyLevel(double sample);
BOOL WriteTiffDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);

#pragma once
// JPEG files through libjpeg (the jpeg62 interface): size query, a decoding
// engine driven by callbacks with the DibStream reader on top, and an
// encoding engine with the DibStream writer on top. Grey files read as 8
// bits with a grey table, RGB and CMYK files as 24 bits; pictures are
// written as 24-bit RGB.
//
// libjpeg's errors never unwind through its C frames: the error manager
// jumps back to the engine, which cleans up and reports failure. A file that
// ends before its picture data does is a failure too, not a grey-filled
// picture. A failed write leaves no file.

#include "DibLib/bitmap_info.h"
#include "DibLib/image_progress.h"
#include "platform/system/win_types.h"

class DibStream;

struct JpegImageInfo {
    int width = 0;
    int height = 0;
    int bitCount = 0;   // 8 or 24
    int colorCount = 0; // 256 for 8 bits, 0 otherwise
    RGBQUAD colors[256]{}; // the grey ramp for 8 bits
};

struct JpegCompressParams {
    int width = 0;
    int height = 0;
    int bitCount = 24; // must be 24
    int quality = 0;   // 0: the library's default (75)
    bool forceBaseline = false;
    bool progressive = false;
};

// Called once with the description; 0 stops the decoding (failure).
using JpegAllocFn = int (*)(const JpegImageInfo& info, void* user);
// Destination (reading) or source (writing) of row `row`, 0 at the top, as
// blue, green, red or grey bytes; null stops the loop (failure).
using JpegRowFn = BYTE* (*)(int row, void* user);

BOOL GetJpegInfo(const char* path, int* width, int* height, int* bitCount);
// 1 done, 0 failed.
int ReadJpegFile(const char* path, JpegAllocFn alloc, JpegRowFn row, void* user);
int WriteJpegFile(const char* path, const JpegCompressParams& params, JpegRowFn row, void* user);

// Progress is reported per row.
BOOL ReadJpegDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);
BOOL WriteJpegDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);

#pragma once
// IFF ILBM files (planar, optionally ByteRun1 coded, up to 24 planes) read
// into a DibStream of 1, 4, 8 or 24 bits; written uncompressed from 1, 4, 8
// or 24 bits (other depths through a 24-bit copy).
//
// The reader reports progress per row and returns TRUE only when every row
// of the BODY was decoded; truncated data gives FALSE and may leave a partly
// filled picture. The writer does not report progress and leaves no file
// when it fails.

#include "DibLib/image_progress.h"
#include "platform/system/win_types.h"

class DibStream;

BOOL ReadIffDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);
BOOL WriteIffDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);

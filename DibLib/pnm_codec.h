#pragma once
// Portable any-map files: binary and text PPM (colour) and PGM (grey), read
// into and written from a DibStream. The first line must be exactly "P6",
// "P3", "P5" or "P2" followed by a line feed.
//
// ReadPnmDib reports progress per row and returns TRUE only when every row
// was read; after a failure the picture may be partly filled. The writers
// convert a copy (grey for PGM, 24 bits for PPM) and replace the file only
// when every row was written.

#include "DibLib/image_progress.h"
#include "platform/system/win_types.h"

class DibStream;

BOOL ReadPnmDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);
BOOL WritePgmDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);
BOOL WritePpmDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);

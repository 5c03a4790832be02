#pragma once
// Truevision Targa files: colour-mapped, true-colour and grey images, plain
// and run-length coded (types 1, 2, 3, 9, 10), read into a DibStream; written
// as type 1 (8 bits) or 2 (16, 24, 32 bits), bottom row first. The fourth
// byte of a 32-bit pixel holds 255 minus the file's alpha.
//
// The reader does not report progress; the writer does, per row. A failed
// read may leave a partly filled picture; a failed write leaves no file.

#include "DibLib/image_progress.h"
#include "platform/system/win_types.h"

class DibStream;

BOOL ReadTgaDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);
BOOL WriteTgaDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);

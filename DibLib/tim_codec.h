#pragma once
// PlayStation TIM files in 4-bit and 8-bit (with colour look-up table) and
// 16-bit modes, read into and written from a DibStream; other pictures are
// written through a 16-bit copy. Neither reports progress.
//
// The reader returns FALSE on truncated data (a partly filled picture may
// remain); the writer leaves no file when it fails.

#include "DibLib/image_progress.h"
#include "platform/system/win_types.h"

class DibStream;

BOOL ReadTimDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);
BOOL WriteTimDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);

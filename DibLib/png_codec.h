#pragma once
// PNG files through libpng: size query, reader into a DibStream and writer.
// Reading drops an alpha channel, widens grey to 24 bits (low-depth grey
// with a transparency chunk becomes 32 bits, alpha in the fourth byte),
// keeps palette files indexed (2-bit palettes as 4-bit indices) and reduces
// 16-bit samples to 8. Writing keeps 1, 4 and 8-bit pictures as palette
// images, writes 24 bits as RGB and 32 bits as RGB with alpha (the fourth
// byte); 16-bit pictures go through a 24-bit copy.
//
// Neither reports progress. Failures (unreadable file, libpng error, no
// memory) give FALSE; a failed read may leave a partly filled picture, a
// failed write leaves no file.

#include "DibLib/image_progress.h"
#include "platform/system/win_types.h"

#include <cstdint>

class DibStream;
struct png_struct_def;
struct png_info_def;

BOOL GetPngInfo(const char* path, int* width, int* height, int* bitCount);
BOOL ReadPngDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);
BOOL WritePngDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);

// Limits every PNG read of the suite sets right after creating its read
// struct: a chunk may declare up to 2 GB, which libpng would otherwise
// allocate and fill for a file of a few bytes.
void LimitPngRead(png_struct_def* png);
// After png_read_info: whether a file of `fileBytes` could hold the image
// data its header declares (deflate expands data at most 1032 times).
bool PngFileCanHoldImage(png_struct_def* png, png_info_def* info, std::uint64_t fileBytes);

#pragma once
// GIF files: the parser into a GifFileRecord (the screen, extensions and the
// first image; later frames are not read), the writer of a record, and the
// DibStream entry points. The LZW coder is our own (gif_lzw_coder.h).
//
// A file that ends early, an LZW code outside the table, an image larger
// than its data can fill, an image that does not lie on the logical screen,
// or a screen of more than kGifScreenPixelLimit pixels that its first image
// does not cover makes reading fail (null / FALSE); so does an image of more
// than kGifScreenPixelLimit pixels whose data holds fewer than one byte for
// every kGifDataExpansion of them. GetGifInfo reads the descriptors and
// applies these rules without decoding the picture.
// Writing takes 1, 4 and 8-bit pictures (indices widened to bytes) as one
// interlaced image with a 256-colour global table; other depths give FALSE.
// The progress arguments are accepted and not used.

#include "DibLib/gif_file_record.h"
#include "DibLib/image_progress.h"
#include "platform/system/win_types.h"

#include <cstdint>
#include <cstdio>
#include <memory>

class DibStream;

inline constexpr std::uint64_t kGifScreenPixelLimit = 8192ull * 8192ull;
inline constexpr std::uint64_t kGifDataExpansion = 1032;

std::unique_ptr<GifFileRecord> ReadGifStream(std::FILE* file);
// False when a write failed.
bool WriteGifStream(std::FILE* file, const GifFileRecord& record);

BOOL GetGifInfo(const char* path, int* width, int* height, int* bitCount);
BOOL ReadGifDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);
BOOL WriteGifDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user);

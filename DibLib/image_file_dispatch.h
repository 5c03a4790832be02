#pragma once
// The choice of reader and writer for a picture file by the last three bytes
// of its path, compared without regard to ASCII case, in this order: png,
// tif, jpg, gif, ppm, pgm, tga, tim, iff, bmp. The rule is literal:
// "photo.jpeg" matches nothing and "scan.tiff" goes to the IFF ILBM codec.
// Codecs are called without progress and, for TIFF, on the first page.
//
// Both return the codec's result; a path that matches none (or is shorter
// than three bytes) gives FALSE. After a failed read the caller releases
// the DibStream.

#include "platform/system/win_types.h"

class DibStream;

BOOL ReadImageFileByExtension(const char* path, DibStream* dib);
BOOL WriteImageFileByExtension(const char* path, DibStream* dib);

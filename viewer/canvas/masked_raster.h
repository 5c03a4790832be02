#pragma once
// TIFF pages that the map below shows through in places, decoded through
// GDAL into pictures with alpha:
// - a single band of floating-point samples (an elevation model above all),
//   grey by the file's value range as wider integer samples are stretched
//   (stretched_tiff.h), its NoData and NaN cells transparent;
// - pages with an alpha band (grey or red, green and blue before it), whose
//   alpha they keep.
// Any other page is no masked page: the caller decodes it as before.
//
// Only the part of the page that shows is read, at the size it shows, so a
// big elevation model costs the pixels of the screen. Not thread-safe: the
// canvas draws on one thread.

#include <QImage>
#include <QRect>

#include <optional>
#include <string>

namespace canvas {

// True when the 0-based directory of the TIFF is a masked page; the answer
// is kept per file until the file changes.
bool IsMaskedTiff(const std::string& path, int directory);

// The pixels of `visible` (device pixels inside `dest`) of the page
// stretched whole into `dest`, nearest pixel, as ARGB32 of visible's size;
// nullopt for no masked page or one that cannot be read.
std::optional<QImage> DecodeMaskedTiff(const std::string& path, int directory, const QRect& dest,
                                       const QRect& visible);

// The whole page at its own size, at most kMaxWholeSide pixels on its
// longer side (a bigger one comes reduced); nullopt as above.
inline constexpr int kMaxWholeSide = 8192;
std::optional<QImage> DecodeWholeMaskedTiff(const std::string& path, int directory);

} // namespace canvas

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
// Such pages are decoded whole, a big one reduced to kMaxWholeSide. Not
// thread-safe: the canvas draws on one thread.

#include <QImage>

#include <optional>
#include <string>

namespace canvas {

// True when the 0-based directory of the TIFF is a masked page; the answer
// is kept per file until the file changes.
bool IsMaskedTiff(const std::string& path, int directory);

// The whole page at its own size, at most kMaxWholeSide pixels on its
// longer side (a bigger one comes reduced); nullopt as above.
inline constexpr int kMaxWholeSide = 8192;
std::optional<QImage> DecodeWholeMaskedTiff(const std::string& path, int directory);

} // namespace canvas

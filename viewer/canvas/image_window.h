#pragma once
// The visible part of a big picture file stretched into a device rectangle,
// decoded alone: only the source pixels that the nearest-pixel stretch of
// the whole picture puts into the visible rectangle are read, from the
// strips or tiles that hold them, so that a street view of a 10,000-pixel
// image decodes a few hundred thousand pixels instead of a hundred million.
// The last windows decoded are kept (bounded in bytes) for redraws of the
// same view, and the source rows they read for the next views of the same
// page (a pan reads only what comes into view); a file that changed on disk
// is decoded anew.
//
// Serves TIFF pictures of at least kMinPixels pixels in any directory
// whose whole-picture decoding it can match pixel for pixel: 8-bit RGB,
// grey (either polarity) and palette pages, 16-bit and float grey, and
// other samples wider than a byte, which are stretched by the band ranges
// of the file (found once per file and kept). For anything else
// Decode says so and the caller decodes the whole picture as before. Not
// thread-safe: the canvas draws on one thread.

#include <QImage>
#include <QRect>

#include <optional>
#include <string>

namespace canvas {

class ImageWindow {
public:
    static constexpr long long kMinPixels = 2048LL * 2048LL;

    // The pixels of `visible` (inside `dest`, in device pixels) of the file
    // stretched whole into `dest`, as an RGB32 picture of visible's size;
    // nullopt when the file is not one this serves or cannot be read.
    static std::optional<QImage> Decode(const std::string& path, int directory, const QRect& dest,
                                        const QRect& visible);
};

} // namespace canvas

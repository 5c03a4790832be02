#pragma once
// The height at a point of one elevation tile: a single-band, strip-organised
// GeoTIFF of 32-bit floats or signed 16-bit integers (metres) that carries
// ModelPixelScale and ModelTiepoint. The tie point is the corner of pixel
// (0, 0) whatever the raster-type key says.
//
// Nearest takes the pixel under the point. Bilinear weighs the pixel and its
// right, lower and lower-right neighbours by the point's offset from the
// pixel's corner; in the last column or row the missing neighbour is the edge
// pixel itself.
//
// kNoElevation when the file does not open, lacks the tags, holds another
// sample type or layout, the point lies outside the image, or a sample that
// counts (any with a weight above zero) is the tile's no-data value (the
// GDAL_NODATA tag) or not a number. Opens, reads and closes the file per call.

#include <string>

enum class DemSampleType { Float32, Int16 };

// interpolation below 1 is nearest, 1 or more bilinear.
double ReadDemTileSample(const std::string& path, double lat, double lon, DemSampleType type, int interpolation);

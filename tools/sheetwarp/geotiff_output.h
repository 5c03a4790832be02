#pragma once
// The GeoTIFF writer of the sheet tiles: a PackBits TIFF (8-bit palette or
// 24-bit RGB, top row first) georeferenced by the picture's extent
// (m_worldTop, m_worldLeft, m_worldBottom, m_worldRight) and keyed from its
// m_geoDefn, which DibStream::SetGeoTiffCrsKeys fills. The first pixel's
// corner is tied to the extent's top-left corner (pixel is area).

#include <string>

class DibStream;

namespace sheetwarp {

// The text of the Software tag.
inline constexpr const char* kSoftwareText = "Sheetwarp 1.0.0";

// Writes `image` to `path`, replacing an existing file only when the whole
// file was written: the TIFF goes to a temporary file beside it first. False
// for an empty path or picture, a file that cannot be created, a failed
// allocation or a failed strip; an old file at `path` then stays as it was.
bool WriteGeoTiff(const std::string& path, const DibStream& image);

} // namespace sheetwarp

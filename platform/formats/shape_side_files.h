#pragma once
// The files beside a table or Shape set that tell other programs how to read
// it: the .cpg of its text encoding and the .prj of its coordinate system.
// Each is written whole through a temporary file renamed into place, or not
// at all.

#include "platform/system/handles.h"

#include <string>

namespace platform {

// The language byte a CP932 table gets ("LDID/19", byte 0x13), for
// DBFCreateEx and DBFCreateLL, and the text of its .cpg.
inline constexpr const char* kCp932LanguageDriver = "LDID/19";
inline constexpr const char* kCp932CodePage = "CP932";
inline constexpr const char* kUtf8CodePage = "UTF-8";

// Writes the .cpg beside the table or Shape file (any of the set's paths)
// with `codePage`, replacing one that is there. False when it cannot be
// written completely; an earlier file then stays as it was.
bool WriteCodePageFile(const std::string& setPath, const char* codePage);

// Gives `targetSetPath` the .cpg of `sourceSetPath` (the same bytes), or
// removes a .cpg the target has when the source has none: a table copied
// from the source reads by the source's code page. False when the copy or
// the removal fails.
bool CopyCodePageFile(const std::string& sourceSetPath, const std::string& targetSetPath);

// Writes the .prj beside the Shape file with `wkt`, replacing one that is
// there; false when it cannot be written completely.
bool WriteProjectionFile(const std::string& shapePath, const std::string& wkt);

// The ESRI form of a coordinate system for a .prj: by its EPSG code when
// above 0, else by its PROJ definition. Empty when neither names a system.
std::string EsriWktOf(int epsg, const std::string& projDefinition);

// `srs` in the ESRI form a .prj holds; empty when it cannot be written so.
std::string EsriWktText(OGRSpatialReferenceH srs);

} // namespace platform

#pragma once
// The settings of the elevation lookup, shared by CElevation (which reads
// them) and its settings dialog CGpxDemGetSet (which edits them): the profile
// section, its seven values and their first-run defaults. The section name is
// spelt as the stored profiles have it.

#include "platform/system/folders.h"

#include <string>

inline constexpr double kNoElevation = -9999.0;

namespace elevation_settings {

inline constexpr const char* kSection = "DEMInerpolation";

inline constexpr const char* kInterpolation = "GPXINTERPOLATION";    // 0 nearest, 1 bilinear
inline constexpr const char* kJapanSource = "GPXJPSIDE";             // 1 web service, other: tile files
inline constexpr const char* kJapanServiceAddress = "GPXJPSIDENAME";
inline constexpr const char* kJapanTileFolder = "GPXJPFILENAME";
inline constexpr const char* kWorldSource = "GPXWDSIDE";             // 1 web service, other: tile files
inline constexpr const char* kWorldServiceAddress = "GPXWDSIDENAME";
inline constexpr const char* kWorldTileFolder = "GPXWDFILENAME";

inline constexpr int kSourceWeb = 1;
inline constexpr int kSourceTiles = 0;
inline constexpr int kNearest = 0;
inline constexpr int kBilinear = 1;

// The query is appended to these addresses.
inline constexpr const char* kDefaultJapanServiceAddress =
    "https://cyberjapandata2.gsi.go.jp/general/dem/scripts/getelevation.php?";
inline constexpr const char* kDefaultWorldServiceAddress = "https://api.open-elevation.com/api/v1/lookup?";
// Tile folders below the map-data folder, where the user can write.
inline std::string DefaultJapanTileFolder()
{
    return platform::MapDataFolder().toStdString() + "GSI10MDem";
}
inline std::string DefaultWorldTileFolder()
{
    return platform::MapDataFolder().toStdString() + "Alos30MDem";
}

} // namespace elevation_settings

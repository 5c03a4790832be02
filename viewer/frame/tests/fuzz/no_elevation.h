#pragma once
// Fuzz targets that make views must not reach an elevation service: the
// profile points both lookups at tile folders that do not exist.

#include "platform/system/profile.h"
#include "geodata/elevation_settings.h"

#include <QString>

inline void PointElevationAtNoTiles(const QString& missingFolder)
{
    namespace keys = elevation_settings;
    platform::WriteProfileInt(keys::kSection, keys::kJapanSource, keys::kSourceTiles);
    platform::WriteProfileInt(keys::kSection, keys::kWorldSource, keys::kSourceTiles);
    platform::WriteProfileString(keys::kSection, keys::kJapanTileFolder, missingFolder);
    platform::WriteProfileString(keys::kSection, keys::kWorldTileFolder, missingFolder);
}

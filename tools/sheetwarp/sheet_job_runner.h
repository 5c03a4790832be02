#pragma once
// The sheet job of the progress dialog: the map object of the projection
// kind converts the filtered sheet list, or, for a KANRI2KT index, the
// KANRI2KN list and then, only when that one ended well and was not
// cancelled, the KANRI2KW list.

#include "tools/sheetwarp/base_map.h"

#include <memory>

namespace toolcommon {
class JobReporter;
}

namespace sheetwarp {

inline constexpr int kProjectionLatLong = 0, kProjectionUtm = 1, kProjectionPlane = 2;

struct SheetJobSettings {
    SheetJobOptions options;       // sheetListFile unused in jobMode 1
    std::string northListFile;     // work copy of KANRI2KN.CSV
    std::string westListFile;      // work copy of KANRI2KW.CSV
    int jobMode = 0;
    int projectionKind = kProjectionLatLong;
    bool batchMode = false;
};

enum class SheetJobOutcome { Finished, Cancelled, Failed };

// The map object of a projection kind; none for an unknown kind.
std::unique_ptr<CBaseMap> CreateSheetMap(int projectionKind);

SheetJobOutcome RunSheetJob(const SheetJobSettings& settings, toolcommon::JobReporter& reporter);

} // namespace sheetwarp

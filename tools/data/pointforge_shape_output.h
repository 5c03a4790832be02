#pragma once
// The Shape file pair a Pointforge converter writes: made together (or
// neither kept), closed together and then indexed. Failures to make them are
// told through the JobReporter.

#include "tools/common/job_reporter.h"
// after the reporter: the keepers' headers define TRUE and FALSE as macros
#include "platform/handles.h"

#include <string>

namespace pointforge {

// The table file beside `shapePath` (its last three letters become "dbf").
std::string DbfPathOf(const std::string& shapePath);

// Creates the Shape file (of shapelib type `shpType`) and its table at
// `shapePath`; when either cannot be made, says which and returns false with
// neither kept open.
bool CreateShapePair(toolcommon::JobReporter& reporter, const std::string& shapePath, int shpType,
                     platform::ShpKeeper& shp, platform::DbfKeeper& dbf);

// Closes both files, then builds the spatial index, which reads the closed files.
void CloseAndIndex(const std::string& shapePath, platform::ShpKeeper& shp, platform::DbfKeeper& dbf);

} // namespace pointforge

#pragma once
// The Shape file pair a Pointforge converter writes: made together (or
// neither kept), closed together, checked and then indexed. The table is
// CP932 by default (language byte 0x13 and a .cpg saying so). Every failure to make or
// write the pair is told through the JobReporter with the file's path.
// A converter whose source is UTF-8 text writes a UTF-8 table instead (a
// .cpg "UTF-8"), so the table holds what it declares.

#include "tools/common/job_reporter.h"
// after the reporter: the keepers' headers define TRUE and FALSE as macros
#include "platform/formats/shape_write_check.h"
#include "platform/system/handles.h"
#include "platform/system/text_codec.h"

#include <string>
#include <vector>

namespace pointforge {

// The table file beside `shapePath` (its last three letters become "dbf").
std::string DbfPathOf(const std::string& shapePath);

// True, after the message, when a file the output set would write is one of
// `sources` (compared as files, not as spellings).
bool RefuseSourceAsOutput(toolcommon::JobReporter& reporter, const std::string& shapePath,
                          const std::vector<std::string>& sources);

class ShapePairOutput {
public:
    // Creates the Shape file (of shapelib type `shpType`) and its table at
    // `shapePath`; when either cannot be made, says which with its path and
    // returns false with neither kept open.
    bool Create(toolcommon::JobReporter& reporter, const std::string& shapePath, int shpType,
                platform::TextEncoding encoding = platform::TextEncoding::Cp932);
    SHPHandle Shp() const { return shp_.get(); }
    DBFHandle Dbf() const { return dbf_.get(); }
    // Closes both files, then writes the .cpg (and the .prj of
    // `projectionWkt` when given) and builds the spatial index, which reads
    // the closed files. False, after the message naming the output, when any
    // write or close of the pair failed (a full disk); the pair is removed.
    bool Finish(toolcommon::JobReporter& reporter, const std::string& projectionWkt = {});

private:
    platform::ShapeWriteCheck check_;
    std::string path_;
    platform::TextEncoding encoding_ = platform::TextEncoding::Cp932;
    platform::ShpKeeper shp_;
    platform::DbfKeeper dbf_;
};

} // namespace pointforge

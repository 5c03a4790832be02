#pragma once
// Pointforge's dBASE source: two fields of an existing table hold X and Y;
// the converter writes a point Shape file (".shp", ".shx" and the index)
// with the table's name beside it, record n belonging to feature n. The
// table is only read, never rewritten.

#include "tools/pointforge/pointforge_common.h"

#include <string>
#include <vector>

namespace pointforge {

struct DbfToShapeRequest {
    std::string inputPath;  // the table
    std::string outputPath; // the table's path with "shp" for its last three characters
    std::string xField;     // field names as the lists show them (UTF-8)
    std::string yField;
    ShapeKind kind = ShapeKind::Point;
    CoordForm form = CoordForm::Dms;
};

// The Shape path of a table: its last three characters become "shp".
std::string ShapePathOfTable(const std::string& tablePath);

// The field names of the table in field order (UTF-8); false when it cannot
// be opened.
bool ReadDbfFieldNames(const std::string& tablePath, std::vector<std::string>& names);

// Runs the conversion with its questions and messages; true when it
// completed. X or Y names that match no field are refused before anything
// is written.
bool ConvertDbfToShape(const DbfToShapeRequest& request, toolcommon::JobReporter& reporter);

} // namespace pointforge

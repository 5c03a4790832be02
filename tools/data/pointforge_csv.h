#pragma once
// Pointforge's CSV source: a table with a header line (one point per data
// line, X and Y in chosen columns; the source may be a folder, converted
// file by file into a mirrored tree) or groups of vertex lines, each group
// opened by a line that starts with a group separator and carries the
// feature's attributes (polylines or polygons).
//
// Lines are CP932 text of any length. Items are split at the item
// separators: runs of blanks and tabs count as one separator and only pad
// the other separators, so ",," keeps an empty field between them; double
// quotes protect separators and line ends inside a field, "" standing for a
// quote. A line without a valid X or Y gives a null shape and keeps its
// record.

#include "tools/data/pointforge_common.h"

#include <string>
#include <string_view>
#include <vector>

namespace pointforge {

// "\t", "\r", "\n", "\"" and "\'" in a typed separator text become the
// characters they stand for.
std::string ReplaceSeparatorEscapes(std::string text);

// The items of one line; an empty or blank line has none.
std::vector<std::string> SplitCsvItems(std::string_view line, std::string_view separators);

// The records of a CSV text: its lines, a line continued while a quoted
// field is open. A final line end adds no record; "\r\n" counts as "\n" and
// a leading byte-order mark is dropped.
std::vector<std::string> SplitCsvRecords(std::string_view text, std::string_view separators);

// False when the file cannot be read.
bool ReadCsvRecords(const std::string& path, std::string_view separators, std::vector<std::string>& records);

// What the page takes from the first line of a chosen source.
struct CsvFirstLine {
    bool groupForm = false;         // the line starts with a group separator
    std::vector<std::string> items; // CP932, as split
};
// False when the file cannot be read.
bool ReadCsvFirstLine(const std::string& path, const std::string& groupSeparators,
                      const std::string& itemSeparators, CsvFirstLine& first);

// One row of the field grid (texts as the grid shows them, UTF-8).
struct CsvFieldRow {
    bool checked = true;
    std::string name;
    std::string type = "Text"; // "Text", "Double", "Integer" in any case; anything else writes no field
    std::string width = "30";  // width of a "Text" field, kept to 1 to 254
};

struct CsvToShapeRequest {
    std::string inputPath;  // a file, or in point mode a folder
    std::string outputPath; // a ".shp", or in folder mode the output folder
    ShapeKind kind = ShapeKind::Point;
    CoordForm form = CoordForm::Dms;
    int xIndex = 0; // 0-based columns; in group mode only their order counts
    int yIndex = 1;
    std::string groupSeparators = ">";
    std::string itemSeparators = ", \\t\\n"; // as typed, escapes not yet replaced
    std::vector<CsvFieldRow> fields;         // grid rows 1 to n: item n of a line
};

// Runs the conversion with its questions and messages; true when it
// completed (the completion message was shown).
bool ConvertCsvToShape(const CsvToShapeRequest& request, toolcommon::JobReporter& reporter);

} // namespace pointforge

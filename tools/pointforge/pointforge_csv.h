#pragma once
// Pointforge's CSV source: a table with a header line (one point per data
// line, X and Y in chosen columns; the source may be a folder, converted
// file by file into a mirrored tree) or groups of vertex lines, each group
// opened by a line that starts with a group separator and carries the
// feature's attributes (polylines or polygons).
//
// Lines are text of any length in the file's encoding, decided once for the
// file (a UTF-8 mark, else a strict UTF-8 check, else CP932); the table is
// written in that encoding, so a UTF-8 file gives a UTF-8 table. Items are split at the item
// separators: runs of blanks and tabs count as one separator and only pad
// the other separators, so ",," keeps an empty field between them; double
// quotes protect separators and line ends inside a field, "" standing for a
// quote. A line without a valid X or Y gives a null shape and keeps its
// record; the run then ends with the count of such lines, not its success
// text. The file is read as a stream, record by record.

#include "tools/pointforge/pointforge_common.h"

#include "platform/system/text_codec.h"

#include <QString>

#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace pointforge {

// "\t", "\r", "\n", "\"" and "\'" in a typed separator text become the
// characters they stand for.
std::string ReplaceSeparatorEscapes(std::string text);

// The items of one line; an empty or blank line has none.
std::vector<std::string> SplitCsvItems(std::string_view line, std::string_view separators);

// Reads the records of a CSV stream: its lines, a line continued while a
// quoted field is open. "\r\n" counts as "\n" and a leading byte-order mark
// is dropped; a final line end adds no record.
class CsvRecordReader {
public:
    CsvRecordReader(std::istream& in, std::string separators);
    // False at the end of the stream.
    bool Next(std::string& record);
    std::uintmax_t Consumed() const { return consumed_; }

private:
    bool NextLine(std::string& line);
    std::istream& in_;
    std::string separators_;
    bool first_ = true;
    std::uintmax_t consumed_ = 0;
};

// The records of a CSV text, as the reader gives them.
std::vector<std::string> SplitCsvRecords(std::string_view text, std::string_view separators);

// A CSV file opened for reading with its encoding decided.
class CsvFile {
public:
    CsvFile(const std::string& path, std::string separators);
    bool Open() const { return open_; }
    platform::TextEncoding Encoding() const { return encoding_; }
    bool Next(std::string& record);
    // Whether reading stopped for an error rather than the file's end.
    bool Failed() const { return !open_ || file_.bad(); }
    // "csvファイルが読めません。" with the file and, where the system told
    // it, the cause; for a file that did not open or stopped reading.
    QString UnreadableMessage() const;
    // The part of the file read so far, 0 to 1.
    double Fraction() const;

private:
    std::ifstream file_;
    CsvRecordReader reader_;
    platform::TextEncoding encoding_ = platform::TextEncoding::Cp932;
    std::string path_;
    std::uintmax_t size_ = 0;
    int openError_ = 0; // errno of a failed open
    bool open_ = false;
};

// What the page takes from the first line of a chosen source.
struct CsvFirstLine {
    bool groupForm = false;         // the line starts with a group separator
    std::vector<std::string> items; // as split, UTF-8 for the page
    platform::TextEncoding encoding = platform::TextEncoding::Cp932;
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

// The most fields (the ID field included) and the longest record a table
// holds: its header length and its record length are 16-bit numbers.
inline constexpr std::size_t kDbfMaxFields = 2046;
inline constexpr std::size_t kDbfMaxRecordLength = 65535;

// The message refusing fields a table cannot hold; empty when it holds them.
std::string DbfLimitProblem(const std::vector<CsvFieldRow>& rows);

// The end of a run that wrote rows without a position as null shapes.
std::string NullShapeProblem(int rows);

// Runs the conversion with its questions and messages; true when it
// completed (the completion message was shown).
bool ConvertCsvToShape(const CsvToShapeRequest& request, toolcommon::JobReporter& reporter);

} // namespace pointforge

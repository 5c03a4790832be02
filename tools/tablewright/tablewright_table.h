#pragma once
// Tablewright's table as its two grids hold it: one row of definition texts
// per field (name, type word, width, decimals, as typed in the field grid)
// and the cells of every record as shown. Loading reads a DBF through
// shapelib and closes it at once; writing builds a whole new DBF from the
// texts. Text is UTF-8 in memory and in the table's own encoding on disk.
//
// Numeric cells show their stored text, trimmed, and an unchanged cell is
// written back exactly as stored; an empty cell is a NULL value. A logical
// cell shows the code of its character (T shows 84) and an empty logical
// value stays blank. A NULL number is written as the table stored its NULL
// numbers (blanks or asterisks), and the language byte and the .cpg the
// table was read with are written back with it. Every write goes to a
// temporary file beside the target and is renamed into place only once every
// write and the close have succeeded, so a failure (a full disk) leaves the
// old file as it was; hidden temporary files a killed save of the same table
// left behind are removed by the next save.

#include "platform/formats/dbf_code_page.h"

#include <string>
#include <vector>

namespace tablewright {

struct FieldRow {
    std::string name;
    std::string type;     // "Character", "Numberic", "Logical", "Date", "NULL"
    std::string width;    // decimal text
    std::string decimals; // decimal text
};

// How a table file describes itself, kept from loading to saving. The
// defaults are those of a new CP932 table.
struct TableFormat {
    platform::DbfEncoding encoding = platform::DbfEncoding::Cp932;
    int languageDriver = 0x13; // byte 29 of the header
    std::string codePage = "CP932"; // the text of the .cpg; empty: none
    char numericNull = '*';         // the fill of a NULL number: ' ' or '*'
};

struct TableData {
    std::vector<FieldRow> fields;
    std::vector<std::vector<std::string>> records; // one text per field
    TableFormat format;
};

struct FieldDefinition {
    std::string name; // at most 11 bytes in the table's encoding
    DBFFieldType type = FTString;
    int width = 0;
    int decimals = 0;
};

// The type word the field grid shows for a shapelib field type.
const char* FieldTypeWord(DBFFieldType type);
// The definition the texts of a field row stand for: width and decimals as
// atoi reads them, the type by its word (unknown words: numeric).
FieldDefinition ReadFieldDefinition(const FieldRow& row);

// False when the file cannot be opened as a table.
bool LoadDbfTable(const std::string& path, TableData& table);

// Writes `table` to `path`, replacing what is there. False when it cannot be
// written; the old file then stays.
bool WriteDbfTable(const std::string& path, const TableData& table);

// The message naming the first numeric cell (field and record, from 1)
// whose value cannot be stored in its field's width; empty when all fit.
// Asked before a save, so that nothing is written for such a table.
std::string NumberThatDoesNotFit(const TableData& table);

enum class SaveResult { Saved, BackupFailed, WriteFailed };
// The overwrite save: copies `path` to its backup (the last three characters
// replaced by "old", an older backup replaced), then writes the table.
SaveResult SaveDbfTableOverwrite(const std::string& path, const TableData& table);
std::string BackupPathOf(const std::string& path);

// A numeric cell after its field's decimals became `decimals`: 0 keeps the
// integer part, more prints that many decimals, fewer than 0 keeps the text.
// An empty cell stays empty (NULL).
std::string ReformatDecimals(const std::string& text, int decimals);

} // namespace tablewright

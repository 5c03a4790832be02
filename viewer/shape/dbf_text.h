#pragma once
// Texts of a .dbf as the attribute table, the labels and the property list
// show them: field names and text values are in the table's encoding in the
// file (UTF-8 when its .cpg says so, else CP932) and UTF-8 here; numbers are
// formatted the same under every locale.
//
// Display only: a byte that is not valid in the table's encoding shows as
// U+FFFD rather than making the whole value vanish. Nothing here writes to
// the table.

#include "platform/system/handles.h"
#include "platform/system/win_types.h" // before shapelib's TRUE and FALSE macros

#include <string>
#include <string_view>

struct DbfFieldFacts {
    DBFFieldType type = FTInvalid;
    std::string name; // UTF-8
    int width = 0;
    int decimals = 0;
};

// Bytes of the table as UTF-8 for the screen.
std::string DbfDisplayText(DBFHandle dbf, std::string_view text);

// FTInvalid with an empty name for a field that does not exist.
DbfFieldFacts GetDbfFieldFacts(DBFHandle dbf, int field);

// The value of one cell by its field's type: text and dates as stored,
// integers "%d", reals "%f" when the field has decimals and as whole
// numbers ("%.0f") when it has none (such fields are 10 or more digits wide
// and do not fit 32 bits), logical values as their stored character.
// Empty for a NULL value (blanks, or the '*' fill of a number, as ogrinfo
// reads them) and for a record or field outside the table.
std::string FormatDbfValue(DBFHandle dbf, int record, int field);

// The stored text of a cell as the labels show it, numbers as written in
// the table; empty for a NULL value, as FormatDbfValue.
std::string DbfLabelText(DBFHandle dbf, int record, int field);

// The type names of the property list: "Character", "Numberic" for both
// kinds of numbers, "Logical", "Date"; empty for other types.
const char* DbfTypeText(DBFFieldType type);

#pragma once
// The text encoding of a .dbf: UTF-8 when the .cpg beside it names UTF-8
// (what GDAL writes for its UTF-8 tables), CP932 otherwise (no .cpg, or
// one naming CP932, SJIS, 932 or anything else). Field names and text
// values are read through it; nothing here writes a table.

#include "platform/win_types.h" // before shapelib's TRUE and FALSE macros
#include <shapefil.h>

#include <string>
#include <string_view>

namespace platform {

enum class DbfEncoding { Cp932, Utf8 };

// From the code page shapelib read beside the table; Cp932 without a table.
DbfEncoding DbfTextEncoding(DBFHandle dbf);
// The same rule on the text of a .cpg file.
DbfEncoding DbfEncodingOfCodePage(std::string_view codePage);

// Table bytes as UTF-8. False, with out empty, when they are not valid in
// the table's encoding.
bool DbfTextToUtf8(DbfEncoding encoding, std::string_view text, std::string& out);

// For the screen: every byte that is not valid in the encoding shows as
// U+FFFD, so that one bad byte never makes a whole value vanish.
std::string DbfDisplayText(DbfEncoding encoding, std::string_view text);

} // namespace platform

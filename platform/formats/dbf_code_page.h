#pragma once
// The text encoding of a .dbf, decided once for every reader of tables: the
// .cpg beside it first (UTF-8 when it names UTF-8, as GDAL writes for its
// UTF-8 tables; CP932 for CP932, SJIS, 932 or anything else), else the
// language byte of its header, else CP932, the Windows users' default.
// Field names go through the same decision as text values. Nothing here
// writes a table.

#include "platform/system/text_codec.h"
#include "platform/system/win_types.h" // before shapelib's TRUE and FALSE macros
#include <shapefil.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

using DbfEncoding = TextEncoding;

// From the code page shapelib read beside the table; Cp932 without a table.
DbfEncoding DbfTextEncoding(DBFHandle dbf);
// The same rule on the text of a .cpg file (or shapelib's "LDID/n").
DbfEncoding DbfEncodingOfCodePage(std::string_view codePage);

// Table bytes as UTF-8. False, with out empty, when they are not valid in
// the table's encoding.
bool DbfTextToUtf8(DbfEncoding encoding, std::string_view text, std::string& out);

// For the screen: every byte that is not valid in the encoding shows as
// U+FFFD, so that one bad byte never makes a whole value vanish.
std::string DbfDisplayText(DbfEncoding encoding, std::string_view text);

// The name of a field as UTF-8 (its bad bytes as U+FFFD); empty for a field
// outside the table.
std::string DbfFieldName(DBFHandle dbf, int field);
// Every field name of the table so, in field order; none without a table.
std::vector<std::string> DbfFieldNames(DBFHandle dbf);
// The first field whose decoded name is `utf8Name`; -1 when none is. A
// name the user chose from a list of decoded names finds its field this
// way, whatever the table's encoding.
int DbfFieldIndex(DBFHandle dbf, std::string_view utf8Name);

// Table text from one encoding into another. False when a character has no
// place in `to` (𠮷 in CP932); bytes not valid in `from` show as U+FFFD.
bool DbfConvertText(DbfEncoding from, DbfEncoding to, std::string_view text, std::string& out);

} // namespace platform

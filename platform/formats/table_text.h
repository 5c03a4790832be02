#pragma once
// The encoding of the tables the tools write, and their texts on the way
// there. An output declares what it holds: a table written from one source
// keeps the source's encoding; one written from several takes the first
// source's (the target's) and the texts of the others are converted into
// it; and where that encoding cannot hold a text of the sources (𠮷 in
// CP932) the output is UTF-8 instead, so nothing becomes '?' or is cut
// inside a character.
//
// A CP932 table gets the language byte 0x13 and a .cpg "CP932"; a UTF-8
// one a .cpg "UTF-8". Either way DbfTextEncoding of the open handle tells
// the table's encoding, which is what the tools' field copies read.

#include "platform/formats/dbf_code_page.h"
#include "platform/system/handles.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether every field name and text value of the table can be written in
// `encoding`.
bool TableTextFits(DBFHandle table, platform::DbfEncoding encoding);

// The first source's encoding, or UTF-8 where another source of another
// encoding holds a text the first one's cannot. Null sources are passed
// over; CP932 without any.
platform::DbfEncoding OutputTableEncoding(const std::vector<DBFHandle>& sources);

// The same for texts already in memory (UTF-8): `preferred` when it holds
// each of them, else UTF-8.
platform::DbfEncoding OutputTextEncoding(platform::DbfEncoding preferred, const std::vector<std::string>& utf8Texts);

// For DBFCreateEx and DBFCreateLL ("LDID/19" or "UTF-8") and for the .cpg.
const char* LanguageDriverOf(platform::DbfEncoding encoding);
const char* CodePageOf(platform::DbfEncoding encoding);

// A UTF-8 text in the table encoding, within `width` bytes and never cut
// inside a character; a character the encoding lacks becomes a blank (the
// callers decided the encoding with OutputTextEncoding, so none does).
std::string TableText(platform::DbfEncoding encoding, std::string_view utf8, std::size_t width);

// A field name for a table of `encoding` from a name in `from`: converted,
// then shortened to the 10 bytes a field name holds on a character boundary.
std::string TableFieldName(platform::DbfEncoding from, platform::DbfEncoding encoding, std::string_view name);

// The width a text field of `width` bytes needs once converted: CP932's two
// bytes become three in UTF-8 (at most the 254 a field holds, so a long
// CP932 text can still be cut there).
int ConvertedTextWidth(platform::DbfEncoding from, platform::DbfEncoding encoding, int width);

// Whether every text of the table, converted into `encoding`, fits a field
// widened as ConvertedTextWidth says.
bool TableTextFitsWidths(DBFHandle table, platform::DbfEncoding encoding);

} // namespace platform

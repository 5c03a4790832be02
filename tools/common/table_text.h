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
// the table's encoding, which is what CopyFieldValue reads.

#include "platform/formats/table_text.h"
#include "platform/system/handles.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace toolcommon {

using platform::CodePageOf;
using platform::ConvertedTextWidth;
using platform::LanguageDriverOf;
using platform::OutputTableEncoding;
using platform::OutputTextEncoding;
using platform::TableFieldName;
using platform::TableText;
using platform::TableTextFits;
using platform::TableTextFitsWidths;

// Texts that did not fit their field whole and were cut to it, counted by
// Shape set (or table) and field, so that a run names what it shortened
// instead of ending as if nothing was lost.
class TextCuts {
public:
    void Count(const std::string& set, const std::string& utf8Field, int records = 1);
    // Every count of `other` added to this tally, its new keys after ours.
    void Add(const TextCuts& other);
    bool Empty() const { return counts_.empty(); }
    // One Japanese line per set and field, in the order first counted.
    std::vector<std::string> Problems() const;

private:
    std::vector<std::pair<std::string, std::string>> order_;
    std::map<std::pair<std::string, std::string>, long long> counts_;
};

// Rewrites the table of the Shape set (any of its paths) in `encoding`, its
// texts converted and its text fields widened as ConvertedTextWidth says,
// through a temporary file renamed into place: for a destination that must
// take texts its encoding lacks. False, with the table as it was, on failure.
// Texts longer than their widened field are cut there and counted in `cuts`
// under `setPath`.
bool ReencodeTable(const std::string& setPath, platform::DbfEncoding encoding, TextCuts* cuts = nullptr);

} // namespace toolcommon

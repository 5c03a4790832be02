#pragma once
// One candidate file of a tool's file lists, and the recursive source-folder
// scan that fills an array of them.

#include <functional>
#include <string>
#include <vector>

namespace toolcommon {

struct GsiCode {
    int selected = 0;     // 1: on the chosen list, 0: on the candidate list
    std::string folder;   // where the file was found, no trailing separator
    std::string name;     // file name without folder, as the lists show it
    friend bool operator==(const GsiCode&, const GsiCode&) = default;
};

using GsiCodeArray = std::vector<GsiCode>;

// Appends every file below `folder` (at any depth, depth first in the order
// the file system lists entries) whose name ends with `ending` without regard
// to case; no dot is required ("abczip" ends with "zip"). New entries are not
// selected. A folder that cannot be listed adds nothing. A linked folder that
// leads back to one being scanned is not entered again.
void ScanSourceFolder(const std::string& folder, const std::string& ending, GsiCodeArray& codes);

// Which file names a scan lists.
using SourceNameFilter = std::function<bool(const std::string& name)>;

// The same walk, listing every file whose name the filter accepts.
void ScanSourceFolder(const std::string& folder, const SourceNameFilter& accept, GsiCodeArray& codes);

// Accepts a name ending with any of `endings`, without regard to case.
SourceNameFilter EndingFilter(std::vector<std::string> endings);

// Writes the names, one a line with CR LF, to the file (replacing it whole);
// false when it cannot be written completely, an older file then kept.
bool WriteNameList(const std::string& path, const GsiCodeArray& codes);

} // namespace toolcommon

#pragma once
// Sheet index files of a map data folder (KANRI2KT.CSV, KANRI2KZ.CSV,
// KANRI2K.CSV, KANRI.CSV): which one a folder uses, the scale and layout it
// stands for, the sheets whose images exist, and the filtered copies of an
// index that hold only the chosen sheets. Paths are UTF-8 with "/".

#include <set>
#include <string>
#include <vector>

namespace sheetwarp {

// The index names in the order a folder is searched.
extern const char* const kIndexFileNames[4];

struct IndexScale {
    int scale = 0;      // 25, 50, 200; 0 when the file cannot be read
    int jobMode = 0;    // 1 for KANRI2KT.CSV (two companion lists)
    int geodetic = -1;  // 0 JGD2000, 1 Tokyo, -1 left as it is
    bool jgdEnabled = true, tokyoEnabled = true;
};

// The folder's index file by priority; empty when it has none.
std::string FindIndexFile(const std::string& folder);

// By name for KANRI2KT/KANRI2KZ (any case), else from the content.
IndexScale DetectIndexScale(const std::string& indexPath);

struct SheetEntry {
    int flag = 0;       // 1: selected
    std::string number; // "%d" of the number column
    std::string name;   // the name column, UTF-8
};

// The sheet image of a sheet number at a scale below the data folder.
std::string SheetImagePath(const std::string& sourceFolder, const std::string& number, int scale);

// The sheets of the index whose image exists; false when it cannot be read.
bool ReadSheetEntries(const std::string& indexPath, int scale, int jobMode, const std::string& sourceFolder,
                      std::vector<SheetEntry>& entries);

// Copies the header and each line whose first field is a selected number;
// false (target untouched) when either file cannot be opened.
bool FilterSheetList(const std::string& source, const std::string& target, const std::set<std::string>& numbers);

std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);

} // namespace sheetwarp

#pragma once
// Sheetwarp's files in the user data folder: the settings "Sheetwarp.ini"
// (14 lines read by position), the batch list "Sheetwarp.csv" and the log
// lines. All three are CP932; paths in memory are UTF-8 with "/".

#include "tools/sheetwarp/sheet_colours.h"

#include <QString>

#include <array>
#include <string>
#include <vector>

namespace sheetwarp {

struct SheetwarpSettings {
    std::string indexFile;
    int scale = 25;
    int rate = 100;
    std::array<int, 4> margins{75, 75, 75, 75}; // left, top, right, bottom
    int colourMode = kModeUserDefine;
    int bitDepth = 24;
    int fileType = 2;
    int geodetic = 0;
    int projectionKind = 0;
    int zone = 0;
};

// Reads by position into `settings` and the loaded scale's row of each colour
// table; missing values read as 0. False when the file cannot be opened.
bool ReadSettingsFile(const std::string& path, SheetwarpSettings& settings, ColourTables& tables);
// The 14 lines with the current scale's colours, replacing the file at once;
// false (nothing written) when indexFile has fewer than 2 characters or on
// a file error.
bool WriteSettingsFile(const std::string& path, const SheetwarpSettings& settings, const ColourTables& tables);

struct BatchLine {
    std::string indexFile;
    std::string outputFolder; // empty: below the index file's folder
};

// The lines up to the first whose first field has 2 characters or fewer;
// lines naming missing files are skipped. False when the file cannot be opened.
bool ReadBatchList(const std::string& path, std::vector<BatchLine>& lines);

// Appends "<date time>\t<text>\n" to Sheetwarp.log of the folder.
bool AppendLogLine(const std::string& folder, const QString& text);

// A path field of a CP932 file as UTF-8 (its bytes when it is not CP932).
std::string PathFromField(const std::string& field);

} // namespace sheetwarp

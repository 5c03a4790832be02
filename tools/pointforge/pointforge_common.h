#pragma once
// What Pointforge's converters share: the DDDMMSS.SS angle decoder, the
// recursive search for files of one extension, the overwrite question, the
// bar that only moves forward, and the ids and texts every converter uses.
// Converters report through a JobReporter only; none touches a widget.

#include "tools/common/job_reporter.h"

#include <string>
#include <vector>

namespace pointforge {

// Controls of the main dialog the converters write to.
inline constexpr int IDC_PROGRESS = 1037;
inline constexpr int IDC_STATUS = 1051;

enum class ShapeKind { Point = 0, Polyline = 1, Polygon = 2 };
enum class CoordForm { Dms = 0, Decimal = 1 };

extern const char kCompletedText[];     // "Shapeファイルが作成しました。"
extern const char kNoPathsText[];       // "入力/出力ファイル名は設定されません"
extern const char kCsvUnreadableText[]; // "csvファイルが読めません。"

// DDDMMSS.SS to decimal degrees, the sign kept for the whole value.
double DmsToDegrees(double dms);

// One file found by CollectFilesByExtension.
struct FilePathEntry {
    int number = 0; // files appended before it from the same folder
    std::string path;
};

// `pattern` is a folder followed by "/*.*". Appends every file of the folder
// and, depth first, of its sub-folders whose name ends in `extension`
// without regard to case. A linked folder is not followed, so a link cycle
// cannot make the search endless.
void CollectFilesByExtension(const std::string& pattern, const std::string& extension,
                             std::vector<FilePathEntry>& list);

// When something exists at `shapePath`, asks whether to replace it. True to
// go on (nothing there, or Yes); the caller deletes what it replaces.
bool ConfirmReplace(toolcommon::JobReporter& reporter, const std::string& shapePath);

// Whole percentages on bar 1037, each only when greater than the last.
class ForwardProgress {
public:
    explicit ForwardProgress(toolcommon::JobReporter& reporter) : reporter_(reporter) {}
    void Reset();
    void Set(double done, double total);

private:
    toolcommon::JobReporter& reporter_;
    int last_ = -1;
};

// The message box of a converter: no caption (the program's name), OK.
void Inform(toolcommon::JobReporter& reporter, const char* text);

// A text typed on a page (UTF-8) as CP932 table bytes; characters CP932
// cannot hold become blanks.
std::string TableText(const std::string& utf8);

} // namespace pointforge

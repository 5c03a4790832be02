#pragma once
// Mergeling's job: many Shape files of one shape type, also from inside zip
// archives, merged into one destination Shape file. The first source whose
// .shp, .shx and .dbf open becomes the destination (one that does not is
// named and skipped, as any later one); every later source of the same
// shape type is appended shape by shape and record by record, with fields
// matched by name and type (a source field the destination lacks is added).
// Every write of the destination is checked, its closes too; the first
// that fails (a full disk) ends the job with the destination and the cause. An optional
// text field "FileName" names each record's source. The destination's .qix
// is built last.
//
// Archives are extracted, one at a time, into a private folder made for the
// run below the work parent and removed at the end; only their top-level
// Shape files are merged, and unsafe entries are skipped and reported.
//
// The job reports through a JobReporter (the progress dialog's texts and
// bars) and returns what happened: a complete run, a cancelled one, or one
// that met problems, each named with its file and cause.

#include "tools/common/gsi_code.h"
#include "tools/common/job_reporter.h"

#include <string>
#include <vector>

namespace mergeling {

// Where the "FileName" values come from; the dialog's radio choice.
enum class FileNameMode {
    ShapeName = 1, // the Shape file's title
    ZipName = 2,   // the archive's title; plain Shape sources get none
    None = 3,      // no field
};

// Texts and bars of the progress dialog.
inline constexpr int kOverallBar = 1000;
inline constexpr int kOverallText = 1001;
inline constexpr int kSourceBar = 1027;
inline constexpr int kSourceText = 1028;

struct MergeJob {
    FileNameMode fileNameMode = FileNameMode::ZipName;
    std::string sourceFolder;
    std::string destination;   // the ".shp" path
    std::string workParent;    // the private work folder is made below it
    toolcommon::GsiCodeArray jobs; // chosen sources in list order
};

enum class MergeResult {
    Complete = 1,
    Cancelled = -1,
    Problems = 2, // ran to its end or stopped early; see problems
};

struct MergeOutcome {
    MergeResult result = MergeResult::Complete;
    std::vector<std::string> problems; // Japanese, one line per file and cause
    std::string logPath;               // where a long list of problems goes
};

// The log of the problems of a run, in the destination's folder.
inline constexpr const char* kMergeLogName = "MergelingProblems.txt";

MergeOutcome RunMergeJob(const MergeJob& job, toolcommon::JobReporter& reporter);

// The width of the "FileName" field: from the longest name in CP932 bytes
// (L), (L / 10) x 10 + 10, at most 254.
int FileNameFieldWidth(const std::vector<std::string>& utf8Names);

// The names the job will write, known before it starts (archive entries are
// listed, not extracted).
std::vector<std::string> FileNameValues(const MergeJob& job);

// The main dialog's closing text for an outcome. A long list of problems
// is cut to its first lines and written whole to the outcome's log, which
// the text names.
std::string MergeEndMessage(const MergeOutcome& outcome);

// The extensions that make up a Shape file set here: what the overwrite
// question deletes and what an archive gives of a Shape file.
const std::vector<std::string>& ShapeSetExtensions();

// Deletes the Shape-set siblings of `shapePath` (any letter case); other
// files of the same name stay.
void DeleteShapeSetSiblings(const std::string& shapePath);

} // namespace mergeling

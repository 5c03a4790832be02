#pragma once
// Gmlharvest's job: GSI fundamental-data zip archives turned into one Shape
// set per output layer and second-level mesh, <output>/<layer>/<m1>/<m2>.shp.
// The mesh codes and the kind come from the archive's name
// (FG-GML-533945-ALL-20190101.zip: 5339, 533945, ALL); the feature word of
// each GML file from the file's name (FG-GML-533945-RdEdg-20190101-0001.xml:
// RdEdg) picks its converters. An "ALL" archive first deletes its mesh's
// sets of every output layer; any other kind appends. After each archive the
// mesh's sets that have no .qix get one and their .prj.
//
// Archives come from outside: only their top-level .xml entries are
// extracted, into a private folder made for the run below the chosen work
// folder and removed at the end (nothing else of that folder is touched);
// unsafe entries, and names whose word or mesh codes are not plain
// [A-Za-z0-9_], are skipped and reported.
//
// Texts cut to their fields are named among the problems, by set and field
// with their count of records, so such a run never ends as a plain success.
//
// A converter that fails ends the job after its file. An appending archive
// copies each set beside itself before its first write to it, and one that
// fails puts every set it wrote to back as it was before the archive (a set
// it made is removed), so that a rerun appends nothing twice; a set that
// cannot be copied aside is not written. An archive that cannot
// be opened, or holds no GML file this job converts, is reported and the
// job goes on. Cancel is seen after each GML
// file and before each layer of the index step.

#include "tools/common/gsi_code.h"
#include "tools/common/job_reporter.h"

#include <string>
#include <vector>

namespace gmlharvest {

// Archive-level text and bar of the progress dialog (the converters use
// 1028 and 1027).
inline constexpr int kArchiveTextId = 1001;
inline constexpr int kArchiveBarId = 1000;

struct GmlHarvestJob {
    std::string outputFolder;
    std::string workParent;        // the private work folder is made below it
    toolcommon::GsiCodeArray runList; // archives in run order
};

enum class GmlHarvestResult {
    Complete = 1,
    Cancelled = -1,
    Failed = 0,   // a conversion failed; the job stopped after it
    Problems = 2, // ran to its end, but something was skipped or not written
};

struct GmlHarvestOutcome {
    GmlHarvestResult result = GmlHarvestResult::Complete;
    std::vector<std::string> problems; // Japanese, one line per file and cause
    int convertedFiles = 0;            // GML files converted whole
    std::string logPath;               // where a long list of problems goes
};

// The log of the problems of a run, in the output folder.
inline constexpr const char* kGmlHarvestLogName = "GmlharvestProblems.txt";

GmlHarvestOutcome RunGmlHarvestJob(const GmlHarvestJob& job, toolcommon::JobReporter& reporter);

// The main dialog's closing text for an outcome: the success text only for
// a run that converted something and met no problem. A long list of
// problems is cut to its first lines and written whole to the outcome's
// log, which the text names.
std::string GmlHarvestEndMessage(const GmlHarvestOutcome& outcome);

// The output layers that the clearing and the index step walk, in order.
const std::vector<std::string>& GmlOutputLayers();
// The layer of an index of GmlOutputLayers(); empty for any other index.
std::string FeatureTypeName(int index);

struct GmlArchiveName {
    std::string mesh1; // first-level mesh code
    std::string mesh2; // second-level mesh code
    std::string kind;  // "ALL" or a feature word
};
// Characters 8-11, 8-13 and 15-17 of the name; shorter names give shorter
// or empty parts.
GmlArchiveName ParseGmlArchiveName(const std::string& name);

// The file name less its first 14 and last 18 characters; empty for names of
// 32 characters or fewer.
std::string GmlFeatureWord(const std::string& fileName);

// Whether a text may become a folder name: non-empty, [A-Za-z0-9_] only.
bool IsPlainGmlName(const std::string& text);

} // namespace gmlharvest

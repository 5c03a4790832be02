#pragma once
// Intersector's job, as a function on files: one overlay of a target file,
// a batch over a target folder (each file alone, or paired with the overlay
// file of the same relative path), or the clip of every file of a target
// folder by each cell of a mesh file. It reports the whole job on bar 1001
// and line 1011 of its JobReporter; the operations write bar 1002 and line
// 1012.

#include "tools/common/job_reporter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace geometry {

inline constexpr int kJobBarId = 1001;
inline constexpr int kJobLineId = 1011;

inline constexpr const char* kBatchLogName = "IntersectorLog.txt";

// Methods of the dialog's radios.
enum OverlayMethod {
    kMethodMerge = 1,
    kMethodDissolve = 2, // dissolve alone (DissolveMode 1) or union of a pair (2)
    kMethodIntersect = 3,
    kMethodErase = 4,
    kMethodSymDifference = 5,
    kMethodSimplify = 6,
};

// The run parameters, given by the dialog with absolute paths; folders
// without a trailing separator.
struct OverlayJob {
    int overlayMethod = kMethodIntersect;
    std::string targetPath;
    std::string overlayPath;
    std::string resultPath;
    int dissolveMode = 1;
    std::string fieldName;
    bool useField = false;
    bool useMeshPath = false;
    int targetIsFolder = 0; // 1: a folder run
    int overlayKind = -1;   // -1 none, 0 file, 1 folder
    std::vector<std::string> targetFiles;
    std::vector<std::string> overlayFiles;
    std::string temporaryRoot; // where union and symmetric difference keep their work files; empty: the system's
};

struct OverlayOutcome {
    int result = 1;  // 1 done, -1 cancelled, 0 failed, -2 refused
    int skipped = 0; // records left out for geometry errors
    // Source records that could not be read (or were of another shape type
    // than their file), with one line per file naming it and the count.
    int damaged = 0;
    QStringList damage;
};

using TitleHandler = std::function<void(const QString&)>;

// A target folder with an overlay file clips by mesh; with an overlay folder
// or none it runs the batch; a target file runs the method once.
OverlayOutcome RunOverlayJob(const OverlayJob& job, toolcommon::JobReporter& reporter, const TitleHandler& title);

// Intersector's closing text for an outcome and the progress dialog's run
// state: a run that left anything out says so first, never with the
// success text.
QString OverlayEndMessage(const OverlayOutcome& outcome, int runState);

// Every file below `folder` (sub-folders included) whose name ends in "shp"
// in any case, walked in name order so a batch is the same on every run.
std::vector<std::string> CollectShapeFiles(const std::string& folder);
// The first of them; empty when there is none.
std::string FindFirstShapeFile(const std::string& folder);

// The output of a mesh cell of value `value`: "<result>/<value>.shp", or
// with `useMeshPath` below the 4- and 6-character sub-folders of an 8- or
// 6-character code ("5339/533945/53394511.shp"). Other lengths get no
// sub-folder.
std::string MeshOutputPath(const std::string& resultFolder, const std::string& value, bool useMeshPath);

// Pairs each target with the overlay of the same path below its folder
// (both lists as CollectShapeFiles gives them); targets without one go to
// `unpaired`, in list order.
struct PathPair {
    std::string target;
    std::string overlay;
};
std::vector<PathPair> PairByRelativePath(const std::string& targetFolder, const std::vector<std::string>& targets,
                                         const std::string& overlayFolder, const std::vector<std::string>& overlays,
                                         std::vector<std::string>& unpaired);
// The part of `path` below `folder`, starting with a separator.
std::string RelativePart(const std::string& path, const std::string& folder);

// Deletes the result's Shape set with its .prj and .cpg.
void DeleteResultFiles(const std::string& resultPath);

} // namespace geometry

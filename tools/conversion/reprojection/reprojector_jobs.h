#pragma once
// Reprojector's jobs, run on the progress dialog's worker: one Shape file
// (every vertex through the projections and the datum step), one image
// (through ImageConv), or every Shape file and TIFF image below a folder into
// the same relative place below a target folder. Each reports through the
// job's reporter by control id (id 0 is the dialog's caption) and returns
// nonzero for success. The grid file of a datum mode is read by an explicit
// path from the program's start folder; one that cannot be read stops the
// job before anything is written.
//
// Shape sets are written under temporary names beside the target and renamed
// over it at the end, so a failed job leaves an old target as it was.

#include "tools/conversion/proj_point_transform.h"

#include <shapefil.h>

#include <string>
#include <vector>

namespace toolcommon {
class JobReporter;
}

namespace reprojection {

// The single-file progress dialog.
inline constexpr int kBarId = 1001;
inline constexpr int kTextId = 1011;
// The folder progress dialog: the whole job above, the file in work below.
inline constexpr int kFolderBarId = 1001;
inline constexpr int kFolderTextId = 1023;
inline constexpr int kFileBarId = 1021;
inline constexpr int kFileTextId = 1022;
inline constexpr int kCaptionId = 0;

inline constexpr const char* kTokyoGridFile = "TKY2JGD.par";
inline constexpr const char* kJgd2011GridFile = "touhokutaiheiyouoki2011.par";

// What the two coordinate-system texts of a page give a job.
struct CoordinateSystems {
    std::string sourceDefinition; // empty: longitude and latitude in degrees
    std::string targetDefinition;
    int targetEpsg = 0;
    conversion::DatumMode mode = conversion::DatumMode::None;
    bool refused = false; // Tokyo datum to or from JGD2011: no direct step
};

// The code at the start of a picker entry ("2451 JGD2000 / ..." -> 2451);
// 0 for a text without a blank or without leading digits.
int EpsgCodeOfText(const std::string& text);
// `pickedSource` and `pickedTarget` are the definitions the picker gave the
// fields; a definition is used only when its text names a projection ("/").
CoordinateSystems ReadCoordinateSystems(const std::string& sourceText, const std::string& targetText,
                                        const std::string& pickedSource, const std::string& pickedTarget);
inline constexpr const char* kNoDirectStep = "直接に補間変換できません。";

struct ReprojectJob {
    CoordinateSystems systems;
    std::string source; // a file, or the folder of a folder job
    std::string target;
    std::string startFolder; // where the grid files are
};

// Shape path -> "shp" job, else the image job (the dialog checked the ending).
bool IsShapePath(const std::string& path);
// The proposal beside a chosen source: "roads.SHP" -> "roads1.shp", else "…1.tif".
std::string ProposeTarget(const std::string& source);

int ConvertShapeFile(const ReprojectJob& job, toolcommon::JobReporter& reporter);
int ConvertImageFile(const ReprojectJob& job, toolcommon::JobReporter& reporter);
// By the source's ending.
int RunFileJob(const ReprojectJob& job, toolcommon::JobReporter& reporter);

// Whether the grid file of the mode is there and holds a record (modes
// without a grid: true); the folder job's dialog asks before it empties the
// target folder.
bool GridFileReadable(conversion::DatumMode mode, const std::string& startFolder);
// The grid file the mode reads, in the folder of the programs' data.
std::string GridPath(conversion::DatumMode mode, const std::string& startFolder);

// Every vertex of the shape moved by the transform (after its Begin), the
// extents computed again.
void TransformShapeVertices(SHPObject* shape, conversion::ProjPointTransform& transform);

// The folder job's checks before the target folder is emptied: an empty
// text, a relative path, a file-system root, the source folder itself, a
// folder inside it or one that holds it is refused with the returned text
// (empty when the target may go). Links are resolved for the comparison.
std::string CheckFolderTarget(const std::string& sourceFolder, const std::string& targetFolder);
// Removes the target folder tree without following links; true when it is
// gone (or was never there).
bool DeleteTargetFolder(const std::string& targetFolder);

// Files below the folder (depth first) whose last three characters equal
// one of the endings without regard to case; the text shows the count.
void CollectFiles(const std::string& folder, const char* ending1, const char* ending2,
                  std::vector<std::string>& files, toolcommon::JobReporter* reporter = nullptr,
                  int textId = kFolderTextId);
// The file's place below the target: only the leading source folder is replaced.
std::string FolderTargetPath(const std::string& file, const std::string& sourceFolder,
                             const std::string& targetFolder);

// The whole folder: the projections and the grid opened once; a cancel
// (run state -1) stops inside the image in work and after the file in work.
int ConvertFolderJob(const ReprojectJob& job, toolcommon::JobReporter& reporter);

} // namespace reprojection

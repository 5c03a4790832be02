#pragma once
// Isoliner's jobs: contour lines from elevation rasters (through GDAL) and
// from the two national contour GML forms, each archive unpacked into the
// work folder and every handled file deleted after it. The 1:25,000 reader
// takes its GML line by line, as that data set is laid out; the
// fundamental-data reader reads its GML as XML through the streaming
// reader, elements matched by namespace and local name, so that every
// well-formed layout gives the same contours. Neither builds a document tree.

#include "tools/common/gsi_code.h"
#include "tools/common/job_reporter.h"

#include <QString>

#include <string>

namespace raster {

// Source kinds.
inline constexpr int kContourSrtm = 1;
inline constexpr int kContourGml25000 = 2;
inline constexpr int kContourFgd = 4;

struct ContourJobSettings {
    int sourceKind = kContourFgd;
    int useParameters = 0;
    int contourInterval = 10;
    int baseElevation = 0;
    std::string sourceFolder;
    std::string outputFolder; // no trailing separator
    std::string workFolder;   // removed at the end of every job
    toolcommon::GsiCodeArray jobFiles;
};

struct ContourConverter {
    int useParameters = 0;
    float interval = 10.0f;
    float base = 100.0f;
    // Progress inside one file; none when `reporter` is null.
    toolcommon::JobReporter* reporter = nullptr;
    int barId = 0;
    int textId = 0;
    // Set by a conversion that failed because its Shape set could not be
    // opened, made or written whole (not because of its source), with the
    // message naming the set and the cause, taken before anything is removed.
    bool outputFailed = false;
    QString outputMessage{};
    // Of the fundamental-data reader: why the source could not be read to
    // its end (Japanese, with the line), and the contours with coordinates
    // it found, written or filtered out.
    QString sourceError{};
    int contoursRead = 0;
};

// Contours of band 1 at base + k x interval into a new Shape set (an older
// one of that name is replaced). 1 done, 0 failed; a set that could not be
// written whole (GDAL's write errors and its close are read too) is removed.
int GenerateContours(ContourConverter& converter, const std::string& rasterPath, const std::string& shapePath);
// The same with its failure message; the output is named after the raster.
int ContourRasterToShape(ContourConverter& converter, const std::string& rasterPath,
                         const std::string& outputFolder);

// Appends the contours of a 1:25,000 contour GML to the Shape set (created
// when missing). 1 done, 0 when the GML or the set cannot be opened.
int ConvertContourGmlFile(ContourConverter& converter, const std::string& gmlPath, const std::string& shapePath);
// Appends the contours of a fundamental geospatial data contour GML; 0 also
// for a file that is not well-formed or holds a coordinate that is no
// number (sourceError says where; the contours before stay written).
int ConvertFgdContourFile(ContourConverter& converter, const std::string& gmlPath, const std::string& shapePath);

// Runs the job of the settings' kind. Reports on the progress pair
// 1001/1000 (files) and 1028/1027 (inside a file), and names in a message
// each archive that does not open or holds nothing to convert.
inline constexpr int kContourJobFailed = 0;
inline constexpr int kContourJobDone = 1;
inline constexpr int kContourJobIncomplete = 2; // ran to its end, but an archive gave nothing
int RunContourJob(const ContourJobSettings& settings, toolcommon::JobReporter& reporter);

// The main dialog's closing text for the job's result and the progress
// dialog's run state.
QString ContourEndMessage(int jobResult, int runState);

} // namespace raster

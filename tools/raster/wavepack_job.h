#pragma once
// Wavepack's job: every TIFF of a list compressed to ECW below the output
// folder, the sub-folders of the source mirrored, the georeference kept.

#include "tools/common/gsi_code.h"
#include "tools/common/job_reporter.h"

#include <string>

namespace wavepack {

// The georeference of one image: the bounds from its world file when there
// is one, else from its GeoTIFF tags, and the EPSG code of its definition.
class CTIFImage {
public:
    virtual ~CTIFImage() = default;

    bool ReadGeoreference(const std::string& path);
    bool ReadWorldFile(const std::string& path, double& west, double& north, double& east, double& south) const;

    int width = 0;
    int height = 0;
    double west = 0, east = 0, north = 0, south = 0;
    int epsg = 0;
};

struct CompressJobSettings {
    int ratio = 25;
    std::string sourceFolder; // no trailing separator
    std::string outputFolder;
    toolcommon::GsiCodeArray images;
};

// Run states beside the usual ones: the writer refused the image's form.
inline constexpr int kRunStateUnsupported = -99;

// The largest source compressed, in whole millions of bytes.
inline constexpr long long kMaxSourceMegabytes = 500;

// The target of a source: the leading source folder replaced by the output
// folder, the last three characters by "ecw".
std::string CompressTarget(const std::string& source, const std::string& sourceFolder,
                           const std::string& outputFolder);

// Sets the run state to 1, -1 (cancelled), 0 (writer error) or
// kRunStateUnsupported and returns it.
int RunCompressJob(const CompressJobSettings& settings, toolcommon::JobReporter& reporter);

} // namespace wavepack

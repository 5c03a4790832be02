#pragma once
// Pointforge's photo source: the JPEG photos of a folder and its sub-folders
// that carry a GPS position become one point each, with the file's and the
// camera's facts in the table, or one polyline through the positions in
// file order; on request each photo's embedded thumbnail is saved beside it.

#include "tools/pointforge/pointforge_common.h"

#include <shapefil.h>

#include <string>
#include <string_view>
#include <vector>

namespace pointforge {

// What a photo's EXIF data and JPEG markers tell. -1: not recorded.
struct JpegFacts {
    std::string make, model, shotTime;
    int width = 0, height = 0;
    int flash = -1;
    double exposureTime = 0; // seconds
    double fNumber = 0;
    int iso = 0;
    int whiteBalance = -1;
    int meteringMode = -1;
    int exposureProgram = 0;
    bool hasGps = false; // latitude and longitude, both with their hemisphere
    double lat = 0, lon = 0;   // decimal degrees from the three rationals
    std::string latText, lonText, altText; // "N 35d 40m 52.34s", "12.50m"
    int quality = 0;     // estimate from the luminance quantisation table; 0 unknown
    std::string thumbnail; // the embedded thumbnail's bytes
};

// False when the bytes are no JPEG.
bool ReadJpegFacts(std::string_view bytes, JpegFacts& facts);

// The quality (1 to 100) whose standard luminance table, scaled as the
// common encoders scale it, comes nearest to `table` (64 values, any order).
int EstimateJpegQuality(const std::vector<int>& table);

struct JpegRun {
    bool thumbnails = false;  // save each photo's thumbnail as ...T.jpg
    int thumbnailsKept = 0;   // thumbnails not written because the file existed
};

// Reads one photo; true when it has a usable GPS position. With attributes,
// its facts go into record `record` of `table` (fields as the converter
// creates them). The thumbnail is saved for every photo that could be read.
bool ReadJpegExif(const std::string& path, DBFHandle table, int record, double& lon, double& lat, bool withAttributes,
                  JpegRun& run);

struct JpegFolderRequest {
    std::string folder;
    std::string outputPath;
    bool points = true;  // else one polyline
    bool thumbnails = false;
};

// Runs the conversion with its questions and messages; true when it completed.
bool ConvertJpegFolderToShape(const JpegFolderRequest& request, toolcommon::JobReporter& reporter);

} // namespace pointforge

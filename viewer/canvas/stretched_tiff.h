#pragma once
// TIFF pictures whose samples are wider than the picture reader takes
// (16-bit colour images above all), made fit for display: each band is
// stretched from its own smallest to its largest value onto 0..255, as an
// image viewer shows such data when asked to scale it. One or two bands give
// grey, three or more red, green and blue from the first three.
//
// The directory is the 0-based TIFF page to read. Reading goes through GDAL
// one line at a time, so only the 24-bit result is held in memory.

#include <string>

class DibStream;
// As gdal.h declares it, without its macros here.
typedef void* GDALRasterBandH;

// Keeps GDAL's messages about a user's file off standard error while it
// lives; the results say what failed.
class QuietGdal {
public:
    QuietGdal();
    ~QuietGdal();
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

// One band's stretch: a sample value to its display level.
struct SampleStretch {
    double scale = 0.0;
    double offset = 0.0;
    unsigned char Apply(double value) const;
};

// The stretch of the band from its smallest to its largest value, read
// from every sample; false when the band cannot be read.
bool BandStretch(GDALRasterBandH band, SampleStretch* stretch);

enum class StretchedTiff {
    NotDeep,    // eight bits or fewer per sample, or no TIFF GDAL can open: nothing read
    Read,       // the stretched picture is in the DibStream
    Unreadable, // wider samples that could not be read
};

// The dataset the stretch reads for a directory (0-based) of a file.
std::string StretchedTiffName(const std::string& path, int directory);

StretchedTiff ReadStretchedTiffDib(const std::string& path, int directory, DibStream* dib);

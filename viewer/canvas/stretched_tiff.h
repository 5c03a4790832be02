#pragma once
// TIFF pictures whose samples are wider than the picture reader takes
// (16-bit colour images above all), made fit for display: each band is
// stretched from its smallest to its largest value onto 0..255, as an image
// viewer shows such data when asked to scale it. One or two bands give grey,
// three or more red, green and blue from the first three.
//
// The range is the file's, not the page's: that of its full-resolution page
// (the first page of the same kind at least as large as the one drawn), so
// that the levels of a pyramid show a value alike. Stored statistics give it
// where the file has them; otherwise it is read from every sample of a page
// up to kExactPixels and estimated from a sample of the blocks of a bigger
// one, which a first view could not wait for.
//
// The directory is the 0-based TIFF page to read. Reading goes through GDAL
// one line at a time, so only the 24-bit result is held in memory.

#include <string>

class DibStream;
// As gdal.h declares them, without its macros here.
typedef void* GDALDatasetH;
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

constexpr long long kExactPixels = 4096LL * 4096LL;

// The stretches of the first `bands` bands (at most 3) of a page as the
// file's range gives them; false when the file cannot be read.
bool FileStretches(const std::string& path, int directory, int bands, SampleStretch* stretches);

enum class StretchedTiff {
    NotDeep,    // eight bits or fewer per sample, or no TIFF GDAL can open: nothing read
    Read,       // the stretched picture is in the DibStream
    Unreadable, // wider samples that could not be read
};

// The dataset the stretch reads for a directory (0-based) of a file.
std::string StretchedTiffName(const std::string& path, int directory);

// That dataset opened read-only by the TIFF driver alone, GDAL's drivers
// registered first; null when it does not open. The caller closes it.
GDALDatasetH OpenStretchedTiffPage(const std::string& path, int directory);

StretchedTiff ReadStretchedTiffDib(const std::string& path, int directory, DibStream* dib);

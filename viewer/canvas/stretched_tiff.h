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

enum class StretchedTiff {
    NotDeep,    // eight bits or fewer per sample, or no TIFF GDAL can open: nothing read
    Read,       // the stretched picture is in the DibStream
    Unreadable, // wider samples that could not be read
};

StretchedTiff ReadStretchedTiffDib(const std::string& path, int directory, DibStream* dib);

#pragma once
// What the new-map dialog learns of a TIFF/GeoTIFF image: its directories
// (the image and its reduced copies), compression, extent in map units and
// the coordinate system its GeoTIFF keys name. The extent comes from the
// world file beside the image (same name, extension "tfw") when there is
// one, else from the GeoTIFF tie point and pixel scale or transformation;
// without either it stays 0. Codes are EPSG codes looked up in PROJ's
// database; a user-defined projected system has the code 1901 and the name
// "ユーザー定義".

#include <string>
#include <vector>

struct TiffPage {
    int width = 0;
    int height = 0;
};

struct TiffFacts {
    std::vector<TiffPage> pages;
    unsigned short compression = 0; // of the first directory
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    int model = 0; // 1 projected, 2 geographic, 0 none or user defined
    int epsg = 0;  // projected code, or the geographic code of a geographic model
    int gcsCode = 0;
    int datumCode = 0;
    std::string projName; // the geographic system's name for a geographic model
    std::string gcsName;
    std::string datumName;
    double semiMajor = 0.0;
    double inverseFlattening = 0.0; // 0 for a sphere

    // Pixels per map unit of a directory; 0 while the extent is empty.
    double PixelsPerUnitX(std::size_t page) const;
    double PixelsPerUnitY(std::size_t page) const;
};

// False when the file does not open as a TIFF.
bool ReadTiffFacts(const std::string& path, TiffFacts* facts);

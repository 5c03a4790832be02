#pragma once
// Tintbox's converter: a land-use subdivision mesh (XML, one cell code of
// four digits a cell, rows top first) becomes an 8-bit palette GeoTIFF of
// one pixel a cell; and an existing 8-bit image is copied with another
// palette, its georeferencing kept. The colours come from a JASC-PAL file.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

typedef struct tiff TIFF;

namespace raster {

inline constexpr std::uint32_t kLandUseRowsPerStrip = 11;

// The pixel of a cell code: 901 and 902 keep their meaning as 91 and 92,
// other codes lose their last digit.
std::uint8_t LandUsePixel(int code);

// The EPSG code of an archive's reference-system XML; -1 when it cannot be
// read or names no datum this tool knows.
int ReadXmlReferenceSystem(const QString& path);

class LandUseConverter {
public:
    // Receives the position (0-100) and text of the lower progress pair.
    std::function<void(int position, const QString& text)> progress;

    int epsg = -1;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint16_t> red, green, blue; // 0-255, as in the file
    int width = 99;
    int height = 99;
    int lowX = 0, lowY = 0, highX = 0, highY = 0;
    double lowerFirst = 0, lowerSecond = 0, upperFirst = 0, upperSecond = 0;
    bool hasCorners = false;

    // Reads the palette file into the converter; false when it is missing or
    // unreadable (the palette is then empty).
    bool ReadJascPalette(const QString& paletteFile, QString* error = nullptr);

    // Reads a mesh XML into width, height, corners and pixels (255 where no
    // row reaches). False with a reason for a file without a usable grid.
    bool ReadLandUseXml(const QString& xmlPath, QString* error = nullptr);

    // On false `error` holds the reason and no output is left behind.
    bool ConvertLandUseXmlToTiff(const QString& xmlPath, const QString& outputPath, QString* error = nullptr);
    bool ReplacePalette(const QString& sourcePath, const QString& targetPath, QString* error = nullptr);

    void WriteTiePointAndScale(TIFF* output) const;
    // Corners from the source's scale and tie point; false when it has none.
    bool ReadTiePointAndScale(TIFF* input, std::uint32_t imageWidth, std::uint32_t imageHeight);

private:
    bool SetOutputTags(TIFF* output, std::uint32_t imageWidth, std::uint32_t imageHeight, std::uint32_t rowsPerStrip,
                       const char* software, QString* error) const;
    void Report(int done, int total, const QString& what, int& shown) const;
};

} // namespace raster

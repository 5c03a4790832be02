#pragma once
// The file-properties dialog's own readers of image files: each reads the
// header of one file and answers the rows of the property table in order
// (the dialog numbers them). They only read.
//
// A file that is missing, of another type than its reader expects or
// unreadable gives no rows. A library error part way through ends the
// reading: the rows read before it are kept. Texts are UTF-8.

#include <string>
#include <vector>

struct FilePropertyRow {
    std::string name;      // Japanese name of the property ("名前")
    std::string key;       // English key ("項目")
    std::string value;     // "値"
    std::string valueName; // name or explanation of the value ("値名"), empty when none
};

using FilePropertyRows = std::vector<FilePropertyRow>;

// Width, height, bits per pixel, colours and compression of the 40-byte info
// header of a Windows bitmap.
FilePropertyRows ReadBmpProperties(const std::string& path);

// Size, components and colour space of the JPEG header; then, from the EXIF
// data, the resolutions and their unit when both resolutions are above 0;
// then the quality estimated from the quantisation tables, when above 0.
FilePropertyRows ReadJpegProperties(const std::string& path);

// The header facts of a PNG file and one row per text chunk, before or after
// the image data, in file order; nothing unless the file starts with the
// PNG signature.
FilePropertyRows ReadPngProperties(const std::string& path);

// Pages, their sizes, the first page's layout and compression, and the
// corners in model coordinates (degrees, minutes and seconds for a
// geographic model, raster coordinates without georeferencing). Only for a
// path ending in "tif" (any letter case).
FilePropertyRows ReadTiffProperties(const std::string& path);

// The quality 1..100 whose standard JPEG tables, scaled as the reference
// encoder scales them, come closest to the given tables (64 values each in
// natural order; `chrominance` may be null); 0 without a luminance table.
int EstimateJpegQuality(const unsigned short* luminance, const unsigned short* chrominance);

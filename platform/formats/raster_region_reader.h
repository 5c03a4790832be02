#pragma once
// A view on a large raster file that delivers one pixel window of it at a
// requested size, line by line as blue, green, red bytes, so that a map view
// never decodes a whole ECW or JPEG 2000 image.
//
// The reader is chosen by the file's extension (case-insensitive). GDAL
// serves every extension that has no driver of its own (JPEG 2000 among
// them, through OpenJPEG). "ecw" and "sid" need a licensed decoder that this
// platform does not have: opening them fails with a message saying so,
// unless a driver was registered for them. Failures are results and texts,
// never exceptions; nothing is shown to the user.
//
// A reader belongs to one thread at a time.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Where a file lies, as its header says: the outer top-left corner and the
// pixel size in map units (y negative for north-up files), the rotation
// terms, and the coordinate system.
struct RasterGeoInfo {
    bool HasTransform = false;
    double OriginX = 0.0;
    double OriginY = 0.0;
    double CellIncrementX = 0.0;
    double CellIncrementY = 0.0;
    double RotationX = 0.0;
    double RotationY = 0.0;
    int Epsg = -1; // -1 when the system has no EPSG code
    std::string ProjectionName;
    std::string DatumName;
};

enum class RegionReadStatus {
    Read = 0,
    Failed = 1,
    Cancelled = 2,
};

class RasterRegionReader {
public:
    virtual ~RasterRegionReader() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int BandCount() const = 0;
    // The header's georeferencing; an empty record when it has none.
    virtual RasterGeoInfo GeoInfo() const { return {}; }

    // Selects the bands (0-based; one band is shown grey, three as red,
    // green, blue) and the window from (left, top) to (right, bottom), both
    // corners included, delivered at width x height pixels. False, with the
    // reason in LastError, when the window or the size is empty or outside
    // the file.
    virtual bool SetView(const std::vector<int>& bands, int left, int top, int right, int bottom, int width,
                         int height) = 0;
    // The next line of the view, top line first, into width x 3 bytes.
    virtual RegionReadStatus ReadLineBgr(unsigned char* line) = 0;

    const std::string& LastError() const { return m_error; }

protected:
    std::string m_error;
};

// Opens a reader for the file; null with the reason (UTF-8) in *error.
std::unique_ptr<RasterRegionReader> OpenRasterRegionReader(const std::string& path, std::string* error);

// A decoder for files of one extension (without the dot); replaces the one
// registered before. An empty driver restores the default for it.
using RasterRegionDriver =
    std::function<std::unique_ptr<RasterRegionReader>(const std::string& path, std::string* error)>;
void RegisterRasterRegionDriver(const std::string& extension, RasterRegionDriver driver);

// False while the extension (without the dot, any case) has no decoder
// here: "ecw" and "sid" until a driver is registered for them.
bool HasRasterRegionDecoder(const std::string& extension);

// The GDAL reader, whatever the extension.
std::unique_ptr<RasterRegionReader> OpenGdalRegionReader(const std::string& path, std::string* error);

} // namespace platform

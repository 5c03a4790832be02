// Georeferencing of raster layers: world files, GeoTIFF tie points and
// extents, the Japan plane rectangular zones, longitude/latitude texts,
// projection through a PROJ definition and world-to-pixel positions.
#include "viewer/layer/image_obj.h"

#include "platform/formats/proj_classic.h"
#include "platform/formats/world_file.h"
#include "platform/system/handles.h"
#include "platform/system/number_text.h"
#include "viewer/canvas/position_text.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/layer/geotiff_corners.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <geotiffio.h>
#include <xtiffio.h>

#include <cmath>

namespace {

// Converts between the ways a raster's position is kept: world files, GeoTIFF tags, plane
// rectangular zones, projected coordinates and pixel positions. The two world file writers share
// ComputeWorldFile and WriteWorldLines and differ in how they name the file. The GeoTIFF writers
// update an existing file in place and both take a missing raster type as area, so they can run in
// either order. LonLatToProj and ProjToLonLat are the two directions of Project, which takes and
// gives degrees but works in radians.
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The fields run from the upper-left corner to the lower-right one. The table below is filled by
// position, so reordering them would silently swap edges.
struct ZoneBox {
    double minLon;
    double maxLat;
    double maxLon;
    double minLat;
};

// Longitude/latitude boxes that choose a plane rectangular zone for a point;
// they overlap at their edges, and the first zone in order wins.
constexpr ZoneBox kPlaneZoneBoxes[19] = {
    {128.3828047, 34.79501533, 129.9529616, 26.8966437},  {129.950534, 33.95088713, 132.1320885, 30.19081717},
    {130.8618844, 35.5977095, 134.3973598, 34.07345038},  {132.1320885, 34.38856788, 134.8355347, 32.71009541},
    {134.3973598, 35.82992545, 135.1954691, 34.20135107}, {135.1864962, 36.28597004, 136.5642846, 33.39811898},
    {136.5643076, 37.61890439, 137.6779106, 34.56797158}, {137.6675509, 38.31158026, 139.0673777, 34.60389767},
    {139.0687062, 37.85289788, 141.0680436, 35.15987631}, {139.6343254, 41.48065854, 142.0424079, 37.83899841},
    {139.175643, 43.43005866, 141.0892576, 41.46966839},  {141.0937693, 45.51845345, 143.1718056, 41.96366499},
    {143.19274, 45.73737004, 148.9330682, 42.13740831},   {141.1699931, 28.02648953, 142.3252978, 24.0853164},
    {126.6712398, 27.22651362, 128.3828433, 25.90540387}, {122.9122811, 25.8725586, 125.4888101, 24.01132662},
    {130.9082796, 26.1718155, 131.8388956, 24.36532565},  {135.8128228, 20.64012151, 136.3007957, 20.21461503},
    {153.05671, 25.08672318, 154.7988912, 23.64728164},
};

struct ZoneOrigin {
    double lat;
    double lon;
};

// The published origins; minutes as decimal degrees to twelve places.
constexpr ZoneOrigin kPlaneZoneOrigins[19] = {
    {33, 129.5}, {33, 131}, {36, 132.166666666667}, {33, 133.5}, {36, 134.333333333333},
    {36, 136}, {36, 137.166666666667}, {36, 138.5}, {36, 139.833333333333}, {40, 140.833333333333},
    {44, 140.25}, {44, 142.25}, {44, 144.25}, {26, 142}, {26, 127.5},
    {26, 124}, {26, 131}, {20, 136}, {26, 154},
};

// Four of the six numbers of a world file; the two rotation terms are written as 0 by
// WriteWorldLines. The position is that of a pixel centre, not of the image's edge.
struct WorldFileLines {
    double a = 0.0; // pixel width
    double e = 0.0; // pixel height, negative
    double c = 0.0; // centre of the upper-left pixel
    double f = 0.0;
};

// The six lines for the image over the rectangle; false when the image
// cannot be probed or has no size.
bool ComputeWorldFile(const std::string& path, double left, double top, double right, double bottom,
                      WorldFileLines& lines)
{
    int width = 0;
    int height = 0;
    int bits = 0;
    if (!CImageObj::GetImageFileSize(path, &width, &height, &bits) || width == 0 || height == 0)
        return false;
    // An image 500 pixels wide from 0 to 1000 gives a = 2 and c = 1. With 400 pixels from top 800
    // down to bottom 0, e is -2 and f is 799, half a pixel below the top edge.
    lines.a = (right - left) / width;
    const double e = std::fabs(top - bottom) / height;
    lines.e = -e;
    lines.c = left + lines.a / 2;
    lines.f = top - e / 2;
    return true;
}

bool WriteWorldLines(const std::string& worldPath, const WorldFileLines& lines)
{
    const std::string text = platform::FixedText(lines.a, 10) + "\n0\n0\n" + platform::FixedText(lines.e, 10) + "\n"
        + platform::FixedText(lines.c, 10) + "\n" + platform::FixedText(lines.f, 10) + "\n";
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an earlier world file whole.
    QSaveFile file(QString::fromStdString(worldPath));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Offset of the file name's last "." (npos when the name has none).
std::size_t ExtensionDot(const std::string& path)
{
    // A dot in a folder name is no extension: maps.v2/tile gives npos, where cutting at the dot
    // would change the folder.
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return std::string::npos;
    return dot;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

using GtifKeeper = platform::HandleKeeper<GTIF*, &GTIFFree>;


// Converts *x and *y in place, from degrees to projected units when forward is true and back
// otherwise. They are written only after the result has passed the checks, so a failure leaves the
// caller's values as they were. A longitude/latitude definition needs no projection and succeeds
// with the values unchanged.
BOOL Project(const char* definition, double* x, double* y, bool forward)
{
    if (definition && IsLongLatDefinition(definition))
        return TRUE;
    platform::projPJ projection = platform::pj_init_plus(definition);
    if (!projection)
        return FALSE;
    double u = 0.0;
    double v = 0.0;
    if (forward) {
        // The classic PROJ calls work with angles in radians, hence the factor on the way in here
        // and on the way out in the inverse branch.
        const platform::projXY xy = platform::pj_fwd({*x * kRadiansPerDegree, *y * kRadiansPerDegree}, projection);
        u = xy.u;
        v = xy.v;
    } else {
        const platform::projLP lp = platform::pj_inv({*x, *y}, projection);
        u = lp.u / kRadiansPerDegree;
        v = lp.v / kRadiansPerDegree;
    }
    // Freed before the result is judged, so both returns below have released it.
    platform::pj_free(projection);
    // A point outside the projection's domain is a failure, not a result.
    if (!std::isfinite(u) || !std::isfinite(v) || u == HUGE_VAL || v == HUGE_VAL)
        return FALSE;
    *x = u;
    *y = v;
    return TRUE;
}

} // namespace

// The pixel sizes are input as well as output: when the image cannot be probed, the values already
// there are used for the extent, so the caller must have set them.
BOOL ReadWorldFileExtentOf(const std::string& path, double* left, double* top, double* right, double* bottom,
                           int* pixelWidth, int* pixelHeight)
{
    int width = 0;
    int height = 0;
    int bits = 0;
    if (CImageObj::GetImageFileSize(path, &width, &height, &bits)) {
        *pixelWidth = width;
        *pixelHeight = height;
    }
    if (path.size() < 3)
        return FALSE;
    // A short file is read as far as it goes, the missing numbers 0.
    platform::WorldFile world;
    if (!platform::ReadWorldFile(path.substr(0, path.size() - 3) + "tfw", &world))
        return FALSE;
    world.Extent(*pixelWidth, *pixelHeight, left, top, right, bottom);
    return TRUE;
}

BOOL CImageObj::ReadWorldFileExtent(const std::string& path, double* left, double* top, double* right,
                                    double* bottom)
{
    return ReadWorldFileExtentOf(path, left, top, right, bottom, &PixelWidth, &PixelHeight);
}

BOOL CImageObj::WriteWorldFile(const std::string& path, double left, double top, double right, double bottom)
{
    if (path.empty())
        return FALSE;
    WorldFileLines lines;
    if (!ComputeWorldFile(path, left, top, right, bottom, lines))
        return FALSE;
    const std::size_t dot = ExtensionDot(path);
    const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    return WriteWorldLines(stem + ".tfw", lines) ? TRUE : FALSE;
}

BOOL CImageObj::WriteTypedWorldFile(const std::string& path, double left, double top, double right,
                                    double bottom)
{
    const std::size_t dot = ExtensionDot(path);
    // Without an extension the world file would take the image's own name.
    if (dot == std::string::npos || dot + 1 >= path.size())
        return FALSE;
    WorldFileLines lines;
    if (!ComputeWorldFile(path, left, top, right, bottom, lines))
        return FALSE;
    const std::string extension = path.substr(dot + 1);
    const auto startsWith = [&extension](const char* two) {
        return extension.size() >= 2 && Lower(extension[0]) == two[0] && Lower(extension[1]) == two[1];
    };
    // Only the first two letters decide, in either case, so jpeg and JPG both give jpw. Another
    // type takes its first and last letter and a w, as gif becomes gfw; front and back rely on the
    // check above that the extension is not empty.
    std::string worldExtension;
    if (startsWith("bm"))
        worldExtension = "bpw";
    else if (startsWith("ti"))
        worldExtension = "tfw";
    else if (startsWith("jp"))
        worldExtension = "jpw";
    else if (startsWith("pn"))
        worldExtension = "pgw";
    else
        worldExtension = std::string{extension.front(), extension.back(), 'w'};
    return WriteWorldLines(path.substr(0, dot + 1) + worldExtension, lines) ? TRUE : FALSE;
}

BOOL WriteGeoTiffTiepointOf(const std::string& path, double left, double top, double right, double bottom,
                            int pixelWidth, int pixelHeight)
{
    // Without a pixel size the scale would be infinite.
    if (pixelWidth == 0 || pixelHeight == 0)
        return FALSE;
    // XTIFFOpen registers the GeoTIFF tags with libtiff; without them TIFFSetField below would
    // refuse the scale and the tie point.
    platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "r+"));
    if (!tif)
        return FALSE;
    double scale[3] = {std::fabs((right - left) / pixelWidth), std::fabs((top - bottom) / pixelHeight), 0.0};
    // A point-sampled raster ties the centre of its first pixel, half a pixel
    // inside the corner that the extent names.
    unsigned short rasterType = RasterPixelIsArea;
    // A file without this key keeps the area default. The handle is freed at the end of the if,
    // well before tif is closed.
    if (GtifKeeper gtif{GTIFNew(tif.get())})
        GTIFKeyGetSHORT(gtif.get(), GTRasterTypeGeoKey, &rasterType, 0, 1);
    const double inset = rasterType == RasterPixelIsPoint ? 0.5 : 0.0;
    // With the corner at 100, 50 and pixels of size 1, pixel 0, 0 is tied to 100, 50 in an area
    // raster and to 100.5, 49.5 in a point raster.
    double tiepoint[6] = {0.0, 0.0, 0.0, left + inset * scale[0], top - inset * scale[1], 0.0};
    if (!TIFFSetField(tif.get(), TIFFTAG_GEOPIXELSCALE, 3, scale)
        || !TIFFSetField(tif.get(), TIFFTAG_GEOTIEPOINTS, 6, tiepoint))
        return FALSE;
    // Rewriting puts the grown directory at the end and relinks it, so the
    // old one is never overwritten by a longer one.
    if (!TIFFRewriteDirectory(tif.get()))
        return FALSE;
    return TRUE;
}

BOOL WriteGeoTiffSystemOf(const std::string& path, int epsg, bool geographic)
{
    platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "r+"));
    if (!tif)
        return FALSE;
    {
        GtifKeeper gtif{GTIFNew(tif.get())};
        if (!gtif)
            return FALSE;
        const auto code = static_cast<unsigned short>(epsg);
        GTIFKeySet(gtif.get(), GTModelTypeGeoKey, TYPE_SHORT, 1,
                   geographic ? ModelTypeGeographic : ModelTypeProjected);
        unsigned short rasterType = RasterPixelIsArea;
        // An existing raster type is kept, because the tie point may have been placed for pixel
        // centres and a changed type would shift the picture by half a pixel.
        if (!GTIFKeyGetSHORT(gtif.get(), GTRasterTypeGeoKey, &rasterType, 0, 1))
            GTIFKeySet(gtif.get(), GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
        GTIFKeySet(gtif.get(), geographic ? GeographicTypeGeoKey : ProjectedCSTypeGeoKey, TYPE_SHORT, 1, code);
        // This only sets the key tags in the open directory; the rewrite below brings them into
        // the file.
        if (!GTIFWriteKeys(gtif.get()))
            return FALSE;
    }
    return TIFFRewriteDirectory(tif.get()) ? TRUE : FALSE;
}

BOOL CImageObj::WriteGeoTiffTiepoint(const std::string& path)
{
    return WriteGeoTiffTiepointOf(path, MeshLeft, MeshTop, MeshRight, MeshBottom, PixelWidth, PixelHeight);
}

BOOL CImageObj::ReadGeoTiffExtent(const std::string& path, double* left, double* top, double* right,
                                  double* bottom)
{
    platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "r"));
    if (!tif)
        return FALSE;
    // Declared after tif so that it is freed first, while the file it refers to is still open.
    GtifKeeper gtif(GTIFNew(tif.get()));
    if (!gtif)
        return FALSE;
    uint32_t width = 0;
    uint32_t length = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &length);
    GeoTiffImageCorners(gtif.get(), width, length, left, top, right, bottom);
    return TRUE;
}

// Returns 1 to 19, or 0 when no box holds the point; a point exactly on an edge is outside that
// box. Longitude 139.7 and latitude 35.7 give 9. At 139.65 and 37.845 the boxes of zones 9 and 10
// overlap, and 9 is returned.
int CImageObj::FindPlaneZone(double lon, double lat)
{
    for (int i = 0; i < 19; ++i) {
        const ZoneBox& box = kPlaneZoneBoxes[i];
        if (box.minLon < lon && lon < box.maxLon && box.minLat < lat && lat < box.maxLat)
            return i + 1;
    }
    return 0;
}

// Gives latitude before longitude, the reverse of FindPlaneZone's arguments: zone 9 yields 36 and
// 139.833333333333. FindPlaneZone's 0 for no zone fails here and leaves the outputs untouched.
BOOL CImageObj::GetPlaneZoneOrigin(int zone, double* lat, double* lon)
{
    if (zone < 1 || zone > 19)
        return FALSE;
    *lat = kPlaneZoneOrigins[zone - 1].lat;
    *lon = kPlaneZoneOrigins[zone - 1].lon;
    return TRUE;
}

void CImageObj::FormatLonLatDms(double lon, double lat, std::string& lonText, std::string& latText)
{
    lonText = FormatDmsAngle(lon, true);
    latText = FormatDmsAngle(lat, false);
}

BOOL CImageObj::LonLatToProj(const char* definition, double* x, double* y)
{
    return Project(definition, x, y, true);
}

BOOL CImageObj::ProjToLonLat(const char* definition, double* x, double* y)
{
    return Project(definition, x, y, false);
}

// Without a pixel size *column and *row stay as they were, so the caller must set them beforehand.
// The results are not clamped to the picture. With a mesh from 0 to 1000 and 500 columns, x = 501
// passes 250.5 to TruncToInt.
void CImageObj::WorldToPixel(double x, double y, int* column, int* row)
{
    if (PixelWidth == 0 || PixelHeight == 0)
        return;
    *column = TruncToInt((x - MeshLeft) / ((MeshRight - MeshLeft) / PixelWidth));
    const double d = UpPlus == 1 ? MeshTop - y : y - MeshTop;
    *row = TruncToInt(d / ((MeshTop - MeshBottom) / PixelHeight));
}

/*
 * Collects the page sizes, compression, extent and coordinate system of a TIFF into one struct.
 * ReadTiffFacts lists the directories first, because both ways of finding the extent need the size
 * of the first page. The world file is tried before the GeoTIFF tags, and the keys are read
 * separately, so an image can have an extent without a system or the reverse. What cannot be found
 * keeps its default of zero or an empty name.
 */
#include "viewer/crs/tiff_facts.h"
#include "platform/formats/quiet_tiff.h"
#include "platform/system/handles.h"

#include "platform/formats/world_file.h"
#include "platform/system/number_text.h"
#include "platform/formats/geotiff_lookup.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <geo_normalize.h>
#include <geotiff.h>
#include <geovalues.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <cmath>
#include <memory>

namespace {

// GeoTIFF's marker for a user-defined value. It is no EPSG code, so it is tested for before a
// lookup.
constexpr int kUserDefined = 32767;


// The world file beside the image, when it holds all six numbers.
bool ReadWorldFile(const QString& imagePath, const TiffPage& page, TiffFacts* facts)
{
    // Only the last extension is dropped: "a.b.tif" leads to "a.b.tfw".
    const QFileInfo image(imagePath);
    const QString base = image.path() + '/' + image.completeBaseName() + '.';
    // Both spellings are tried because file names may be case-sensitive.
    for (const char* extension : {"tfw", "TFW"}) {
        const QString name = base + extension;
        if (!QFileInfo(name).isFile())
            continue;
        platform::WorldFile world;
        // The first file found decides. If it is unreadable or incomplete, the caller falls back
        // to the GeoTIFF extent.
        if (!platform::ReadWorldFile(name.toStdString(), &world) || !world.Complete())
            return false;
        world.Extent(page.width, page.height, &facts->left, &facts->top, &facts->right, &facts->bottom);
        return true;
    }
    return false;
}

// Corners of the image area from the tie point and pixel scale (or the
// transformation); a point-sampled raster reaches half a pixel further out.
void ReadGeoTiffExtent(GTIF* gtif, const TiffPage& page, TiffFacts* facts)
{
    // This default stands when the key is absent.
    unsigned short rasterType = RasterPixelIsArea;
    GTIFKeyGetSHORT(gtif, GTRasterTypeGeoKey, &rasterType, 0, 1);
    // A point raster 100 pixels wide runs from -0.5 to 99.5, an area raster from 0 to 100.
    const double shift = rasterType == RasterPixelIsPoint ? -0.5 : 0.0;
    double x1 = shift, y1 = shift;
    double x2 = page.width + shift, y2 = page.height + shift;
    // The conversion works in place, so locals are used; if either corner fails, the extent stays
    // as it was.
    if (!GTIFImageToPCS(gtif, &x1, &y1) || !GTIFImageToPCS(gtif, &x2, &y2))
        return;
    facts->left = x1;
    facts->top = y1;
    facts->right = x2;
    facts->bottom = y2;
}

void ReadGeoKeys(GTIF* gtif, GeoTiffLookup& lookup, TiffFacts* facts)
{
    // Makes libgeotiff use the same PROJ context as the lookup.
    GTIFAttachPROJContext(gtif, lookup.Context());
    GTIFDefn defn{};
    if (!GTIFGetDefn(gtif, &defn))
        return;
    facts->model = defn.Model == kUserDefined ? 0 : defn.Model;
    if (facts->model == ModelTypeProjected) {
        PcsInfo pcs;
        if (defn.PCS == kUserDefined) {
            facts->epsg = 1901;
            facts->projName = "ユーザー定義";
        } else if (lookup.Pcs(defn.PCS, &pcs)) {
            facts->epsg = defn.PCS;
            facts->projName = pcs.name;
        }
    }
    // In a projected system this is the underlying geographic system; only a geographic model also
    // takes it as the main code.
    GcsInfo gcs;
    if (defn.GCS != kUserDefined && lookup.Gcs(defn.GCS, &gcs)) {
        facts->gcsCode = defn.GCS;
        facts->gcsName = gcs.name;
        if (facts->model == ModelTypeGeographic) {
            facts->epsg = defn.GCS;
            facts->projName = gcs.name;
        }
    }
    DatumInfo datum;
    if (defn.Datum != kUserDefined && lookup.Datum(defn.Datum, &datum)) {
        facts->datumCode = defn.Datum;
        facts->datumName = datum.name;
    }
    // The inverse flattening is a / (a - b): 6378137 and 6356752.314 give about 298.257. Equal
    // axes would divide by zero, so they give 0.
    if (defn.SemiMajor > 0.0) {
        facts->semiMajor = defn.SemiMajor;
        facts->inverseFlattening
            = defn.SemiMinor > 0.0 && defn.SemiMinor != defn.SemiMajor ? defn.SemiMajor / (defn.SemiMajor - defn.SemiMinor)
                                                                       : 0.0;
    }
}

} // namespace

// Pages share one extent, so a reduced copy has a smaller scale: over 500 units, 2000 pixels give
// 4 and 1000 give 2.
double TiffFacts::PixelsPerUnitX(std::size_t page) const
{
    const double width = std::fabs(right - left);
    return page < pages.size() && width > 0 ? pages[page].width / width : 0.0;
}

double TiffFacts::PixelsPerUnitY(std::size_t page) const
{
    const double height = std::fabs(top - bottom);
    return page < pages.size() && height > 0 ? pages[page].height / height : 0.0;
}

bool ReadTiffFacts(const std::string& path, TiffFacts* facts)
{
    *facts = {};
    const platform::QuietTiff quiet;
    platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "r"));
    if (!tif)
        return false;
    // Read before the loop below leaves the first directory.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    facts->compression = compression;
    // Opening has already loaded the first directory, so it is recorded before moving on; the list
    // therefore has at least one page.
    do {
        uint32_t width = 0, height = 0;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
        facts->pages.push_back({static_cast<int>(width), static_cast<int>(height)});
    } while (TIFFReadDirectory(tif.get()));
    // The keys are read from the current directory, which is the last one after the loop.
    TIFFSetDirectory(tif.get(), 0);

    GeoTiffLookup lookup; // outlives the key set it serves
    platform::GtifKeeper gtif(GTIFNew(tif.get()));
    if (!ReadWorldFile(QString::fromStdString(path), facts->pages.front(), facts) && gtif)
        ReadGeoTiffExtent(gtif.get(), facts->pages.front(), facts);
    if (gtif)
        ReadGeoKeys(gtif.get(), lookup, facts);
    // True even without any georeferencing; only a failed open gives false.
    return true;
}

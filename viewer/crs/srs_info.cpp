/*
 * Finds the coordinate system of a file and writes it out as text. Both public functions take the
 * same path: SpatialReferenceOf tries the file as a GDAL data set, then as a plain text
 * definition, and the result is exported in the form asked for. The output string is written only
 * on success, so a caller's earlier value survives a failure.
 */
#include "viewer/crs/srs_info.h"

#include "platform/system/handles.h"

#include <QFile>
#include <QString>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_spatialref.h>

#include <memory>
#include <mutex>

namespace {

// A ".prj" is a few hundred bytes; anything past this is not one.
constexpr qint64 kMaxTextSize = 1 << 20;

// Silences GDAL's error output for one scope. GDAL keeps its handlers on a stack, so each push
// needs exactly one pop; a copied object would pop twice, hence the deleted copies.
class QuietGdalErrors {
public:
    QuietGdalErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdalErrors() { CPLPopErrorHandler(); }
    QuietGdalErrors(const QuietGdalErrors&) = delete;
    QuietGdalErrors& operator=(const QuietGdalErrors&) = delete;
};

bool FromDataset(const std::string& path, OGRSpatialReference* srs)
{
    static std::once_flag registered;
    // Drivers must be registered before the first open, and once per process is enough.
    std::call_once(registered, [] { GDALAllRegister(); });
    platform::GdalDatasetKeeper dataset(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!dataset)
        return false;
    OGRSpatialReferenceH found = GDALGetSpatialRef(dataset.get());
    // Vector formats often keep the system on the layer instead of the data set; the first layer
    // then speaks for the whole file.
    if (!found && GDALDatasetGetLayerCount(dataset.get()) > 0)
        found = OGR_L_GetSpatialRef(GDALDatasetGetLayer(dataset.get(), 0));
    // The reference found belongs to the data set, so the caller gets a copy that outlives it.
    if (!found)
        return false;
    *srs = *OGRSpatialReference::FromHandle(found);
    return true;
}

bool FromText(const std::string& path, OGRSpatialReference* srs)
{
    QFile file(QString::fromStdString(path));
    // The size is checked before reading, so a large file that GDAL could not open is not loaded
    // into memory; exactly 1048576 bytes still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxTextSize)
        return false;
    const QByteArray text = file.readAll().trimmed();
    if (text.isEmpty())
        return false;
    // The text itself is the definition: it may not name a file or an address to fetch.
    const char* const options[] = {"ALLOW_NETWORK_ACCESS=NO", "ALLOW_FILE_ACCESS=NO", nullptr};
    return srs->SetFromUserInput(text.constData(), options) == OGRERR_NONE;
}

bool SpatialReferenceOf(const std::string& path, OGRSpatialReference* srs)
{
    if (path.empty() || !QFile::exists(QString::fromStdString(path)))
        return false;
    const QuietGdalErrors quiet;
    // The order matters: the text reading is tried only when the data set cannot be opened or has
    // no system.
    return FromDataset(path, srs) || FromText(path, srs);
}

// GDAL's export functions allocate the text and leave it to the caller to free with CPLFree. A
// null text becomes an empty string.
std::string TakeText(char* text)
{
    std::string result = text ? text : "";
    CPLFree(text);
    return result;
}

} // namespace

bool SrsInfoProj4(const std::string& path, std::string* proj4)
{
    OGRSpatialReference srs;
    if (!SpatialReferenceOf(path, &srs))
        return false;
    // The silence inside SpatialReferenceOf ended with its return, so the export needs its own.
    const QuietGdalErrors quiet;
    char* text = nullptr;
    const OGRErr err = srs.exportToProj4(&text);
    const std::string result = TakeText(text);
    if (err != OGRERR_NONE || result.empty())
        return false;
    *proj4 = result;
    return true;
}

bool SrsInfoWktEsri(const std::string& path, std::string* wkt)
{
    OGRSpatialReference srs;
    if (!SpatialReferenceOf(path, &srs))
        return false;
    const QuietGdalErrors quiet;
    const char* const options[] = {"FORMAT=WKT1_ESRI", "MULTILINE=NO", nullptr};
    char* text = nullptr;
    const OGRErr err = srs.exportToWkt(&text, options);
    const std::string result = TakeText(text);
    if (err != OGRERR_NONE || result.empty())
        return false;
    *wkt = result;
    return true;
}

/*
 * Writes the small text files beside a Shape set and makes the coordinate text for one of them.
 * The three writers pick the target name through ShapeSiblingPath, so an existing file keeps its
 * letter case, and pass the bytes to SaveWhole. EsriWktOf builds a spatial reference and leaves
 * its export to EsriWktText, whose result suits WriteProjectionFile.
 */
#include "platform/formats/shape_side_files.h"

#include "platform/formats/shape_index.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

bool SaveWhole(const std::string& path, const QByteArray& bytes)
{
    // Without a successful commit the destructor drops the temporary file, so a short write leaves
    // the old file untouched.
    QSaveFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

bool WriteCodePageFile(const std::string& setPath, const char* codePage)
{
    return SaveWhole(ShapeSiblingPath(setPath, "cpg", SiblingCase::Lower), QByteArray(codePage));
}

bool CopyCodePageFile(const std::string& sourceSetPath, const std::string& targetSetPath)
{
    const std::vector<std::string> found = FindShapeSiblings(sourceSetPath, "cpg");
    const std::string target = ShapeSiblingPath(targetSetPath, "cpg", SiblingCase::Lower);
    if (found.empty()) {
        std::error_code error;
        // The existence test comes first because remove returns false for an absent file, which
        // here counts as success.
        return !fs::exists(target, error) || fs::remove(target, error);
    }
    QFile source(QString::fromStdString(found.front()));
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    // readAll reports no failure itself; unchecked, a broken read would be saved as a cut copy.
    return source.error() == QFileDevice::NoError && SaveWhole(target, bytes);
}

bool WriteProjectionFile(const std::string& shapePath, const std::string& wkt)
{
    return SaveWhole(ShapeSiblingPath(shapePath, "prj", SiblingCase::Lower),
                     QByteArray::fromStdString(wkt));
}

std::string EsriWktOf(int epsg, const std::string& projDefinition)
{
    const SpatialReferenceKeeper srs(OSRNewSpatialReference(nullptr));
    if (!srs)
        return {};
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    // A positive code wins even when a definition is given: 4326 with "+proj=utm" imports 4326.
    const OGRErr read = epsg > 0 ? OSRImportFromEPSG(srs.get(), epsg)
        : projDefinition.empty()  ? OGRERR_FAILURE
                                  : OSRImportFromProj4(srs.get(), projDefinition.c_str());
    return read == OGRERR_NONE ? EsriWktText(srs.get()) : std::string();
}

std::string EsriWktText(OGRSpatialReferenceH srs)
{
    std::string wkt;
    char* text = nullptr;
    const char* const options[] = {"FORMAT=WKT1_ESRI", nullptr};
    if (OSRExportToWktEx(srs, &text, options) == OGRERR_NONE && text)
        wkt = text;
    // GDAL allocates the text, so it is freed here on failure too; null is allowed.
    CPLFree(text);
    return wkt;
}

} // namespace platform

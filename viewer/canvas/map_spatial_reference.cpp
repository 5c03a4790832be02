/*
 * Builds GDAL spatial references from an EPSG code or a PROJ text, and describes them as a label
 * or as ESRI WKT. MapSpatialReference hands ownership to its caller; the other two only borrow the
 * handle and accept null.
 */
#include "viewer/canvas/map_spatial_reference.h"

#include "platform/formats/shape_side_files.h"
#include "viewer/canvas/stretched_tiff.h"

platform::SpatialReferenceKeeper MapSpatialReference(int epsg, const std::string& proj4)
{
    platform::SpatialReferenceKeeper srs;
    bool made = false;
    {
        const QuietGdal quiet;
        srs.reset(OSRNewSpatialReference(nullptr));
        if (srs && epsg > 0 && epsg != 1901)
            made = OSRImportFromEPSG(srs.get(), epsg) == OGRERR_NONE;
        // The PROJ text is used also when the import of a given code fails.
        if (srs && !made && !proj4.empty())
            made = OSRImportFromProj4(srs.get(), proj4.c_str()) == OGRERR_NONE;
    }
    if (!made)
        return {};
    // Without this, GDAL 3 would take EPSG:4326 coordinates latitude first.
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

std::string SpatialReferenceLabel(OGRSpatialReferenceH srs)
{
    if (!srs)
        return "（座標系なし）";
    const char* name = OSRGetName(srs);
    const char* authority = OSRGetAuthorityName(srs, nullptr);
    const char* code = OSRGetAuthorityCode(srs, nullptr);
    std::string label;
    if (authority && code)
        label = std::string(authority) + ":" + code;
    if (name && *name)
        label += (label.empty() ? "" : " ") + std::string(name);
    return label.empty() ? "（名前のない座標系）" : label;
}

std::string PrjText(OGRSpatialReferenceH srs)
{
    if (!srs)
        return {};
    const QuietGdal quiet;
    return platform::EsriWktText(srs);
}

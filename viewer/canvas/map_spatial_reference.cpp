#include "viewer/canvas/map_spatial_reference.h"

#include <cpl_conv.h>
#include <cpl_error.h>

namespace {

std::string TakeText(char* text)
{
    std::string kept = text ? text : "";
    CPLFree(text);
    return kept;
}

} // namespace

platform::SpatialReferenceKeeper MapSpatialReference(int epsg, const std::string& proj4)
{
    CPLPushErrorHandler(CPLQuietErrorHandler);
    platform::SpatialReferenceKeeper srs(OSRNewSpatialReference(nullptr));
    bool made = false;
    if (srs && epsg > 0 && epsg != 1901)
        made = OSRImportFromEPSG(srs.get(), epsg) == OGRERR_NONE;
    if (srs && !made && !proj4.empty())
        made = OSRImportFromProj4(srs.get(), proj4.c_str()) == OGRERR_NONE;
    CPLPopErrorHandler();
    if (!made)
        return {};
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
    char* wkt = nullptr;
    const char* const options[] = {"FORMAT=WKT1_ESRI", nullptr};
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const OGRErr result = OSRExportToWktEx(srs, &wkt, options);
    CPLPopErrorHandler();
    std::string text = TakeText(wkt);
    return result == OGRERR_NONE ? text : std::string();
}

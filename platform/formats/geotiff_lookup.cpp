/*
 * Turns EPSG codes into small records by asking libgeotiff, with one PROJ context shared by all
 * the look-ups. Each look-up collects the answer in locals and fills the caller's record only once
 * the library call has succeeded. The codes in one record feed the next look-up: a projected
 * system names its geographic system, that one names a datum, and the datum names an ellipsoid.
 */
#include "platform/formats/geotiff_lookup.h"

#include <geo_normalize.h>

namespace {

// libgeotiff hands names out in memory of its own.
std::string TakeName(char* name)
{
    // The text must be copied before the library's buffer is released; a null name becomes an
    // empty string.
    std::string text = name ? name : "";
    if (name)
        GTIFFreeMemory(name);
    return text;
}

} // namespace

GeoTiffLookup::GeoTiffLookup()
    : context_(proj_context_create())
{
    proj_log_level(context_.get(), PJ_LOG_NONE);
}

// For code 32654 the record's gcs is 4326; Gcs then gives datum 6326, and Datum gives ellipsoid
// 7030.
bool GeoTiffLookup::Pcs(int code, PcsInfo* info)
{
    char* name = nullptr;
    short projOp = 0, uomLength = 0, gcs = 0;
    if (!GTIFGetPCSInfoEx(context_.get(), code, &name, &projOp, &uomLength, &gcs))
        return false;
    *info = {TakeName(name), projOp, uomLength, gcs};
    return true;
}

bool GeoTiffLookup::Gcs(int code, GcsInfo* info)
{
    char* name = nullptr;
    short datum = 0, pm = 0, uomAngle = 0;
    if (!GTIFGetGCSInfoEx(context_.get(), code, &name, &datum, &pm, &uomAngle))
        return false;
    *info = {TakeName(name), datum, pm, uomAngle};
    return true;
}

bool GeoTiffLookup::Datum(int code, DatumInfo* info)
{
    char* name = nullptr;
    short ellipsoid = 0;
    if (!GTIFGetDatumInfoEx(context_.get(), code, &name, &ellipsoid))
        return false;
    *info = {TakeName(name), ellipsoid};
    return true;
}

bool GeoTiffLookup::Ellipsoid(int code, EllipsoidInfo* info)
{
    char* name = nullptr;
    double a = 0.0, b = 0.0;
    if (!GTIFGetEllipsoidInfoEx(context_.get(), code, &name, &a, &b))
        return false;
    *info = {TakeName(name), a, b};
    return true;
}

bool GeoTiffLookup::PrimeMeridian(int code, PrimeMeridianInfo* info)
{
    char* name = nullptr;
    double longitude = 0.0;
    if (!GTIFGetPMInfoEx(context_.get(), code, &name, &longitude))
        return false;
    *info = {TakeName(name), longitude};
    return true;
}

bool GeoTiffLookup::UomAngle(int code, UnitInfo* info)
{
    char* name = nullptr;
    double degrees = 0.0;
    if (!GTIFGetUOMAngleInfoEx(context_.get(), code, &name, &degrees))
        return false;
    *info = {TakeName(name), degrees};
    return true;
}

// The size is the factor that turns a value in this unit into metres: 9002, the foot, gives
// 0.3048.
bool GeoTiffLookup::UomLength(int code, UnitInfo* info)
{
    char* name = nullptr;
    double metres = 0.0;
    if (!GTIFGetUOMLengthInfoEx(context_.get(), code, &name, &metres))
        return false;
    *info = {TakeName(name), metres};
    return true;
}

bool GeoTiffLookup::ProjOp(int code, ProjOpInfo* info)
{
    char* name = nullptr;
    short method = 0;
    double params[7] = {};
    // The library writes all seven slots through this pointer, so the array must not be shorter.
    if (!GTIFGetProjTRFInfoEx(context_.get(), code, &name, &method, params))
        return false;
    info->name = TakeName(name);
    info->method = method;
    for (int i = 0; i < 7; ++i)
        info->params[i] = params[i];
    return true;
}

#pragma once
// EPSG look-ups of libgeotiff (projected and geographic systems, datums,
// ellipsoids, prime meridians, units, projection operations), answered from
// PROJ's database through one PROJ context that lives as long as this object.
// Each look-up answers false and leaves its output alone for a code the
// database does not hold (user-defined 32767 and 0 among them).
// User-interface thread only; one object per caller.

#include "platform/system/handles.h"

#include <array>
#include <string>

struct PcsInfo {
    std::string name;
    int projOp = 0;    // projection operation code
    int uomLength = 0; // linear unit
    int gcs = 0;       // base geographic system
};

struct GcsInfo {
    std::string name;
    int datum = 0;
    int pm = 0;
    int uomAngle = 0;
};

struct DatumInfo {
    std::string name;
    int ellipsoid = 0;
};

struct EllipsoidInfo {
    std::string name;
    double semiMajor = 0.0;
    double semiMinor = 0.0;
};

struct PrimeMeridianInfo {
    std::string name;
    double longToGreenwich = 0.0; // degrees
};

struct UnitInfo {
    std::string name;
    double size = 0.0; // degrees for angles, metres for lengths
};

// A projection operation: its method and the seven parameters in the slot
// order of its transformation (see geotiff_tables.h), in degrees and metres,
// with the library's defaults for parameters the operation does not give.
struct ProjOpInfo {
    std::string name;
    int method = 0;
    std::array<double, 7> params{};
};

class GeoTiffLookup {
public:
    GeoTiffLookup();

    bool Pcs(int code, PcsInfo* info);
    bool Gcs(int code, GcsInfo* info);
    bool Datum(int code, DatumInfo* info);
    bool Ellipsoid(int code, EllipsoidInfo* info);
    bool PrimeMeridian(int code, PrimeMeridianInfo* info);
    bool UomAngle(int code, UnitInfo* info);
    bool UomLength(int code, UnitInfo* info);
    bool ProjOp(int code, ProjOpInfo* info);

    PJ_CONTEXT* Context() const { return context_.get(); }

private:
    platform::ProjContextKeeper context_;
};

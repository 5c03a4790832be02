#pragma once
// The geometry engine of the GEOS tools: shapelib records to GEOS geometries
// and back, repair and simplification of results, and the working tolerance
// of a Shape file. Each job owns one GeosSession (one reentrant GEOS context)
// and passes its handle to every call here; nothing here is global.
//
// GEOS errors never end the program. The session's error handler records
// GEOS's message together with the job's GeosErrorContext (files, shape
// number, stage); the failing GEOS call returns null (or 2 for a predicate)
// and the caller, which compares ErrorCount() before and after a record,
// skips that record and counts it. Notices go to standard output as
// "NOTICE: <message>" lines.

#include "platform/system/handles.h"

#include <string>
#include <vector>

namespace toolcommon {

// What the error handler reports with each message. A job resets it when it
// starts (paths empty, no handles, shape number -1); the stage keeps its
// last value. Stages: -1 when an operation registers its files, then 0 to 3
// as one geometry goes through overlay, repair, next step and writing.
struct GeosErrorContext {
    std::string sourcePath;
    std::string secondPath;
    SHPHandle shape = nullptr; // open output, informational only
    DBFHandle table = nullptr;
    int shapeNumber = -1;
    int stage = 0;

    void ResetForJob();
};

// One GEOS error as recorded: GEOS's message and the context at that moment.
struct GeosErrorRecord {
    std::string message;
    std::string sourcePath;
    std::string secondPath;
    int shapeNumber = -1;
    int stage = -1;
};

class GeosSession {
public:
    GeosSession();
    GeosSession(const GeosSession&) = delete;
    GeosSession& operator=(const GeosSession&) = delete;

    GEOSContextHandle_t Handle() const { return context_.get(); }
    GeosErrorContext& Context() { return errorContext_; }

    // Errors recorded since the session began or was last cleared.
    int ErrorCount() const { return errorCount_; }
    void ClearErrors()
    {
        errorCount_ = 0;
        firstErrors_.clear();
    }
    // The first few of them (kKeptErrors), in order.
    const std::vector<GeosErrorRecord>& FirstErrors() const { return firstErrors_; }
    static constexpr std::size_t kKeptErrors = 5;

    platform::GeosGeometryKeeper Keep(GEOSGeometry* geometry) const
    {
        return platform::KeepGeometry(context_.get(), geometry);
    }

private:
    static void GeosNoticeHandler(const char* message, void* session);
    static void GeosErrorHandler(const char* message, void* session);

    platform::GeosContextKeeper context_;
    GeosErrorContext errorContext_;
    int errorCount_ = 0;
    std::vector<GeosErrorRecord> firstErrors_;
};

using GeosGeometryKeeper = platform::GeosGeometryKeeper;

// Builders: Z and M of the record are never read; every sequence is 2-D.
// Points: one vertex gives a Point, any other count a MultiPoint (none: empty).
GeosGeometryKeeper BuildGeosPoints(GEOSContextHandle_t context, const SHPObject& record);
// Lines: one part gives a LineString, any other count a MultiLineString.
GeosGeometryKeeper BuildGeosLines(GEOSContextHandle_t context, const SHPObject& record);
// Polygons, rings taken as stored (no closing vertex added). One part: a
// Polygon whatever its orientation, or none when GEOS refuses the ring.
// Several parts: rings within +-1e-7 of zero doubled area are dropped; with
// exactly one shell it takes every hole, wherever they stand; otherwise each
// shell takes the holes that follow it, holes before the first shell are
// dropped, and the result is a MultiPolygon (empty without shells). None
// when GEOS refuses a ring (the session has recorded why).
GeosGeometryKeeper BuildGeosPolygons(GEOSContextHandle_t context, const SHPObject& record);
// The builder of a Shape type (SHPT_POINT, SHPT_ARC, SHPT_POLYGON); none for
// any other type.
GeosGeometryKeeper BuildGeosShape(GEOSContextHandle_t context, const SHPObject& record, int shapeType);

// Of the vertices [start, end): 1 clockwise (a shell in Shape files), -1
// counter-clockwise (a hole), 0 when fewer than three or the doubled signed
// area lies within +-1e-7 (absolute, in square file units).
int RingOrientation(const SHPObject& record, int start, int end);

// Writers append one record per member to the open Shape file and return the
// number of records written. Empty members are not written. Polygons are
// rewound into the Shape file's ring order.
int WriteGeosPoints(GEOSContextHandle_t context, SHPHandle shape, const GEOSGeometry* geometry);
int WriteGeosLines(GEOSContextHandle_t context, SHPHandle shape, const GEOSGeometry* geometry);
int WriteGeosPolygons(GEOSContextHandle_t context, SHPHandle shape, const GEOSGeometry* geometry);
// Writes the members of the geometry whose kind matches the file's shape
// type, looking into collections, and skips the rest (the lines where two
// polygons only touch, for instance), so a file keeps one shape type. The
// caller writes one table record per record counted in the result.
int WriteGeosGeometry(GEOSContextHandle_t context, SHPHandle shape, const GEOSGeometry* geometry);

// Modes: negative returns the geometry as given; 0 and more replace an
// invalid geometry by its zero-width buffer (none when that is still
// invalid); above 0 also Douglas-Peucker simplification by `tolerance`;
// above 1 then topology-preserving simplification by the same tolerance.
enum RepairMode : int { kRepairOnly = 0, kRepairSimplify = 1, kRepairSimplifyPreserve = 2 };
GeosGeometryKeeper RepairAndSimplify(GEOSContextHandle_t context, GeosGeometryKeeper geometry, double tolerance,
                                     int mode);

// 1e-6 when the extent lies within longitude/latitude bounds (X in
// [-180, 180], Y in [-90, 90]), 0.01 otherwise.
double WorkingTolerance(double xMin, double yMin, double xMax, double yMax);

} // namespace toolcommon

/*
 * Turns shapelib records into GEOS geometries, repairs or simplifies geometries, and appends them
 * to a Shape file as new records. A session owns the GEOS context whose handle goes to the
 * builders and writers; an error raised under that handle reaches the session's handler, which
 * stores it with the job's context as it stands then, so the job must fill that context before it
 * calls. Builders cut the vertex arrays into part ranges, copy each into a sequence and assemble
 * the pieces as raw pointers, which gain an owner only at the return. Writers descend through
 * nested members and add up the records appended.
 */
#include "tools/common/geos_exchange.h"

#include <cstdio>
#include <utility>

namespace toolcommon {

// Forgets the two handles without closing them. The session's error count and kept errors are not
// touched; ClearErrors() resets those.
void GeosErrorContext::ResetForJob()
{
    sourcePath.clear();
    secondPath.clear();
    shape = nullptr;
    table = nullptr;
    shapeNumber = -1;
}

GeosSession::GeosSession() : context_(GEOS_init_r())
{
    // The context keeps this address as the handlers' user data, so the session must stay where it
    // was built for as long as the context is used.
    GEOSContext_setNoticeMessageHandler_r(context_.get(), &GeosSession::GeosNoticeHandler, this);
    GEOSContext_setErrorMessageHandler_r(context_.get(), &GeosSession::GeosErrorHandler, this);
}

void GeosSession::GeosNoticeHandler(const char* message, void*)
{
    std::printf("NOTICE: %s\n", message ? message : "");
    // Flushed for each notice so that the line appears at once even when standard output is a pipe
    // or a file.
    std::fflush(stdout);
}

void GeosSession::GeosErrorHandler(const char* message, void* userData)
{
    auto* session = static_cast<GeosSession*>(userData);
    // Every error raises the count, but only the first kKeptErrors are stored. A seventh error
    // therefore gives a count of 7 with 5 records, and comparing counts around a record still
    // notices it.
    ++session->errorCount_;
    if (session->firstErrors_.size() < kKeptErrors) {
        const GeosErrorContext& c = session->errorContext_;
        session->firstErrors_.push_back({message ? message : "", c.sourcePath, c.secondPath, c.shapeNumber, c.stage});
    }
}

namespace {

struct Range {
    int start;
    int end;
};

// Half-open vertex ranges, one per part. A part ends where the next begins and the last ends at
// the vertex count: starts 0 and 5 with 9 vertices give [0, 5) and [5, 9). A single part takes all
// vertices without reading its stored start, and a record without parts gives an empty list.
std::vector<Range> PartRanges(const SHPObject& record)
{
    std::vector<Range> ranges;
    if (record.nParts == 1) {
        ranges.push_back({0, record.nVertices});
        return ranges;
    }
    for (int i = 0; i < record.nParts; ++i) {
        const int end = i + 1 < record.nParts ? record.panPartStart[i + 1] : record.nVertices;
        ranges.push_back({record.panPartStart[i], end});
    }
    return ranges;
}

GEOSCoordSequence* MakeSequence(GEOSContextHandle_t context, const SHPObject& record, Range range)
{
    // A range that ends at or before its start becomes an empty sequence, since a negative size
    // would turn into a huge unsigned count.
    const int size = range.end > range.start ? range.end - range.start : 0;
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, static_cast<unsigned>(size), 2);
    if (!sequence)
        return nullptr;
    for (int i = 0; i < size; ++i)
        GEOSCoordSeq_setXY_r(context, sequence, static_cast<unsigned>(i), record.padfX[range.start + i],
                             record.padfY[range.start + i]);
    return sequence;
}

// The ring takes over the sequence. GEOS refuses a ring whose last vertex differs from its first,
// and the result is then null.
GEOSGeometry* MakeRing(GEOSContextHandle_t context, const SHPObject& record, Range range)
{
    GEOSCoordSequence* sequence = MakeSequence(context, record, range);
    return sequence ? GEOSGeom_createLinearRing_r(context, sequence) : nullptr;
}

void DestroyAll(GEOSContextHandle_t context, std::vector<GEOSGeometry*>& geometries)
{
    for (GEOSGeometry* g : geometries)
        GEOSGeom_destroy_r(context, g);
    geometries.clear();
}

// Takes over the members; none (and every member released) when GEOS refuses.
GEOSGeometry* MakeCollection(GEOSContextHandle_t context, int kind, std::vector<GEOSGeometry*>& members)
{
    GEOSGeometry* collection =
        GEOSGeom_createCollection_r(context, kind, members.data(), static_cast<unsigned>(members.size()));
    if (!collection)
        DestroyAll(context, members);
    // The members now belong to the collection; emptying the list keeps the caller from destroying
    // them a second time.
    members.clear();
    return collection;
}

// Takes over the shell and the holes.
GEOSGeometry* MakePolygon(GEOSContextHandle_t context, GEOSGeometry* shell, std::vector<GEOSGeometry*>& holes)
{
    GEOSGeometry* polygon = GEOSGeom_createPolygon_r(context, shell, holes.data(), static_cast<unsigned>(holes.size()));
    if (!polygon) {
        GEOSGeom_destroy_r(context, shell);
        DestroyAll(context, holes);
    }
    // BuildGeosPolygons reuses one vector for successive shells and relies on finding it empty
    // after each polygon.
    holes.clear();
    return polygon;
}

struct Coordinates {
    std::vector<double> x;
    std::vector<double> y;
};

// Adds to what `out` already holds, which lets WriteGeosPolygons lay several rings end to end in
// one pair of arrays. A null or unreadable sequence adds nothing.
void AppendSequence(GEOSContextHandle_t context, const GEOSCoordSequence* sequence, Coordinates& out)
{
    unsigned size = 0;
    if (!sequence || !GEOSCoordSeq_getSize_r(context, sequence, &size))
        return;
    for (unsigned i = 0; i < size; ++i) {
        double x = 0.0;
        double y = 0.0;
        GEOSCoordSeq_getXY_r(context, sequence, i, &x, &y);
        out.x.push_back(x);
        out.y.push_back(y);
    }
}

// Takes over the object and destroys it whether or not the write succeeds. The index -1 makes
// shapelib append a new record, and the 0 or 1 returned is what the writers sum.
int AppendRecord(SHPHandle shape, SHPObject* object)
{
    if (!object)
        return 0;
    const int written = SHPWriteObject(shape, -1, object) >= 0 ? 1 : 0;
    SHPDestroyObject(object);
    return written;
}

// A simple geometry (or member) of the given kinds, or a collection of them.
template <typename WriteOne>
int WriteMembers(GEOSContextHandle_t context, const GEOSGeometry* geometry, WriteOne writeOne)
{
    if (!geometry)
        return 0;
    const int members = GEOSGetNumGeometries_r(context, geometry);
    if (members <= 0)
        return 0;
    // GEOS counts a simple geometry as one member and hands back the geometry itself, so the
    // recursion ends here. The emptiness test also skips a member when GEOS answers 2, its error
    // value.
    if (members == 1) {
        const GEOSGeometry* member = GEOSGetGeometryN_r(context, geometry, 0);
        if (!member || GEOSisEmpty_r(context, member) != 0)
            return 0;
        return writeOne(member);
    }
    int written = 0;
    // Each member goes through the same tests again, so a MultiPolygon of three with one empty
    // member yields two records when both writes succeed.
    for (int i = 0; i < members; ++i)
        written += WriteMembers(context, GEOSGetGeometryN_r(context, geometry, i), writeOne);
    return written;
}

int WriteSimpleLineOrPoint(GEOSContextHandle_t context, SHPHandle shape, const GEOSGeometry* member, int shapeType)
{
    Coordinates c;
    AppendSequence(context, GEOSGeom_getCoordSeq_r(context, member), c);
    if (c.x.empty())
        return 0;
    return AppendRecord(
        shape, SHPCreateSimpleObject(shapeType, static_cast<int>(c.x.size()), c.x.data(), c.y.data(), nullptr));
}

} // namespace

// All or nothing: if one vertex cannot become a point, those already made are destroyed and the
// result is null. Zero vertices skip the loop and give an empty MultiPoint.
GeosGeometryKeeper BuildGeosPoints(GEOSContextHandle_t context, const SHPObject& record)
{
    if (record.nVertices == 1) {
        GEOSCoordSequence* sequence = MakeSequence(context, record, {0, 1});
        return platform::KeepGeometry(context, sequence ? GEOSGeom_createPoint_r(context, sequence) : nullptr);
    }
    std::vector<GEOSGeometry*> points;
    for (int i = 0; i < record.nVertices; ++i) {
        GEOSCoordSequence* sequence = MakeSequence(context, record, {i, i + 1});
        GEOSGeometry* point = sequence ? GEOSGeom_createPoint_r(context, sequence) : nullptr;
        if (!point) {
            DestroyAll(context, points);
            return platform::KeepGeometry(context, nullptr);
        }
        points.push_back(point);
    }
    return platform::KeepGeometry(context, MakeCollection(context, GEOS_MULTIPOINT, points));
}

// One refused part fails the whole record, so a caller never receives a line with parts silently
// left out.
GeosGeometryKeeper BuildGeosLines(GEOSContextHandle_t context, const SHPObject& record)
{
    const std::vector<Range> ranges = PartRanges(record);
    if (record.nParts == 1) {
        GEOSCoordSequence* sequence = MakeSequence(context, record, ranges.front());
        return platform::KeepGeometry(context, sequence ? GEOSGeom_createLineString_r(context, sequence) : nullptr);
    }
    std::vector<GEOSGeometry*> lines;
    for (const Range& range : ranges) {
        GEOSCoordSequence* sequence = MakeSequence(context, record, range);
        GEOSGeometry* line = sequence ? GEOSGeom_createLineString_r(context, sequence) : nullptr;
        if (!line) {
            DestroyAll(context, lines);
            return platform::KeepGeometry(context, nullptr);
        }
        lines.push_back(line);
    }
    return platform::KeepGeometry(context, MakeCollection(context, GEOS_MULTILINESTRING, lines));
}

GeosGeometryKeeper BuildGeosPolygons(GEOSContextHandle_t context, const SHPObject& record)
{
    const std::vector<Range> ranges = PartRanges(record);
    // A lone ring skips the orientation test, so it becomes the shell even when stored
    // counter-clockwise or with almost no area.
    if (record.nParts == 1) {
        GEOSGeometry* shell = MakeRing(context, record, ranges.front());
        if (!shell)
            return platform::KeepGeometry(context, nullptr);
        std::vector<GEOSGeometry*> none;
        return platform::KeepGeometry(context, MakePolygon(context, shell, none));
    }

    struct Ring {
        int orientation;
        GEOSGeometry* ring;
    };
    std::vector<Ring> rings;
    int shells = 0;
    bool failed = false;
    for (const Range& range : ranges) {
        // The orientation is taken before GEOS sees the ring, so a sliver is dropped without
        // raising an error that would make the caller skip the record.
        const int orientation = RingOrientation(record, range.start, range.end);
        if (orientation == 0)
            continue;
        GEOSGeometry* ring = MakeRing(context, record, range);
        if (!ring) {
            failed = true;
            break;
        }
        rings.push_back({orientation, ring});
        if (orientation == 1)
            ++shells;
    }
    // No polygon owns these rings yet, so each has to be destroyed here.
    if (failed) {
        for (Ring& r : rings)
            GEOSGeom_destroy_r(context, r.ring);
        return platform::KeepGeometry(context, nullptr);
    }

    if (shells == 1) {
        GEOSGeometry* shell = nullptr;
        std::vector<GEOSGeometry*> holes;
        // Only the chosen side of the conditional runs, so the hole list grows for holes alone.
        // Both sides are references to a pointer, and the ring is stored through whichever was
        // picked.
        for (Ring& r : rings)
            (r.orientation == 1 ? shell : holes.emplace_back()) = r.ring;
        return platform::KeepGeometry(context, MakePolygon(context, shell, holes));
    }

    // Reached with no shell or with several. Orientations -1, 1, -1, 1 give two polygons: the
    // first hole is destroyed, the second ring takes the third as its hole, and the fourth stands
    // alone.
    std::vector<GEOSGeometry*> polygons;
    GEOSGeometry* shell = nullptr;
    std::vector<GEOSGeometry*> holes;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        if (rings[i].orientation == 1) {
            shell = rings[i].ring;
        } else if (shell) {
            holes.push_back(rings[i].ring);
        } else {
            GEOSGeom_destroy_r(context, rings[i].ring); // a hole before any shell
        }
        // Looks one ring ahead: a polygon is complete when the next ring is a shell or there is
        // none, as all holes of the current shell have then been collected.
        const bool closes = i + 1 == rings.size() || rings[i + 1].orientation == 1;
        if (closes && shell) {
            if (GEOSGeometry* polygon = MakePolygon(context, shell, holes)) {
                polygons.push_back(polygon);
            } else {
                // Rings after this one have not been handed to any polygon, so they are released
                // separately from the finished polygons.
                for (std::size_t j = i + 1; j < rings.size(); ++j)
                    GEOSGeom_destroy_r(context, rings[j].ring);
                DestroyAll(context, polygons);
                return platform::KeepGeometry(context, nullptr);
            }
            shell = nullptr;
        }
    }
    return platform::KeepGeometry(context, MakeCollection(context, GEOS_MULTIPOLYGON, polygons));
}

// Compares exact type codes, so the Z and M variants of these shape types get a null geometry too.
GeosGeometryKeeper BuildGeosShape(GEOSContextHandle_t context, const SHPObject& record, int shapeType)
{
    switch (shapeType) {
    case SHPT_POLYGON:
        return BuildGeosPolygons(context, record);
    case SHPT_ARC:
        return BuildGeosLines(context, record);
    case SHPT_POINT:
        return BuildGeosPoints(context, record);
    default:
        return platform::KeepGeometry(context, nullptr);
    }
}

// Sums the cross products of successive vertices, which is twice the signed area and negative for
// clockwise order. The square (0,0), (0,1), (1,1), (1,0) sums to -2 and returns 1.
int RingOrientation(const SHPObject& record, int start, int end)
{
    const int n = end - start;
    if (n < 3)
        return 0;
    double sum = 0.0;
    for (int i = start; i < end; ++i) {
        // Wraps within the part, not the record: in [4, 8) the vertex after 7 is 4 + (4 % 4) = 4.
        // For a ring stored closed, this last term is zero.
        const int j = start + ((i - start + 1) % n);
        sum += record.padfX[i] * record.padfY[j] - record.padfX[j] * record.padfY[i];
    }
    if (sum < -1e-7)
        return 1;
    if (sum > 1e-7)
        return -1;
    return 0;
}

int WriteGeosPoints(GEOSContextHandle_t context, SHPHandle shape, const GEOSGeometry* geometry)
{
    return WriteMembers(context, geometry, [&](const GEOSGeometry* member) {
        return WriteSimpleLineOrPoint(context, shape, member, SHPT_POINT);
    });
}

int WriteGeosLines(GEOSContextHandle_t context, SHPHandle shape, const GEOSGeometry* geometry)
{
    return WriteMembers(context, geometry, [&](const GEOSGeometry* member) {
        return WriteSimpleLineOrPoint(context, shape, member, SHPT_ARC);
    });
}

int WriteGeosPolygons(GEOSContextHandle_t context, SHPHandle shape, const GEOSGeometry* geometry)
{
    return WriteMembers(context, geometry, [&](const GEOSGeometry* polygon) {
        Coordinates c;
        std::vector<int> starts;
        starts.push_back(0);
        AppendSequence(context, GEOSGeom_getCoordSeq_r(context, GEOSGetExteriorRing_r(context, polygon)), c);
        const int holes = GEOSGetNumInteriorRings_r(context, polygon);
        for (int h = 0; h < holes; ++h) {
            // Taken before the hole is appended, so it is the index of the hole's first vertex: a
            // shell of 5 vertices and a hole of 4 give starts 0 and 5.
            starts.push_back(static_cast<int>(c.x.size()));
            AppendSequence(context, GEOSGeom_getCoordSeq_r(context, GEOSGetInteriorRingN_r(context, polygon, h)), c);
        }
        if (c.x.empty())
            return 0;
        const std::vector<int> types(starts.size(), SHPP_RING);
        SHPObject* object =
            starts.size() == 1
                ? SHPCreateSimpleObject(SHPT_POLYGON, static_cast<int>(c.x.size()), c.x.data(), c.y.data(), nullptr)
                : SHPCreateObject(SHPT_POLYGON, -1, static_cast<int>(starts.size()), starts.data(), types.data(),
                                  static_cast<int>(c.x.size()), c.x.data(), c.y.data(), nullptr, nullptr);
        if (!object)
            return 0;
        SHPComputeExtents(object);
        // GEOS does not promise the ring direction that Shape files use to tell shells from holes,
        // so the order is set before writing.
        SHPRewindObject(shape, object);
        return AppendRecord(shape, object);
    });
}

int WriteGeosGeometry(GEOSContextHandle_t context, SHPHandle shape, const GEOSGeometry* geometry)
{
    if (!geometry)
        return 0;
    // Plain type codes are compared below, so a file of a Z or M type matches no case and receives
    // nothing.
    int fileType = 0;
    SHPGetInfo(shape, nullptr, &fileType, nullptr, nullptr);
    switch (GEOSGeomTypeId_r(context, geometry)) {
    case GEOS_POLYGON:
    case GEOS_MULTIPOLYGON:
        return fileType == SHPT_POLYGON ? WriteGeosPolygons(context, shape, geometry) : 0;
    case GEOS_LINESTRING:
    case GEOS_MULTILINESTRING:
        return fileType == SHPT_ARC ? WriteGeosLines(context, shape, geometry) : 0;
    case GEOS_POINT:
    case GEOS_MULTIPOINT:
        return fileType == SHPT_POINT ? WriteGeosPoints(context, shape, geometry) : 0;
    // Calls itself for each member, so nested collections are searched too. A polygon and a line
    // going to a polygon file count 1 + 0 = 1.
    case GEOS_GEOMETRYCOLLECTION: {
        int written = 0;
        const int members = GEOSGetNumGeometries_r(context, geometry);
        for (int i = 0; i < members; ++i)
            written += WriteGeosGeometry(context, shape, GEOSGetGeometryN_r(context, geometry, i));
        return written;
    }
    default:
        return 0;
    }
}

GeosGeometryKeeper RepairAndSimplify(GEOSContextHandle_t context, GeosGeometryKeeper geometry, double tolerance,
                                     int mode)
{
    if (!geometry || mode < 0)
        return geometry;
    // GEOS answers 1 for valid, 0 for invalid and 2 for an error, so a failed check is treated as
    // invalid.
    if (GEOSisValid_r(context, geometry.get()) != 1) {
        // A buffer has only polygonal output: an invalid line comes back as an empty polygon,
        // which the writers skip.
        GeosGeometryKeeper buffered = platform::KeepGeometry(context, GEOSBuffer_r(context, geometry.get(), 0.0, 8));
        if (!buffered || GEOSisValid_r(context, buffered.get()) != 1)
            return platform::KeepGeometry(context, nullptr);
        geometry = std::move(buffered);
    }
    if (mode > 0)
        geometry = platform::KeepGeometry(context, GEOSSimplify_r(context, geometry.get(), tolerance));
    // Works on the already simplified geometry, so mode 2 applies both passes; the null test
    // covers a first pass that failed.
    if (mode > 1 && geometry)
        geometry = platform::KeepGeometry(context, GEOSTopologyPreserveSimplify_r(context, geometry.get(), tolerance));
    return geometry;
}

double WorkingTolerance(double xMin, double yMin, double xMax, double yMax)
{
    // Headers of world data carry rounding noise past the edges
    // (Xmax 180.00000000000006): that is still latitude and longitude.
    constexpr double kNoise = 1e-9;
    const auto within = [](double v, double limit) { return v >= -limit - kNoise && v <= limit + kNoise; };
    // All four bounds must fit. An extent of 139 to 140 by 35 to 36 gives 1e-6, while one X of
    // 500000 gives 0.01. A NaN fails every comparison and also gives 0.01.
    return within(xMin, 180.0) && within(xMax, 180.0) && within(yMin, 90.0) && within(yMax, 90.0) ? 1e-6 : 0.01;
}

} // namespace toolcommon

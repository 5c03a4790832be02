/*
 * Carries one point through a datum change, with a map projection before or after it where a job
 * mixes geographic and plane coordinates. TransformDatumVertex turns its callers' x/y order into
 * the latitude-first order of the shifts, and its helpers choose by datum pair between the shifts
 * with fallback and those on the grid alone. DatumPointTransform holds a job's settings and
 * answers a reverse request with the opposite mode and direction.
 */
#include "tools/conversion/datum_vertex.h"

#include "tools/conversion/datum_shift.h"
#include "tools/conversion/grid_shift.h"
#include "tools/conversion/plane_rectangular.h"

namespace conversion {

namespace {

// Latitude/longitude shift of the pair; outputs always written.
bool ShiftLatLon(DatumPair pair, bool forward, double lat, double lon, double& lat2, double& lon2)
{
    if (pair == DatumPair::TokyoJgd2000)
        return forward ? ShiftDatumForwardWithFallback(lat, lon, lat2, lon2)
                       : ShiftDatumInverseWithFallback(lat, lon, lat2, lon2);
    // The shifts without fallback leave their outputs untouched outside the grid, so the input
    // goes in first and such a point comes out unshifted.
    lat2 = lat;
    lon2 = lon;
    return forward ? ShiftDatumForward(lat, lon, lat2, lon2) : ShiftDatumInverse(lat, lon, lat2, lon2);
}

bool ShiftPlane(DatumPair pair, bool forward, double x, double y, int zone, double& x2, double& y2)
{
    // Prefilled for both pairs, since the fallback shifts also leave the outputs untouched for a
    // zone outside 1 to 19.
    x2 = x;
    y2 = y;
    if (pair == DatumPair::TokyoJgd2000)
        return forward ? ShiftPlaneForwardWithFallback(x, y, zone, x2, y2)
                       : ShiftPlaneInverseWithFallback(x, y, zone, x2, y2);
    return forward ? ShiftPlaneForward(x, y, zone, x2, y2) : ShiftPlaneInverse(x, y, zone, x2, y2);
}

// The ellipsoid of the side a point is on: Bessel only on the Tokyo side.
EllipsoidKind SideEllipsoid(DatumPair pair, bool sourceSide, bool forward)
{
    if (pair == DatumPair::Jgd2000Jgd2011)
        return EllipsoidKind::Grs80;
    // The source going forward and the target going back are on the Tokyo side: sourceSide false
    // with forward false compares equal, hence Bessel.
    const bool tokyoSide = sourceSide == forward;
    return tokyoSide ? EllipsoidKind::Bessel : EllipsoidKind::Grs80;
}

} // namespace

bool TransformDatumVertex(FileConversionMode mode, int direction, int zone, DatumPair pair, double& x,
                          double& y)
{
    const bool forward = direction >= 0;
    double a = 0, b = 0;
    bool grid = false;
    switch (mode) {
    case FileConversionMode::LatLonToLatLon:
        grid = ShiftLatLon(pair, forward, y, x, a, b);
        y = a;
        x = b;
        break;
    case FileConversionMode::PlaneToPlane:
        grid = ShiftPlane(pair, forward, y, x, zone, a, b);
        y = a;
        x = b;
        break;
    case FileConversionMode::LatLonToPlane: {
        // The shift comes first because the projection needs the target datum's angles and
        // ellipsoid; px is the northing and therefore goes to y.
        grid = ShiftLatLon(pair, forward, y, x, a, b);
        double px = 0, py = 0;
        if (LatLonToPlane(a, b, zone, SideEllipsoid(pair, false, forward), px, py)) {
            y = px;
            x = py;
        }
        break;
    }
    case FileConversionMode::PlaneToLatLon: {
        double lat = 0, lon = 0;
        if (!PlaneToLatLon(y, x, zone, SideEllipsoid(pair, true, forward), lat, lon))
            break;
        grid = ShiftLatLon(pair, forward, lat, lon, a, b);
        y = a;
        x = b;
        break;
    }
    }
    return grid;
}

void DatumPointTransform::TransformPoint(double& x, double& y, int direction)
{
    if (direction >= 0) {
        TransformDatumVertex(mode_, direction_, zone_, pair_, x, y);
        return;
    }
    // Undoing a job that wrote plane coordinates means reading them, so the mixed modes change
    // places: mode 3 with direction 1 runs as mode 4 with direction -1.
    FileConversionMode reverse = mode_;
    if (mode_ == FileConversionMode::LatLonToPlane)
        reverse = FileConversionMode::PlaneToLatLon;
    else if (mode_ == FileConversionMode::PlaneToLatLon)
        reverse = FileConversionMode::LatLonToPlane;
    TransformDatumVertex(reverse, -direction_, zone_, pair_, x, y);
}

bool DatumPointTransform::SourceIsGeographic() const
{
    return mode_ == FileConversionMode::LatLonToLatLon || mode_ == FileConversionMode::LatLonToPlane;
}

} // namespace conversion

#pragma once
// The classic projection calls (init from a definition string, forward,
// inverse, transform between two systems) offered over the current PROJ API,
// with the same definition strings and units: angles in radians, projected
// coordinates in the units of the definition, HUGE_VAL for a point that
// cannot be converted.
//
// Objects are cached: one per definition string and per thread, on one PROJ
// context per thread, and live until that thread ends. pj_init_plus therefore
// costs a lookup after the first call, and a handle must only be used on the
// thread that obtained it. Definitions that begin "+proj=longlat" (or its
// aliases latlong, lonlat, latlon) pass angles through unchanged in
// pj_fwd and pj_inv.

namespace platform {

struct projUV {
    double u = 0.0;
    double v = 0.0;
};
using projXY = projUV; // u = x (easting), v = y (northing)
using projLP = projUV; // u = longitude, v = latitude, radians

struct ClassicProjection;
using projPJ = ClassicProjection*;

// Null when PROJ cannot read the definition (also for null or empty text).
projPJ pj_init_plus(const char* definition);

// Does nothing: the thread's cache owns every object. Kept so that callers
// can release what they initialised, as with the classic calls.
void pj_free(projPJ projection);

// The projection alone, on the definition's own datum: shifts named by
// +towgs84, +nadgrids or +datum are left to pj_transform. Both return
// HUGE_VAL in u and v when the point cannot be converted or the handle is
// null.
projXY pj_fwd(projLP lp, projPJ projection);
projLP pj_inv(projXY xy, projPJ projection);

// True for a geographic definition (angles in, angles out).
bool pj_is_latlong(projPJ projection);

// Converts point_count points in place from src to dst, datum shifts
// included (+towgs84, +nadgrids, +datum). Geographic systems take and give
// radians. point_offset is the stride in doubles between points (0 counts
// as 1); z may be null (heights 0). Returns 0 when every point converted;
// otherwise a negative code, and the points that failed hold HUGE_VAL.
// Points that already hold HUGE_VAL are left as they are.
int pj_transform(projPJ src, projPJ dst, long point_count, int point_offset,
                 double* x, double* y, double* z);

} // namespace platform

#pragma once
// Datum shifts built on the grid (grid_shift.h) and the plane rectangular
// zones (plane_rectangular.h): the three-parameter shift between the Tokyo
// datum (Bessel) and JGD2000 (GRS80), which stands in where the grid has no
// value, and the plane-to-plane shifts within one zone.
//
// The "WithFallback" shifts serve the Tokyo/JGD2000 pair: they always write
// their outputs and return true when the grid produced them, false when the
// three-parameter shift did. The shifts without fallback serve every grid
// file and leave their outputs untouched when the grid has no value. Angles
// are decimal degrees, latitude first; plane coordinates X (northing) before
// Y (easting) in metres.

#include "tools/conversion/plane_rectangular.h"

namespace conversion {

// Angles in radians, lengths in metres.
void GeodeticToGeocentric(double phi, double lambda, double h, const Ellipsoid& ellipsoid,
                          double& x, double& y, double& z);
// Bowring's formula, one step. On the polar axis the outputs stay as they were.
void GeocentricToGeodetic(double x, double y, double z, const Ellipsoid& ellipsoid, double& phi,
                          double& lambda, double& h);

// Tokyo datum to JGD2000 and back by the translation -146.414, +507.337,
// +680.507 m; always true.
bool ThreeParameterShiftForward(double lat, double lon, double& lat2, double& lon2);
bool ThreeParameterShiftInverse(double lat, double lon, double& lat2, double& lon2);

bool ShiftDatumForwardWithFallback(double lat, double lon, double& lat2, double& lon2);
bool ShiftDatumInverseWithFallback(double lat, double lon, double& lat2, double& lon2);

// Tokyo-datum plane coordinates to JGD2000 ones of the same zone and back.
// False and outputs untouched for a zone outside 1 to 19; otherwise the
// outputs are written and the result says whether the grid had a value.
bool ShiftPlaneForwardWithFallback(double x, double y, int zone, double& x2, double& y2);
bool ShiftPlaneInverseWithFallback(double x, double y, int zone, double& x2, double& y2);

// Plane to plane through the grid alone, GRS80 on both sides (JGD2000 and
// JGD2011); false and outputs untouched when the grid has no value.
bool ShiftPlaneForward(double x, double y, int zone, double& x2, double& y2);
bool ShiftPlaneInverse(double x, double y, int zone, double& x2, double& y2);

} // namespace conversion

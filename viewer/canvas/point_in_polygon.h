#pragma once
// Whether a device point lies inside a polygon given by its device
// vertices, by the even-odd rule with a ray towards increasing x. The
// polygon is always closed (the first edge runs from the last vertex to the
// first), so a repeated first vertex only adds an edge of zero length.
// Points on an edge of smaller x or smaller y count as inside, on an edge of
// larger x or larger y as outside. The hit tests of the line layers call it
// with the five-point band around one screen segment.
//
// A count of 0 or less, or no vertices, is outside. No state.

#include "platform/system/win_types.h"

// 1 inside, 0 outside.
int PointInPolygon(int count, const POINT* vertices, POINT point);

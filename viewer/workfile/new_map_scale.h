#pragma once
// The shape rule of a new latitude/longitude map: a degree of longitude and
// a degree of latitude get the pixels their ground lengths ask for at the
// map's centre, so the map is not squashed. The new-map command and the
// bundled sample map both take their pixels per unit from it.

// Ground length of a small step east over that of the same step north at
// (lon, lat), on the ellipsoid of semi-major axis `a` and inverse
// flattening `invf`; 1 where either length vanishes. A new map's
// PixelsPerUnitY is its PixelsPerUnitX divided by this.
double NewMapUnitRatio(double lon, double lat, double a, double invf);

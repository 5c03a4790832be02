#pragma once
// The corners of a GeoTIFF picture in its model coordinates, as independent
// readers give them: the outer edges of the corner pixels. A point-sampled
// raster (GTRasterTypeGeoKey PixelIsPoint) ties its model points to pixel
// centres, so its edges lie half a pixel further out than the tie points
// say. Without georeferencing the corners stay pixel positions. False when
// libgeotiff could not convert a corner.

#include <geotiffio.h>

bool GeoTiffImageCorners(GTIF* gtif, double width, double height, double* left, double* top, double* right,
                         double* bottom);

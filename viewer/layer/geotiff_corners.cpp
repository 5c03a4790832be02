/*
 * Converts two opposite corners of a GeoTIFF picture from pixel to model coordinates, allowing for
 * the raster type.
 */
#include "viewer/layer/geotiff_corners.h"

#include <geokeys.h>

bool GeoTiffImageCorners(GTIF* gtif, double width, double height, double* left, double* top, double* right,
                         double* bottom)
{
    // Stays in force when the file has no such key.
    unsigned short rasterType = RasterPixelIsArea;
    GTIFKeyGetSHORT(gtif, GTRasterTypeGeoKey, &rasterType, 0, 1);
    // For a width of 100, a point raster converts columns -0.5 and 99.5, an area raster 0 and 100.
    const double shift = rasterType == RasterPixelIsPoint ? -0.5 : 0.0;
    double x0 = shift;
    double y0 = shift;
    double x1 = width + shift;
    double y1 = height + shift;
    // Kept as separate statements so that a failed first corner does not skip the second.
    const bool first = GTIFImageToPCS(gtif, &x0, &y0);
    const bool second = GTIFImageToPCS(gtif, &x1, &y1);
    *left = x0;
    *top = y0;
    *right = x1;
    *bottom = y1;
    return first && second;
}

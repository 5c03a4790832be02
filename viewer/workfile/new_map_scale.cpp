/*
 * Measures two ground lengths centred on the point, each 0.2 degrees across, and divides the
 * east-west one by the north-south one.
 */
#include "viewer/workfile/new_map_scale.h"

#include "viewer/canvas/geodesy.h"

double NewMapUnitRatio(double lon, double lat, double a, double invf)
{
    double eastWest = 0.0;
    double northSouth = 0.0;
    HubenyDistance(lat, lon + 0.1, lat, lon - 0.1, a, invf, &eastWest);
    HubenyDistance(lat + 0.1, lon, lat - 0.1, lon, a, invf, &northSouth);
    if (eastWest > 0 && northSouth > 0)
        return eastWest / northSouth;
    return 1.0;
}

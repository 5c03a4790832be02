/*
 * Clips a view's rectangle, converted to longitude and latitude, to a layer's extent.
 */
#include "viewer/tiles/mesh_walk.h"

#include "viewer/canvas/draw_ctrl.h"

#include <algorithm>

namespace tiles {

bool ViewWithinExtent(CDrawCtrl& view, double west, double north, double east, double south, double* left,
                      double* top, double* right, double* bottom)
{
    view.GetWorldRect(left, top, right, bottom);
    view.WorldToLonLat(left, top);
    view.WorldToLonLat(right, bottom);
    // A view that merely touches the extent passes and may have no width. On false the outputs
    // hold the unclipped view.
    if (*right < west || *left > east || *top < south || *bottom > north)
        return false;
    *left = std::max(*left, west);
    *right = std::min(*right, east);
    *top = std::min(*top, north);
    *bottom = std::max(*bottom, south);
    return true;
}

} // namespace tiles

#pragma once
// The walk that lists the meshes over an area: rows from the south-west
// mesh northward, each row eastward. The visitor makes the (column, row)th
// mesh, both counted from 0, the layer's current one; a row ends with the
// first mesh whose MeshRight reaches `right`, the walk with the first row
// whose MeshTop reaches `top`. At least one mesh is visited.

#include "viewer/layer/image_obj.h"

class CDrawCtrl;

namespace tiles {

// The view's corners in longitude and latitude, cut to the layer's extent
// so that a view zoomed far out walks only the meshes that can exist; false
// when the view lies wholly outside the extent.
bool ViewWithinExtent(CDrawCtrl& view, double west, double north, double east, double south, double* left,
                      double* top, double* right, double* bottom);

struct MeshWalk {
    int columns = 0; // of the last row
    int rows = 0;
    int count = 0;

    // Hands the counts to optional out-parameters; the number of meshes.
    int Report(int* columnsOut, int* rowsOut) const
    {
        if (columnsOut)
            *columnsOut = columns;
        if (rowsOut)
            *rowsOut = rows;
        return count;
    }
};

template <typename Visit>
MeshWalk WalkMeshes(const CImageObj& layer, double right, double top, Visit&& visit)
{
    MeshWalk walk;
    do {
        ++walk.rows;
        walk.columns = 0;
        do {
            visit(walk.columns, walk.rows - 1);
            ++walk.columns;
            ++walk.count;
        } while (right > layer.MeshRight);
    } while (top > layer.MeshTop);
    return walk;
}

} // namespace tiles

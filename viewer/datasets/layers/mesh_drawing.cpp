/*
 * Passes the rectangle and file to the view whether or not the file was found, since
 * ClearImageArea whitens the area SetImage has just set.
 */
#include "viewer/datasets/layers/mesh_drawing.h"

#include "viewer/canvas/draw_ctrl.h"
#include "viewer/layer/image_obj.h"

bool DrawCurrentMesh(CImageObj& layer, CDrawCtrl& view, bool found)
{
    view.SetImage(layer.CurrentFile.c_str(), layer.MeshLeft, layer.MeshTop, layer.MeshRight, layer.MeshBottom,
                  layer.ZoomLevel);
    if (!found) {
        view.ClearImageArea();
        return false;
    }
    view.DrawImage();
    layer.FileName = layer.CurrentFile;
    ++layer.DrawnCount;
    return true;
}

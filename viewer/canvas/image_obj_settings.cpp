// Display settings of the raster and background layers.
#include "viewer/canvas/image_obj.h"

#include "viewer/canvas/layer_setup_attitube.h"

BOOL CImageObj::EditDisplaySettings()
{
    return RunLayerSetup(LayerKind == 99 ? SavePath : FileName, &MinObjectSize, &MinMeshPixels, 0);
}

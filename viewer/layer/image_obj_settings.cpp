// Display settings of the raster and background layers.
#include "viewer/layer/image_obj.h"

#include "viewer/layer/layer_setup_settings.h"

BOOL CImageObj::EditDisplaySettings()
{
    return RunLayerSetup(LayerKind == 99 ? SavePath : FileName, &MinObjectSize, &MinMeshPixels, 0);
}

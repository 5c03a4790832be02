// Display settings of the raster and background layers.
#include "viewer/canvas/image_obj.h"

#include "viewer/canvas/layer_setup_attitube.h"

BOOL CImageObj::EditDisplaySettings()
{
    CLayerSetupAttitube dialog;
    dialog.Data.TypeName = Name;
    dialog.Data.LayerNumber = Index;
    dialog.Data.FilePath = LayerKind == 99 ? SavePath : FileName;
    dialog.Data.LegendName = LayerAlias;
    dialog.Data.Visible = View;
    dialog.Data.ObjectMinimum = MinObjectSize;
    dialog.Data.MeshPixels = MinMeshPixels;
    dialog.Data.MinScale = MinScale;
    dialog.Data.MaxScale = MaxScale;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    LayerAlias = dialog.Data.LegendName;
    View = dialog.Data.Visible;
    MinObjectSize = dialog.Data.ObjectMinimum;
    MinScale = dialog.Data.MinScale;
    MaxScale = dialog.Data.MaxScale;
    MinMeshPixels = dialog.Data.MeshPixels;
    return TRUE;
}

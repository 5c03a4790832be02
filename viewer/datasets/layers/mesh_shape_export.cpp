/*
 * Asks where to save, deletes the index file an earlier set may have left for that path, then runs
 * the caller's writer. An empty path ends quietly, a negative result reports failure, and zero
 * meshes still counts as success.
 */
#include "viewer/datasets/layers/mesh_shape_export.h"

#include "platform/desktop/message_box.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/layer/image_obj.h"
#include "viewer/layer/mesh_shape_writer.h"

#include <QString>

#include <cstdio>

void ExportMeshShape(CImageObj& layer, const std::function<int(const std::string& path)>& write,
                     const char* doneMessage)
{
    const std::string path = ChooseShapeFile(layer.AttachedView, LastFolderName(layer.SavePath) + ".shp");
    if (path.empty())
        return;
    std::remove(layer.MakeQixPath(path).c_str());
    if (write(path) < 0) {
        platform::AfxMessageBox(QStringLiteral("「%1」を作成できませんでした。").arg(QString::fromStdString(path)));
        return;
    }
    platform::MessageBox(QString::fromUtf8(doneMessage), QStringLiteral("作成状況"), MB_OK);
}

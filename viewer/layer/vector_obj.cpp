/*
 * Gives a vector layer its inert answers for the operations it does not override, and does real
 * work in the display settings, the distance and the folder emptying. The inert methods read
 * neither their arguments nor the layer, so output parameters keep what the caller put there. A
 * caller therefore has to test the return value, or preset the output, before reading it.
 */
#include "viewer/layer/vector_obj.h"

#include "platform/desktop/folder_tree.h"
#include "viewer/canvas/geodesy.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/layer/layer_setup_settings.h"

#include <filesystem>

BOOL CVectorObj::EditDisplaySettings()
{
    return RunDisplaySettings(0);
}

BOOL CVectorObj::RunDisplaySettings(int shapeKind)
{
    // The dialog takes this value as a double while the member is an int, so it travels in a local
    // copy. MinMeshPixels is passed by address instead.
    double objectMinimum = MinObjectSize;
    if (!RunLayerSetup(FileName, &objectMinimum, &MinMeshPixels, shapeKind))
        return FALSE;
    // Reached only after the dialog succeeded, so a Cancel leaves MinObjectSize as it was.
    MinObjectSize = TruncToInt(objectMinimum);
    return TRUE;
}

void CVectorObj::SetOutputDC(DeviceContext*) {}

int CVectorObj::GetShapeType()
{
    return 0;
}

int CVectorObj::GetVertexCount(int)
{
    return 0;
}

std::string CVectorObj::GetMesh1Code(double, double)
{
    return "1";
}

std::string CVectorObj::GetMesh2Code(double, double)
{
    return "1";
}

BOOL CVectorObj::SelectMesh(const std::string&)
{
    return FALSE;
}

BOOL CVectorObj::GetMeshBounds(const std::string&, double*, double*, double*, double*)
{
    return FALSE;
}

// Empty here, while the two mesh code queries above answer the non-empty "1".
std::string CVectorObj::GetMeshKey(double, double)
{
    return {};
}

int CVectorObj::HitTestObject(CDrawCtrl*, POINT, int*)
{
    return 0;
}

int CVectorObj::GetObjectPosition(int, double*, double*)
{
    return 0;
}

int CVectorObj::DrawSelection(CDrawCtrl*, DeviceContext*, int)
{
    return 0;
}

int CVectorObj::ShowSelection(CDrawCtrl*, int, int)
{
    return 0;
}

void CVectorObj::MoveObject(CDrawCtrl*, int, double, double) {}

void CVectorObj::DeleteObject(int) {}

int CVectorObj::CopyObjectPoints(std::vector<TrackPoint>&, int)
{
    return 0;
}

int CVectorObj::PasteObjectPoints(CDrawCtrl*, const std::vector<TrackPoint>&)
{
    return 0;
}

int CVectorObj::CopyObjectRecord(ObjectRecord*, int, int)
{
    return 0;
}

int CVectorObj::PasteObjectRecord(const ObjectRecord&)
{
    return 0;
}

// -99 is nonzero, so a caller has to compare with 1 for a hit and not just test for truth.
int CVectorObj::HitTestVertex(CDrawCtrl*, POINT, int, int*, VertexHitRecord*)
{
    return -99;
}

int CVectorObj::HitTestSegment(CDrawCtrl*, POINT, int, int*, VertexHitRecord*)
{
    return 0;
}

int CVectorObj::MoveVertexTo(CDrawCtrl*, int, int, POINT, VertexHitRecord*)
{
    return 0;
}

int CVectorObj::MoveVertexBy(CDrawCtrl*, int, int, double, double, VertexHitRecord*)
{
    return 0;
}

void CVectorObj::InsertVertex(CDrawCtrl*, POINT, int, int) {}

void CVectorObj::DeleteVertex(CDrawCtrl*, int*, int*, VertexHitRecord*) {}

// Here and in the Add methods below *object stays unwritten, so a caller can tell that nothing was
// added only by presetting it.
void CVectorObj::AddPointObject(CDrawCtrl*, double, double, int*) {}

void CVectorObj::AddLineObject(CDrawCtrl*, double, double, double, double, int*) {}

void CVectorObj::AddCircleObject(CDrawCtrl*, double, double, double, double, int*) {}

void CVectorObj::AddRectangleObject(CDrawCtrl*, double, double, double, double, int*) {}

void CVectorObj::AddTextObject(CDrawCtrl*, double, double, const std::string&, int*) {}

void CVectorObj::AddPolylineObject(CDrawCtrl*, const std::vector<TrackPoint>&, int*) {}

BOOL CVectorObj::GeoDistance(double lat1, double lon1, double lat2, double lon2, double* distance)
{
    // Track lengths are measured on GRS80 whatever the map's ellipsoid.
    return HubenyDistance(lat1, lon1, lat2, lon2, 6378137.0, 298.257222101, distance);
}

BOOL DeleteFolderFiles(const std::string& folder)
{
    std::string trimmed = folder;
    // On POSIX systems a trailing slash makes a link's path resolve to its target, so it is
    // removed before the link test below. The size test keeps "/" itself and guards back() against
    // an empty string: "data//" becomes "data".
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    const std::filesystem::path root(trimmed);
    if (!platform::IsListableRealFolder(root))
        return FALSE;
    platform::ClearFolderTree(root, platform::FolderTreeClear::FilesOnly);
    return TRUE;
}

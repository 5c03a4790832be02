#pragma once
// What the four mesh-tiled Shape layers share: one data set cut into one
// Shape file per cell of the standard regional mesh at the layer's
// MeshLevel (1: 40' x 1 degree, 2: 5' x 7'30", 25: the five-times mesh
// 2'30" x 3'45", 3: 30" x 45"), kept in the tree
//   root/5339.shp                        level 1
//   root/5339/533946.shp                 level 2
//   root/5339/533946/53394605.shp        levels 25 and 3
// under SavePath. Each Draw walks the cells that meet the view from its
// north-west corner, row by row, opens the file of each cell that exists,
// runs the geometry's pass on it and closes it again, so that no cell file
// stays open between draws and FileName names the cell drawn last. Nothing
// is drawn while the view's first cell is smaller on the device than
// MinMeshPixels (taken as at least 1) in either direction. Missing or
// unreadable cells are skipped without a message.
//
// The codes are those of geodata/regional_mesh.h. They exist for
// latitudes 6 2/3 to below 66 2/3 and longitudes 100 to below 200 degrees
// (of the geographic system the view's inverse projection gives); outside
// that a point has no code and the walk probes no file there, stepping on
// by the cell size of the level so that it still ends at the view's edges.
//
// The layers have no attribute table: the three attribute operations do
// nothing and answer FALSE. User-interface thread only.

#include "platform/formats/xml.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "geodata/regional_mesh.h"
#include "viewer/layer/base_obj.h"

#include <functional>
#include <string>

class CGridView;
struct GV_DISPINFO;

// The code of the point at the level; empty for another level or outside
// the codes' domain.
std::string ShpMeshCode(int level, double lat, double lon);

// The cell of a code of the level's length (4 digits for level 1, 6 for 2,
// 8 for 25 and 3) into *rect. FALSE for a code of another form, which
// leaves *rect alone, and for a level other than 1, 2, 25 and 3, which
// leaves the third-level cell of the digits in *rect.
BOOL ShpMeshSelect(int level, const std::string& code, MeshBounds* rect);

// The cell file of the cell holding (lat, lon) under root, "/" joined (a
// root written with "\" is read with "/"); empty where there is no code.
std::string ShpMeshCellPath(const std::string& root, int level, double lat, double lon);

struct ShpMeshWalkResult {
    bool walked = false; // false: the first cell was below the limit (or no level)
    int drawn = 0;       // cells whose drawCell answered true
};

// The walk over the view's cells. drawCell gets the path of every cell
// file that exists and answers whether it drew it; *meshRect ends as the
// cell visited last.
ShpMeshWalkResult WalkShpMeshCells(CDrawCtrl* view, int level, int pixelLimit, const std::string& root,
                                   MeshBounds* meshRect, const std::function<bool(const std::string& path)>& drawCell);

// The shared part of CShpPointM2, CShpPolylineM2, CShpPolygonM2 and
// CShpTextM2 over their plain layer class. The subclass gives the
// geometry's begin step, per-cell pass and end step; the end step runs on
// every path out of Draw.
template <class Plain>
class ShpMeshLayer : public Plain {
public:
    explicit ShpMeshLayer(int meshLevel)
        : MeshLevel(meshLevel)
    {
    }

    int MeshLevel;      // 1, 2, 25 or 3; any other value draws nothing
    MeshBounds MeshRect; // the cell parsed last by SelectMesh, degrees

    // The number of cell files drawn; 0 when the first cell is below the limit.
    int Draw(CDrawCtrl* view) override
    {
        if (!view)
            return 0;
        this->TargetView = view;
        DeviceContext* output = view->GetOutputDC();
        const bool printing = output && output->IsPrinting();
        this->SetOutputDC(printing ? output : view->GetBackBufferDC());
        BeginMeshDraw();
        const ShpMeshWalkResult result = WalkShpMeshCells(
            view, MeshLevel, this->MinMeshPixels, this->SavePath, &MeshRect,
            [this](const std::string& path) { return DrawCellFile(path); });
        if (result.walked && !printing)
            view->BlitBuffer();
        EndMeshDraw();
        return result.drawn;
    }

    BOOL LoadAttributeGrid(AttributeTableView*) override { return FALSE; }
    void GetAttributeText(GV_DISPINFO*) override {}
    BOOL EditTableSettings(AttributeTableView*) override { return FALSE; }

    // Latitude first, as the codes read.
    std::string GetMesh1Code(double lat, double lon) override { return ShpMeshCode(kMeshLevelFirst, lat, lon); }
    std::string GetMesh2Code(double lat, double lon) override { return ShpMeshCode(kMeshLevelSecond, lat, lon); }
    std::string GetMesh5xCode(double lat, double lon) { return ShpMeshCode(kMeshLevelFiveTimes, lat, lon); }
    std::string GetMesh3Code(double lat, double lon) { return ShpMeshCode(kMeshLevelThird, lat, lon); }
    BOOL SelectMesh(const std::string& code) override { return ShpMeshSelect(MeshLevel, code, &MeshRect); }
    // SelectMesh, then MeshRect copied out; the result is SelectMesh's.
    BOOL GetMeshBounds(const std::string& code, double* west, double* north, double* east, double* south) override
    {
        const BOOL selected = SelectMesh(code);
        if (west && north && east && south) {
            *west = MeshRect.west;
            *north = MeshRect.north;
            *east = MeshRect.east;
            *south = MeshRect.south;
        }
        return selected;
    }
    // Longitude x, latitude y: the code at the layer's level.
    std::string GetMeshKey(double x, double y) override { return ShpMeshCode(MeshLevel, y, x); }

protected:
    virtual void BeginMeshDraw() = 0;
    virtual void DrawMeshCell() = 0;
    virtual void EndMeshDraw() = 0;
    // Opens the cell as the plain layer does; a subclass may keep state of
    // its own around it.
    virtual BOOL OpenCell(const std::string& path) { return this->Open(path); }

    // "Layer" with "Name", "View", "Index", "Meshu", "FileName",
    // "FileShortName", "SavePath", "LayerAlias", "MinScale" and "MaxScale",
    // for the geometry's keys to follow.
    CXmlNode WriteMeshHead(CXml* document, CXmlNode parent)
    {
        CBaseObj::RequireXmlTarget(document, parent);
        CXmlNode layer = parent.AppendElement("Layer");
        CBaseObj::AppendXmlText(layer, "Name", this->Name);
        CBaseObj::AppendXmlInt(layer, "View", this->View);
        CBaseObj::AppendXmlInt(layer, "Index", this->Index);
        CBaseObj::AppendXmlInt(layer, "Meshu", MeshLevel);
        CBaseObj::AppendXmlText(layer, "FileName", this->FileName);
        CBaseObj::AppendXmlText(layer, "FileShortName", this->FileShortName);
        CBaseObj::AppendXmlText(layer, "SavePath", this->SavePath);
        CBaseObj::AppendXmlText(layer, "LayerAlias", this->LayerAlias);
        CBaseObj::AppendXmlDecimal(layer, "MinScale", this->MinScale, 2);
        CBaseObj::AppendXmlDecimal(layer, "MaxScale", this->MaxScale, 0);
        return layer;
    }

    // The same keys but "Name" and "Index"; paths as written.
    void ReadMeshHead(CXmlNode layer)
    {
        this->View = CBaseObj::ReadXmlInt(layer, "View");
        MeshLevel = CBaseObj::ReadXmlInt(layer, "Meshu");
        this->FileName = CBaseObj::ReadXmlText(layer, "FileName");
        this->FileShortName = CBaseObj::ReadXmlText(layer, "FileShortName");
        this->SavePath = CBaseObj::ReadXmlText(layer, "SavePath");
        this->LayerAlias = CBaseObj::ReadXmlText(layer, "LayerAlias");
        this->MinScale = CBaseObj::ReadXmlDecimal(layer, "MinScale");
        this->MaxScale = CBaseObj::ReadXmlDecimal(layer, "MaxScale");
    }

private:
    bool DrawCellFile(const std::string& path)
    {
        // FileName keeps naming the cell drawn last, which the work file saves.
        const std::string drawnLast = this->FileName;
        const bool opened = OpenCell(path);
        if (opened)
            DrawMeshCell();
        else
            this->FileName = drawnLast;
        // Also after a failed open, which may leave the .shp of a cell open.
        this->CloseShape();
        return opened;
    }
};

/*
 * Finds, places and draws one tile at a time for the tiled layers and stores such a layer in the
 * work file. A derived Draw sets AttachedView and then calls DrawCellTile per cell, which runs the
 * path search, OpenTile, DrawTile and SelectMesh in that order. These steps share FileName, the
 * directories and the Mesh extent, so the order matters. The free functions measure views and
 * cells for the walks.
 */
#include "viewer/raster/tiled_tif_image.h"

#include "viewer/canvas/draw_ctrl.h"

#include <QFileInfo>

#include <cmath>
#include <cstdlib>

TiledTifImage::TiledTifImage(int meshLevel)
    : MeshLevel(meshLevel)
{
    FileType = "tif";
}

void TiledTifImage::ReadDirectories(const std::string& path)
{
    BuildDirectories(path, false);
}

BOOL TiledTifImage::GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom)
{
    // Asking for bounds selects the cell: the layer's own extent changes with it.
    return SelectedMeshBounds(*this, key, left, top, right, bottom);
}

BOOL TiledTifImage::CellExtent(const std::string& key, double* left, double* top, double* right, double* bottom)
{
    if (!GetMeshBounds(key, left, top, right, bottom))
        return FALSE;
    // The cell is in degrees; the map may not be.
    if (AttachedView) {
        // Both corners are converted in place; without an attached view the bounds stay in
        // degrees.
        AttachedView->LonLatToWorld(left, top);
        AttachedView->LonLatToWorld(right, bottom);
    }
    return TRUE;
}

BOOL TiledTifImage::OpenTile(const std::string& path, const std::string& key)
{
    FileName = path;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool geoTiff = false;
    if (!ReadExtent(path, &left, &top, &right, &bottom, &geoTiff))
        return FALSE;
    // GeoTIFF corners at exactly 0, 0 count as no position, and the cell's bounds take their
    // place. An extent from the other source is kept even there.
    if (geoTiff && left == 0 && top == 0) {
        double l = 0, t = 0, r = 0, b = 0;
        if (CellExtent(key, &l, &t, &r, &b)) {
            left = l;
            top = t;
            right = r;
            bottom = b;
        }
    }
    // Stored only now, because CellExtent selects the cell and so overwrites these same members.
    MeshLeft = left;
    MeshTop = top;
    MeshRight = right;
    MeshBottom = bottom;
    ReadDirectories(path);
    return TRUE;
}

int TiledTifImage::DrawTile(CDrawCtrl* view)
{
    if (!view || !MeetsView(view) || Directories.empty())
        return 0;
    const int chosen = ChooseBand(view, false);
    // ChooseBand answers the directory count when none fits the scale; that is no valid directory
    // to draw.
    if (chosen >= static_cast<int>(Directories.size()))
        return chosen;
    const std::string current = FileName;
    view->SetImage(current.c_str(), MeshLeft, MeshTop, MeshRight, MeshBottom, chosen);
    // The tile may have gone since OpenTile read it; its area is then cleared.
    if (QFileInfo::exists(QString::fromStdString(current))) {
        if (view->DrawImage() == 1)
            FileName = current;
    } else {
        view->ClearImageArea();
    }
    return chosen;
}

BOOL SelectedMeshBounds(CImageObj& layer, const std::string& key, double* left, double* top, double* right,
                        double* bottom)
{
    // The bounds are copied whatever the answer, since a layer may select a cell and still answer
    // FALSE, as CTIFImageM10 does for 10 km keys. After a key that changes nothing they are those
    // of the earlier extent.
    const BOOL result = layer.SelectMesh(key);
    *left = layer.MeshLeft;
    *top = layer.MeshTop;
    *right = layer.MeshRight;
    *bottom = layer.MeshBottom;
    return result;
}

bool ViewLonLatRect(CDrawCtrl* view, double* left, double* top, double* right, double* bottom)
{
    view->GetWorldRect(left, top, right, bottom);
    view->WorldToLonLat(left, top);
    view->WorldToLonLat(right, bottom);
    return std::isfinite(*left) && std::isfinite(*top) && std::isfinite(*right) && std::isfinite(*bottom);
}

bool CellIsSmallOnDevice(CDrawCtrl* view, int minPixels, double left, double top, double right, double bottom)
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    view->WorldToDevice(left, top, &x1, &y1);
    view->WorldToDevice(right, bottom, &x2, &y2);
    // One short side is enough, and the limit itself passes: with minPixels 10 a cell of 40 x 9 is
    // small, one of 10 x 10 is not.
    return std::abs(x2 - x1) < minPixels || std::abs(y2 - y1) < minPixels;
}

bool TiledTifImage::DrawCellTile(CDrawCtrl* view, std::initializer_list<std::string> parts, const std::string& key)
{
    // The expected path is set first, so that CurrentFile names the tile even when the search
    // finds none.
    CurrentFile = TilePathFinder::Join(SavePath, parts);
    const std::string path = m_finder.Find(SavePath, parts);
    bool drawn = false;
    if (!path.empty()) {
        CurrentFile = path;
        drawn = OpenTile(path, key);
        // An opened tile counts as drawn, even where DrawTile leaves it out for lying outside the
        // view or the scale.
        if (drawn)
            DrawTile(view);
    }
    // OpenTile left the tile's extent in the layer; this puts the cell's bounds there, with or
    // without a tile.
    SelectMesh(key);
    return drawn;
}

bool TiledTifImage::WorldCellIsSmall(CDrawCtrl* view, double left, double top, double right, double bottom) const
{
    return CellIsSmallOnDevice(view, MinMeshPixels, left, top, right, bottom);
}

bool TiledTifImage::LonLatCellIsSmall(CDrawCtrl* view, double left, double top, double right, double bottom) const
{
    // The parameters are copies, so the caller's degrees stay unchanged.
    view->LonLatToWorld(&left, &top);
    view->LonLatToWorld(&right, &bottom);
    return WorldCellIsSmall(view, left, top, right, bottom);
}

// --- Work file --------------------------------------------------------------------

void TiledTifImage::WriteXml(CXml* document, CXmlNode parent)
{
    RequireXmlTarget(document, parent);
    CXmlNode layer = parent.AppendElement("Layer");
    AppendXmlText(layer, "Name", Name);
    AppendXmlText(layer, "FileName", FileName);
    AppendXmlText(layer, "FileShortName", FileShortName);
    if (SavePathFirst())
        AppendXmlText(layer, "SavePath", SavePath);
    AppendXmlText(layer, "LayerAlias", LayerAlias);
    if (!SavePathFirst())
        AppendXmlText(layer, "SavePath", SavePath);
    AppendXmlInt(layer, "View", View);
    AppendXmlInt(layer, "Index", Index);
    // ReadXml looks for this same spelling, so the two have to change together.
    AppendXmlInt(layer, "Meshu", MeshLevel);
    AppendXmlText(layer, "MinScale", ScaleText(MinScale, 2));
    AppendXmlText(layer, "MaxScale", ScaleText(MaxScale, 0));
    AppendXmlText(layer, "FileType", FileType);
    AppendXmlDecimal(layer, "PixesPerUnitX", PixelsPerUnitX, 0);
    AppendXmlDecimal(layer, "PixesPerUnitY", PixelsPerUnitY, 0);
    AppendXmlInt(layer, "DrawTranslateColor", DrawTranslateColor);
    AppendXmlColor(layer, "TranslateColor", TranslateColor);
}

void TiledTifImage::ReadXml(CXmlNode layer)
{
    // Name, Index and FileType are written but not read back; the derived constructors set them.
    View = ReadXmlInt(layer, "View");
    MeshLevel = ReadXmlInt(layer, "Meshu");
    FileName = ReadXmlText(layer, "FileName");
    FileShortName = ReadXmlText(layer, "FileShortName");
    SavePath = ReadXmlText(layer, "SavePath");
    LayerAlias = ReadXmlText(layer, "LayerAlias");
    MinScale = ReadXmlDecimal(layer, "MinScale");
    MaxScale = ReadXmlDecimal(layer, "MaxScale");
    ReadTranslateColor(layer);
}

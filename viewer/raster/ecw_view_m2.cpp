/*
 * Draws map layers whose picture is split into one ECW or MrSID file per mesh cell. MeshCellLayer
 * holds the common part: Draw walks the cells in view, looks for each cell's file, lets OpenTile
 * of the concrete class read and place it, and then draws it with the base class. A single layer
 * object serves all tiles in turn, so its file name, size and bounds are those of the last tile
 * placed. The two classes at the end differ mainly in where a tile's bounds come from.
 */
#include "viewer/raster/ecw_view_m2.h"

#include "platform/formats/raster_region_reader.h"
#include "platform/formats/tile_path_finder.h"
#include "platform/system/number_text.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/raster/tif_image.h"
#include "viewer/raster/tif_image_m2.h"

#include <QFileInfo>

#include <cmath>

namespace {

bool Exists(const std::string& path)
{
    return !path.empty() && QFileInfo::exists(QString::fromStdString(path));
}

// Both branches write the same children in a different order. ReadMeshElement looks them up by
// name, so either order reads back alike.
void WriteMeshElement(CImageObj& layer, int meshLevel, bool fileNamesFirst, CXmlNode element)
{
    const auto text = [&](const char* key, const std::string& value) { element.AppendTextElement(key, value); };
    const auto number = [&](const char* key, int value) { element.AppendTextElement(key, std::to_string(value)); };
    text("Name", layer.Name);
    if (fileNamesFirst) {
        text("FileName", layer.FileName);
        text("FileShortName", layer.FileShortName);
        text("SavePath", layer.SavePath);
        text("LayerAlias", layer.LayerAlias);
        number("View", layer.View);
        number("Index", layer.Index);
        number("Meshu", meshLevel);
    } else {
        text("LayerAlias", layer.LayerAlias);
        number("View", layer.View);
        number("Index", layer.Index);
        number("Meshu", meshLevel);
        text("FileName", layer.FileName);
        text("FileShortName", layer.FileShortName);
        text("SavePath", layer.SavePath);
    }
    text("MinScale", CTIFImage::ScaleText(layer.MinScale, 2));
    text("MaxScale", CTIFImage::ScaleText(layer.MaxScale, 0));
    text("FileType", layer.FileType);
    text("PixesPerUnitX", platform::FixedText(layer.PixelsPerUnitX, 0));
    text("PixesPerUnitY", platform::FixedText(layer.PixelsPerUnitY, 0));
    // Written, never read back.
    number("DrawTranslateColor", 0);
    text("TranslateColor", "0xffffff");
}

// The mesh level comes back through a pointer because it is a member of MeshCellLayer, not of
// CImageObj. Name, Index and the pixel sizes are written but not taken from the file. A missing
// child throws, and the fields assigned before it keep their new values.
void ReadMeshElement(CImageObj& layer, int* meshLevel, CXmlNode element)
{
    layer.View = platform::LeadingInteger(element.RequiredChildText("View"));
    *meshLevel = platform::LeadingInteger(element.RequiredChildText("Meshu"));
    layer.FileName = element.RequiredChildText("FileName");
    layer.FileShortName = element.RequiredChildText("FileShortName");
    layer.SavePath = element.RequiredChildText("SavePath");
    layer.LayerAlias = element.RequiredChildText("LayerAlias");
    layer.MinScale = platform::LeadingDecimal(element.RequiredChildText("MinScale"));
    layer.MaxScale = platform::LeadingDecimal(element.RequiredChildText("MaxScale"));
}

} // namespace

// --- Both ----------------------------------------------------------------------------

template <class Base>
std::string MeshCellLayer<Base>::GetMeshKeyAt(double x, double y)
{
    // The cells are built from MeshLevel at each call, so a level read by ReadXml counts at once.
    return MeshCells(MeshLevel).KeyAt(x, y);
}

template <class Base>
std::string MeshCellLayer<Base>::GetMeshGroupKey(double lat, double lon)
{
    // The group key is the first-level code and GetMeshKey the second-level one, whatever
    // MeshLevel is. Both take the latitude first.
    return CTIFImageM2::FirstLevelCode(lat, lon);
}

template <class Base>
std::string MeshCellLayer<Base>::GetMeshKey(double lat, double lon)
{
    return CTIFImageM2::SecondLevelCode(lat, lon);
}

template <class Base>
BOOL MeshCellLayer<Base>::SelectMesh(const std::string& key)
{
    // Overwrites the layer's own bounds with those of the cell, without the conversion to world
    // coordinates that CellWorldBounds makes.
    return MeshCells(MeshLevel).Bounds(key, &this->MeshLeft, &this->MeshTop, &this->MeshRight, &this->MeshBottom)
        ? TRUE
        : FALSE;
}

template <class Base>
BOOL MeshCellLayer<Base>::GetMeshBounds(const std::string& key, double* left, double* top, double* right,
                                        double* bottom)
{
    return SelectedMeshBounds(*this, key, left, top, right, bottom);
}

template <class Base>
int MeshCellLayer<Base>::Draw(CDrawCtrl* view)
{
    if (!view)
        return 0;
    // Must be set before the walk: CellWorldBounds converts with this view, and ReadTileHeader
    // reports failures to it.
    this->AttachedView = view;
    TilePathFinder finder;
    // The callback returns true only for a tile that was drawn; a missing file and one that cannot
    // be opened both give false.
    return MeshCells(MeshLevel).Walk(view, this->MinMeshPixels, Extension,
                                     [&](std::initializer_list<std::string> parts, const std::string& key) {
                                         const std::string path = finder.Find(this->SavePath, parts);
                                         if (path.empty())
                                             return false;
                                         // Set before the file is opened, so after a failure it
                                         // names the file that failed, while FileName still names
                                         // the last tile placed.
                                         this->CurrentFile = path;
                                         if (!OpenTile(path, key))
                                             return false;
                                         DrawTile(view);
                                         return true;
                                     });
}

template <class Base>
void MeshCellLayer<Base>::ReadXml(CXmlNode layer)
{
    ReadMeshElement(*this, &MeshLevel, layer);
    // Reached only when every required child was there, so an element that failed to read is not
    // kept.
    this->KeepReadElement(layer);
}

template <class Base>
void MeshCellLayer<Base>::WriteXml(CXml* document, CXmlNode parent)
{
    this->RequireXmlTarget(document, parent);
    // Without a decoder nothing here can have changed what was read.
    if (this->CannotBeShown() && !this->m_readElement.empty()) {
        this->WriteReadElement(parent);
        return;
    }
    // Also taken without a decoder when no element was read, as for a new layer: then the fields
    // are all there is to save.
    WriteMeshElement(*this, MeshLevel, FileNamesFirst, parent.AppendElement("Layer"));
}

// A false result and an exception from ReadHeader are both reported and end as false, so a damaged
// tile does not throw out of Draw.
template <class Base>
bool MeshCellLayer<Base>::ReadTileHeader(const std::string& path, typename Base::Header* header)
{
    std::string error;
    try {
        if (this->ReadHeader(path, header, &error))
            return true;
        this->ReportDrawFailure(this->AttachedView, path, error);
    } catch (const std::exception& e) {
        this->ReportDrawFailure(this->AttachedView, path, e.what());
    }
    return false;
}

template <class Base>
bool MeshCellLayer<Base>::CellWorldBounds(const std::string& key, double* left, double* top, double* right,
                                          double* bottom) const
{
    if (!MeshCells(MeshLevel).Bounds(key, left, top, right, bottom))
        return false;
    // The two corners are converted in place. With no view attached the bounds stay in longitude
    // and latitude.
    if (this->AttachedView) {
        this->AttachedView->LonLatToWorld(left, top);
        this->AttachedView->LonLatToWorld(right, bottom);
    }
    return true;
}

// OpenTile calls this only once the header and the bounds are known, so a tile that fails leaves
// the values of the one before it in place.
template <class Base>
void MeshCellLayer<Base>::PlaceTile(const std::string& path, const typename Base::Header& header, double left,
                                    double top, double right, double bottom)
{
    this->FileName = path;
    this->PixelWidth = header.width;
    this->PixelHeight = header.height;
    this->MeshLeft = left;
    this->MeshTop = top;
    this->MeshRight = right;
    this->MeshBottom = bottom;
    this->m_opened = true;
}

// The template's bodies are in this source file, so other files can link only to the versions
// instantiated here. A layer on another base class needs its own line.
template class MeshCellLayer<CECWView>;
template class MeshCellLayer<CMrSidView>;

// --- ECW ------------------------------------------------------------------------------

CECWViewM2::CECWViewM2(int meshLevel)
    : MeshCellLayer(meshLevel, ".ecw", true)
{
    Name = "ECW Image M2";
    Index = 222;
    LayerKind = 222;
}

bool CECWViewM2::CannotBeShown() const
{
    // The answer also steers WriteXml, which without a decoder writes the element back as it was
    // read.
    return !platform::HasRasterRegionDecoder("ecw");
}

bool CECWViewM2::OpenTile(const std::string& path, const std::string& key)
{
    Header header;
    if (!ReadTileHeader(path, &header))
        return false;
    // The cell, whatever the header's origin says.
    double left = 0, top = 0, right = 0, bottom = 0;
    if (!CellWorldBounds(key, &left, &top, &right, &bottom))
        return false;
    PlaceTile(path, header, left, top, right, bottom);
    // The header gives units per pixel, and the layer keeps the inverse: a cell of 0.5 gives 2
    // pixels per unit, and so does a cellY of -0.5. A size of 0 gives 0 instead of a division by
    // zero.
    PixelsPerUnitX = header.cellX != 0 ? 1.0 / header.cellX : 0.0;
    PixelsPerUnitY = header.cellY != 0 ? 1.0 / std::fabs(header.cellY) : 0.0;
    // A tile without a code leaves the EPSG of an earlier tile.
    if (header.epsg > 0)
        EPSG = header.epsg;
    // Names are taken together, with a code or when both are present. A projection without a
    // datum, and without a code, changes neither.
    if (header.epsg > 0 || (!header.projection.empty() && !header.datum.empty())) {
        ProjName = header.projection;
        DatumName = header.datum;
    }
    return true;
}

// --- MrSID ----------------------------------------------------------------------------

CMrSidViewM2::CMrSidViewM2(int meshLevel)
    : MeshCellLayer(meshLevel, ".sid", false)
{
    Name = "MrSid Image M2";
    Index = 223;
    LayerKind = 223;
}

bool CMrSidViewM2::CannotBeShown() const
{
    return !platform::HasRasterRegionDecoder("sid");
}

bool CMrSidViewM2::OpenTile(const std::string& path, const std::string& key)
{
    Header header;
    if (!ReadTileHeader(path, &header))
        return false;
    double left = header.left, top = header.top, right = header.right, bottom = header.bottom;
    // Swaps the last three characters and keeps the dot: "a.sid" gives "a.sdw".
    const std::string sdw = path.size() >= 3 ? path.substr(0, path.size() - 3) + "sdw" : std::string();
    // A world file that exists and can be read decides the bounds, and the cell is not asked. If
    // it is absent or unreadable, the cell's bounds are used, and only if these fail too is the
    // tile given up.
    if (!(Exists(sdw) && ReadSdwWorldFile(path, header.width, header.height, &left, &top, &right, &bottom))
        && !CellWorldBounds(key, &left, &top, &right, &bottom))
        return false;
    PlaceTile(path, header, left, top, right, bottom);
    // Worked out from the bounds just chosen, not from the header's cell size: 1000 pixels across
    // 500 units give 2. Equal edges give 0.
    PixelsPerUnitX = right != left ? header.width / (right - left) : 0.0;
    PixelsPerUnitY = top != bottom ? header.height / std::fabs(top - bottom) : 0.0;
    return true;
}

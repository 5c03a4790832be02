#pragma once
// ECW (222) and MrSID / JPEG 2000 (223) files of the Japanese standard
// regional mesh, one file per cell at MeshLevel 1, 2, 25 or 3, in the tree
// of the TIFF mesh layer (root/5339.ecw, root/5339/533946.ecw,
// root/5339/533946/53394600.ecw ...). Each Draw walks the cells in view and
// decodes the files that exist with the parent's region decoder. An ECW
// cell is placed on its mesh cell whatever its header says; a MrSID cell by
// its ".sdw" when it has one, else on its cell. A cell that exists but does
// not decode is told once in the status bar.

#include "viewer/raster/region_raster_view.h"

#include <string>

// The cell keys, bounds, walk and settings element of both layers.
template <class Base>
class MeshCellLayer : public Base {
public:
    // fileNamesFirst: the element's file names come before LayerAlias.
    MeshCellLayer(int meshLevel, const char* extension, bool fileNamesFirst)
        : MeshLevel(meshLevel), Extension(extension), FileNamesFirst(fileNamesFirst)
    {
    }
    int MeshLevel = 0;

    int Draw(CDrawCtrl* view) override;
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    BOOL SelectMesh(const std::string& key) override;
    BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom) override;
    std::string GetMeshKeyAt(double x, double y) override;
    std::string GetMeshGroupKey(double lat, double lon) override;
    std::string GetMeshKey(double lat, double lon) override;

    // Makes the cell file the current image on the cell of `key`.
    virtual bool OpenTile(const std::string& path, const std::string& key) = 0;
    int DrawTile(CDrawCtrl* view) { return this->DrawExtent(view); }

protected:
    // The cell file's header; a file that does not decode is told once.
    bool ReadTileHeader(const std::string& path, typename Base::Header* header);
    // The cell of `key` in the view's world coordinates.
    bool CellWorldBounds(const std::string& key, double* left, double* top, double* right, double* bottom) const;
    // Makes the file the current image over the given world bounds.
    void PlaceTile(const std::string& path, const typename Base::Header& header, double left, double top,
                   double right, double bottom);

private:
    const char* Extension;
    bool FileNamesFirst;
};

class CECWViewM2 : public MeshCellLayer<CECWView> {
public:
    explicit CECWViewM2(int meshLevel);

    std::string LegendText() const override { return "EM" + std::to_string(MeshLevel); }
    bool CannotBeShown() const override;
    bool OpenTile(const std::string& path, const std::string& key) override;
};

class CMrSidViewM2 : public MeshCellLayer<CMrSidView> {
public:
    explicit CMrSidViewM2(int meshLevel);

    std::string LegendText() const override { return "SM" + std::to_string(MeshLevel); }
    bool CannotBeShown() const override;
    bool OpenTile(const std::string& path, const std::string& key) override;
};

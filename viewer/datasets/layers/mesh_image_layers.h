#pragma once
// Background layers over GSI data sets kept on disk as one image per
// regional mesh: the coloured elevation images (10 m, 5 m, 50 m, 250 m,
// 1 km) and the 1:25,000 topographic maps, plain and coloured. Each member
// differs only in its facts (MeshImageTraits); the walk over the view's
// meshes, the keys and the view-mesh export are shared. The coloured
// 1:25,000 layer fetches its missing images (GSII25KD) from its image
// server; without one it only draws what is cached.
//
// Walks and key tests run in degrees of the layer's datum. The 10 m and 5 m
// layers may be switched to Web Mercator by the ini's EPSGCode; their world
// coordinates are then metres and only the rectangles handed to the view
// and the exported polygons are converted.

#include "platform/formats/tile_path_finder.h"
#include "viewer/layer/image_obj.h"

#include <string>

struct MeshImageTraits {
    enum class Density {
        CentreFile,    // from the image at the centre; the built-in values until then
        Sixteenth,     // width x 16, height x 24 (five-times mesh)
        Eighth,        // width x 8, height x 12 (second-level mesh)
        FirstLevel,    // width, height x 3 / 2 in integers
    };
    int index;
    const char* name;
    const char* folder;
    const char* fileType;
    int width;
    int height;
    int keyLevel; // MeshLevel of the file key
    int icon;
    double minScale;
    double maxScale;
    double levelMinScale;
    Density density;
    double densityX; // CentreFile only: the values before the centre file is read
    double densityY;
    int epsg;
    const char* datum;
    const char* proj4;
    double radius;
    double factor;
    double firstLevelTolerance;
    bool secondLevelKey; // GetMeshKey answers the second-level code; else the base "1"
    bool projectable;    // EPSGCode may switch it to Web Mercator or JGD2000
};

class CMeshImageLayer : public CImageObj {
public:
    explicit CMeshImageLayer(const MeshImageTraits& traits);

    int Draw(CDrawCtrl* view) override;
    int GetLevel() override;
    int GetLevelCount() override;
    BOOL SelectMesh(const std::string& key) override;
    BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom) override;
    std::string GetMeshKeyAt(double x, double y) override;
    std::string GetMeshGroupKey(double x, double y) override;
    std::string GetMeshKey(double x, double y) override;
    void WriteAllMeshShape() override;
    void WriteViewMeshShape() override;

    const MeshImageTraits& Traits() const { return m_traits; }
    // The file key of the mesh that holds the point (degrees).
    std::string FileKeyOf(double lon, double lat) const;
    // The image path of the mesh that holds the point, as built (no lookup).
    std::string MeshFilePath(double lon, double lat) const;
    // Writes the meshes of the view into the Shape set at `path`; the
    // number written, or -1 when the set could not be written.
    int WriteViewMeshes(const std::string& path);

protected:
    // One mesh of the walk, its rectangle selected and CurrentFile built;
    // true when it counts as drawn.
    virtual bool DrawMesh(double lon, double lat);
    // After the walk, before the count is returned.
    virtual void FinishDraw() {}

    // The found file of the mesh (parts matched without regard to case), or empty.
    std::string FindMeshFile(double lon, double lat);

private:
    void SetDensity();
    void AdoptEpsg();
    void ReadCentreFile();
    void ToLonLat(double* x, double* y) const;
    void ToLayer(double* x, double* y) const;
    // Mesh height and width in degrees of the key level.
    void CellSize(double* height, double* width) const;

    MeshImageTraits m_traits;
    TilePathFinder m_finder; // renewed by every walk
};

class GSI10MDEM : public CMeshImageLayer {
public:
    GSI10MDEM();
    static const MeshImageTraits& MemberTraits();
};

class GSI5MDEM : public CMeshImageLayer {
public:
    GSI5MDEM();
    static const MeshImageTraits& MemberTraits();
};

class GSI25KC : public CMeshImageLayer {
public:
    GSI25KC();
    static const MeshImageTraits& MemberTraits();
};

class GSICD50MDEM : public CMeshImageLayer {
public:
    GSICD50MDEM();
    static const MeshImageTraits& MemberTraits();
};

class CGSICD250MDEM : public CMeshImageLayer {
public:
    CGSICD250MDEM();
    static const MeshImageTraits& MemberTraits();
};

class CGSICD1KMDEM : public CMeshImageLayer {
public:
    CGSICD1KMDEM();
    static const MeshImageTraits& MemberTraits();
};

// Landsat mosaic sheets, one per first-level mesh, in WGS 84; the world
// wraps around although only the Japan area holds sheets.
class LandsatETM : public CMeshImageLayer {
public:
    LandsatETM();
    static const MeshImageTraits& MemberTraits();
};

// The coloured 1:25,000 maps: cached images are drawn first, the missing
// ones fetched side by side and drawn after; only cached ones are counted.
// The images come from "http://<host>/saishiki/mapImg/", the host being the
// "Settings"/"ColouredMapServer" value (a scheme of http or https may lead
// it), unless the ini section's URL names the whole address. With neither,
// the layer draws what is cached and says once in the status bar why the
// rest stays white.
class GSII25KD : public CMeshImageLayer {
public:
    GSII25KD();
    static const MeshImageTraits& MemberTraits();
    static constexpr const char* kServerSetting = "ColouredMapServer";
    // The base address on a host setting; empty for an empty or unusable one.
    static std::string ImageFolderAddress(const std::string& host);

protected:
    bool DrawMesh(double lon, double lat) override;
    void FinishDraw() override;

private:
    bool m_missingAddress = false; // a mesh of this pass could not be asked for
    bool m_toldMissingAddress = false;
};

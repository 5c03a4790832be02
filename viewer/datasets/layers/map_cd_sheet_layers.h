#pragma once
// Background layers over the topographic sheets of the GSI map CDs, turned
// into one georeferenced image per sheet: 1:200,000, 1:50,000 and 1:25,000,
// each in geographic JGD2000, UTM and the plane rectangular system.
//
// Geographic sheets are regional meshes (first level, 2 x 2 second-level
// meshes, second level); projected sheets are squares of a metric grid of
// one zone, keyed "u54p039p394" (UTM) or "p09m001m004" (plane, "m" for a
// negative index). The zone is chosen once, from the layer's centre, and
// then only a key read back switches it; Proj4 and EPSG stay.
//
// A sheet whose file is missing is whitened, not reported. A plane layer
// whose ini centre lies in no zone keeps the built-in centre and says so; a
// UTM zone outside 51-55 has no JGD2000 code and reports EPSG -1. The
// view-sheet export reports a set it could not write.

#include "platform/formats/tile_path_finder.h"
#include "viewer/layer/image_obj.h"

#include <string>

struct MapCdSheetTraits {
    enum class System { Geographic, Utm, Plane };
    enum class Scale { K200, K50, K25 };
    int index;
    const char* name;
    const char* folder;
    System system;
    Scale scale;
    int width;
    int height;
};

class CMapCdSheetLayer : public CImageObj {
public:
    explicit CMapCdSheetLayer(const MapCdSheetTraits& traits);

    int Draw(CDrawCtrl* view) override;
    BOOL SelectMesh(const std::string& key) override;
    BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom) override;
    // Geographic members take (x = longitude, y = latitude); projected ones metres.
    std::string GetMeshKeyAt(double x, double y) override;
    // Geographic members take (latitude, longitude); projected ones (x, y).
    std::string GetMeshGroupKey(double a, double b) override;
    std::string GetMeshKey(double a, double b) override;
    void WriteViewMeshShape() override;

    const MapCdSheetTraits& Traits() const { return m_traits; }
    // Sheet height and width in layer units.
    double SheetHeight() const;
    double SheetWidth() const;
    // The image path of the sheet with the file key at (a, b), in the
    // argument order of GetMeshGroupKey; as built, no lookup.
    std::string SheetPath(double a, double b) const;
    // Layer bounds: the box 122..154 E, 20..46 N in layer coordinates.
    double BoundsLeft = 0, BoundsTop = 0, BoundsRight = 0, BoundsBottom = 0;
    // Writes the sheets of the view into the Shape set at `path`; the
    // number written, or -1 when the set could not be written.
    int WriteViewSheets(const std::string& path);

private:
    bool Geographic() const { return m_traits.system == MapCdSheetTraits::System::Geographic; }
    // The file key of the sheet that holds (a, b), order as GetMeshGroupKey.
    std::string FileKey(double a, double b) const;
    std::string GroupKeyOf(double a, double b) const;
    std::string FinerKeyOf(double a, double b) const;
    // The rectangle of a key; false (and nothing written) for a projected
    // key whose length does not read back. Projected keys set ProjZone.
    bool KeyBounds(const std::string& key, double* left, double* top, double* right, double* bottom);
    // Chooses the zone from the centre and everything that follows from it.
    void ChooseZone();
    void SetDensity();
    double WalkLimit() const;

    MapCdSheetTraits m_traits;
    TilePathFinder m_finder; // renewed by every walk
};

class GSI200CDKC : public CMapCdSheetLayer {
public:
    GSI200CDKC();
    static const MapCdSheetTraits& MemberTraits();
};

class GSI50CDKC : public CMapCdSheetLayer {
public:
    GSI50CDKC();
    static const MapCdSheetTraits& MemberTraits();
};

class GSI25CDKC : public CMapCdSheetLayer {
public:
    GSI25CDKC();
    static const MapCdSheetTraits& MemberTraits();
};

class GSI200CDKM : public CMapCdSheetLayer {
public:
    GSI200CDKM();
    static const MapCdSheetTraits& MemberTraits();
};

class GSI50CDKM : public CMapCdSheetLayer {
public:
    GSI50CDKM();
    static const MapCdSheetTraits& MemberTraits();
};

class GSI25CDKM : public CMapCdSheetLayer {
public:
    GSI25CDKM();
    static const MapCdSheetTraits& MemberTraits();
};

class GSI200CDKS : public CMapCdSheetLayer {
public:
    GSI200CDKS();
    static const MapCdSheetTraits& MemberTraits();
};

class GSI50CDKS : public CMapCdSheetLayer {
public:
    GSI50CDKS();
    static const MapCdSheetTraits& MemberTraits();
};

class GSI25CDKS : public CMapCdSheetLayer {
public:
    GSI25CDKS();
    static const MapCdSheetTraits& MemberTraits();
};

#pragma once
// The Shape data set behind every Shape layer (point, polyline, polygon and
// text, their classified and mesh-tiled variants, and the GPX and NMEA
// layers built on them), and a short-lived reader of a Shape file's facts
// for the file-properties and new-map dialogs.
//
// It owns the open .shp/.shx pair, the .dbf and the quad-tree index (.qix)
// beside them, read through shapelib, with the header facts of the last
// data set read. Opening builds the index when it is missing, unreadable or
// stale (older than the .shp, or made for another shape count); when it
// cannot be written the data set stays open without one and QueryShapeIds
// answers every record. The coordinates are used as world coordinates of
// the map as they are: a Shape layer is never reprojected.
//
// It keeps the output device of the current drawing with its scale, and the
// layer's VectorStyle, whose defaults each concrete layer sets. Nothing here
// reports to the user: failures are results, the caller decides what to
// show. User-interface thread only.

// win_types.h first: shapelib defines TRUE and FALSE as macros when unset.
#include "platform/formats/shape_box_reader.h"
#include "platform/system/handles.h"
#include "platform/system/win_types.h"
#include "viewer/layer/vector_obj.h"
#include "viewer/style/dialogs/vector_style.h"

#include <string>
#include <vector>

class AttributeTableView;
class CDrawCtrl;
class CGridView;
class DeviceContext;

// Cell formats of the attribute table (single line, vertically centred,
// end ellipsis): headers centred, row numbers right-aligned, values centred,
// neither of the last two taking "&" as a prefix.
inline constexpr UINT kHeaderCellFormat = 0x8025;
inline constexpr UINT kRowNumberCellFormat = 0x8826;
inline constexpr UINT kValueCellFormat = 0x8825;

class CShpFile : public CVectorObj {
public:
    CShpFile();
    ~CShpFile() override;

    platform::ShpKeeper ShpHandle;
    platform::DbfKeeper DbfHandle;
    platform::QixKeeper QixTree;
    // Facts of the last data set read; they outlive CloseShape. Bounds (of
    // CVectorObj) is the file header's box in the file's own coordinates.
    int ShapeType = 0;
    int ShapeCount = 0;
    int FieldCount = 0;
    int RecordCount = 0;

    CDrawCtrl* TargetView = nullptr; // the view of the current drawing, set by each layer's Draw
    DeviceContext* OutputDC = nullptr;
    int ScaledPenWidth = 0;     // PenWidth scaled to the output device
    int ScaledBackPenWidth = 0; // PenBWidth likewise

    VectorStyle Style;

    // Opens the .shp/.shx (access "rb" or "rb+"), the index and the .dbf;
    // whatever was open is closed first. TRUE when both the .shp and the
    // .dbf opened. "rb+" refuses a data set that cannot be written. When
    // only the .dbf fails, the .shp and the index stay open (and FieldCount
    // and RecordCount keep their values) until the next open or close.
    BOOL OpenShape(const std::string& path, const char* access);
    // A layer's own data set: for reading and writing when it can be
    // written, else for reading. FALSE for an empty path or when it opens
    // neither way; FileName becomes the path even when the open then fails.
    BOOL OpenLayerData(const std::string& path);
    // Keeps the view as TargetView and draws on its printer while it prints,
    // else on its back buffer; true while printing.
    bool SetDrawTarget(CDrawCtrl* view);
    // Closes the index, the .shp and the .dbf, each when open.
    void CloseShape();
    bool HasIndex() const { return QixTree != nullptr; }

    // The world box of the device square of half width `radius` pixels
    // about the point, whichever way the view's y axis points; false when
    // the box is empty (a view without a size or an extent).
    static bool DeviceBoxToWorld(CDrawCtrl* view, POINT point, int radius, double& left, double& bottom,
                                 double& right, double& top);
    // Record numbers whose boxes meet the box, in the index's order; every
    // record when the data set has no index, none when nothing is open.
    // With a TargetView, the index's candidates within kViewReachPixels of
    // the box are kept, so that what a symbol or a wide pen draws across the
    // box's edge stays drawn. `boxes`, when given, receives each record's
    // header box (readable[i] false where it could not be read).
    std::vector<int> QueryShapeIds(double left, double bottom, double right, double top,
                                   std::vector<platform::ShapeBox>* boxes = nullptr,
                                   std::vector<char>* readable = nullptr) const;
    static constexpr int kViewReachPixels = 64;

    // A vertex of a record, in the file's coordinates.
    struct RecordPoint {
        int record = 0;
        double x = 0.0;
        double y = 0.0;
    };
    // The vertices of `records`, record by record in their order, as
    // SHPReadObject gives them: a point record's from its header (all
    // headers read in one pass in the order of the file), other records
    // read whole; an unreadable record gives none. `boxes` and `readable`,
    // when given, are the records' headers as QueryShapeIds returns them.
    std::vector<RecordPoint> RecordPoints(const std::vector<int>& records,
                                          const std::vector<platform::ShapeBox>* boxes = nullptr,
                                          const std::vector<char>* readable = nullptr) const;

    // The drawing device: on a printer DeviceScale = printer dpi / screen dpi,
    // on the screen ScreenDpi follows the device and DeviceScale = dpi / 96;
    // then the scaled pen widths. A device without a resolution keeps the
    // previous scale.
    void SetOutputDC(DeviceContext* dc) override;
    int GetShapeType() override { return 0; }

    void SetPen(int style, int width, const COLORREF& color, const COLORREF& backColor, int option);
    void SetBrush(LOGBRUSH brush);
    void SetBrushBackground(int mode, const COLORREF& color);

    // TRUE when (x, y) lies inside the first ring of a plain polygon
    // (ShapeType 5) by the even-odd rule with half-open edge spans; holes
    // and further rings are not considered. FALSE for other types.
    BOOL PointInFirstRing(const SHPObject* shape, double x, double y) const;

    // The file-properties list: the layer's path as the dialog's title and
    // the facts of the last data set read, in five columns.
    BOOL FillInfoList(QTreeWidget* list, QDialog* owner) override;

    // The attribute table of the open .dbf, shared by the layers that show
    // one: set the grid up (FALSE without a grid, a FileName or an open
    // .dbf), answer one cell (row 0 the field names under "FID", column 0
    // the row number, record r - 1 in row r; negative rows or columns leave
    // the cell alone), and run the table settings and apply them (FALSE
    // after Cancel).
    BOOL LoadAttributeTable(AttributeTableView* table);
    void GetShapeAttributeText(GV_DISPINFO* info) const;
    BOOL EditAttributeTableSettings(AttributeTableView* table);
    // The printed title: the alias for title choice 1, otherwise FileName
    // with its last four characters replaced by ".dbf".
    std::string AttributeTableTitle(int titleChoice) const;

    // The attribute table of every Shape layer: the shared forms below.
    BOOL LoadAttributeGrid(AttributeTableView* table) override { return LoadAttributeTable(table); }
    void GetAttributeText(GV_DISPINFO* info) override { GetShapeAttributeText(info); }
    BOOL EditTableSettings(AttributeTableView* table) override { return EditAttributeTableSettings(table); }

    // Shape layers write their whole "Layer" element themselves; they all
    // begin it with the same keys (Name, View, Index, FileName, LayerAlias,
    // MinScale "%.2f", MaxScale "%.0f"). Appends that beginning.
    CXmlNode AppendLayerHead(CXml* document, CXmlNode parent) const;
    // Shape layers write their whole "Layer" element themselves.
    void ReadXml(CXmlNode) override {}
    void WriteXml(CXml*, CXmlNode) override {}

private:
    void OpenIndex(const std::string& shpPath);
    bool IndexIsCurrent(const std::string& qixPath, const std::string& shpPath) const;
    bool WriteIndex(const std::string& qixPath);
};

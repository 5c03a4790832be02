#pragma once
// The layer of a Shape file of polygons (class code 103; shape types 5, 15
// and 25, whose z and m values are not used). It draws every polygon that
// meets the view with one outline pen and one fill: solid, none, one of six
// hatches, or one of the 37 recoloured 8 x 8 cells of the fill-pattern strip
// (BrushStyle, kept in Style.StyleID), on an opaque or transparent
// background; a pattern on a transparent background is ANDed with the map
// (on a printer, which cannot be read back, its white pixels are left out
// instead). Rings of one record fill by the winding rule, so holes drawn
// against the outer ring's direction stay empty. It draws its style as the
// legend symbol, exchanges it with the polygon style dialog, finds the
// polygon under a mouse position (even-odd over all rings) and keeps its
// settings in its "Layer" element.
//
// The classified and mesh-tiled polygon layers derive from it and reuse
// BeginPolygonDraw/EndPolygonDraw, the pattern cells and DrawPolygons.
// Drawing shows no message; user-interface thread only.

#include "viewer/shape/shp_file.h"

#include <QImage>

#include <span>
#include <vector>

class QPainter;

class CShpPolygon : public CShpFile {
public:
    CShpPolygon();
    ~CShpPolygon() override;

    BOOL Open(const std::string& path) override;
    // 1 when drawn; 0 for a data set that is not of polygons.
    int Draw(CDrawCtrl* view) override;
    void DrawLegendSymbol(DeviceContext* dc, const RECT& rect) override;
    // Runs the style dialog on a copy of the style and takes back the fields
    // it edits: TRUE after OK, FALSE after Cancel with the layer unchanged.
    int EditStyle() override;
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    int GetShapeType() override { return ShapeType; }
    // 0 when the view gives the mouse no world box (either y orientation
    // is fine) or no candidate; otherwise 1, with the
    // last record (in record order) that holds the point written and every
    // record that holds it highlighted on OutputDC.
    int HitTestObject(CDrawCtrl* view, POINT point, int* object) override;
    int GetObjectPosition(int object, double* x, double* y) override;
    int DrawSelection(CDrawCtrl* view, DeviceContext* dc, int object) override;

    // The pass over the view with the pen and brush that BeginPolygonDraw
    // set; 0 for an inverted world rectangle, else 1.
    virtual int DrawPolygons();

    // Set the pass's pen and brush on OutputDC and give them back.
    void BeginPolygonDraw();
    void EndPolygonDraw();

    // The cell of the fill-pattern strip with the layer's colours (the
    // recolouring rule); a null image when the cell does not exist.
    static QImage PatternCellImage(const VectorStyle& style, int cell);

    // Even-odd over all rings of the record (world coordinates).
    static bool PointInRings(const SHPObject* shape, double x, double y);
    // Whether the type is one this layer draws.
    static bool IsPolygonType(int shapeType);

protected:
    // The style keys of the Layer element after its head, as every polygon
    // layer writes them; reading applies the fill rule.
    void WritePolygonStyleXml(CXmlNode layer) const;
    void ReadPolygonStyleXml(CXmlNode layer);
    // The shapes of the world box (or the records given) large enough to
    // draw, drawn with the pen and brush set; 1.
    int DrawPolygonsIn(double left, double top, double right, double bottom);
    int DrawPolygonRecords(const std::vector<int>& ids);
    // Fills `painter` with the style's pen and brush; the pattern brush on a
    // transparent background also sets the AND composition on raster devices.
    void SelectStyle(QPainter* painter, DeviceContext* dc, int penWidth, bool cosmeticLegendPen) const;
    void DrawShape(QPainter* painter, const SHPObject* shape) const;
    void SelectSelectionStyle(QPainter* painter, CDrawCtrl* view) const;

private:
    bool m_passOpen = false; // BeginPolygonDraw saved the painter's state
};

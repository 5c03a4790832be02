#pragma once
// The classified polygon layer (class code 203, "Shape Polygon Classify"):
// the polygons of a Shape file filled and outlined by classes of one
// attribute field. A class brings a fill style (Style) and a colour
// (Color2) that fills the polygon unless BrushColorFix is 1 and outlines it
// unless LineColorFix is 1; with BrushStyleFix 1 every class keeps the
// layer's fill style.
//
// Fixed mode (all three flags 1) draws as the plain polygon layer. In
// per-class mode each class draws its records with a copy of the layer's
// style carrying the class's values, and records that no class takes are
// drawn with the layer's own style; drawing changes nothing the layer
// saves. A layer without a field opens the classification dialog at its
// first draw.
//
// The "Layer" element keeps the field, the flags, the layer's style and the
// classes ("GradientData"); every key it reads is required
// (XmlElementMissing). User-interface thread only.

#include "viewer/shape/shp_classified.h"
#include "viewer/shape/shp_polygon.h"

#include <vector>

inline constexpr ClassifyTail kPolygonClassTail[] = {ClassifyTail::Count, ClassifyTail::Style, ClassifyTail::Color2};

class CShpPolygonCF : public CShpPolygon {
public:
    CShpPolygonCF();
    ~CShpPolygonCF() override;

    ShpClassification Classification;
    int GradientStyle = 0; // the dialog's colour ramp, kept for it
    int BrushStyleFix = 1;
    int BrushColorFix = 1;
    int LineColorFix = 1;

    int Draw(CDrawCtrl* view) override;
    void DrawLegendSymbol(DeviceContext*, const RECT&) override {}
    // The polygon classification dialog on copies; TRUE unless cancelled.
    int EditStyle() override;
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;

    // The records with the current Style; 1.
    int DrawClassPolygons(std::vector<int> ids);
    // The layer's style as class `item` draws it.
    VectorStyle ClassStyle(const ClassifyItem& item) const;
};

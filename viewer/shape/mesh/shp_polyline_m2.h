#pragma once
// The mesh-tiled polyline layer (class code 107, "Shape Polyline M2"): a
// line data set cut into one Shape file per standard regional mesh cell
// (shp_mesh.h), each cell drawn with the line style of the plain polyline
// layer; the style pens are made once per draw. Unlike the plain layer it
// writes PenStyle as it stands, and it keeps the brush keys, of which
// "BrushStyle" carries the StyleID again and decides it when read.

#include "viewer/shape/mesh/shp_mesh.h"
#include "viewer/shape/shp_polyline.h"

class CShpPolylineM2 : public ShpMeshLayer<CShpPolyline> {
public:
    explicit CShpPolylineM2(int meshLevel);

    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;

protected:
    void BeginMeshDraw() override;
    void DrawMeshCell() override;
    void EndMeshDraw() override;
};

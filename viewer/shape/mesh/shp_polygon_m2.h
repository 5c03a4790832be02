#pragma once
// The mesh-tiled polygon layer (class code 108, "Shape Polygon M2"): a
// polygon data set cut into one Shape file per standard regional mesh cell
// (shp_mesh.h), every cell drawn with the one pen and brush of the plain
// polygon layer's style, made once per draw. A cell file whose bounds miss
// the view is passed over before its index is searched.

#include "viewer/shape/mesh/shp_mesh.h"
#include "viewer/shape/shp_polygon.h"

class CShpPolygonM2 : public ShpMeshLayer<CShpPolygon> {
public:
    explicit CShpPolygonM2(int meshLevel);

    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;

    // The polygons of the open cell file in the view; 0 when the file's
    // bounds miss the view, else 1.
    int DrawPolygons() override;

protected:
    void BeginMeshDraw() override;
    void DrawMeshCell() override;
    void EndMeshDraw() override;
};

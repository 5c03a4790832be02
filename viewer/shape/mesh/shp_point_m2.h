#pragma once
// The mesh-tiled point layer (class code 106, "Shape Point M2"): a point
// data set cut into one Shape file per standard regional mesh cell
// (shp_mesh.h), drawn with the symbols of the plain point layer. The
// symbol resources are made once per draw, not per cell. PointType 5
// (picture files) draws nothing here. Its "Layer" element is the mesh head
// followed by the point style keys of the plain layer.

#include "viewer/shape/mesh/shp_mesh.h"
#include "viewer/shape/shp_point.h"

class CShpPointM2 : public ShpMeshLayer<CShpPoint> {
public:
    explicit CShpPointM2(int meshLevel);

    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;

    // A square of the cell's height scaled to the output; FALSE when the
    // begin step made no cell.
    BOOL DrawBitmapSymbols() override;
    // The icon's size follows the output device, its offsets are taken as
    // device pixels.
    BOOL DrawIconFiles() override;

protected:
    void BeginMeshDraw() override;
    void DrawMeshCell() override;
    void EndMeshDraw() override;
};

#pragma once
// The mesh-tiled text layer (class code 109, "Shape Text M2"): the labels
// of a data set cut into one Shape file per standard regional mesh cell
// (shp_mesh.h). Every cell is labelled with the layer font through the
// mesh label pass, the font set up once per draw; per-record fonts are
// never used, so a cell's "zqfont" field changes nothing. Its "Layer"
// element keeps no individual fonts, and "lfEscapement" is the LOGFONT
// value in tenths of a degree.

#include "viewer/shape/labels/shp_text.h"
#include "viewer/shape/mesh/shp_mesh.h"

class CShpTextM2 : public ShpMeshLayer<CShpText> {
public:
    explicit CShpTextM2(int meshLevel);

    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;

protected:
    void BeginMeshDraw() override;
    void DrawMeshCell() override;
    void EndMeshDraw() override;
    BOOL OpenCell(const std::string& path) override;
};

#include "viewer/shape/mesh/shp_point_m2.h"

#include "platform/shape_box_reader.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"

#include <QPainter>

namespace {

// Calls draw(x, y) at the device position of every point of the records.
template <typename Draw>
void ForEachPoint(const CShpFile& layer, CDrawCtrl* view, const std::vector<int>& records, Draw draw)
{
    if (layer.ShapeType != SHPT_POINT && layer.ShapeType != SHPT_POINTZ)
        return;
    // A point record's header box is its point, read for all records in one
    // pass over the file.
    std::vector<char> readable;
    const std::vector<platform::ShapeBox> boxes = platform::ReadShapeBoxes(layer.ShpHandle.get(), records, readable);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const int type = boxes[k].type;
        if (readable[k] && type == SHPT_NULL)
            continue;
        if (readable[k] && (type == SHPT_POINT || type == SHPT_POINTZ || type == SHPT_POINTM)) {
            int x = 0;
            int y = 0;
            view->WorldToDevice(boxes[k].xMin, boxes[k].yMin, &x, &y);
            draw(x, y);
            continue;
        }
        platform::ShpObjectKeeper shape(SHPReadObject(layer.ShpHandle.get(), records[k]));
        if (!shape)
            continue;
        for (int i = 0; i < shape->nVertices; ++i) {
            int x = 0;
            int y = 0;
            view->WorldToDevice(shape->padfX[i], shape->padfY[i], &x, &y);
            draw(x, y);
        }
    }
}

} // namespace

CShpPointM2::CShpPointM2(int meshLevel)
    : ShpMeshLayer<CShpPoint>(meshLevel)
{
    Name = "Shape Point M2";
    Index = 106;
    LayerKind = 106;
}

void CShpPointM2::BeginMeshDraw()
{
    BeginPointDraw();
}

void CShpPointM2::EndMeshDraw()
{
    EndPointDraw();
}

void CShpPointM2::DrawMeshCell()
{
    switch (Symbol.PointType) {
    case 1: DrawMarkers(); break;
    case 2: DrawFontSymbols(); break;
    case 3: DrawBitmapSymbols(); break;
    case 4: DrawIconFiles(); break;
    default: break;
    }
}

BOOL CShpPointM2::DrawBitmapSymbols()
{
    QPainter* painter = OutputDC ? OutputDC->Painter() : nullptr;
    if (!painter || !TargetView || SymbolCell.empty() || SymbolImage.isNull())
        return FALSE;
    const int side = ScaledToOutput(SymbolHeight);
    const QRect source(0, 0, SymbolHeight, SymbolHeight);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    ForEachPoint(*this, TargetView, RecordsInView(), [&](int x, int y) {
        painter->drawImage(QRect(x - side / 2, y - side / 2, side, side), SymbolImage, source);
    });
    painter->restore();
    return TRUE;
}

BOOL CShpPointM2::DrawIconFiles()
{
    if (!TargetView || !OutputDC)
        return FALSE;
    // Without an icon the group is empty and draws nothing.
    const int p = OutputDC->IsPrinting() ? 2 : 0;
    const int hw = CurrentIcon ? ScaledToOutput((CurrentIcon->Width - p) / 2) : 0;
    const int hh = CurrentIcon ? ScaledToOutput((CurrentIcon->Height - p) / 2) : 0;
    const int ox = Symbol.IconOffsetX;
    const int oy = Symbol.IconOffsetY;
    ForEachPoint(*this, TargetView, RecordsInView(), [&](int x, int y) {
        IconGroup.Draw(OutputDC, x + ox - hw, y + oy - hh, 2 * hw, 2 * hh);
    });
    return TRUE;
}

void CShpPointM2::WriteXml(CXml* document, CXmlNode parent)
{
    WritePointStyleXml(WriteMeshHead(document, parent));
}

void CShpPointM2::ReadXml(CXmlNode layer)
{
    ReadMeshHead(layer);
    ReadPointStyleXml(layer);
}

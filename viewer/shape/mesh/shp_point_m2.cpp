/*
 * Draws a point data set that lies in one file per mesh cell, and saves and reads its settings.
 * The base class's Draw runs the begin step, then the cell step for each file it opens, then the
 * end step, so symbols made at the beginning serve every cell. Saving and reading both handle the
 * mesh head before the point style keys.
 */
#include "viewer/shape/mesh/shp_point_m2.h"

#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"

#include <QPainter>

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
    // Only the top-left square of SymbolHeight is taken from the image; with smoothing off, its
    // scaled copy keeps hard pixel edges.
    const QRect source(0, 0, SymbolHeight, SymbolHeight);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const POINT& at : DevicePointsInView(true))
        painter->drawImage(QRect(at.x - side / 2, at.y - side / 2, side, side), SymbolImage, source);
    painter->restore();
    return TRUE;
}

BOOL CShpPointM2::DrawIconFiles()
{
    if (!TargetView || !OutputDC)
        return FALSE;
    // Without an icon the group is empty and draws nothing.
    const int p = OutputDC->IsPrinting() ? 2 : 0;
    // The half size is scaled and doubled again when drawing, which keeps the icon centred on its
    // point. Printing an icon 32 wide takes (32 - 2) / 2 = 15 before scaling.
    const int hw = CurrentIcon ? ScaledToOutput((CurrentIcon->Width - p) / 2) : 0;
    const int hh = CurrentIcon ? ScaledToOutput((CurrentIcon->Height - p) / 2) : 0;
    const int ox = Symbol.IconOffsetX;
    const int oy = Symbol.IconOffsetY;
    for (const POINT& at : DevicePointsInView(true))
        IconGroup.Draw(OutputDC, at.x + ox - hw, at.y + oy - hh, 2 * hw, 2 * hh);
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

#include "viewer/workspace/zq_view_app.h"

#include "platform/profile.h"
#include "viewer/raster/raster_layers.h"
#include "viewer/shape/shape_layers.h"
#include "viewer/shape/shp_facts_reader.h"
#include "viewer/shape/shp_point.h"
#include "viewer/shape/shp_polygon.h"
#include "viewer/shape/shp_polyline.h"
#include "viewer/style/style_editing.h"
#include "viewer/tiles/tile_layers.h"
#include "viewer/workspace/layer_factory.h"

#include <QApplication>

namespace {

// The point layers hand their symbol fields over as one set of values; the
// style dialog edits them as the layer's style records.
bool EditPointValues(PointAttributeValues& values)
{
    VectorStyle style;
    PointStyle symbol;
    symbol.PointType = values.PointType;
    symbol.MarkerPointID = values.MarkerID;
    style.PenWidth = values.LineWidth;
    symbol.MakerSize = values.MarkerSize;
    style.PenColor = values.LineColor;
    style.Brush.lbColor = values.FillColor;
    style.Font.lfFaceName = values.FontFaceName;
    symbol.GlyphPointID = values.FontCharID;
    style.Font.lfHeight = -values.FontSize;
    style.Align = values.Angle;
    style.TextColor = values.TextColor;
    symbol.BitmapPointID = values.BitmapID;
    style.FrontColor = values.SymbolColor;
    style.BrushBKColor = values.SymbolBackColor;
    symbol.IconPointID = values.IconID;
    symbol.IconPath = values.IconPath;
    symbol.IconFileName = values.IconFileName;
    symbol.IconOffsetX = values.IconOffsetX;
    symbol.IconOffsetY = values.IconOffsetY;
    if (!EditPointStyle(nullptr, style, symbol))
        return false;
    values.PointType = symbol.PointType;
    values.MarkerID = symbol.MarkerPointID;
    values.LineWidth = style.PenWidth;
    values.MarkerSize = symbol.MakerSize;
    values.LineColor = style.PenColor;
    values.FillColor = style.Brush.lbColor;
    values.FontFaceName = style.Font.lfFaceName;
    values.FontCharID = symbol.GlyphPointID;
    values.FontSize = -style.Font.lfHeight;
    values.Angle = style.Align;
    values.TextColor = style.TextColor;
    values.BitmapID = symbol.BitmapPointID;
    values.SymbolColor = style.FrontColor;
    values.SymbolBackColor = style.BrushBKColor;
    values.IconID = symbol.IconPointID;
    values.IconPath = symbol.IconPath;
    values.IconFileName = symbol.IconFileName;
    values.IconOffsetX = symbol.IconOffsetX;
    values.IconOffsetY = symbol.IconOffsetY;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(platform::kZqSoftCompanyKey);
    QApplication::setApplicationName("Chartwise");

    RegisterShpFactsReader();
    RegisterRasterLayers(LayerFactory::Global());
    RegisterShapeLayers(LayerFactory::Global());
    CShpPolygon::PolygonStyleDialog = &RunPolygonStyleDialog;
    CShpPolyline::PolylineStyleDialog = &RunPolylineStyleDialog;
    SetPointStyleEditor(EditPointValues);
    RegisterTileLayers(LayerFactory::Global());
    CZqViewApp chartwise;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!chartwise.InitInstance(arguments))
        return 0;
    return app.exec();
}

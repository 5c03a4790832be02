// The legend's samples: each layer paints its sample in a cell of its own,
// between the check box and the name.
#include "viewer/legend/legend_view.h"

#include "apps/chartwise/resources/frame_resources.h"
#include "viewer/canvas/device_context.h"
#include "viewer/raster/tif_image.h"
#include "viewer/raster/tif_image_m10.h"
#include "viewer/shape/shp_point.h"
#include "viewer/shape/shp_polygon.h"

#include <QApplication>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A layer of the same name that draws no sample: the legend as it looks
// without any.
class SilentLayer : public CBaseObj {
public:
    explicit SilentLayer(const std::string& alias) { LayerAlias = alias; }
};

template <typename Layer, typename... Args>
std::unique_ptr<CBaseObj> Named(const std::string& alias, Args... args)
{
    auto layer = std::make_unique<Layer>(args...);
    layer->LayerAlias = alias;
    return layer;
}

// Pixels of `image` inside `rect` that are not the ground colour.
int InkIn(const QImage& image, const QRect& rect, QRgb ground)
{
    int ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ink += image.pixel(x, y) != ground;
    return ink;
}

// The sample's ink drawn alone, unclipped, on white.
int SampleInk(CBaseObj& layer)
{
    QImage alone(200, 40, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter painter(&alone);
        DeviceContext dc(&painter);
        layer.DrawLegendSymbol(&dc, RECT {60, 10, 76, 26});
    }
    return InkIn(alone, alone.rect(), qRgb(255, 255, 255));
}

TEST(LegendSymbols, EachSampleHasItsOwnCellBesideTheCheckBox)
{
    static const struct {
        const char* name;
        QImage strip;
    } strips[] = {
        {"icons_of_the_strip", chartwise::LegendIconStrip()},
        {"no_icons", QImage()},
    };
    static const char* const names[] = {"市役所", "行政区域", "航空写真", "地形図"};
    for (const auto& strip : strips) {
        CLegendView drawn;
        CLegendView silent;
        for (CLegendView* legend : {&drawn, &silent}) {
            legend->OnInitialUpdate(strip.strip);
            legend->resize(260, 160);
        }
        drawn.InsertLayerAtTop(Named<CTIFImageM10>(names[3], 1)); // "TM100", the widest sample
        drawn.InsertLayerAtTop(Named<CTIFImage>(names[2]));
        drawn.InsertLayerAtTop(Named<CShpPolygon>(names[1]));
        drawn.InsertLayerAtTop(Named<CShpPoint>(names[0]));
        for (int i = 3; i >= 0; --i)
            silent.InsertLayerAtTop(std::make_unique<SilentLayer>(names[i]));
        // No highlight over the samples, whose ink is counted on white.
        drawn.SetCurrentLayerItem(nullptr);
        silent.SetCurrentLayerItem(nullptr);
        drawn.show();
        silent.show();
        QApplication::processEvents();
        const QImage withSamples = drawn.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage without = silent.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

        for (int row = 0; row < 4; ++row) {
            QTreeWidgetItem* item = drawn.topLevelItem(row);
            const std::string name = std::string(strip.name) + "/" + names[row];
            const QRect check = drawn.CheckRect(item);
            ASSERT_EQ(check, silent.CheckRect(silent.topLevelItem(row))) << name;
            int changed = 0;
            for (int y = check.top(); y <= check.bottom(); ++y)
                for (int x = check.left(); x <= check.right(); ++x)
                    changed += withSamples.pixel(x, y) != without.pixel(x, y);
            EXPECT_EQ(changed, 0) << name << ": check box pixels painted over";

            // The whole sample lies in its cell: as much ink there as the
            // sample has when drawn alone.
            const QRect cell = drawn.SymbolCellRect(item);
            EXPECT_GT(cell.left(), check.right()) << name;
            const QRect line = drawn.visualItemRect(item);
            const QRect cellRow(cell.left(), line.top(), cell.width(), line.height());
            CBaseObj* layer = CLegendView::LayerOf(item);
            EXPECT_EQ(InkIn(withSamples, cellRow, qRgb(255, 255, 255)), SampleInk(*layer)) << name << ": sample clipped";
        }
        EXPECT_GT(drawn.SymbolCellRect(drawn.topLevelItem(3)).width(), 16) << strip.name << ": the widest sample widens its cell";
    }
}

} // namespace

// Picking a feature with the object/attribute tool in the main frame, on
// layers of the classes the program is built with (GPX tracks and Shape
// files), checked on the pixels the screen got.
#include "viewer/frame/main_frame.h"

#include "platform/testing/shape_fixtures.h"
#include "viewer/frame/tests/work_file_fixtures.h"

#include "viewer/gps/gps_layers.h"
#include "viewer/shape/registry/shape_layers.h"
#include "viewer/view/map_view.h"

#include "platform/testing/test_hooks.h"

#include <QBackingStore>
#include <QProcess>
#include <QTest>

namespace workfiletest {
namespace {

class SelectHighlightTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        RegisterGpsLayers(m_factory);
        RegisterShapeLayers(m_factory);
    }
    // A track through the given points, made by gpsbabel from a CSV list.
    std::string MakeTrack(const QByteArray& latLonRows)
    {
        const QString csv = Path("track.csv");
        EXPECT_TRUE(WriteBytes(csv, "lat,lon\n" + latLonRows));
        const QString gpx = Path("track.gpx");
        QProcess babel;
        babel.start("gpsbabel", {"-i", "unicsv", "-f", csv, "-x", "transform,trk=wpt,del", "-o", "gpx", "-F", gpx});
        EXPECT_TRUE(babel.waitForFinished(30000) && babel.exitCode() == 0)
            << "gpsbabel is needed: " << babel.readAllStandardError().toStdString();
        return gpx.toStdString();
    }
    // The same line (139.2 35.2, 139.5 35.5, 139.6 35.8) as a GPX track or
    // a Shape file, added to the legend as the current layer.
    CBaseObj* AddLine(bool gpx)
    {
        if (!gpx) {
            return Legend().CreateLayerFromFile(workspacetest::MakeShape(
                m_dir, "road", R"({"type":"LineString","coordinates":[[139.2,35.2],[139.5,35.5],[139.6,35.8]]})"));
        }
        std::unique_ptr<CBaseObj> track = m_factory.CreateFileLayer(152);
        if (!track || !track->Open(MakeTrack("35.2,139.2\n35.5,139.5\n35.8,139.6\n")))
            return nullptr;
        track->LayerAlias = "track";
        return CLegendView::LayerOf(Legend().InsertLayerItem(std::move(track)));
    }
};

// The frame's pixels as the screen got them: its backing store.
QImage Shown(QWidget& window)
{
    QBackingStore* store = window.backingStore();
    const auto* image = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    return image ? image->copy() : QImage();
}

int PixelsOf(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return count;
}

TEST_F(SelectHighlightTest, APickedFeatureIsHighlightedOnTheScreen)
{
    static const struct {
        const char* name;
        bool gpx;
    } cases[] = {
        {"a GPX track", true},
        {"a Shape line", false},
    };
    platform::testing::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(Legend().SetDefinedLayer(0, 139.5, 35.5));
    ASSERT_TRUE(m_frame->Commands().Execute(62032));
    ASSERT_EQ(View().ObjectSelectOn, 1);
    const QRgb selection = ColorFromRef(View().SelObjLineColor).rgb();
    for (const auto& c : cases) {
        while (Legend().topLevelItemCount() > 1) // the background stays
            Legend().DeleteLayerItem(Legend().topLevelItem(0));
        CBaseObj* layer = AddLine(c.gpx);
        ASSERT_NE(layer, nullptr) << c.name;
        ASSERT_EQ(Legend().GetCurrentLayer(), layer) << c.name;
        View().RedrawAll = 1;
        View().Invalidate();
        QTest::qWait(100);
        const int before = PixelsOf(Shown(*m_frame), selection);

        int x = 0, y = 0;
        View().WorldToDevice(139.35, 35.35, &x, &y);
        QTest::mouseClick(&View(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        QTest::qWait(100);
        EXPECT_EQ(View().SelectedObject, 0) << c.name;
        const int drawn = PixelsOf(View().WindowImage(), selection);
        EXPECT_GT(drawn, before + 20) << c.name << ": drawn in the selection colour";
        EXPECT_GE(PixelsOf(Shown(*m_frame), selection), drawn) << c.name << ": and shown on the screen";
    }
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();
}

} // namespace
} // namespace workfiletest

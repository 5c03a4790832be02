/*
 * Builds the surroundings the view tests run in. MapViewFixture points the profile at a temporary
 * folder holding an empty ini file, connects factory, legend, host and view, and leaves the view
 * at one world unit a pixel. Boxes added with AddBox are drawn by the view through the legend, and
 * tests read pixels or the `drawings` list afterwards.
 */
#pragma once
// A map view in its own host with a legend, and a layer that paints a world
// rectangle on whatever the view draws to (back buffer or printer) and notes
// the extent and scale of each drawing.

#include "platform/system/profile.h"
#include "platform/testing/tool_run.h"
#include "viewer/layer/vector_obj.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/legend/legend_view.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/view/map_view.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mapviewtest {

struct Drawing {
    double left, top, right, bottom, scale;
    bool printing;
};

class BoxLayer : public CVectorObj {
public:
    BoxLayer(double l, double t, double r, double b, QColor color)
        : m_l(l), m_t(t), m_r(r), m_b(b), m_color(color)
    {
        LayerKind = Index = 103;
        LayerAlias = "box";
    }
    int Draw(CDrawCtrl* view) override
    {
        double l = 0, t = 0, r = 0, b = 0;
        view->GetWorldRect(&l, &t, &r, &b);
        // The context may be null, in which case the drawing counts as one for the back buffer.
        DeviceContext* dc = view->GetOutputDC();
        const bool printing = dc && dc->IsPrinting();
        drawings.push_back({l, t, r, b, view->Scale, printing});
        DeviceContext* target = printing ? dc : view->GetBackBufferDC();
        QPainter* painter = target ? target->Painter() : nullptr;
        if (!painter)
            return 0;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        view->WorldToDevice(m_l, m_t, &x1, &y1);
        view->WorldToDevice(m_r, m_b, &x2, &y2);
        // QRect takes its second corner as part of the rectangle, hence the minus one: a box from
        // pixel 0 to 100 fills columns 0 to 99 and leaves 100 to its neighbour.
        painter->fillRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)), m_color);
        if (!printing)
            view->BlitBuffer();
        return 1;
    }
    std::vector<Drawing> drawings;

private:
    double m_l, m_t, m_r, m_b;
    QColor m_color;
};

class Host : public MapViewHost {
public:
    CLegendView* Legend() override { return &legend; }
    CProgStatusBar* StatusBar() override { return &statusBar; }
    QSlider* LevelSlider() override { return &slider; }
    // Declared before the status bar, which takes it as its parent, so it is built first and
    // destroyed after it.
    QWidget frame;
    CLegendView legend;
    CProgStatusBar statusBar {&frame};
    QSlider slider;
};

using platform::testing::ToolText;

class MapViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QFile ini(dir_.filePath("Chartwise.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.close();
        // The profile entry outlives the process's use of the folder, so TearDown has to delete
        // it.
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", dir_.path() + "/"));
        host_.legend.SetLayerFactory(&factory_);
        view_.SetHost(&host_);
        view_.resize(200, 100);
        view_.OnInitialUpdate();
        view_.ProjModel = -1;
        // The projection is cleared after OnInitialUpdate, so nothing set at start-up remains in
        // force.
        view_.Proj4.clear();
        view_.SetWorldRect(0, 100, 200, 0);
    }
    void TearDown() override
    {
        for (const char* key : {"MapCompass", "MapScale"})
            platform::DeleteProfileEntry(QString(), key);
        platform::DeleteProfileEntry("Settings", "MapIniFile");
    }
    // The legend owns the layer; the returned pointer is valid only while the layer stays in it.
    BoxLayer* AddBox(double l, double t, double r, double b, QColor color)
    {
        auto layer = std::make_unique<BoxLayer>(l, t, r, b, color);
        BoxLayer* raw = layer.get();
        host_.legend.InsertLayerAtTop(std::move(layer));
        return raw;
    }

    // The order matters at destruction: the view goes first, then the host and the factory it was
    // linked to.
    QTemporaryDir dir_;
    LayerFactory factory_;
    Host host_;
    CMapView view_;
};

} // namespace mapviewtest

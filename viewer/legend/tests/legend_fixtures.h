/*
 * LegendTest owns a layer factory, a fake frame and the legend under test. SetUp hands the first
 * two to the legend, and tests then drive it through Add, Mouse and Drag or call it directly. Both
 * layer classes raise g_liveLayers when built and lower it when destroyed, so TearDown can destroy
 * the legend and expect zero; a leaked layer fails the test that leaked it. What the legend asks
 * of its frame lands in plain counters and vectors of TestHost, which tests compare with what they
 * expect.
 */
#pragma once
// Stand-ins for the legend's surroundings: layers that count their lives and
// record what the legend asks of them, a background layer with a cell grid
// of one degree, a map view, and a frame (LegendHost) that records redraws
// and table requests.

#include "viewer/canvas/draw_ctrl.h"
#include "viewer/layer/image_obj.h"
#include "viewer/layer/vector_obj.h"
#include "viewer/layers/defined_layer_catalog.h"
#include "viewer/legend/legend_host.h"
#include "viewer/legend/legend_item.h"
#include "viewer/legend/legend_view.h"
#include "viewer/panes/prog_status_bar.h"

#include "platform/system/profile.h"
#include "platform/testing/shape_fixtures.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace legendtest {

// Inline, so the test files of one program that include this header share a single counter.
inline int g_liveLayers = 0;
using Names = std::vector<std::string>;

// Its own code touches no file: a path is just a string here, so tests can use "/d/a.shp" without
// creating it.
class RecordingLayer : public CVectorObj {
public:
    RecordingLayer(int code, std::string file, std::string alias)
    {
        ++g_liveLayers;
        Index = code;
        // Code 201 gets kind 202, and other codes are their own kind. Index and LayerKind thus
        // differ for 201, and a test can tell which of them the legend goes by.
        LayerKind = code == 201 ? 202 : code;
        FileName = std::move(file);
        LayerAlias = std::move(alias);
    }
    ~RecordingLayer() override { --g_liveLayers; }
    BOOL Open(const std::string& path) override
    {
        FileName = path;
        // A path containing "broken" fails to open. FileName is set before this check, so it holds
        // the path after a failure too.
        if (path.find("broken") == std::string::npos)
            return TRUE;
        OpenFailureText = "「" + path + "」は壊れています。";
        return FALSE;
    }
    void DrawLegendSymbol(DeviceContext*, const RECT& rect) override
    {
        symbolRects.push_back(rect);
        symbolScale = ScreenScale;
    }
    std::vector<RECT> symbolRects;
    double symbolScale = 0.0;
};

// A background layer over a grid of one-degree cells in longitude/latitude.
class GridBackground : public CImageObj {
public:
    explicit GridBackground(int index)
    {
        ++g_liveLayers;
        Index = index;
        LayerKind = index;
        // An index without a catalogue row leaves Name as the base class set it.
        if (const DefinedLayerRow* row = FindDefinedLayerRow(index))
            Name = row->name;
        CentreX = 135.5;
        CentreY = 35.25;
        ProjModel = 2;
        EPSG = 4326;
        Proj4 = "+proj=longlat +datum=WGS84 +no_defs";
        UpPlus = 1;
        // At 100 pixels per degree, a view 400 pixels wide spans 4 degrees.
        PixelsPerUnitX = 100.0;
        PixelsPerUnitY = 100.0;
        LevelCount = 8;
        Level = 3;
    }
    ~GridBackground() override { --g_liveLayers; }
    int GetLevel() override { return Level; }
    int GetLevelCount() override { return LevelCount; }
    std::string GetMeshKeyAt(double x, double y) override
    {
        // Floor, not a bare cast, keeps cells one degree wide across zero: -0.5 belongs to cell
        // -1, while the cast alone would give 0. The point (135.5, 35.25) gives "135_35".
        return std::to_string(static_cast<int>(std::floor(x))) + "_" + std::to_string(static_cast<int>(std::floor(y)));
    }
    BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom) override
    {
        // Reverses GetMeshKeyAt: "135_35" gives left 135, top 36, right 136, bottom 35, with y
        // growing upwards. A key without a separator returns FALSE and leaves the four outputs
        // untouched.
        const std::size_t sep = key.find('_');
        if (sep == std::string::npos)
            return FALSE;
        const double x = std::stod(key.substr(0, sep));
        const double y = std::stod(key.substr(sep + 1));
        *left = x;
        *top = y + 1;
        *right = x + 1;
        *bottom = y;
        return TRUE;
    }
    void BuildLevelScales(CDrawCtrl* view) override
    {
        ++buildCalls;
        // Holds the result of the latest call; a null view counts as false.
        builtWithWindowDC = view && view->OutputIsWindow();
    }
    int buildCalls = 0;
    bool builtWithWindowDC = false;
};

class TestCanvas : public CDrawCtrl {
protected:
    void OnDraw(DeviceContext*) override {}
};

class TestHost : public LegendHost {
public:
    TestHost()
    {
        view.SetDeviceRect(0, 0, 400, 300);
        // A slider starts out enabled in Qt. Disabling it here means that a test finding it
        // enabled knows the legend did it.
        slider.setEnabled(false);
    }
    CDrawCtrl* MapView() override { return &view; }
    void RequestFullRedraw() override { ++redraws; }
    void ActivateMapView() override { ++activations; }
    CProgStatusBar* StatusBar() override { return &statusBar; }
    QWidget* DialogBar() override { return &dialogBar; }
    QSlider* LevelSlider() override { return &slider; }
    QAbstractButton* DefinedLayerButton() override { return &button; }
    void ShowTableOf(CBaseObj* layer) override { shownTables.push_back(layer); }
    void ClearTable() override { ++tableClears; }
    // Gives the same preset answer to each question. The tests use 0 for cancel, 1 for points and
    // 2 for lines.
    int ChoosePointOrLine(const PointLineQuestion&) override { return choice; }

    TestCanvas view;
    CProgStatusBar statusBar;
    QWidget dialogBar;
    QSlider slider;
    QPushButton button;
    int redraws = 0;
    int activations = 0;
    int tableClears = 0;
    int choice = 0;
    std::vector<CBaseObj*> shownTables;
};

// Layers and background layers need the map-data folder with its ini file.
class LegendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QFile ini(dir_.filePath("Chartwise.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.close();
        // The entry receives the folder with a slash appended, not the path of the ini file
        // itself.
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", dir_.path() + "/"));
        g_liveLayers = 0;
        legend_ = std::make_unique<CLegendView>();
        legend_->SetHost(&host_);
        legend_->SetLayerFactory(&factory_);
        legend_->resize(240, 400);
        legend_->show();
    }
    void TearDown() override
    {
        // The legend must go before the count is read, because its destructor deletes the
        // remaining layers. host_ and factory_ are still alive at this point.
        legend_.reset();
        EXPECT_EQ(g_liveLayers, 0) << "the legend deletes every layer it holds";
        platform::DeleteProfileEntry("Settings", "MapIniFile");
    }

    // Returns a plain pointer taken before ownership moves to the legend. It is valid only until
    // the layer's item is deleted or the legend is cleared.
    RecordingLayer* Add(std::string file, std::string alias, int code = 102)
    {
        auto layer = std::make_unique<RecordingLayer>(code, std::move(file), std::move(alias));
        RecordingLayer* raw = layer.get();
        legend_->InsertLayerItem(std::move(layer));
        return raw;
    }

    // Lists top-level items from top to bottom; children are left out.
    std::vector<std::string> Aliases() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < legend_->topLevelItemCount(); ++i)
            names.push_back(CLegendView::LayerOf(legend_->topLevelItem(i))->LayerAlias);
        return names;
    }

    // `button` is the one that changed and `buttons` those held afterwards: a left press passes
    // Left and Left, a move NoButton and Left, a release Left and NoButton. The event goes to the
    // viewport, whose coordinates `at` uses, and sendEvent returns after delivery, so results can
    // be checked at once.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QWidget* target = legend_->viewport();
        QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    QPoint CentreOf(int row) const { return legend_->visualItemRect(legend_->topLevelItem(row)).center(); }

    // Press on one item, move past the drag distance, onto `to`, release there.
    void Drag(QPoint from, QPoint to)
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // With a drag distance of 10 this moves 12 pixels down, enough to count as a drag rather
        // than a click.
        Mouse(QEvent::MouseMove, from + QPoint(0, QApplication::startDragDistance() + 2), Qt::NoButton,
              Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    QTemporaryDir dir_;
    TestHost host_;
    LayerFactory factory_;
    // Declared last, so it is destroyed before host_ and factory_, whose addresses it was given.
    std::unique_ptr<CLegendView> legend_;
};

} // namespace legendtest

/*
 * Checks how the map view draws, using layers that write their names to a shared log. The fixture
 * ties a legend, a status bar and other widgets to the view through a test host, and the legend
 * holds the layers. A test adds layers, runs OnInitialUpdate, sets the world rectangle, then draws
 * through FullRedraw, OnDraw or a widget grab. With RedrawAll at 1 the view calls the layers,
 * which fill the back buffer, and resets the flag; at 0 it only copies the buffer. The log then
 * shows which layers ran and in what order, while pixels and pane texts show what reached the
 * window.
 */
#include "viewer/view/map_view.h"

#include "platform/system/profile.h"
#include "viewer/legend/tests/legend_fixtures.h"
#include "viewer/panes/prog_status_bar.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QTest>

#include <thread>

namespace {

using Log = std::vector<std::string>;

// A layer that notes when it draws, paints its box into the back buffer
// and shows the buffer, as image layers do.
class DrawingLayer : public CVectorObj {
public:
    // Without a box the layer only logs: a default QRect is not valid, so Draw leaves the buffer
    // alone. Tests that look at pixels pass a colour and a box in view pixels.
    DrawingLayer(std::string alias, Log* log, int result, QColor color = Qt::transparent, QRect box = {})
        : m_log(log)
        , m_result(result)
        , m_color(color)
        , m_box(box)
    {
        LayerKind = Index = 102;
        LayerAlias = std::move(alias);
    }
    int Draw(CDrawCtrl* view) override
    {
        m_log->push_back(LayerAlias);
        if (m_box.isValid()) {
            // The painter may be null; then nothing is painted, but the log entry, the blit and
            // the result stay the same.
            if (QPainter* painter = view->GetBackBufferDC()->Painter()) {
                painter->fillRect(m_box, m_color);
                painter->setPen(QPen(Qt::black, 2));
                painter->drawRect(m_box);
            }
            view->BlitBuffer();
        }
        return m_result;
    }
    int DrawSelection(CDrawCtrl*, DeviceContext*, int object) override
    {
        // The object number goes into the text, so one string comparison checks both the call and
        // its argument: object 2 of "track" logs "track selection 2".
        m_log->push_back(LayerAlias + " selection " + std::to_string(object));
        return 1;
    }
    int ShowSelection(CDrawCtrl*, int object, int vertex) override
    {
        m_log->push_back(LayerAlias + " vertices " + std::to_string(object) + "/" + std::to_string(vertex));
        return 1;
    }

private:
    // Not owned. The log must outlive the layer, which the member order of the fixture ensures.
    Log* m_log;
    int m_result;
    QColor m_color;
    QRect m_box;
};

// The background layer with its own lower scale limit and credit text.
class Background : public legendtest::GridBackground {
public:
    explicit Background(int index, Log* log) : GridBackground(index), m_log(log) {}
    int Draw(CDrawCtrl*) override
    {
        m_log->push_back("background");
        // Differs from the results the tests give their own layers, so a DrawnCount taken from the
        // background would show up as 9.
        return 9;
    }
    int GetMinScale() override { return minScale; }
    // Public and read through GetMinScale, so a test can change the limit after the legend has
    // taken the layer.
    int minScale = 250;

private:
    Log* m_log;
};

// Stands in for the main window: it hands out its own widgets and keeps what the view sends it.
// The frame must be declared before the bars. It is then built before they take it as parent and
// destroyed after them, so they have already left its child list and it does not try to delete
// members.
class TestViewHost : public MapViewHost {
public:
    CLegendView* Legend() override { return &legend; }
    CProgStatusBar* StatusBar() override { return &statusBar; }
    QWidget* ToolBar() override { return &toolBar; }
    QSlider* LevelSlider() override { return &slider; }
    QAbstractButton* DefinedLayerButton() override { return &button; }
    // Tests set the flag to false to act as if the user were still dragging the frame's edge.
    bool NotSizing() override { return notSizing; }
    void SetMenuItemStates(std::span<const UINT> enabled, std::span<const UINT> greyed) override
    {
        // Copied, because a span only refers to the caller's storage, which may be gone when the
        // test compares.
        enabledItems.assign(enabled.begin(), enabled.end());
        greyedItems.assign(greyed.begin(), greyed.end());
    }
    // The bars are children of a frame, as in the main window: hidden only
    // when hidden on purpose.
    QWidget frame;
    CLegendView legend;
    CProgStatusBar statusBar {&frame};
    QLabel toolBar {QStringLiteral("toolbar"), &frame};
    QSlider slider;
    QPushButton button;
    bool notSizing = true;
    std::vector<UINT> enabledItems;
    std::vector<UINT> greyedItems;
};

// Members are destroyed in reverse order: first the view, then the host with its legend and
// layers, then the factory, and last the log the layers point to. Moving log_ or host_ below view_
// would break this.
class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the test body, but TearDown still runs, so it must cope with
        // a setup that is only partly done.
        ASSERT_TRUE(dir_.isValid());
        QFile ini(dir_.filePath("Chartwise.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.close();
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", dir_.path() + "/"));
        // The lambda keeps this, so the factory may not be used after the fixture is gone. The
        // layers it makes write to the same log as those from Add, which lets one list show the
        // order of both kinds.
        factory_.RegisterDefinedLayer(30, [this](int) { return std::make_unique<Background>(30, &log_); });
        host_.legend.SetLayerFactory(&factory_);
        view_.SetHost(&host_);
        view_.resize(400, 300);
    }
    void TearDown() override
    {
        // These are the keys the tests may have written. They go before MapIniFile, so they are
        // deleted under the same setting they were written under, and the next test starts from
        // defaults.
        for (const char* key : {"MapCompass", "MapScale", "MapBKColor", "WorldLeft", "WorldTop", "WorldRight",
                                "WorldBottom"})
            platform::DeleteProfileEntry(QString(), key);
        platform::DeleteProfileSection("compass");
        platform::DeleteProfileSection("scalebar");
        platform::DeleteProfileEntry("Settings", "MapIniFile");
    }

    // Puts the layer on top of the earlier ones, so calls in the order "bottom", "top" also draw
    // in that order. The legend takes ownership; the returned pointer is good only until the
    // legend drops the layer, for instance at ClearLayers.
    DrawingLayer* Add(std::string alias, int result = 1, QColor color = Qt::transparent, QRect box = {})
    {
        auto layer = std::make_unique<DrawingLayer>(std::move(alias), &log_, result, color, box);
        DrawingLayer* raw = layer.get();
        host_.legend.InsertLayerAtTop(std::move(layer));
        return raw;
    }
    Background* AddBackground()
    {
        EXPECT_TRUE(host_.legend.SetDefinedLayer(30, 135.5, 35.25));
        // The cast holds because the factory function registered for 30 in SetUp makes a
        // Background and nothing else.
        return static_cast<Background*>(host_.legend.DefinedLayer());
    }

    // World units across the view for `scale` metres per centimetre on the
    // window (plain coordinates measure as metres).
    void ShowScale(double scale)
    {
        view_.ProjModel = -1;
        view_.Proj4.clear();
        // Dots per inch over 2.54 gives pixels per centimetre. At 96 dpi that is 37.8, so 400
        // pixels are about 10.58 cm, and a scale of 250 needs a world about 2646 m wide. The
        // height follows from the view's aspect ratio, 300/400 of that, so both axes get the same
        // scale.
        const double pixelsPerCm = view_.GetWindowDC()->LogicalDpiX() / 2.54;
        const double width = scale * view_.ViewWidth / pixelsPerCm;
        view_.SetWorldRect(0, width * view_.ViewHeight / view_.ViewWidth, width, 0);
    }
    // The drawing pass the next paint runs, on the back buffer.
    void FullRedraw()
    {
        // Without the flag OnDraw would only copy the buffer and call no layer. Drawing straight
        // to the back buffer also means that the widget need not be shown.
        view_.RedrawAll = 1;
        view_.OnDraw(view_.GetBackBufferDC());
    }
    // Looks the pane up by command id, so the tests do not depend on where it sits in the bar.
    QString Pane(UINT id) const { return host_.statusBar.GetPaneText(host_.statusBar.CommandToIndex(id)); }

    QTemporaryDir dir_;
    Log log_;
    LayerFactory factory_;
    TestViewHost host_;
    CMapView view_;
};

// Runs one legend through several scales. Besides the scale limits it holds a layer with View 0
// and one with View 2, neither of which may draw.
TEST_F(MapViewTest, LayersDrawBottomToTopInsideTheirScaleRange)
{
    static const struct {
        const char* name;
        double scale;
        int backgroundLimit; // the background layer's own lower scale limit
        int topResult;
        Log drawn;
        double levelMinimum = 1.0; // the background's level minimum scale
    } cases[] = {
        {"background_at_or_below_its_limit_is_skipped", 249.5, 250, 7, {"bottom", "inside", "top"}},
        {"background_above_its_limit_draws_first", 300, 250, 7, {"background", "bottom", "inside", "top"}},
        {"a_failing_top_layer_gives_its_count", 300, 250, -2, {"background", "bottom", "inside", "top"}},
        {"background_at_or_below_its_level_minimum_is_skipped", 300, -1, 7, {"bottom", "inside", "top"}, 300},
        {"background_above_its_level_minimum_draws", 300, -1, 7, {"background", "bottom", "inside", "top"}, 290},
    };
    for (const auto& c : cases) {
        host_.legend.ClearLayers();
        log_.clear();
        Background* background = AddBackground();
        background->minScale = c.backgroundLimit;
        background->MinObjectSize = c.levelMinimum;
        // The results differ on purpose: 3 here, 5 for "inside", 7 or -2 for "top". DrawnCount has
        // to equal the last, so neither a sum nor the count of a lower layer would pass.
        Add("bottom", 3);
        Add("hidden")->View = 0;
        Add("shown_as_2")->View = 2;
        DrawingLayer* minEqual = Add("min_equal");
        DrawingLayer* maxEqual = Add("max_equal");
        DrawingLayer* inside = Add("inside", 5);
        Add("top", c.topResult);
        view_.OnInitialUpdate();
        // Must follow OnInitialUpdate, which sets a world rectangle of its own and would overwrite
        // this one.
        ShowScale(c.scale);
        // Read back from the view instead of using c.scale: the trip through the world rectangle
        // can change the last digits, and the exclusive bounds are only tested when they equal the
        // very value the view computes.
        const double scale = view_.ComputeScale(view_.GetBackBufferDC());
        minEqual->MinScale = scale; // both bounds are exclusive
        maxEqual->MaxScale = scale;
        inside->MinScale = scale - 0.5;
        inside->MaxScale = scale + 0.5;
        FullRedraw();
        EXPECT_EQ(log_, c.drawn) << c.name;
        EXPECT_EQ(view_.DrawnCount, c.topResult) << c.name << ": the topmost layer drawn";
        EXPECT_EQ(Pane(ID_INDICATOR_SCALE), QString::number(static_cast<int>(view_.Scale * 100))) << c.name;
        EXPECT_EQ(view_.RedrawAll, 0) << c.name;
    }
    // The small surplus guards against truncation: 250.0001 * 100 is 25000.01 and becomes 25000,
    // whereas a scale that came out just under 250 would show 24999.
    ShowScale(250.0001);
    FullRedraw();
    EXPECT_EQ(Pane(ID_INDICATOR_SCALE), "25000") << "1:25000 in the scale pane";
}

// Of the three layers only "track" has both kind 152 and Editing set. "plain" is being edited but
// keeps kind 102, and "not_editable" has kind 151. The highlight entries come after all the layers
// although "track" lies at the bottom, so a higher layer cannot cover them.
TEST_F(MapViewTest, EditedGpxObjectIsHighlightedOverTheLayers)
{
    DrawingLayer* track = Add("track");
    track->LayerKind = 152;
    track->Editing = 1;
    DrawingLayer* plain = Add("plain");
    plain->Editing = 1;
    Add("not_editable")->LayerKind = 151;
    view_.OnInitialUpdate();
    view_.ObjectEditOn = 1;
    view_.VertexEditOn = 1;
    view_.SelectedObject = 2;
    // No vertex is selected, yet the vertices are still shown: the -1 is passed on and appears as
    // "2/-1" in the log.
    view_.SelectedVertex = -1;
    FullRedraw();
    EXPECT_EQ(log_, (Log {"track", "plain", "not_editable", "track selection 2", "track vertices 2/-1"}));

    log_.clear();
    view_.SelectedObject = -1;
    FullRedraw();
    EXPECT_EQ(log_, (Log {"track", "plain", "not_editable"})) << "nothing selected, nothing highlighted";
}

// The probed pixels hold only for the 400 x 300 view, this scale and this bar unit; changing one
// of them moves the overlays.
TEST_F(MapViewTest, EmptyLegendStillDrawsCompassAndScaleBar)
{
    view_.OnInitialUpdate();
    view_.ShowCompass = true;
    view_.ShowScaleBar = true;
    view_.ScaleBar.SetBarUnit(9001);
    ShowScale(250.0001);
    view_.show();
    view_.Invalidate();
    const QImage shown = view_.grab().toImage();
    EXPECT_EQ(view_.DrawnCount, 0);
    EXPECT_EQ(view_.RedrawAll, 0);
    EXPECT_EQ(shown.pixel(365, 48), qRgb(0, 0, 0)) << "compass arrowhead, top right";
    EXPECT_EQ(shown.pixel(280, 249), qRgb(0, 0, 255)) << "scale bar, bottom right";
    EXPECT_EQ(shown.pixel(100, 100), qRgb(255, 255, 255)) << "background";
    // Were the overlays in the buffer, each plain repaint would copy them along with the map, even
    // after they had been switched off.
    EXPECT_EQ(view_.BackBuffer().pixel(365, 48), qRgb(255, 255, 255)) << "overlays stay off the back buffer";
}

// A layer that asks for its pass outside the paint the first time it is
// painted, as a new classified layer does for its field question.
class AskingLayer : public DrawingLayer {
public:
    using DrawingLayer::DrawingLayer;
    int Draw(CDrawCtrl* view) override
    {
        if (!asked && view->IsPainting()) {
            // Set before the request, so a pass that starts from inside the request draws instead
            // of asking again. The refused pass logs nothing, which is how the test tells the two
            // apart.
            asked = true;
            view->RequestDrawOutsidePaint();
            return 0;
        }
        return DrawingLayer::Draw(view);
    }
    bool asked = false;
};

TEST_F(MapViewTest, ThePassOutsideAPaintLeavesCompassAndScaleBarOnTheWindow)
{
    view_.OnInitialUpdate();
    view_.ShowCompass = true;
    view_.ShowScaleBar = true;
    view_.ScaleBar.SetBarUnit(9001);
    ShowScale(250.0001);
    auto layer = std::make_unique<AskingLayer>("classes", &log_, 1, QColor(200, 200, 0), QRect(20, 20, 100, 80));
    AskingLayer* asking = layer.get();
    host_.legend.InsertLayerAtTop(std::move(layer));
    view_.show();
    view_.RedrawAll = 1;
    view_.Invalidate();
    // The pass comes later from the event loop, so the test has to keep events running. The log
    // entry is awaited too, because asked alone only proves that the first paint took place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asking->asked && log_.size() >= 1; }, 3000));
    QTest::qWait(100);
    // Reads what is already on the window. A grab would paint the widget again and could put back
    // overlays that the pass had wiped out.
    const QImage shown = view_.WindowImage();
    EXPECT_EQ(shown.pixel(60, 60), qRgb(200, 200, 0)) << "the layer drew in the pass";
    EXPECT_EQ(shown.pixel(365, 48), qRgb(0, 0, 0)) << "compass arrowhead, top right";
    EXPECT_EQ(shown.pixel(280, 249), qRgb(0, 0, 255)) << "scale bar, bottom right";
}

// Follows the flag through a first paint, a plain repaint, a frame being sized and the redraw
// afterwards. The size of the log tells at each step whether the layer was called.
TEST_F(MapViewTest, RepaintsCopyTheBufferAndOnlyAFullRedrawCallsLayers)
{
    Add("layer", 1, Qt::green, QRect(10, 10, 50, 50));
    view_.OnInitialUpdate();
    view_.show();
    view_.Invalidate();
    view_.grab();
    ASSERT_EQ(log_, (Log {"layer"}));

    view_.Invalidate(); // RedrawAll is 0: a plain repaint
    const QImage copied = view_.grab().toImage();
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_EQ(copied.pixel(30, 30), QColor(Qt::green).rgb()) << "the buffer is shown";

    // While the frame is sized no layer draws, whatever the flag says; the
    // strips beyond the old buffer are white.
    host_.notSizing = false;
    view_.RedrawAll = 1;
    // The image is 100 pixels wider and higher than the 400 x 300 buffer and starts out red, so
    // white strips can only come from the view painting them.
    QImage larger(500, 400, QImage::Format_RGB32);
    larger.fill(Qt::red);
    {
        DeviceContext dc(&larger);
        view_.OnDraw(&dc);
        // Puts the view's output back on the window while dc still exists, so the view is not left
        // with a context that ends with this block.
        view_.SetOutputDC(view_.GetWindowDC());
    }
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_EQ(view_.RedrawAll, 1) << "only a full redraw clears the flag";
    EXPECT_EQ(larger.pixel(450, 100), qRgb(255, 255, 255)) << "right strip";
    EXPECT_EQ(larger.pixel(100, 350), qRgb(255, 255, 255)) << "bottom strip";
    EXPECT_EQ(larger.pixel(30, 30), QColor(Qt::green).rgb()) << "the old buffer";
    view_.RedrawNow();
    EXPECT_EQ(log_.size(), 1u) << "RedrawNow waits for the end of the size loop";

    host_.notSizing = true;
    // Draws at once, without a grab or an event loop, because RedrawAll is still 1 from before.
    view_.RedrawNow();
    EXPECT_EQ(log_.size(), 2u);
    EXPECT_EQ(view_.RedrawAll, 0);
}

TEST_F(MapViewTest, PrintingRedrawsEveryLayerWithoutScreenOverlays)
{
    Add("layer", 1, Qt::green, QRect(0, 0, 400, 300));
    view_.OnInitialUpdate();
    view_.ShowCompass = true;
    view_.ShowScaleBar = true;
    // Cleared so that the layer's log entry can only come from the printer forcing a full redraw.
    // The view is never shown here, so no window paint adds an entry either.
    view_.RedrawAll = 0;
    host_.statusBar.SetPaneText(host_.statusBar.CommandToIndex(ID_INDICATOR_SCALE), "before");
    QTemporaryDir dir;
    const QString pdf = dir.filePath("map.pdf");
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        DeviceContext dc(&printer);
        ASSERT_TRUE(dc.IsPrinting());
        view_.OnDraw(&dc);
        view_.SetOutputDC(view_.GetWindowDC());
        // Ends the painting, which completes the PDF, before the external program reads it.
        dc.EndPainting();
    }
    EXPECT_EQ(log_, (Log {"layer"})) << "a printer always takes the full redraw";
    EXPECT_EQ(Pane(ID_INDICATOR_SCALE), "before") << "no status texts while printing";
    QProcess render;
    // With -singlefile the program adds no page number, so the result is page.png.
    render.start("pdftoppm", {"-r", "20", "-png", "-singlefile", pdf, dir.filePath("page")});
    ASSERT_TRUE(render.waitForFinished(20000)) << "pdftoppm (poppler-utils) is needed";
    const QImage page(dir.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_NE(page.pixel(2, 2), qRgb(255, 255, 255)) << "the layer's picture, top left";
    // At 20 dpi the compass would cover about 10 pixels 3 from the right edge
    // near the top, the scale bar 15 x 4 pixels near the bottom right.
    bool blank = true;
    // Scans a 20 x 20 pixel square in the top right corner and, with the row mirrored, the same
    // square in the bottom right corner.
    for (int y = 0; y < 20; ++y)
        for (int x = page.width() - 20; x < page.width(); ++x)
            blank = blank && page.pixel(x, y) == qRgb(255, 255, 255) && page.pixel(x, page.height() - 1 - y) == qRgb(255, 255, 255);
    EXPECT_TRUE(blank) << "neither compass nor scale bar on the page";
}

TEST_F(MapViewTest, StatusTextsAreLeftAloneDuringARouteMovie)
{
    view_.OnInitialUpdate();
    QProgressBar* progress = host_.statusBar.GetProgressCtrl();
    static const struct {
        const char* name;
        MouseTool mode;
        int progress;
        QString pane0;
    } cases[] = {
        {"movie_running", MouseTool::MovieRunning, 40, "frame 3"},
        {"any_other_mode", MouseTool::Pan, 0, ""},
    };
    for (const auto& c : cases) {
        // Both values are set anew for each row, since a redraw outside the movie resets them to 0
        // and an empty text.
        progress->setValue(40);
        host_.statusBar.SetPaneText(0, "frame 3");
        view_.MouseMode = c.mode;
        FullRedraw();
        EXPECT_EQ(progress->value(), c.progress) << c.name;
        EXPECT_EQ(host_.statusBar.GetPaneText(0), c.pane0) << c.name;
    }
}

TEST_F(MapViewTest, RebuildKeepsScaleAndCornerAndCountsHiddenBars)
{
    view_.OnInitialUpdate();
    view_.SetWorldRect(1000, 2000, 1400, 1700); // one unit per pixel, 400 x 300
    // Read back after the call, so the test compares with the rectangle the view really holds.
    const double left = view_.WorldLeft;
    const double top = view_.WorldTop;
    static const struct {
        const char* name;
        bool hideToolBar;
        QSize client;
    } cases[] = {
        {"bars_shown", false, {600, 350}},
        {"toolbar_hidden_counts_its_height", true, {600, 350}},
    };
    for (const auto& c : cases) {
        host_.toolBar.setHidden(c.hideToolBar);
        view_.resize(c.client);
        view_.RedrawAll = 0;
        view_.RebuildViewBuffer();
        // A hidden toolbar adds its height to the buffer: with a height of 20, a 350 pixel client
        // gives 370. The width is not affected, so at one unit per pixel the world becomes 600
        // wide and its left edge stays put.
        const int extra = c.hideToolBar ? host_.toolBar.sizeHint().height() : 0;
        // With a height of 0 the two rows would expect the same numbers and the hidden case would
        // prove nothing.
        ASSERT_GT(host_.toolBar.sizeHint().height(), 0);
        EXPECT_EQ(view_.ViewWidth, c.client.width()) << c.name;
        EXPECT_EQ(view_.ViewHeight, c.client.height() + extra) << c.name;
        EXPECT_EQ(view_.BackBuffer().height(), c.client.height() + extra) << c.name;
        EXPECT_DOUBLE_EQ(view_.WorldLeft, left) << c.name;
        EXPECT_DOUBLE_EQ(view_.WorldTop, top) << c.name;
        EXPECT_DOUBLE_EQ(view_.WorldRight - view_.WorldLeft, c.client.width()) << c.name << ": same scale";
        EXPECT_EQ(view_.RedrawAll, 1) << c.name;
    }
}

// The view starts at 400 pixels per degree, 135 to 136. At the layer's 100 pixels per degree the
// same 400 pixels span 4 degrees, so around the centre 135.5 the view reaches from 133.5 to 137.5.
TEST_F(MapViewTest, SnapsToTheBackgroundLevelAroundTheSameCentre)
{
    view_.OnInitialUpdate();
    view_.SetWorldRect(135, 36, 136, 35.25);
    double cx = 0;
    double cy = 0;
    view_.GetWorldCenter(&cx, &cy);
    view_.SnapToDefinedLevel();
    EXPECT_DOUBLE_EQ(view_.WorldRight - view_.WorldLeft, 1) << "no background layer: nothing";

    AddBackground();
    view_.RedrawAll = 0;
    view_.SnapToDefinedLevel();
    EXPECT_DOUBLE_EQ(view_.PixelsPerUnitX, 100);
    EXPECT_NEAR(view_.WorldRight - view_.WorldLeft, 4.0, 1e-9) << "400 pixels at 100 pixels per degree";
    double nx = 0;
    double ny = 0;
    view_.GetWorldCenter(&nx, &ny);
    EXPECT_NEAR(nx, cx, 1e-9);
    EXPECT_NEAR(ny, cy, 1e-9);
    EXPECT_EQ(view_.RedrawAll, 0) << "the callers ask for the redraw";
}

TEST_F(MapViewTest, InitialUpdateTakesTheFrameAndTheProfile)
{
    platform::WriteProfileInt(QString(), "MapCompass", 1);
    platform::WriteProfileInt(QString(), "MapScale", 0);
    platform::WriteProfileString(QString(), "MapBKColor", "0x00ff00");
    platform::WriteProfileString("compass", "Type", "2");
    view_.OnInitialUpdate();
    EXPECT_TRUE(view_.ShowCompass);
    EXPECT_FALSE(view_.ShowScaleBar);
    EXPECT_EQ(view_.BKGroundColor, 0x00FF00u);
    // This colour and the next are not written above, so they show the defaults, while the
    // background colour comes from the profile text.
    EXPECT_EQ(view_.SelObjLineColor, 0x2068FFu);
    EXPECT_EQ(view_.UserDrawObjColor, 0xFF0000u);
    EXPECT_EQ(view_.Compass.GetType(), 2);
    EXPECT_EQ(view_.MouseMode, MouseTool::Pan);
    EXPECT_EQ(view_.Legend, &host_.legend);
    EXPECT_EQ(view_.ProgressBar, host_.statusBar.GetProgressCtrl());
    EXPECT_EQ(view_.ViewWidth, 400);
    EXPECT_DOUBLE_EQ(view_.WorldRight, 400) << "one world unit per pixel before a map";
    EXPECT_FALSE(host_.slider.isEnabled());
    EXPECT_FALSE(host_.button.isEnabled());
    EXPECT_EQ(host_.button.text(), QString::fromUtf8("定義済みレイヤー選択"));
    ASSERT_NE(view_.TextEdit, nullptr);
    EXPECT_EQ(view_.TextEdit->objectName(), "100");
    EXPECT_EQ(view_.TextEdit->size(), QSize(28, 14));
    EXPECT_TRUE(view_.TextEdit->isHidden());

    // With a background layer the view starts on the stored extent.
    platform::WriteProfileString(QString(), "WorldLeft", "135.00000000");
    platform::WriteProfileString(QString(), "WorldTop", "36.00000000");
    platform::WriteProfileString(QString(), "WorldRight", "136.00000000");
    platform::WriteProfileString(QString(), "WorldBottom", "35.00000000");
    Background* background = AddBackground();
    host_.button.setEnabled(true);
    view_.OnInitialUpdate();
    EXPECT_TRUE(host_.slider.isEnabled());
    EXPECT_EQ(Pane(ID_INDICATOR_DEFINED_LAYER), QString::fromStdString(background->Name));
    EXPECT_EQ(host_.button.text(), QString::fromStdString(background->Name));
    EXPECT_EQ(background->AttachedView, &view_);
    double cx = 0;
    double cy = 0;
    view_.GetWorldCenter(&cx, &cy);
    // Only the centre of the stored extent survives: 135 to 136 gives 135.5 and 36 to 35 gives
    // 35.5. The stored width of 1 degree gives way to 4, which is 400 pixels at 100 per degree.
    EXPECT_NEAR(cx, 135.5, 1e-9);
    EXPECT_NEAR(cy, 35.5, 1e-9);
    EXPECT_NEAR(view_.WorldRight - view_.WorldLeft, 4.0, 1e-9) << "at the layer's resolution";
}

TEST_F(MapViewTest, ActivationSetsTheViewsMenuStates)
{
    view_.OnActivateView(true);
    EXPECT_EQ(host_.enabledItems.size(), 42u);
    // Compared as a whole vector, so the order counts as well; of the enabled items only the
    // number and the ids below are checked.
    EXPECT_EQ(host_.greyedItems, (std::vector<UINT> {62019, 62020, 62021, 62134, 62029}));
    // The range selection too, which the legend and the table grey.
    for (UINT id : {42783u, 62159u, 33777u, 33778u, 62171u, 62184u})
        EXPECT_NE(std::find(host_.enabledItems.begin(), host_.enabledItems.end(), id), host_.enabledItems.end()) << id;
}

TEST_F(MapViewTest, WorkerWaitsForTheRedrawItAskedFor)
{
    Add("layer");
    view_.OnInitialUpdate();
    view_.show();
    view_.Invalidate();
    view_.grab();
    // The first paint has used up the flag, so after the clear an entry in the log must come from
    // the worker's request.
    ASSERT_EQ(view_.RedrawAll, 0);
    log_.clear();
    std::atomic<bool> done {false};
    bool drawn = false;
    std::thread worker([&] {
        view_.RequestFullRedraw();
        // Blocks the worker only. It writes drawn before done, and the test reads drawn after
        // join, so the plain bool needs no lock.
        drawn = view_.WaitForFullRedraw(10000);
        done = true;
    });
    // The GUI thread has to keep handling events, since the redraw runs there. Joining at once
    // would leave the worker waiting until its 10 seconds were up. The loop is bounded, so a lost
    // redraw fails the test instead of hanging it.
    for (int i = 0; i < 1000 && !done; ++i)
        QTest::qWait(5);
    worker.join();
    EXPECT_TRUE(drawn);
    EXPECT_EQ(log_, (Log {"layer"}));
}

// The two boxes overlap, and both end above row 210 and left of column 330, so the pixels probed
// for compass, scale bar and credit text lie outside them.
TEST_F(MapViewTest, ScreenshotWithTwoLayersCompassScaleBarAndCredit)
{
    Add("fields", 1, QColor(0xA8, 0xD8, 0x90), QRect(20, 30, 220, 160));
    Add("lake", 1, QColor(0x80, 0xB0, 0xF0), QRect(150, 90, 180, 120));
    Background* background = AddBackground();
    background->Attribution = "(C)国土地理院";
    background->minScale = 0;
    view_.OnInitialUpdate();
    view_.ShowCompass = true;
    view_.ShowScaleBar = true;
    view_.ScaleBar.SetBarUnit(9001);
    ShowScale(250.0001);
    view_.show();
    view_.Invalidate();
    const QImage shot = view_.grab().toImage();
    EXPECT_EQ(log_, (Log {"background", "fields", "lake"}));
    EXPECT_EQ(shot.pixel(365, 48), qRgb(0, 0, 0)) << "compass";
    EXPECT_EQ(shot.pixel(280, 249), qRgb(0, 0, 255)) << "scale bar";
    // Counts dark pixels in a strip of 95 x 22 at the bottom left. The exact glyphs depend on the
    // installed fonts, so a minimum is asked for instead of a fixed picture.
    int dark = 0;
    for (int y = 300 - 30; y < 300 - 8; ++y)
        for (int x = 25; x < 120; ++x)
            dark += qGray(shot.pixel(x, y)) < 64 ? 1 : 0;
    EXPECT_GT(dark, 20) << "the credit text at the bottom left";

    const QString folder = QStringLiteral(CHARTWISE_PROGRAM_DIR "/../test-artefacts");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/map_view.png")) << "kept for a look, not compared";
}

} // namespace

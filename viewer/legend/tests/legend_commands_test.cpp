/*
 * Runs the legend's menu commands by number through OnCmdMsg and checks the layers, host calls and
 * menu states that come out. The fixture registers one fake layer class for every row of the layer
 * class table and connects the legend to a host that gives prepared answers for the file dialog
 * and the popup menu and records what it is asked. Answers must therefore be set before the
 * command runs, and results are read back from the tree, where row 0 is the top layer. Message
 * boxes are answered by a ScriptedMessageBoxes object that lives around the command. A shared
 * counter of live layers shows whether layers that were refused or removed have been deleted.
 */
#include "viewer/legend/legend_view.h"

#include "platform/testing/test_hooks.h"
#include "viewer/legend/tests/legend_fixtures.h"
#include "viewer/panes/menu_states.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QTest>

#include <optional>

namespace {

using legendtest::g_liveLayers;

// A layer of any class code that keeps its constructor argument and answers
// the style and settings dialogs as told.
class CommandLayer : public legendtest::RecordingLayer {
public:
    CommandLayer(int code, int argument) : RecordingLayer(code, "", ""), argument(argument)
    {
        // Name and kind come from the class table; a code without a row keeps what the base class
        // set.
        if (const LayerClassRow* row = FindLayerClass(code)) {
            Name = row->typeName;
            LayerKind = row->kind;
        }
        if (code == 156)
            FileName = "GPS Layer"; // as the receiver layer names itself
    }
    // The call is counted before the answer is given, so a test can tell "asked and refused" from
    // "not asked". The commands tested here treat 1 as accepted.
    int EditStyle() override
    {
        ++styleCalls;
        return styleAnswer;
    }
    // Changes both the alias and the visibility, so the test can see that the tree item takes over
    // its text and its check mark.
    BOOL EditDisplaySettings() override
    {
        LayerAlias = "renamed";
        View = 0;
        return TRUE;
    }
    // What the factory was called with: the mesh level for the mesh layers, 0 for the five-degree
    // tiles.
    int argument;
    int styleCalls = 0;
    // Static because the command creates the layer and asks for its style in one go, before a test
    // could reach the object. It outlives a test, so SetUp puts it back to 1.
    static inline int styleAnswer = 1;
};

class CommandHost : public legendtest::TestHost {
public:
    // Returns the prepared path whatever the filter; an empty path makes the command add nothing.
    // The length of the filter list also tells how often a file was asked for.
    std::string ChooseOpenFile(const std::string& filter) override
    {
        filters.push_back(filter);
        return chosenFile;
    }
    // Shows no menu and answers at once, so sending a context menu event runs the whole choice
    // before it returns. 0 means the menu was dismissed.
    UINT TrackPopupMenu(std::span<const platform::MenuEntry> menu, const QPoint& global) override
    {
        menuAt = global;
        menuItems = menu.size();
        return menuChoice;
    }
    // Only 57601 is reported as handled; other ids are recorded too, but answered with false.
    bool RunFrameCommand(UINT id) override
    {
        frameCommands.push_back(id);
        return id == 57601;
    }
    CBaseObj* TableLayer() override { return tableLayer; }
    void RepaintTable() override { ++tableRepaints; }
    void ShowFileProperties(CBaseObj* layer) override { properties.push_back(layer); }
    void SetMenuItemStates(std::span<const UINT> enabled, std::span<const UINT> greyed) override
    {
        states.Apply(enabled, greyed);
    }

    std::string chosenFile;
    std::vector<std::string> filters;
    // Optional, so that "no menu was opened" differs from a menu at 0, 0.
    std::optional<QPoint> menuAt;
    std::size_t menuItems = 0;
    UINT menuChoice = 0;
    std::vector<UINT> frameCommands;
    // The layer the attribute table is said to show; the delete test sets it to see the table
    // cleared along with its layer.
    CBaseObj* tableLayer = nullptr;
    int tableRepaints = 0;
    std::vector<CBaseObj*> properties;
    MenuStates states;
};

class LegendCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        g_liveLayers = 0;
        CommandLayer::styleAnswer = 1;
        for (const LayerClassRow& row : LayerClassTable) {
            const int code = row.code;
            // The code is captured by value because the factory calls this function long after the
            // loop has ended.
            factory_.RegisterFileLayer(code, [code](int argument) {
                return std::make_unique<CommandLayer>(code, argument);
            });
        }
        legend_ = std::make_unique<CLegendView>();
        legend_->SetHost(&host_);
        // Without this the legend would take its layers from LayerFactory::Global().
        legend_->SetLayerFactory(&factory_);
        // The context menu tests take their click positions from the rows' rectangles, so the
        // legend needs a size and has to be shown.
        legend_->resize(240, 400);
        legend_->show();
    }
    void TearDown() override
    {
        // The legend owns the layers, so it has to go before they are counted. Left to the
        // fixture's destructor, it would be deleted only after this check.
        legend_.reset();
        EXPECT_EQ(g_liveLayers, 0) << "every layer made and not kept is deleted";
    }

    // The command with the file the user picks.
    void Run(UINT id, const std::string& file = {})
    {
        // Set on each run, so a command called without a file does not get the path of the one
        // before.
        host_.chosenFile = file;
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(legend_->OnCmdMsg(id)) << id;
    }
    CommandLayer* Layer(int row) const
    {
        // The cast holds because the layers in these tests, from the factory or inserted directly,
        // are all CommandLayer objects.
        return static_cast<CommandLayer*>(CLegendView::LayerOf(legend_->topLevelItem(row)));
    }
    // Adds a layer without a command or a file. Each goes to the top, so the one added last is row
    // 0. The legend owns the layer, and the returned pointer is valid only until its row is
    // deleted.
    CommandLayer* AddPlain(const std::string& alias)
    {
        auto layer = std::make_unique<CommandLayer>(102, 0);
        layer->LayerAlias = alias;
        CommandLayer* raw = layer.get();
        legend_->InsertLayerAtTop(std::move(layer));
        return raw;
    }
    std::string Folder(const QString& relative)
    {
        EXPECT_TRUE(QDir(dir_.path()).mkpath(relative));
        return dir_.filePath(relative).toStdString();
    }

    QTemporaryDir dir_;
    CommandHost host_;
    LayerFactory factory_;
    // Declared last and so destroyed first, while the host and the factory it points to still
    // exist.
    std::unique_ptr<CLegendView> legend_;
};

TEST(MeshSetOfFile, TitleLengthGivesLevelAndRoot)
{
    // The length of the title gives the level: 4 characters for 1, 6 for 2, 8 for 3. Level 1 takes
    // the file's own folder as root, and each further level goes up one more.
    // "/m/top/5339/533900/53390000.shp" has 8 characters, drops "533900" and "5339", and leaves
    // "/m/top" with the set name "top". Other lengths are refused, as is a path too short to hold
    // the code folders.
    static const struct {
        const char* name;
        const char* path;
        int level; // 0: refused
        const char* root;
        const char* setName;
    } cases[] = {
        {"second_level", "data/5339/533900.tif", 2, "data", "data"},
        {"first_level", "/maps/set1/5339.tif", 1, "/maps/set1", "set1"},
        {"third_level", "/m/top/5339/533900/53390000.shp", 3, "/m/top", "top"},
        {"backslashes", "C:\\maps\\set\\5339\\533900.tif", 2, "C:\\maps\\set", "set"},
        {"five_characters", "/m/top/53390.tif", 0, "", ""},
        {"seven_characters", "/m/top/5339/5339001.tif", 0, "", ""},
        {"no_room_for_the_code_folders", "/533900.tif", 0, "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<MeshFileSet> set = MeshSetOfFile(c.path);
        // Checks both directions: a refused name must give no set and an accepted one must give a
        // set. Only after that may the set be read.
        ASSERT_EQ(set.has_value(), c.level != 0) << c.name;
        if (!set)
            continue;
        EXPECT_EQ(set->level, c.level) << c.name;
        EXPECT_EQ(set->root, c.root) << c.name;
        EXPECT_EQ(set->setName, c.setName) << c.name;
    }
}

TEST_F(LegendCommandTest, MeshLayersTakeLevelRootAndSetName)
{
    // The title "533900" has six characters, so the layer gets level 2, and one code folder is
    // dropped to reach the root "data". The test creates no such file; a relative path is enough
    // here.
    Run(62036, "data/5339/533900.tif");
    ASSERT_EQ(legend_->topLevelItemCount(), 1);
    CommandLayer* layer = Layer(0);
    EXPECT_EQ(layer->Index, 221);
    EXPECT_EQ(layer->argument, 2);
    EXPECT_EQ(layer->FileShortName, "533900");
    EXPECT_EQ(layer->SavePath, "data");
    EXPECT_EQ(layer->LayerAlias, "data");
    EXPECT_EQ(legend_->topLevelItem(0)->text(0), "data");
    EXPECT_EQ(host_.redraws, 1);
    EXPECT_EQ(host_.activations, 1);
    EXPECT_EQ(host_.filters.back(), "Shapeファイル (*.shp)|*.shp|TIFファイル (*.tif)|*.tif|ECWファイル (*.ecw)|*.ecw||");

    // A line Shape set of the third level.
    const std::string folder = Folder("lines/5339/533900");
    // A real Shape file is written, since its lines are what should lead to code 107. The eight
    // characters of the title give level 3, and the root lies two folders above the file's own.
    const std::string shp = workspacetest::MakeShape(
        dir_, "lines/5339/533900/53390000", "{\"type\":\"LineString\",\"coordinates\":[[139,35],[139.1,35.1]]}");
    Run(62036, shp);
    ASSERT_EQ(legend_->topLevelItemCount(), 2);
    EXPECT_EQ(legend_->GetCurrentLayer()->Index, 107);
    EXPECT_EQ(static_cast<CommandLayer*>(legend_->GetCurrentLayer())->argument, 3);
    EXPECT_EQ(legend_->GetCurrentLayer()->SavePath, dir_.filePath("lines").toStdString());
    EXPECT_EQ(legend_->GetCurrentLayer()->LayerAlias, "lines");
    (void)folder;
}

TEST_F(LegendCommandTest, MeshFileNamesOfAnotherLengthAreExplained)
{
    // The extension is the spelling expected in the message: "Tif" for 62036 although the chosen
    // file ends in ".tif".
    static const struct {
        UINT id;
        const char* extension;
    } cases[] = {{62036, "Tif"}, {62035, "shp"}};
    for (const auto& c : cases) {
        // Created anew for each case, so the count of one message belongs to this command alone.
        platform::testing::ScriptedMessageBoxes boxes;
        Run(c.id, std::string("root/5339/53390.") + (c.id == 62036 ? "tif" : "shp"));
        EXPECT_EQ(legend_->topLevelItemCount(), 0) << c.id;
        ASSERT_EQ(boxes.Texts().size(), 1) << c.id;
        const QString e = c.extension;
        EXPECT_EQ(boxes.Texts()[0], "ファイル名定義エラー。ファイル名定義の例：\r\n1次ﾒｯｼｭ : Path\\5339." + e
                                        + "\r\n2次ﾒｯｼｭ :Path\\5339\\533900." + e
                                        + "\r\n3次ﾒｯｼｭ :Path\\5339\\533900\\53390000." + e + "\r\n")
            << c.id;
        EXPECT_EQ(host_.redraws, 0) << c.id;
    }
}

TEST_F(LegendCommandTest, MeshTextLayerIsSecondLevelAndAlwaysAdded)
{
    CommandLayer::styleAnswer = 0; // its result is not used
    // In contrast to 62018, a style answer of 0 does not stop the layer: the dialog is opened once
    // and its result has no effect. FileName keeps the full path while SavePath holds the root of
    // the set.
    Run(62035, "root/5339/533900.shp");
    ASSERT_EQ(legend_->topLevelItemCount(), 1);
    CommandLayer* layer = Layer(0);
    EXPECT_EQ(layer->Index, 109);
    EXPECT_EQ(layer->argument, 2);
    EXPECT_EQ(layer->FileName, "root/5339/533900.shp");
    EXPECT_EQ(layer->SavePath, "root");
    EXPECT_EQ(layer->LayerAlias, "root");
    EXPECT_EQ(layer->styleCalls, 1);
}

TEST_F(LegendCommandTest, FileLayersAreNamedByTheirTitle)
{
    const std::string road = workspacetest::MakeShape(
        dir_, "road", "{\"type\":\"LineString\",\"coordinates\":[[139,35],[139.1,35.1]]}");
    // An empty path stands for a cancelled file dialog: no layer and no redraw.
    Run(62017, "");
    EXPECT_EQ(legend_->topLevelItemCount(), 0);
    EXPECT_EQ(host_.redraws, 0);
    Run(62017, road);
    ASSERT_EQ(legend_->topLevelItemCount(), 1);
    EXPECT_EQ(Layer(0)->LayerAlias, "road");
    EXPECT_EQ(Layer(0)->Index, 102);
    EXPECT_EQ(host_.redraws, 1);

    // The classified variant goes to the top.
    const std::string towns =
        workspacetest::MakeShape(dir_, "towns", "{\"type\":\"Point\",\"coordinates\":[139,35]}");
    // With the road layer current, a layer placed below the current row would turn up in row 1 and
    // fail the checks on row 0.
    legend_->setCurrentItem(legend_->topLevelItem(0));
    Run(62085, towns);
    ASSERT_EQ(legend_->topLevelItemCount(), 2);
    EXPECT_EQ(Layer(0)->Index, 201);
    EXPECT_EQ(Layer(0)->LayerAlias, "towns");
    EXPECT_EQ(Layer(0)->styleCalls, 1) << "its classes are asked for before it joins the map";
}

TEST_F(LegendCommandTest, ACancelledClassificationAddsNoLayer)
{
    const std::string towns =
        workspacetest::MakeShape(dir_, "towns", "{\"type\":\"Point\",\"coordinates\":[139,35]}");
    CommandLayer::styleAnswer = 0;
    Run(62085, towns);
    EXPECT_EQ(legend_->topLevelItemCount(), 0);
    // Checked while the legend still exists, so the cancelled layer must have been deleted by the
    // command itself and not by the teardown.
    EXPECT_EQ(g_liveLayers, 0);
    EXPECT_EQ(host_.redraws, 0);
}

// The layer joins the map only when its file opens and the style dialog answers 1. The extension
// picks the class: .shp gives 104, .gpx gives 157, and .txt adds nothing.
TEST_F(LegendCommandTest, TextLayerNeedsItsStyleConfirmed)
{
    static const struct {
        const char* name;
        const char* file;
        int styleAnswer;
        int code; // 0: nothing added
    } cases[] = {
        {"shape_confirmed", "labels.shp", 1, 104},
        {"gpx_confirmed", "track.gpx", 1, 157},
        {"style_cancelled", "labels.shp", 0, 0},
        {"broken_file", "broken.shp", 1, 0},
        {"other_extension", "labels.txt", 1, 0},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty legend, so the row count and the live layer count below
        // belong to this case only.
        legend_->ClearLayers();
        CommandLayer::styleAnswer = c.styleAnswer;
        Run(62018, c.file);
        ASSERT_EQ(legend_->topLevelItemCount(), c.code ? 1 : 0) << c.name;
        if (c.code) {
            EXPECT_EQ(Layer(0)->Index, c.code) << c.name;
            // Both accepted extensions take four characters with their dot, so "labels.shp" is cut
            // to "labels".
            EXPECT_EQ(Layer(0)->LayerAlias, std::string(c.file).substr(0, std::strlen(c.file) - 4)) << c.name;
        }
        EXPECT_EQ(g_liveLayers, c.code ? 1 : 0) << c.name;
    }
}

TEST_F(LegendCommandTest, MovieAndSerialGpsLayers)
{
    platform::testing::ScriptedMessageBoxes boxes;
    // A file that cannot be used gives one message and no layer; the same command then succeeds
    // with another file.
    Run(62121, "broken.gpx");
    EXPECT_EQ(legend_->topLevelItemCount(), 0);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Texts()[0], "動画レイヤーが作成できません。Shape/GPXファイルタイプ/点数の確認が必要です。");
    Run(62121, "route.gpx");
    ASSERT_EQ(legend_->topLevelItemCount(), 1);
    EXPECT_EQ(Layer(0)->LayerAlias, "route");

    // Kept because the movie layer may already have caused redraws; what counts is that the serial
    // layer adds none.
    const int redraws = host_.redraws;
    Run(62126);
    ASSERT_EQ(legend_->topLevelItemCount(), 2);
    EXPECT_EQ(Layer(0)->Index, 156);
    EXPECT_EQ(Layer(0)->LayerAlias, "GPS Layer");
    EXPECT_EQ(host_.redraws, redraws);
    // The two entries come from the two runs of 62121; 62126 adds no third.
    EXPECT_TRUE(host_.filters.size() == 2u) << "the serial layer asks for no file";
}

TEST_F(LegendCommandTest, FiveDegreeTilesTakeTheirFolder)
{
    // Although the title has four characters like a first-level mesh, no level is passed on: the
    // argument is 0. The file's own folder becomes the save path, and its last part the alias.
    Run(62174, "maps/d5set/5339.tif");
    ASSERT_EQ(legend_->topLevelItemCount(), 1);
    EXPECT_EQ(Layer(0)->Index, 241);
    EXPECT_EQ(Layer(0)->argument, 0);
    EXPECT_EQ(Layer(0)->FileShortName, "5339");
    EXPECT_EQ(Layer(0)->SavePath, "maps/d5set");
    EXPECT_EQ(Layer(0)->LayerAlias, "d5set");
    // This command does not accept .ecw, so the count stays at the one layer added before.
    Run(62174, "maps/d5set/5339.ecw");
    EXPECT_EQ(legend_->topLevelItemCount(), 1);
}

TEST_F(LegendCommandTest, DeleteAsksAndKeepsTheLastItem)
{
    CommandLayer* only = AddPlain("only");
    {
        // Yes is ready as the answer, but no box may appear: the last item is protected before the
        // question is asked.
        platform::testing::ScriptedMessageBoxes boxes {IDYES};
        Run(62021);
        EXPECT_EQ(legend_->topLevelItemCount(), 1);
        EXPECT_TRUE(boxes.Texts().empty());
    }
    CommandLayer* second = AddPlain("second");
    // Lets the table show the layer about to be deleted, so the removal has to clear and repaint
    // it. After No, neither the layer nor the table has changed.
    host_.tableLayer = second;
    {
        platform::testing::ScriptedMessageBoxes boxes {IDNO};
        Run(62021);
        EXPECT_EQ(legend_->topLevelItemCount(), 2);
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_EQ(boxes.Texts()[0], "[second]レイヤーを削除します。よろしいでしょうか。");
        EXPECT_EQ(host_.tableClears, 0);
    }
    {
        platform::testing::ScriptedMessageBoxes boxes {IDYES};
        // Deletes the second layer, so its pointer must not be followed from here on. The
        // remaining layer becomes the current one.
        Run(62021);
        ASSERT_EQ(legend_->topLevelItemCount(), 1);
        EXPECT_EQ(Layer(0), only);
        EXPECT_EQ(legend_->GetCurrentLayer(), only);
        EXPECT_EQ(host_.tableClears, 1);
        EXPECT_EQ(host_.tableRepaints, 1);
        EXPECT_EQ(host_.redraws, 1);
    }
}

TEST_F(LegendCommandTest, AttributeTableSwitchAndLayerDialogs)
{
    CommandLayer* layer = AddPlain("roads");
    // One command switches the table on and off: the first run shows the current layer's table,
    // the second clears it.
    Run(62029);
    EXPECT_TRUE(legend_->AttributeTableOn());
    ASSERT_EQ(host_.shownTables.size(), 1u);
    EXPECT_EQ(host_.shownTables[0], layer);
    Run(62029);
    EXPECT_FALSE(legend_->AttributeTableOn());
    EXPECT_EQ(host_.tableClears, 1);

    // An answer other than 1 leaves the map undrawn, even when it is not 0.
    CommandLayer::styleAnswer = 2; // only 1 redraws
    Run(62019);
    EXPECT_EQ(host_.redraws, 0);
    CommandLayer::styleAnswer = 1;
    Run(62019);
    EXPECT_EQ(host_.redraws, 1);

    Run(62020);
    // The dialog changed only the layer object; the command must copy the alias and the visibility
    // to the tree item and redraw, which makes two redraws in all.
    EXPECT_EQ(legend_->topLevelItem(0)->text(0), "renamed");
    EXPECT_EQ(legend_->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(host_.redraws, 2);

    Run(62134);
    ASSERT_EQ(host_.properties.size(), 1u);
    EXPECT_EQ(host_.properties[0], layer);
}

TEST_F(LegendCommandTest, ContextMenuOnAnItem)
{
    AddPlain("lower");
    CommandLayer* upper = AddPlain("upper");
    legend_->SetCurrentLayerItem(nullptr);
    legend_->setCurrentItem(legend_->topLevelItem(1));

    // From the keyboard: at the legend's corner plus 5 pixels.
    host_.menuChoice = 62029;
    legend_->setCurrentItem(legend_->topLevelItem(0));
    // A keyboard event carries no useful position, here -1, -1, so the legend has to pick the
    // place itself.
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(-1, -1), legend_->mapToGlobal(QPoint(-1, -1)));
    QApplication::sendEvent(legend_.get(), &keyboard);
    ASSERT_TRUE(host_.menuAt.has_value());
    EXPECT_EQ(*host_.menuAt, legend_->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(host_.menuItems, CLegendView::ContextMenu().size());
    EXPECT_EQ(legend_->GetCurrentLayer(), upper);
    EXPECT_EQ(host_.statusBar.GetPaneText(0), "upper");
    // The id chosen in the menu was run as a command: 62029 switched the table on.
    EXPECT_TRUE(legend_->AttributeTableOn());

    // By mouse on the lower item; the frame runs 57601.
    host_.menuChoice = 57601;
    // Item rectangles are in viewport coordinates, so the mouse event goes to the viewport and its
    // global position is mapped from there, unlike the keyboard event sent to the legend itself.
    const QPoint at = legend_->visualItemRect(legend_->topLevelItem(1)).center();
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, at, legend_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(legend_->viewport(), &mouse);
    EXPECT_EQ(legend_->GetCurrentLayer(), Layer(1));
    EXPECT_EQ(*host_.menuAt, legend_->viewport()->mapToGlobal(at));
    // The chosen id reached the frame, whose host answers true for 57601.
    EXPECT_EQ(host_.frameCommands.back(), 57601u);
}

// What the user sees highlighted is what the layer commands act on, however
// the highlight or the current item moved.
TEST_F(LegendCommandTest, TheHighlightedRowIsTheLayerCommandsActOn)
{
    AddPlain("bottom");
    AddPlain("middle");
    AddPlain("top");
    // Reads the tree's current item anew at each call, so it can be compared with GetCurrentLayer
    // after every move. The two are separate state in the legend and must agree.
    const auto highlighted = [this] { return CLegendView::LayerOf(legend_->currentItem()); };
    // The top layer was added last, so the highlight starts in row 0. The clicks go down to row 2,
    // back up to row 0, and then to the row already highlighted.
    static const struct {
        const char* name;
        int row;
    } rightClicks[] = {{"below_the_highlight", 2}, {"above_the_highlight", 0}, {"the_highlighted_row", 0}};
    for (const auto& c : rightClicks) {
        // With no command chosen, the right click alone must move both the highlight and the
        // current layer.
        host_.menuChoice = 0; // dismissed with Escape
        const QPoint at = legend_->visualItemRect(legend_->topLevelItem(c.row)).center();
        QContextMenuEvent mouse(QContextMenuEvent::Mouse, at, legend_->viewport()->mapToGlobal(at));
        QApplication::sendEvent(legend_->viewport(), &mouse);
        EXPECT_EQ(legend_->GetCurrentLayer(), Layer(c.row)) << c.name;
        EXPECT_EQ(highlighted(), Layer(c.row)) << c.name;
    }

    // The style change goes to the right-clicked row.
    host_.menuChoice = 0;
    const QPoint middle = legend_->visualItemRect(legend_->topLevelItem(1)).center();
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, middle, legend_->viewport()->mapToGlobal(middle));
    QApplication::sendEvent(legend_->viewport(), &mouse);
    Run(62019);
    EXPECT_EQ(Layer(1)->styleCalls, 1);
    // Added up over the other two rows, so a style dialog opened for either of them fails the
    // test.
    EXPECT_EQ(Layer(0)->styleCalls + Layer(2)->styleCalls, 0);

    // A new text layer goes where it goes and is both.
    Run(62018, "labels.shp");
    ASSERT_EQ(legend_->topLevelItemCount(), 4);
    // Found through the current layer, since the test leaves the row of the new text layer open.
    EXPECT_EQ(legend_->GetCurrentLayer()->LayerAlias, "labels");
    EXPECT_EQ(highlighted(), legend_->GetCurrentLayer());
    legend_->InsertLayerAtTop(std::make_unique<CommandLayer>(104, 0));
    EXPECT_EQ(legend_->GetCurrentLayer(), Layer(0));
    EXPECT_EQ(highlighted(), Layer(0));

    // The arrow keys move both.
    legend_->setFocus();
    // The key moves the tree's own current item, and the legend has to follow; row 0 was current,
    // so both end on row 1.
    QTest::keyClick(legend_.get(), Qt::Key_Down);
    EXPECT_EQ(highlighted(), Layer(1));
    EXPECT_EQ(legend_->GetCurrentLayer(), Layer(1));

    // Deleting the current layer leaves both on the same row.
    platform::testing::ScriptedMessageBoxes yes {IDYES};
    // Five rows were present, three added at the start and two since, so four remain. The command
    // then makes the first row current, although row 1 was the one deleted.
    Run(62021);
    ASSERT_EQ(legend_->topLevelItemCount(), 4);
    ASSERT_NE(legend_->GetCurrentLayer(), nullptr);
    EXPECT_EQ(highlighted(), legend_->GetCurrentLayer());
    EXPECT_EQ(legend_->GetCurrentLayer(), Layer(0)) << "the first shown row";
    // Deletes without a question and without the command's choice of row: the current layer
    // follows wherever the tree moved its highlight. Three live layers remain.
    legend_->DeleteLayerItem(legend_->CurrentLayerItem());
    EXPECT_EQ(g_liveLayers, 3);
    ASSERT_NE(legend_->GetCurrentLayer(), nullptr) << "the row the highlight moved to";
    EXPECT_EQ(highlighted(), legend_->GetCurrentLayer());
}

TEST_F(LegendCommandTest, LegendMenuStatesFollowTheEditableFlag)
{
    CommandLayer* layer = AddPlain("roads");
    // Refreshes the menu states for the current layer: 62032 is greyed while the layer is not
    // being edited.
    legend_->OnActivateView(true);
    EXPECT_TRUE(host_.states.IsGreyed(62032));
    EXPECT_FALSE(host_.states.IsGreyed(62017));
    EXPECT_FALSE(host_.states.IsGreyed(62089)) << "the map's tools stay offered";
    EXPECT_TRUE(host_.states.IsGreyed(62025)) << "the map's own settings do not";
    layer->Editing = 1;
    // The states are refreshed again after the flag has changed. The call passes false this time,
    // and 62032 still has to become available.
    legend_->OnActivateView(false);
    EXPECT_FALSE(host_.states.IsGreyed(62032));
}

} // namespace

/*
 * Checks which commands the main frame offers as the focus moves between legend, table and map
 * view, and that chosen commands reach the view. Activating a pane sets the states it knows and
 * may leave others as the previous pane set them, so the order of activation matters. Tests that
 * move the focus show the frame, wait until its window is active and process events before they
 * read a state; ObjectSelectionFollowsTheCurrentLayersEditableFlag calls the activation handler
 * directly instead. The rest covers a two-way question, the context menus and the deletion of
 * sketches.
 */
#include "viewer/frame/main_frame.h"

#include "viewer/legend/legend_view.h"
#include "viewer/table/grid_view.h"

#include "platform/desktop/file_dialog.h"
#include "platform/desktop/grid_ctrl.h"
#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"

#include "viewer/dialogs/msg_select_dlg.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives each test its own profile and program folders. They are set before the test body builds
// its frame, and the program folder override is cleared in TearDown, before the temporary
// directories are removed with the fixture.
class PaneStatesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_profile.isValid());
        platform::SetProfileFolder(m_profile.path());
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
        platform::SetProgramFolderOverride(m_program.path());
    }
    void TearDown() override
    {
        platform::SetProgramFolderOverride({});
        platform::SetRegistryKey(platform::kZqSoftCompanyKey);
    }
    QTemporaryDir m_profile;
    QTemporaryDir m_program;
};

// What a group of menu items should be after a pane is activated, true meaning offered. There is
// no column for the map view, because its expectation comes from the view's own two lists. The
// group name only labels failures.
struct StateRow {
    const char* group;
    std::vector<UINT> ids;
    bool legend;
    bool table;
};

const std::vector<StateRow>& PartStates()
{
    static const std::vector<StateRow> rows = {
        {"file", {42783, 42782, 62144, 62043, 62118}, false, false},
        {"edit",
         {57601, 62017, 62018, 62085, 62121, 62126, 62036, 62035, 62019, 62020, 62021, 62162, 62113, 62123},
         true,
         false},
        // The map's tools stay offered while a layer is being picked.
        {"new_sketch", {62089, 62156, 62145, 62146, 62090, 62153, 62154, 62091, 62159}, true, false},
        {"view", {57634, 33770, 33771, 33772, 33773, 33774, 33775, 33776, 33777, 33778, 62171}, true, false},
        {"object_select_without_editable_layer", {62032}, false, true},
        {"legend_items", {62134, 62029}, true, false},
        {"map_items", {62025, 62026, 62184}, false, false},
    };
    return rows;
}

TEST_F(PaneStatesTest, EachPaneSetsItsMenuStatesWhenActivated)
{
    CMainFrame frame(nullptr, QSize(1200, 900));
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));

    QWidget* table = frame.Table()->GetGridCtrl();
    // The order matters: the view comes right after the table, so items that the view does not
    // name still carry the table's state. All three are compared as plain widgets, hence the
    // casts.
    for (QWidget* pane : {static_cast<QWidget*>(frame.Legend()), table, static_cast<QWidget*>(frame.View())}) {
        pane->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(pane->hasFocus());
        const bool legend = pane == frame.Legend();
        const bool view = pane == frame.View();
        for (const StateRow& row : PartStates()) {
            for (UINT id : row.ids) {
                // For the view this picks the table's column only as a starting value; the block
                // below replaces it or skips the item.
                bool on = legend ? row.legend : row.table;
                if (view) {
                    const auto enabled = CMapView::ActivationEnabledItems();
                    const auto greyed = CMapView::ActivationGreyedItems();
                    // The greyed list is looked at first, so it decides for an id that stands in
                    // both lists.
                    if (std::find(greyed.begin(), greyed.end(), id) != greyed.end())
                        on = false;
                    else if (std::find(enabled.begin(), enabled.end(), id) != enabled.end())
                        on = true;
                    else
                        continue; // the view leaves it as the pane before set it
                }
                // The table stores offered and the frame reports greyed, hence the negation. For
                // 62017 the legend's column is true, so IsGreyed must be false; with the table
                // active the column is false and IsGreyed must be true.
                EXPECT_EQ(frame.PaneMenuStates().IsGreyed(id), !on) << row.group << " " << id << " legend "
                                                                     << legend << " view " << view;
                // Items with a handler show the state in the menu.
                if (frame.Commands().HasAction(id) && !on) {
                    // Only this direction is checked: a greyed item must be disabled, but an item
                    // that is not greyed is not claimed to be enabled.
                    EXPECT_FALSE(frame.CommandEnabled(id)) << row.group << " " << id;
                }
            }
        }
    }
    // The legend commands are live while the view is active, except the
    // layer ones it greys.
    EXPECT_TRUE(frame.CommandEnabled(62017));
    EXPECT_FALSE(frame.CommandEnabled(62021));
}

// The menu shows Ctrl+A for 新規レイヤー追加; the key opens it wherever the
// command is offered, the legend's tree view included. The table greys it.
TEST_F(PaneStatesTest, CtrlAAddsALayerFromTheLegendAndTheMap)
{
    CMainFrame frame(nullptr, QSize(1200, 900));
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    std::vector<QString> asked;
    // The hook notes the filter and returns no file, so no dialog waits for the user and the
    // command ends as if cancelled.
    const platform::FileDialogHook previous = platform::SetFileDialogHook(
        [&asked](const platform::FileDialogRequest& request) -> std::optional<QString> {
            asked.push_back(QString::fromStdString(request.filter));
            return std::nullopt;
        });
    static const struct {
        const char* name;
        bool legend;
    } cases[] = {{"legend", true}, {"map", false}};
    for (const auto& c : cases) {
        QWidget* pane = c.legend ? static_cast<QWidget*>(frame.Legend()) : static_cast<QWidget*>(frame.View());
        pane->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(pane->hasFocus()) << c.name;
        // Emptied for each pane, so a size of 1 means that this key press asked exactly once; 2
        // would mean the key was handled twice.
        asked.clear();
        QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
        QApplication::processEvents();
        ASSERT_EQ(asked.size(), 1u) << c.name << ": Ctrl+A opened no file choice";
        EXPECT_TRUE(asked[0].contains("*.shp")) << c.name << ": " << asked[0].toStdString();
    }
    // Put back before the recording list goes out of scope, since the lambda holds a reference to
    // it.
    platform::SetFileDialogHook(previous);
}

TEST_F(PaneStatesTest, RangeSelectionCommandsComeBackWithTheMapView)
{
    CMainFrame frame(nullptr, QSize(1200, 900));
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    static const struct {
        const char* name;
        QWidget* pane;
    } before[] = {
        {"table", frame.Table()->GetGridCtrl()},
    };
    // 選択実行, 選択範囲確認/変更 and 選択範囲画像保存, which needs the first.
    constexpr UINT kSelection[] = {33778, 62171, 42782};
    for (const auto& c : before) {
        // Activating the table first takes the three commands away, so finding them enabled later
        // is the work of the view's activation.
        c.pane->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(c.pane->hasFocus()) << c.name;
        for (UINT id : kSelection)
            EXPECT_FALSE(frame.CommandEnabled(id)) << c.name << " active: " << id;
        // A real click instead of setFocus, so the commands return by the way a user would bring
        // them back.
        QTest::mouseClick(frame.View(), Qt::LeftButton, {}, frame.View()->rect().center());
        QApplication::processEvents();
        ASSERT_TRUE(frame.View()->hasFocus()) << c.name;
        for (UINT id : kSelection)
            EXPECT_TRUE(frame.CommandEnabled(id)) << "map view after the " << c.name << ": " << id;
    }
    // Being enabled is not enough; the command must also switch the selection on in the view.
    frame.RunFrameCommand(33778);
    EXPECT_EQ(frame.View()->AreaSelectOn, 1) << "the range selection runs again";
}

TEST_F(PaneStatesTest, AfterALegendClickTheMapToolsAreChosenWithoutAClickInTheMap)
{
    CMainFrame frame(nullptr, QSize(1200, 900));
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // Sent to the viewport because that is the widget of a scroll area that receives mouse events;
    // the focus then lands on the legend itself, as checked below.
    QTest::mouseClick(frame.Legend()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QApplication::processEvents();
    ASSERT_TRUE(frame.Legend()->hasFocus());
    for (UINT id : {33771u, 33773u, 62090u, 62145u, 33778u})
        EXPECT_TRUE(frame.CommandEnabled(id)) << id;
    // Run while the legend has the focus. The tool changes in the view all the same, and no track
    // point is added by choosing it.
    frame.RunFrameCommand(62090);
    EXPECT_EQ(frame.View()->MouseMode, MouseTool::Polyline) << "chosen from the legend's side";
    EXPECT_EQ(frame.View()->TrackPointCount(), 0);
}

TEST_F(PaneStatesTest, ObjectSelectionFollowsTheCurrentLayersEditableFlag)
{
    CMainFrame frame(nullptr, QSize(1200, 900));
    auto layer = std::make_unique<CBaseObj>();
    // The legend takes over ownership in the next call, so this plain pointer is kept for changing
    // the flag and is valid only as long as the legend holds the layer.
    CBaseObj* raw = layer.get();
    frame.Legend()->InsertLayerAtTop(std::move(layer));
    // The first argument is the pane being left and the second the one entered.
    frame.OnPaneActivated(frame.View(), frame.Legend());
    EXPECT_TRUE(frame.PaneMenuStates().IsGreyed(62032));
    // The activation is repeated after the change so that the new flag is read; the greyed state
    // seen before came from the first activation.
    raw->Editing = 1;
    frame.OnPaneActivated(frame.View(), frame.Legend());
    EXPECT_FALSE(frame.PaneMenuStates().IsGreyed(62032));
    // Leaving the legend sets the legend's states again, then the table's.
    frame.OnPaneActivated(frame.Legend(), frame.Table()->GetGridCtrl());
    // The table has the last word: it greys 62017, which the legend offers, and offers 62032.
    EXPECT_TRUE(frame.PaneMenuStates().IsGreyed(62017));
    EXPECT_FALSE(frame.PaneMenuStates().IsGreyed(62032));
}

TEST_F(PaneStatesTest, PointOrLineQuestionIsAskedWithItsTexts)
{
    CMainFrame frame(nullptr, QSize(1200, 900));
    QString caption;
    // Must be queued before the question is asked, since the call below blocks until a button is
    // pressed. The cast makes sure that the click goes only to this kind of dialog.
    QTimer::singleShot(0, [&caption] {
        if (auto* dialog = dynamic_cast<CCMsgSelectDlg*>(QApplication::activeModalWidget())) {
            caption = dialog->windowTitle();
            dialog->Button(CCMsgSelectDlg::kSecondButtonId)->click();
        }
    });
    // The texts are the caption, the question, the two choices and the cancel button. Pressing the
    // second choice yields 2.
    const int answer = frame.ChoosePointOrLine({"GPX読み込み選択", "GPX読み込み点/線形式の選択", "GPX点",
                                                "GPX線", "キャンセル"});
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(caption, "GPX読み込み選択");
}

// Needs no frame or fixture, because both menus come from static functions.
TEST(PaneMenus, ContextMenusHoldTheirCommandsInOrder)
{
    // An entry without text becomes 0 in the list, so the comparison covers where the menu is
    // divided as well as the order of the ids.
    auto ids = [](std::span<const platform::MenuEntry> menu) {
        std::vector<UINT> list;
        for (const platform::MenuEntry& entry : menu)
            list.push_back(entry.text ? entry.id : 0);
        return list;
    };
    EXPECT_EQ(ids(CLegendView::ContextMenu()), (std::vector<UINT> {57601, 0, 62017, 62018, 62085, 62121, 0, 62036,
                                                                   62035, 0, 62020, 62019, 0, 62021, 0, 62134, 62029}));
    EXPECT_EQ(ids(CMapView::ContextMenu()),
              (std::vector<UINT> {62197, 62202, 62204, 62198, 62025, 62026, 62184}));
}

} // namespace

TEST_F(PaneStatesTest, TheSketchCommandsReachTheMapView)
{
    CMainFrame frame(nullptr, QSize(1200, 900));
    AddSketchPoint(frame.View(), 1, 2);
    ASSERT_EQ(frame.View()->SketchObjectCount(), 1);
    {
        // Answers no and is destroyed at the end of the block, before the box script that answers
        // yes is set up.
        platform::testing::ScriptedMessageBoxes no {IDNO};
        EXPECT_TRUE(frame.Commands().Execute(62123));
        EXPECT_EQ(no.Texts(), QStringList {"作成したデータを全て削除します。よろしいでしょうか。"});
        EXPECT_EQ(frame.View()->SketchObjectCount(), 1) << "kept when the user says no";
    }
    platform::testing::ScriptedMessageBoxes yes {IDYES};
    EXPECT_TRUE(frame.Commands().Execute(62123));
    EXPECT_EQ(frame.View()->SketchObjectCount(), 0);
    // Runs on an empty sketch: the command still counts as handled, but it asks nothing, so the
    // one text recorded is from the run before.
    EXPECT_TRUE(frame.Commands().Execute(62123));
    EXPECT_EQ(yes.Texts().size(), 1) << "nothing to delete, nothing to ask";
}

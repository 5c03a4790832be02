/*
 * Checks that one table of commands drives a window's menus, toolbar and keys through shared
 * actions. The fixture builds a real QMainWindow from small constant tables and counts handler
 * runs per id, and the tests then trigger actions, send keys or call Execute and compare the
 * counts. Item state is tested by emitting aboutToShow by hand, which runs the update handlers
 * without opening a menu on screen.
 */
#include "platform/desktop/command_ids.h"

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace platform;

constexpr UINT kOpenMap = 42801;
constexpr UINT kNewMap = 57600;
constexpr UINT kSave = 57603;
constexpr UINT kCopy = 57634;
constexpr UINT kCompass = 62043;
constexpr UINT kRecent1 = 57616;
constexpr UINT kRecent4 = 57619;
// Gets neither a command nor an update handler in these tests, so it shows how an unserved item
// behaves.
constexpr UINT kUnhandled = 62999;

// The first number is the depth. An entry without an id heads a menu made of the deeper entries
// that follow, so the recent maps entry at depth 1 takes the two at depth 2, and the save entry at
// depth 1 returns to the file menu.
const MenuEntry kMenu[] = {
    {0, "ファイル(&F)"},
    {1, "マップ読込(&L)\tCtrl+L", kOpenMap},
    {1, "マップ新規作成(&N)", kNewMap},
    {1, MENU_SEPARATOR},
    {1, "最近のマップ(&R)"},
    {2, "1", kRecent1},
    {2, "4", kRecent4},
    {1, "マップ上書保存\tCtrl+S", kSave},
    {0, "編集(&E)"},
    {1, "コピー(&C)\tCtrl+C", kCopy},
    {1, "未実装", kUnhandled},
    {0, "表示(&V)"},
    {1, "コンパス", kCompass},
};
const UINT kButtons[] = {kNewMap, kOpenMap, ID_SEPARATOR, kSave};
const Accelerator kKeys[] = {{"Ctrl+S", kSave}, {"Ctrl+C", kCopy}, {"Ctrl+Insert", kCopy}, {"Ctrl+N", kNewMap}};
const CommandPrompt kPrompts[] = {{kSave, "マップを上書き保存します\n上書保存"}};

class CommandTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        table = new CommandTable(&window);
        QImage strip(48, 16, QImage::Format_RGB32);
        strip.fill(Qt::white);
        // Cells get hues 0, 100 and 200, so a button's picture tells which cell it came from.
        for (int cell = 0; cell < 3; ++cell)
            for (int x = 0; x < 16; ++x)
                for (int y = 0; y < 16; ++y)
                    strip.setPixelColor(cell * 16 + x, y, QColor::fromHsv(cell * 100, 255, 255));
        table->BuildMenuBar(window.menuBar(), kMenu);
        table->BuildToolBar(window.addToolBar("main"), kButtons, strip, QSize(16, 16));
        table->AddAccelerators(kKeys);
        table->SetPrompts(kPrompts);
        // The recent maps, compass and unhandled ids get no handler here; tests register their own
        // where they need one.
        for (UINT id : {kOpenMap, kNewMap, kSave, kCopy})
            table->OnCommand(id, [this, id] { ++runs[id]; });
    }
    QMenu* MenuTitled(const QString& title) const
    {
        for (QAction* action : window.menuBar()->actions())
            if (action->text() == title)
                return action->menu();
        return nullptr;
    }

    QMainWindow window;
    CommandTable* table = nullptr;
    std::map<UINT, int> runs;
};

TEST_F(CommandTableTest, MenuTableBuildsTheBarWithSubmenusAndSeparators)
{
    QMenu* file = MenuTitled("ファイル(&F)");
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0], table->Action(kOpenMap));
    EXPECT_EQ(items[0]->text(), "マップ読込(&L)\tCtrl+L");
    EXPECT_EQ(items[1], table->Action(kNewMap));
    EXPECT_TRUE(items[2]->isSeparator());
    ASSERT_NE(items[3]->menu(), nullptr);
    EXPECT_EQ(items[3]->menu()->actions().size(), 2);
    EXPECT_EQ(items[3]->menu()->actions()[1], table->Action(kRecent4));
    EXPECT_EQ(items[4], table->Action(kSave));
    EXPECT_NE(MenuTitled("表示(&V)"), nullptr);
}

TEST_F(CommandTableTest, MenuToolbarAndKeysShareOneActionAndOneHandler)
{
    QToolBar* bar = window.findChild<QToolBar*>();
    const QList<QAction*> buttons = bar->actions();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_EQ(buttons[1], table->Action(kOpenMap));
    EXPECT_TRUE(buttons[2]->isSeparator());
    // Save is the fourth entry but the third picture, so it shows cell 2 with hue 200.
    EXPECT_EQ(buttons[3], table->Action(kSave));
    // Images come from the strip in button order, separators taking none.
    EXPECT_EQ(buttons[3]->icon().pixmap(16, 16).toImage().pixel(8, 8), QColor::fromHsv(200, 255, 255).rgb());
    // The prompt's part before the line break is the status text and the part after it the
    // tooltip. Open has no prompt, so its tooltip is the menu text without its mnemonic and key.
    EXPECT_EQ(table->Action(kSave)->toolTip(), "上書保存");
    EXPECT_EQ(table->Action(kSave)->statusTip(), "マップを上書き保存します");
    EXPECT_EQ(table->Action(kOpenMap)->toolTip(), "マップ読込");

    window.show();
    // Shortcuts fire only in an active window, so the keys below would be lost without these
    // waits.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    buttons[3]->trigger();
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Insert, Qt::ControlModifier);
    // Save ran from the button and Ctrl+S, copy from Ctrl+C and Ctrl+Insert.
    EXPECT_EQ(runs[kSave], 2);
    EXPECT_EQ(runs[kCopy], 2);
}

TEST_F(CommandTableTest, UpdateHandlersSetStateBeforeTheMenuShows)
{
    bool mapOpen = false;
    int compassChecks = 0;
    table->OnUpdateCommandUI(kSave, [&](CmdUI& ui) { ui.Enable(mapOpen); });
    table->OnUpdateCommandUI(kCompass, [&](CmdUI& ui) {
        // The counter gives 1 on the first showing, so checked, and 2 on the second, so unchecked;
        // the text shows that the handler ran once per showing.
        ui.SetCheck(++compassChecks % 2);
        ui.SetText(QString("コンパス %1").arg(compassChecks));
    });

    QMenu* file = MenuTitled("ファイル(&F)");
    QMenu* view = MenuTitled("表示(&V)");
    mapOpen = true;
    emit file->aboutToShow();
    EXPECT_TRUE(table->Action(kSave)->isEnabled());
    mapOpen = false;
    emit file->aboutToShow();
    EXPECT_FALSE(table->Action(kSave)->isEnabled());

    emit view->aboutToShow();
    EXPECT_TRUE(table->Action(kCompass)->isCheckable());
    EXPECT_TRUE(table->Action(kCompass)->isChecked());
    EXPECT_EQ(table->Action(kCompass)->text(), "コンパス 1");
    emit view->aboutToShow();
    EXPECT_FALSE(table->Action(kCompass)->isChecked());

    // Without any handler the item is greyed; with only a command handler it is live.
    table->UpdateCommandUI();
    EXPECT_FALSE(table->Action(kUnhandled)->isEnabled());
    EXPECT_TRUE(table->Action(kOpenMap)->isEnabled());
}

TEST_F(CommandTableTest, ADisabledCommandDoesNotRunWhicheverWayItIsChosen)
{
    bool mapOpen = false;
    table->OnUpdateCommandUI(kSave, [&](CmdUI& ui) { ui.Enable(mapOpen); });
    // The action still looks enabled: no menu has shown and no update ran yet.
    table->Action(kSave)->setEnabled(true);
    // Execute asks the update handler itself instead of relying on the action's enabled flag, so a
    // stale flag cannot let the command run.
    EXPECT_FALSE(table->Execute(kSave));
    mapOpen = true;
    EXPECT_TRUE(table->Execute(kSave));
    EXPECT_EQ(runs[kSave], 1);
    EXPECT_FALSE(table->Execute(kUnhandled));
}

TEST_F(CommandTableTest, RangesReachOneHandlerWithTheIdAndSingleHandlersWin)
{
    std::vector<UINT> chosen;
    table->OnCommandRange(kRecent1, kRecent4, [&](UINT id) { chosen.push_back(id); });
    // Both ends of the range count: 57616 and 57618 run, while 57619 reaches the update handler
    // and is refused.
    table->OnUpdateCommandUIRange(kRecent1, kRecent4, [](CmdUI& ui) { ui.Enable(ui.Id() != kRecent4); });
    EXPECT_TRUE(table->Execute(kRecent1));
    EXPECT_TRUE(table->Execute(kRecent1 + 2));
    EXPECT_FALSE(table->Execute(kRecent4));
    EXPECT_EQ(chosen, (std::vector<UINT>{kRecent1, kRecent1 + 2}));

    int own = 0;
    table->OnCommand(kRecent1, [&] { ++own; });
    EXPECT_TRUE(table->Execute(kRecent1));
    EXPECT_EQ(own, 1);
    // Still two entries: the single handler ran in place of the range handler, not besides it.
    EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(CommandTableTest, ContextMenusUseTheSameActions)
{
    static const MenuEntry context[] = {{0, "コピー(&C)", kCopy}, {0, MENU_SEPARATOR}, {0, "未実装", kUnhandled}};
    QMenu* menu = table->BuildMenu(context, &window);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0], table->Action(kCopy));
    // A popup built by BuildMenu refreshes its items on aboutToShow just as the menu bar's menus
    // do.
    emit menu->aboutToShow();
    EXPECT_FALSE(table->Action(kUnhandled)->isEnabled());
    menu->actions()[0]->trigger();
    EXPECT_EQ(runs[kCopy], 1);
}

} // namespace

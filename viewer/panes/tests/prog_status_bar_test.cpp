/*
 * Checks the status bar's panes from outside: which index an indicator id maps to, how pane texts
 * are set and read back, where the progress bar lies and how a long message is shortened. The
 * first test works on a bar without a window. The other two put it into a QMainWindow and run the
 * event loop after each resize, because the geometry they compare is settled by those events.
 */
#include "viewer/panes/prog_status_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// The table pins indexes 0 to 6 for the seven panes, and -1 for an id that belongs to none.
TEST(CProgStatusBar, PanesByIndicatorId)
{
    CProgStatusBar bar;
    static const struct {
        const char* name;
        UINT id;
        int index;
    } cases[] = {
        {"message_pane", 0, 0},
        {"progress_pane", ID_INDICATOR_PROGRESS, 1},
        {"defined_layer", ID_INDICATOR_DEFINED_LAYER, 2},
        {"mesh", ID_INDICATOR_MESH, 3},
        {"dms", ID_INDICATOR_DMS, 4},
        {"position", ID_INDICATOR_POSITION, 5},
        {"scale", ID_INDICATOR_SCALE, 6},
        {"unknown", 59150, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bar.CommandToIndex(c.id), c.index) << c.name;

    EXPECT_EQ(bar.GetPaneText(0), QStringLiteral(".")) << "the idle text";
    EXPECT_TRUE(bar.SetPaneText(bar.CommandToIndex(ID_INDICATOR_SCALE), QStringLiteral("2500000")));
    EXPECT_EQ(bar.GetPaneText(6), QStringLiteral("2500000"));
    // Index 7 is one past the last pane. It and -1, which CommandToIndex gives for an unknown id,
    // must be refused with false.
    EXPECT_FALSE(bar.SetPaneText(7, QStringLiteral("x")));
    EXPECT_FALSE(bar.SetPaneText(-1, QStringLiteral("x")));

    // Layers hold only the QStatusBar and write the message pane with it.
    QStatusBar* plain = &bar;
    // showMessage is not virtual, so this call runs QStatusBar's own version. Pane 0 has to follow
    // it all the same.
    plain->showMessage(QStringLiteral("タイル取得中: 3/10"));
    EXPECT_EQ(bar.GetPaneText(0), QStringLiteral("タイル取得中: 3/10"));
    // An empty text stays empty; the idle "." does not come back.
    bar.SetPaneText(0, QString());
    EXPECT_EQ(bar.GetPaneText(0), QString());

    QProgressBar* progress = bar.GetProgressCtrl();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
}

TEST(CProgStatusBar, ResizingMovesTheProgressOntoItsPaneAndResetsIt)
{
    QMainWindow frame;
    auto* bar = new CProgStatusBar;
    frame.setStatusBar(bar);
    frame.resize(1400, 600);
    frame.show();
    QApplication::processEvents();
    QProgressBar* progress = bar->GetProgressCtrl();
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->geometry(), bar->GetItemRect(1));
    EXPECT_GT(progress->width(), 0);

    // A value other than 0 is needed to see that the resize resets it.
    progress->setValue(60);
    const QRect before = progress->geometry();
    frame.resize(1600, 600);
    QApplication::processEvents();
    EXPECT_EQ(progress->value(), 0);
    EXPECT_EQ(progress->geometry(), bar->GetItemRect(1));
    // The window grows from 1400 to 1600, so a pane aligned to the right end moves by exactly
    // those 200 pixels.
    EXPECT_EQ(progress->geometry().left(), before.left() + 200) << "the panes sit at the right end";
    EXPECT_LT(bar->GetItemRect(6).width(), bar->GetItemRect(1).width()) << "each pane as wide as its sample";
}

TEST(CProgStatusBar, LongMessagesKeepTheirEndsInANarrowWindow)
{
    QMainWindow frame;
    auto* bar = new CProgStatusBar;
    frame.setStatusBar(bar);
    // Without this the layout would hold the window at its minimum width, and the 426 pixel case
    // might never become that narrow.
    frame.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    const QString measured = QStringLiteral("点数:5, 距離:123456m, 周囲長:4567890m, 面積:987654321m2");
    static const struct {
        const char* name;
        int width;
    } cases[] = {
        {"default_window_of_a_1280_screen", 426},
        {"maximised_on_1280", 1280},
        {"maximised_on_1920", 1920},
    };
    for (const auto& c : cases) {
        frame.resize(c.width, 300);
        frame.show();
        QApplication::processEvents();
        bar->SetPaneText(0, measured);
        // ShownMessage is the text as displayed and GetPaneText the text as set. Only the start
        // and the end are compared, so the middle may be left out.
        const QString shown = bar->ShownMessage();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("点数:5"))) << c.name << ": " << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("面積:987654321m2"))) << c.name << ": " << shown.toStdString();
        EXPECT_EQ(bar->GetPaneText(0), measured) << "the pane keeps the whole text";
    }
    frame.resize(2400, 300);
    QApplication::processEvents();
    EXPECT_EQ(bar->ShownMessage(), measured) << "nothing is left out where it fits";
}

} // namespace

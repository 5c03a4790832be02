/*
 * Tests the defined-layer selection dialog through its real widgets. DoModal blocks until the
 * dialog ends, so each test queues its actions on a zero-delay timer that fires inside the modal
 * event loop, collects what it sees in local variables and checks them after the dialog has
 * closed. RunDialog does this for a dialog the test owns, AnswerWhenShown for one created inside
 * ChooseDefinedLayer.
 */
#include "viewer/layers/def_map_sel_dlg.h"

#include "platform/testing/test_hooks.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

QTreeWidgetItem* Find(QTreeWidget* tree, const QString& text)
{
    // The search must be recursive because the entries are children of the group items; without
    // the flag only top-level items are matched.
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

void Click(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // A failed assertion leaves only this helper; the calling script goes on with its next step.
    ASSERT_NE(item, nullptr);
    // Mouse events of an item view go to its viewport, and visualItemRect uses viewport
    // coordinates. The item has to be laid out under an expanded parent, or the rectangle is
    // empty.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// Runs `script` once the dialog is up; a dialog still open after it is
// cancelled so that no test can hang.
int RunDialog(CDefMapSelDlg& dialog, std::function<void(QTreeWidget*)> script)
{
    // Queued before DoModal, which does not return until the dialog ends. The script is captured
    // by value, so the timer holds its own copy.
    QTimer::singleShot(0, &dialog, [&dialog, script] {
        script(dialog.TreeView(IDC_DEF_MAP_TREE));
        if (dialog.isVisible())
            dialog.Button(IDCANCEL)->click();
    });
    return dialog.DoModal();
}

TEST(DefMapSelDlg, OffersThreeGroupsWithTheIndexGroupSelected)
{
    CDefMapSelDlg dialog;
    QStringList shape;
    QString current;
    bool expanded = true;
    RunDialog(dialog, [&](QTreeWidget* tree) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* group = tree->topLevelItem(i);
            expanded = expanded && group->isExpanded();
            QStringList entries;
            for (int j = 0; j < group->childCount(); ++j)
                entries << group->child(j)->text(0);
            shape << group->text(0) + ": " + entries.join(", ");
        }
        // Read while the dialog is still up, before RunDialog cancels it.
        current = tree->currentItem() ? tree->currentItem()->text(0) : QString();
    });
    EXPECT_EQ(shape, (QStringList {
                         "索引地図: 日本索引図, 世界索引図",
                         "標高地形図: 10M段彩標高図, ALOS30M段彩標高図",
                         "インタネット: 地理院地図, 地理院オルソ画像, Open Street Map, Bing Map Japan Vector, "
                         "Bing Map Japan Raster, Gaode Map Vector",
                     }));
    EXPECT_TRUE(expanded);
    EXPECT_EQ(current, "索引地図");
    EXPECT_EQ(dialog.windowTitle(), "定義済みレイヤー選択");
}

TEST(DefMapSelDlg, OkOnAGroupWarnsAndStaysOpenThenAnEntryEndsIt)
{
    // Supplies IDOK as the answer to the one warning this test provokes and records its text for
    // the check below.
    platform::testing::ScriptedMessageBoxes boxes({IDOK});
    CDefMapSelDlg dialog;
    bool openAfterGroup = false;
    QString titleAfterGroupClick, titleAfterEntryClick;
    const int result = RunDialog(dialog, [&](QTreeWidget* tree) {
        Click(tree, Find(tree, "インタネット"));
        titleAfterGroupClick = dialog.windowTitle();
        dialog.Button(IDOK)->click();
        // Taken right after OK on a group, since by the end of the script the dialog is closed and
        // the difference could no longer be seen.
        openAfterGroup = dialog.isVisible();
        Click(tree, Find(tree, "Gaode Map Vector"));
        titleAfterEntryClick = dialog.windowTitle();
        dialog.Button(IDOK)->click();
    });
    EXPECT_TRUE(openAfterGroup);
    EXPECT_EQ(boxes.Texts(), QStringList {"項目は正しく選択されません。"});
    EXPECT_EQ(titleAfterGroupClick, "定義済みレイヤー選択");
    EXPECT_EQ(titleAfterEntryClick, "地図一覧 Gaode Map Vector");
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.SelectedName, "Gaode Map Vector");
    EXPECT_EQ(dialog.SelectedIndex, 32);
    EXPECT_EQ(dialog.SelectedLevel, 6);
    EXPECT_EQ(dialog.SelectedEpsg, 3857);
}

TEST(DefMapSelDlg, EveryEntryGivesItsCatalogueRow)
{
    static const struct {
        const char* entry;
        int index, level, epsg;
    } cases[] = {
        {"日本索引図", 0, 1, 4612},         {"世界索引図", 36, 6, 3857},
        {"10M段彩標高図", 13, 4, 4612},     {"ALOS30M段彩標高図", 37, 6, 3857},
        {"地理院地図", 30, 3, 3857},        {"地理院オルソ画像", 31, 1, 3857},
        {"Open Street Map", 35, 6, 3857},   {"Bing Map Japan Vector", 27, 6, 3857},
        {"Bing Map Japan Raster", 26, 6, 3857}, {"Gaode Map Vector", 32, 6, 3857},
    };
    for (const auto& c : cases) {
        // A fresh dialog for each entry, so a selection left from the previous case cannot make
        // this one pass.
        CDefMapSelDlg dialog;
        const int result = RunDialog(dialog, [&](QTreeWidget* tree) {
            // Sets the current item directly instead of clicking, so the result does not depend on
            // where the entry is drawn.
            tree->setCurrentItem(Find(tree, QString::fromUtf8(c.entry)));
            dialog.Button(IDOK)->click();
        });
        EXPECT_EQ(result, IDOK) << c.entry;
        EXPECT_EQ(dialog.SelectedIndex, c.index) << c.entry;
        EXPECT_EQ(dialog.SelectedLevel, c.level) << c.entry;
        EXPECT_EQ(dialog.SelectedEpsg, c.epsg) << c.entry;
    }
}

// Chooses "Open Street Map" and presses OK or Cancel once the dialog is up.
void AnswerWhenShown(bool ok)
{
    // The dialog does not exist yet when this is armed, so the timer has no context object and the
    // lambda looks for the active modal widget.
    QTimer::singleShot(0, [ok] {
        auto* dialog = qobject_cast<CDefMapSelDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            // Not up yet: arms another timer and tries again on a later turn of the event loop.
            AnswerWhenShown(ok);
            return;
        }
        QTreeWidget* tree = dialog->TreeView(IDC_DEF_MAP_TREE);
        tree->setCurrentItem(Find(tree, "Open Street Map"));
        dialog->Button(ok ? IDOK : IDCANCEL)->click();
    });
}

TEST(DefMapSelDlg, FrameEntryPointGivesTheRowOrNothing)
{
    const auto answer = AnswerWhenShown;
    // Must be armed before the call, which blocks until the dialog is answered.
    answer(true);
    const std::optional<DefinedLayerRow> chosen = ChooseDefinedLayer(nullptr);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->index, 35);
    EXPECT_STREQ(chosen->name, "Open Street Map");
    EXPECT_EQ(chosen->initialLevel, 6);
    EXPECT_EQ(chosen->epsg, 3857);
    // The same entry is selected before Cancel is pressed, so this shows that cancelling discards
    // a selection, not merely that none was made.
    answer(false);
    EXPECT_FALSE(ChooseDefinedLayer(nullptr).has_value());
}

} // namespace

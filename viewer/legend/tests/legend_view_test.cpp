/*
 * Drives the legend with mouse events, item changes and direct calls, and checks item order,
 * selection, visibility, renaming, the attribute table and painting. Two selections are followed
 * side by side: the item Qt highlights (currentItem) and the layer the legend acts on
 * (GetCurrentLayer), which are expected to agree after most operations. Lists are built with Add,
 * which inserts above the highlighted item and highlights the new one, so the layer added last is
 * row 0. Effects outside the legend are read from the counters, widgets and map view of host_.
 */
#include "viewer/legend/legend_view.h"

#include "platform/testing/test_hooks.h"
#include "viewer/legend/tests/legend_fixtures.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QPlainTextEdit>

namespace legendtest {
namespace {



TEST_F(LegendTest, InsertionGoesAboveTheHighlightedItemOrFirst)
{
    Add("/d/a.shp", "a");
    Add("/d/b.shp", "b");
    RecordingLayer* c = Add("/d/c.shp", "c");
    // Each Add highlights its new item and the next goes above that one, which yields c, b, a.
    EXPECT_EQ(Aliases(), (Names{"c", "b", "a"})) << "newest first";
    EXPECT_EQ(legend_->GetCurrentLayer(), c);
    EXPECT_EQ(CLegendView::LayerOf(legend_->currentItem()), c) << "the new item is highlighted";

    // Row 1 is b, so d is expected directly above it, under c.
    legend_->setCurrentItem(legend_->topLevelItem(1));
    EXPECT_EQ(legend_->GetCurrentLayer()->LayerAlias, "b") << "the current item follows the highlight";
    RecordingLayer* d = Add("/d/d.shp", "d");
    EXPECT_EQ(Aliases(), (Names{"c", "d", "b", "a"})) << "between the first and the highlighted second";
    EXPECT_EQ(legend_->GetCurrentLayer(), d);
    EXPECT_EQ(CLegendView::LayerOf(legend_->currentItem()), d);

    legend_->setCurrentItem(legend_->topLevelItem(0));
    Add("/d/e.shp", "e");
    EXPECT_EQ(Aliases()[0], "e") << "the top shown item highlighted: first";

    // Two layers of one file count as one item: with the highlighted layer
    // of the first shown layer's file, the new one goes first.
    Add("/d/e.shp", "e2");
    EXPECT_EQ(Aliases(), (Names{"e2", "e", "c", "d", "b", "a"}));
    // Row 1 is e, which shares its file with e2 in row 0. Going strictly above the highlight would
    // give e2, f, e; counting the pair as one item puts f first.
    legend_->setCurrentItem(legend_->topLevelItem(1));
    Add("/d/f.shp", "f");
    EXPECT_EQ(Aliases(), (Names{"f", "e2", "e", "c", "d", "b", "a"}));

    legend_->InsertLayerAtTop(std::make_unique<RecordingLayer>(102, "/d/top.shp", "top"));
    // Insertion at the bottom also selects: the new layer becomes both current and highlighted,
    // though it is the last row.
    legend_->InsertLayerAtBottom(std::make_unique<RecordingLayer>(102, "/d/bottom.shp", "bottom"));
    EXPECT_EQ(Aliases().front(), "top");
    EXPECT_EQ(Aliases().back(), "bottom");
    EXPECT_EQ(legend_->GetCurrentLayer()->LayerAlias, "bottom");
    EXPECT_EQ(legend_->currentItem(), legend_->CurrentLayerItem());
}

TEST_F(LegendTest, DraggingReordersAmongSiblings)
{
    // A dropped item lands just below the one it is dropped on: a onto d gives b, c, d, a, and d
    // onto a gives a, d, b, c. The same rule explains why dropping on the top item leaves that
    // item first.
    static const struct {
        const char* name;
        int from;
        int onto;       // -1: over empty space after passing the last item
        Names order;
        // Whether the drop changes the order, and therefore whether a redraw of the map is
        // expected.
        bool moved;
    } cases[] = {
        {"top_onto_bottom_becomes_bottom", 0, 3, {"b", "c", "d", "a"}, true},
        {"any_onto_top_lands_second", 3, 0, {"a", "d", "b", "c"}, true},
        {"onto_itself_changes_nothing", 1, 1, {"a", "b", "c", "d"}, false},
        {"empty_space_drops_on_the_last_highlighted", 0, -1, {"b", "c", "d", "a"}, true},
    };
    for (const auto& c : cases) {
        legend_->ClearLayers();
        // Added in reverse, so the rows read a, b, c, d from the top and `from` and `onto` index
        // that order.
        for (const char* name : {"d", "c", "b", "a"})
            Add(std::string("/d/") + name + ".shp", name);
        // The counter runs on through all cases, so each compares with its own starting value.
        const int redraws = host_.redraws;
        // Remembered by layer, since the row number changes when the item moves.
        CBaseObj* dragged = CLegendView::LayerOf(legend_->topLevelItem(c.from));
        platform::testing::ScriptedMessageBoxes boxes;
        if (c.onto >= 0) {
            Drag(CentreOf(c.from), CentreOf(c.onto));
        } else {
            // Drag() goes straight to its target, but here the pointer must first pass over the
            // last item to highlight it, and only then reach the empty space.
            const QPoint last = CentreOf(3);
            Mouse(QEvent::MouseButtonPress, CentreOf(c.from), Qt::LeftButton, Qt::LeftButton);
            Mouse(QEvent::MouseMove, CentreOf(c.from) + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
            Mouse(QEvent::MouseMove, last, Qt::NoButton, Qt::LeftButton);
            // Five pixels above the lower edge of the viewport, well below four rows, so no item
            // lies there.
            const QPoint empty(last.x(), legend_->viewport()->height() - 5);
            Mouse(QEvent::MouseMove, empty, Qt::NoButton, Qt::LeftButton);
            Mouse(QEvent::MouseButtonRelease, empty, Qt::LeftButton, Qt::NoButton);
        }
        EXPECT_EQ(Aliases(), c.order) << c.name;
        EXPECT_TRUE(boxes.Calls().empty()) << c.name;
        // Asks for at least one redraw after a move and none otherwise; the exact number is left
        // open.
        EXPECT_EQ(host_.redraws > redraws, c.moved) << c.name;
        EXPECT_EQ(CLegendView::LayerOf(legend_->currentItem()), dragged) << c.name << ": the dragged item stays highlighted";
        if (c.moved) {
            EXPECT_EQ(legend_->GetCurrentLayer(), dragged) << c.name;
        }
        // A mouse grab left over from the drag would keep sending later mouse input to the legend.
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << c.name;
        // The drop target is marked through the item's background, so NoBrush means the mark has
        // been taken off again.
        EXPECT_EQ(legend_->topLevelItem(0)->background(0).style(), Qt::NoBrush) << c.name << ": drop highlight removed";
    }
}

TEST_F(LegendTest, DraggingAnItemOntoItsOwnChildIsRefused)
{
    Add("/d/b.shp", "b");
    Add("/d/a.shp", "a");
    // No command makes children, but the tree must not loop if one exists.
    auto* child = new LegendItem(std::make_unique<RecordingLayer>(102, "/d/child.shp", "child"));
    child->setText(0, "child");
    legend_->topLevelItem(0)->addChild(child);
    // A child of a collapsed item has no rectangle on screen, and the drag would have no point to
    // aim at.
    legend_->topLevelItem(0)->setExpanded(true);
    // Supplies IDOK as the answer to the one box expected, so the test does not wait for a user.
    platform::testing::ScriptedMessageBoxes boxes{IDOK};
    Drag(CentreOf(0), legend_->visualItemRect(child).center());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text,
              QStringLiteral("レイヤーをその子の位置へは移動できません。"));
    EXPECT_EQ(boxes.Calls()[0].caption, QStringLiteral("cancelled"));
    // The type also carries the button flags; the mask leaves only the icon bits to compare.
    EXPECT_EQ(boxes.Calls()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    // The refusal must leave the tree as it was: both roots in order, and the child still under
    // the first.
    EXPECT_EQ(Aliases(), (Names{"a", "b"}));
    EXPECT_EQ(legend_->topLevelItem(0)->child(0), child);
}

TEST_F(LegendTest, LookupsSearchFromTheBottom)
{
    EXPECT_EQ(legend_->GetLastRootItem(), nullptr) << "empty legend";
    // The rows end up as rivers 0, roads-upper 1, roads-lower 2, so a search from the bottom meets
    // the lower of the two road layers first.
    RecordingLayer* lower = Add("/d/roads.shp", "roads-lower");
    RecordingLayer* upper = Add("/d/roads.shp", "roads-upper");
    Add("/d/rivers.shp", "rivers");
    EXPECT_EQ(CLegendView::LayerOf(legend_->GetLastRootItem()), lower);
    // Given an item, the call returns the last one at that item's level, here row 2 when starting
    // from row 0.
    EXPECT_EQ(legend_->GetLastRootItem(legend_->topLevelItem(0)), legend_->topLevelItem(2));

    static const struct {
        const char* name;
        const char* file;
        // An empty alias matches on the file alone; otherwise file and alias must both match,
        // including upper and lower case.
        const char* alias;
        BOOL found;
        RecordingLayer* layer;
    } cases[] = {
        {"bottom_most_of_the_file", "/d/roads.shp", "", TRUE, lower},
        {"alias_decides", "/d/roads.shp", "roads-upper", TRUE, upper},
        {"alias_must_match_exactly", "/d/roads.shp", "Roads-upper", FALSE, nullptr},
        {"no_such_file", "/d/none.shp", "", FALSE, nullptr},
    };
    for (const auto& c : cases) {
        // Current layer and highlight both start on the lower road layer. A failed search has to
        // leave them there, which is why `expected` falls back to it.
        legend_->SetCurrentLayerItem(legend_->topLevelItem(2));
        legend_->setCurrentItem(legend_->topLevelItem(2));
        EXPECT_EQ(legend_->FindLayer(c.file, c.alias), c.found) << c.name;
        CBaseObj* expected = c.found ? c.layer : lower;
        EXPECT_EQ(legend_->GetCurrentLayer(), expected) << c.name;
        EXPECT_EQ(CLegendView::LayerOf(legend_->currentItem()), expected) << c.name;
    }
    EXPECT_EQ(legend_->SelectLayerItem(upper), TRUE);
    EXPECT_EQ(legend_->GetCurrentLayer(), upper);
    // Lives on the stack and is never given to the legend, so it cannot be selected. It counts as
    // live until the test ends, before TearDown checks for zero.
    RecordingLayer stranger(102, "/d/x.shp", "x");
    EXPECT_EQ(legend_->SelectLayerItem(&stranger), FALSE);
    EXPECT_EQ(legend_->GetCurrentLayer(), upper);
}

TEST_F(LegendTest, DeletingAnItemDeletesItsLayer)
{
    RecordingLayer* a = Add("/d/a.shp", "a");
    Add("/d/b.shp", "b");
    // The child hangs under b, the layer added last and so row 0. Deleting that row must take two
    // layers and leave only a.
    auto* child = new LegendItem(std::make_unique<RecordingLayer>(102, "/d/child.shp", "child"));
    legend_->topLevelItem(0)->addChild(child);
    EXPECT_EQ(g_liveLayers, 3);
    legend_->DeleteLayerItem(legend_->topLevelItem(0));
    EXPECT_EQ(g_liveLayers, 1) << "the item's layer and its child's";
    EXPECT_EQ(legend_->GetCurrentLayer(), a) << "the current item moves on with the highlight";
    EXPECT_EQ(CLegendView::LayerOf(legend_->currentItem()), a);
    EXPECT_EQ(Aliases(), (Names{"a"}));
    legend_->ClearLayers();
    EXPECT_EQ(g_liveLayers, 0);
    // ClearLayers removes the items as well as their layers, and the legend stays usable, as the
    // next Add shows.
    EXPECT_EQ(legend_->topLevelItemCount(), 0);
    Add("/d/c.shp", "c"); // the destructor deletes what is left
}

TEST_F(LegendTest, CheckBoxIsTheVisibleFlag)
{
    RecordingLayer* layer = Add("/d/a.shp", "a");
    QTreeWidgetItem* item = legend_->topLevelItem(0);
    EXPECT_EQ(item->checkState(0), Qt::Checked);
    item->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(layer->View, 0);
    // Exact counts: adding the layer caused neither a redraw nor an activation, and one toggle
    // causes one of each.
    EXPECT_EQ(host_.redraws, 1);
    EXPECT_EQ(host_.activations, 1);
    EXPECT_FALSE(host_.slider.isEnabled()) << "a file layer leaves the level slider alone";
    item->setCheckState(0, Qt::Checked);
    EXPECT_EQ(layer->View, 1);

    // A real click on the check box toggles it, and is no click on the label.
    legend_->SetAttributeTableOn(true);
    // Rebuilds enough of the item's style option for the style to say where it puts the check box.
    // The rectangle is in viewport coordinates, so its centre can go straight to Mouse().
    QStyleOptionViewItem option;
    option.initFrom(legend_->viewport());
    option.rect = legend_->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QPoint box = legend_->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, legend_.get()).center();
    Mouse(QEvent::MouseButtonPress, box, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, box, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(item->checkState(0), Qt::Unchecked);
    EXPECT_EQ(layer->View, 0);
    EXPECT_TRUE(host_.shownTables.empty());
    legend_->SetAttributeTableOn(false);

    auto hidden = std::make_unique<RecordingLayer>(102, "/d/h.shp", "h");
    // Hidden before insertion: the legend must take the first state of the box from the layer
    // rather than start it checked.
    hidden->View = 0;
    legend_->InsertLayerAtTop(std::move(hidden));
    EXPECT_EQ(legend_->topLevelItem(0)->checkState(0), Qt::Unchecked);
}

TEST_F(LegendTest, RenamingSetsTheAliasOnly)
{
    RecordingLayer* layer = Add("/d/a.shp", "a");
    // A name distinct from the alias, so that a rename writing to the wrong field would be seen.
    layer->Name = "Shape Polyline";
    Add("/d/b.shp", "b");
    QTreeWidgetItem* item = legend_->topLevelItem(1);
    // Changing the text raises the item change that an edit in place would raise, so no editor is
    // needed to test the rename.
    item->setText(0, "道路");
    EXPECT_EQ(layer->LayerAlias, "道路");
    EXPECT_EQ(layer->Name, "Shape Polyline");
    EXPECT_EQ(legend_->GetCurrentLayer(), layer) << "the renamed item becomes current";
    // The empty text also prepares the next check, which needs an item without one.
    item->setText(0, "");
    EXPECT_EQ(layer->LayerAlias, "") << "an empty name is kept";

    // An item without a text cannot be renamed.
    legend_->editItem(item);
    // An editor opened in place is a child of the viewport, so finding no QLineEdit there means
    // that editing was refused.
    EXPECT_EQ(legend_->viewport()->findChild<QLineEdit*>(), nullptr);
    legend_->editItem(legend_->topLevelItem(0));
    QLineEdit* editor = legend_->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Closes the editor so that none is open when the legend is destroyed.
    legend_->closePersistentEditor(legend_->topLevelItem(0));
}

TEST_F(LegendTest, SelectLayerAtPointHighlightsTheFirstVisibleCoveringLayer)
{
    RecordingLayer* lower = Add("/d/lower.shp", "lower");
    // The order is left, top, right, bottom, with y growing upwards.
    lower->Bounds = {139.0, 36.0, 140.0, 35.0};
    RecordingLayer* upper = Add("/d/upper.shp", "upper");
    upper->Bounds = {139.5, 36.0, 140.5, 35.0};
    upper->View = 0;
    RecordingLayer* track = Add("/d/track.gpx", "track", 152);
    // Lies on top, is visible and covers all the points tried below, yet is not chosen: a layer of
    // kind 152 takes no part in the search.
    track->Bounds = {0, 90, 180, -90};

    // 139.75 lies within both 139 to 140 and 139.5 to 140.5. The upper layer is hidden, so the
    // lower one is found.
    EXPECT_NE(legend_->SelectLayerAtPoint(139.75, 35.5), 0);
    EXPECT_EQ(CLegendView::LayerOf(legend_->currentItem()), lower) << "the hidden layer is passed over";
    EXPECT_EQ(legend_->GetCurrentLayer(), lower) << "what is highlighted is what commands act on";
    // This is the upper right corner of the lower layer, on two of its edges at once.
    EXPECT_NE(legend_->SelectLayerAtPoint(140.0, 36.0), 0) << "bounds are inclusive";
    // East of both shape layers and inside the track only. The search returns 0 and leaves the
    // highlight where it was.
    EXPECT_EQ(legend_->SelectLayerAtPoint(141.0, 35.5), 0);
    EXPECT_EQ(CLegendView::LayerOf(legend_->currentItem()), lower);
}

TEST_F(LegendTest, ClickShowsTheAttributeTableWhileItIsOn)
{
    RecordingLayer* raster = Add("/d/a.tif", "a", 211);
    // Code 201 gives kind 202 in RecordingLayer. It is added last, so it is row 0, the row clicked
    // below.
    RecordingLayer* classified = Add("/d/b.shp", "b", 201);
    const QRect row0 = legend_->visualItemRect(legend_->topLevelItem(0));
    // Ten pixels in from the right end of the row, away from the check box and the symbol at its
    // start.
    const QPoint onText(row0.right() - 10, row0.center().y());
    Mouse(QEvent::MouseButtonPress, onText, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, onText, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(host_.shownTables.empty()) << "the table is off";
    // The click puts the layer's name in the first pane whether or not the table is on.
    EXPECT_EQ(host_.statusBar.GetPaneText(0), QStringLiteral("b"));

    legend_->SetAttributeTableOn(true);
    Mouse(QEvent::MouseButtonPress, onText, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, onText, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(host_.shownTables.size(), 1u);
    EXPECT_EQ(host_.shownTables[0], classified) << "kind 202 has a table";

    legend_->SelectLayerItem(raster);
    legend_->ShowLayerTable();
    // Exactly one: none of the clicks before cleared the table, only the request for the raster
    // layer does.
    EXPECT_EQ(host_.tableClears, 1) << "a raster layer has no table";
}

TEST_F(LegendTest, ClickOutsideItemsChangesNothing)
{
    RecordingLayer* b = Add("/d/b.shp", "b");
    Add("/d/a.shp", "a");
    // Highlights b, which is neither the top row nor the layer added last, so a click that reset
    // the selection would show.
    legend_->setCurrentItem(legend_->topLevelItem(1));
    const QPoint below(20, legend_->viewport()->height() - 5);
    Mouse(QEvent::MouseButtonPress, below, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(legend_->currentItem(), legend_->topLevelItem(1));
    EXPECT_EQ(legend_->GetCurrentLayer(), b);

    // Aims at the item that is not highlighted; on the highlighted one, a right click that moved
    // the highlight would go unnoticed.
    Mouse(QEvent::MouseButtonPress, CentreOf(0), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(legend_->currentItem(), legend_->topLevelItem(1)) << "the right button does not move the highlight";
}

TEST_F(LegendTest, LeftClickMakesTheLayerCurrentAndEditableInObjectEditMode)
{
    RecordingLayer* b = Add("/d/b.shp", "b");
    RecordingLayer* a = Add("/d/a.shp", "a");
    // Set directly on the view, with no call to the legend, which must look at the mode when the
    // click comes.
    host_.view.ObjectEditOn = 1;
    Mouse(QEvent::MouseButtonPress, CentreOf(1), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, CentreOf(1), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(legend_->GetCurrentLayer(), b);
    EXPECT_EQ(b->Editing, 1);
    EXPECT_EQ(host_.statusBar.GetPaneText(0), QStringLiteral("b"));
    // With the mode off, the click on a has two effects to check: b stops being edited because it
    // is left, and a does not start.
    host_.view.ObjectEditOn = 0;
    Mouse(QEvent::MouseButtonPress, CentreOf(0), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, CentreOf(0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(legend_->GetCurrentLayer(), a);
    EXPECT_EQ(b->Editing, 0) << "the layer left behind is no longer edited";
    EXPECT_EQ(a->Editing, 0);

    // Writing the alias on the layer leaves the item's text stale; RefreshSelectedItem copies it
    // over and asks for exactly one redraw.
    a->LayerAlias = "renamed by its settings";
    const int redraws = host_.redraws;
    legend_->RefreshSelectedItem();
    EXPECT_EQ(legend_->topLevelItem(0)->text(0), QStringLiteral("renamed by its settings"));
    EXPECT_EQ(host_.redraws, redraws + 1);
}

TEST_F(LegendTest, DraggingBelowTheWindowScrollsWhileTheTimerRuns)
{
    for (int i = 0; i < 60; ++i)
        Add("/d/" + std::to_string(i) + ".shp", std::to_string(i));
    // Item views put off their layout, so the scroll range is right only after pending events have
    // run.
    QApplication::processEvents();
    QScrollBar* scroll = legend_->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    ASSERT_EQ(scroll->value(), 0);
    Mouse(QEvent::MouseButtonPress, CentreOf(0), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, CentreOf(0) + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
    // Thirty pixels below the viewport, where no item can be under the pointer.
    const QPoint below(40, legend_->viewport()->height() + 30);
    Mouse(QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    // The move itself scrolls a first step before any event loop runs, so scrolling beyond this
    // value must come from the timer.
    const int afterMove = scroll->value();
    EXPECT_GT(afterMove, 0);
    // A loaded machine may deliver the 25 ms ticks late: wait for them, with a bound.
    const auto waitFor = [](const auto& done) {
        // At most 120 waits of 25 ms, about 3 seconds. qWait runs the event loop, without which
        // the timer could not fire.
        for (int waited = 0; waited < 3000 && !done(); waited += 25)
            QTest::qWait(25);
    };
    waitFor([&] { return scroll->value() > afterMove; });
    EXPECT_GT(scroll->value(), afterMove) << "the 25 ms timer keeps scrolling";
    // Moving above the viewport during the same drag must turn the scrolling round, so the value
    // falls below afterMove.
    const QPoint above(40, -30);
    Mouse(QEvent::MouseMove, above, Qt::NoButton, Qt::LeftButton);
    waitFor([&] { return scroll->value() < afterMove; });
    Mouse(QEvent::MouseButtonRelease, above, Qt::LeftButton, Qt::NoButton);
    EXPECT_LT(scroll->value(), afterMove);
    // "59" was added last and is row 0. The release happens outside the items, so the drag must
    // end without a drop.
    EXPECT_EQ(Aliases().front(), "59") << "no item was ever under the cursor: nothing moves";
}

TEST_F(LegendTest, EachShownLayerPaintsItsLegendSymbol)
{
    RecordingLayer* b = Add("/d/b.shp", "b");
    RecordingLayer* a = Add("/d/a.shp", "a");
    // grab() renders the widget at once, so the symbols are recorded without waiting for paint
    // events.
    legend_->grab();
    // 96 dpi is scale 1 and a symbol of 16 pixels; 120 dpi gives 1.25 and 20 pixels. The cast
    // below drops any fraction.
    const double s = legend_->logicalDpiX() / 96.0;
    for (RecordingLayer* layer : {a, b}) {
        ASSERT_FALSE(layer->symbolRects.empty());
        // The latest rectangle, because showing the legend may have painted the symbol before.
        const RECT& r = layer->symbolRects.back();
        EXPECT_EQ(r.right - r.left, static_cast<LONG>(16 * s));
        EXPECT_EQ(r.bottom - r.top, static_cast<LONG>(16 * s));
        EXPECT_DOUBLE_EQ(layer->symbolScale, s);
    }
    EXPECT_GT(b->symbolRects.back().top, a->symbolRects.back().top);
}

TEST(LegendIcons, StripCellsWithWhiteTransparent)
{
    // 336 pixels make 21 cells of 16, one icon each.
    QImage strip(336, 16, QImage::Format_RGB32);
    strip.fill(Qt::white);
    // Pixel 53 of the strip is column 5 of cell 3, so it must turn up at (5, 7) in icons[3] and
    // nowhere else in that cell's row count.
    strip.setPixel(16 * 3 + 5, 7, qRgb(255, 0, 0));
    const std::vector<QIcon> icons = CLegendView::IconsFromStrip(strip);
    ASSERT_EQ(icons.size(), 21u);
    const QImage cell = icons[3].pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    // qRgb carries full alpha, so the comparison also proves that the red pixel is opaque, while
    // the white one next to it must have alpha 0.
    EXPECT_EQ(cell.pixel(5, 7), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(cell.pixel(0, 0)), 0);
}

} // namespace
} // namespace legendtest

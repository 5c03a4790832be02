/*
 * Shows the layers as a tree in which each LegendItem owns its layer, so layers come and go with
 * their items. m_current is the item that commands act on; SetCurrentLayerItem and the
 * currentItemChanged connection keep it in step with the tree's highlight. User edits arrive
 * through itemChanged and are copied into the layer, so code that changes items itself blocks
 * signals or sets m_updating. Before an item is deleted, ForgetItem clears the raw pointers to it.
 * Painting first measures the samples, which sets the cell widths the delegate lays rows out with,
 * and then draws them over the finished rows.
 */
#include "viewer/legend/legend_view.h"

#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/layer/image_obj.h"
#include "viewer/layer/vector_obj.h"
#include "viewer/legend/legend_host.h"
#include "viewer/legend/legend_item.h"
#include "viewer/panes/prog_status_bar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyledItemDelegate>

#include <algorithm>

// Gives the legend the rectangles the style lays an item out in.
class LegendItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Only items with a text can be renamed.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // A null editor makes the view refuse the edit.
        if (index.data(Qt::DisplayRole).toString().isEmpty())
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    QRect SubRect(QStyle::SubElement element, QStyleOptionViewItem option, const QModelIndex& index) const
    {
        // The option passes through the same initStyleOption as painting does, so the rectangles
        // returned match the row as drawn, widened sample cell included.
        initStyleOption(&option, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        return style->subElementRect(element, &option, widget);
    }

protected:
    // A layer's item keeps a cell of its own for the sample, whether or not
    // the strip gives it an icon, so the sample never covers the check box
    // and the name starts after it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The delegate's parent is the tree that created it; with another parent the standard
        // layout stays.
        const auto* tree = qobject_cast<const QTreeWidget*>(parent());
        const QTreeWidgetItem* item = tree ? tree->itemFromIndex(index) : nullptr;
        if (!item || item->type() != kLegendItemType)
            return;
        // The type check above stands in for a dynamic_cast, so kLegendItemType must be used by no
        // class but LegendItem.
        const auto* legendItem = static_cast<const LegendItem*>(item);
        const QSize icon = tree->iconSize();
        option->features |= QStyleOptionViewItem::HasDecoration;
        // Before the first measurement SymbolCellWidth is 0 and the icon's width applies.
        // Afterwards a 22 pixel sample cell beside a 16 pixel icon gives 22.
        option->decorationSize = QSize(std::max(icon.width(), legendItem->SymbolCellWidth), icon.height());
        option->decorationAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
};

LegendItem::LegendItem(std::unique_ptr<CBaseObj> layer)
    : QTreeWidgetItem(kLegendItemType), m_layer(std::move(layer))
{
}

LegendItem::~LegendItem()
{
    // Leave the tree while still a LegendItem: the removal repaints, and the
    // delegate takes every item of this type for one.
    if (QTreeWidgetItem* owner = parent())
        owner->removeChild(this);
    else if (QTreeWidget* tree = treeWidget())
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(this));
}

CLegendView::CLegendView(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setDragEnabled(false);
    setIconSize(QSize(16, 16));
    m_delegate = new LegendItemDelegate(this);
    setItemDelegate(m_delegate);
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
    // SetCurrentLayerItem stores m_current before it moves the highlight, so its own changes are
    // filtered out here. What remains is the tree moving the highlight itself, for example by
    // keyboard.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (item != m_current && !m_updating)
            FollowHighlight(item);
    });
    // An item deleted by other code (not DeleteLayerItem) must not stay current.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (m_updating)
                    return; // a drag move takes the item out and puts it back
                // This signal comes before the rows go, so the items can still be reached and
                // their ancestors walked.
                for (int row = first; row <= last; ++row) {
                    if (QTreeWidgetItem* item = itemFromIndex(model()->index(row, 0, parent)))
                        ForgetItem(item);
                }
            });
}

CLegendView::~CLegendView()
{
    // Must happen while this object's members still exist; left to the base destructor, the items
    // would be deleted after them. ClearLayers also reaches for the level slider through m_host,
    // so a host that is set must still be alive here.
    ClearLayers();
}

// --- Image list -------------------------------------------------------------------

std::vector<QIcon> CLegendView::IconsFromStrip(const QImage& strip)
{
    std::vector<QIcon> icons;
    if (strip.isNull())
        return icons;
    const QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    // Only whole cells count: a strip 40 pixels wide gives two icons and its last 8 columns are
    // ignored.
    for (int x = 0; x + 16 <= argb.width(); x += 16) {
        QImage cell = argb.copy(x, 0, 16, std::min(16, argb.height()));
        for (int y = 0; y < cell.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(cell.scanLine(y));
            for (int i = 0; i < cell.width(); ++i) {
                // The mask drops the alpha byte, so white becomes transparent whatever its alpha
                // was.
                if ((line[i] & 0x00FFFFFF) == 0x00FFFFFF)
                    line[i] = 0;
            }
        }
        icons.emplace_back(QPixmap::fromImage(cell));
    }
    return icons;
}

void CLegendView::OnInitialUpdate(const QImage& iconStrip)
{
    m_icons = IconsFromStrip(iconStrip);
    // Setting an icon raises itemChanged, which is meant for the user's edits.
    const QSignalBlocker block(this);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (const CBaseObj* layer = LayerOf(item)) {
            const int image = layer->LegendImage;
            // Items may exist before the icons do. An image number outside the strip gives an
            // empty icon, which also clears an earlier one.
            item->setIcon(0, image >= 0 && image < static_cast<int>(m_icons.size()) ? m_icons[image] : QIcon());
        }
    }
}

// --- Items ------------------------------------------------------------------------

CBaseObj* CLegendView::LayerOf(const QTreeWidgetItem* item)
{
    // Null comes back for no item, for items of another type, and for a LegendItem whose layer has
    // already been deleted.
    if (!item || item->type() != kLegendItemType)
        return nullptr;
    return static_cast<const LegendItem*>(item)->Layer();
}

QTreeWidgetItem* CLegendView::MakeItem(std::unique_ptr<CBaseObj> layer)
{
    if (!layer)
        return nullptr;
    // The reference stays valid after the move below: ownership passes to the item, but the layer
    // object stays where it is.
    const CBaseObj& shown = *layer;
    auto* item = new LegendItem(std::move(layer));
    // No drag flags are given: items are moved by the legend's own mouse handlers, not by Qt's
    // drag and drop.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    item->setText(0, QString::fromStdString(shown.LayerAlias));
    const int image = shown.LegendImage;
    if (image >= 0 && image < static_cast<int>(m_icons.size()))
        item->setIcon(0, m_icons[image]);
    // The item is in no tree yet, so setting its text and check state raises no itemChanged.
    item->setCheckState(0, shown.View == 1 ? Qt::Checked : Qt::Unchecked);
    return item;
}

QTreeWidgetItem* CLegendView::FirstShownItem() const
{
    // This is the row at the top of the viewport, which in a scrolled legend is not the first item
    // of the tree. It is null when the legend is empty.
    return itemAt(QPoint(1, 1));
}

// Puts the new layer directly above the root of the highlighted item: with roots A, B, C and C
// highlighted, the position is 2. Without a highlight, or when the highlighted layer and the
// topmost one in view share a file name, it goes to position 0.
QTreeWidgetItem* CLegendView::InsertLayerItem(std::unique_ptr<CBaseObj> layer)
{
    QTreeWidgetItem* highlighted = currentItem();
    int position = 0;
    if (highlighted) {
        const CBaseObj* highlightedLayer = LayerOf(highlighted);
        const CBaseObj* firstLayer = LayerOf(FirstShownItem());
        const bool sameFile = highlightedLayer && firstLayer && highlightedLayer->FileName == firstLayer->FileName;
        if (!sameFile) {
            // A highlighted sub-item counts as its root, since layers are inserted at root level.
            QTreeWidgetItem* root = highlighted;
            while (root->parent())
                root = root->parent();
            position = indexOfTopLevelItem(root);
        }
    }
    QTreeWidgetItem* item = MakeItem(std::move(layer));
    if (!item)
        return nullptr;
    {
        // The insertion itself must not reach the change handlers; the new item becomes current
        // just after, through SetCurrentLayerItem.
        const QSignalBlocker block(this);
        insertTopLevelItem(std::max(position, 0), item);
    }
    SetCurrentLayerItem(item);
    return item;
}

QTreeWidgetItem* CLegendView::InsertLayerAtTop(std::unique_ptr<CBaseObj> layer)
{
    QTreeWidgetItem* item = MakeItem(std::move(layer));
    if (!item)
        return nullptr;
    {
        const QSignalBlocker block(this);
        insertTopLevelItem(0, item);
    }
    SetCurrentLayerItem(item);
    return item;
}

QTreeWidgetItem* CLegendView::InsertLayerAtBottom(std::unique_ptr<CBaseObj> layer)
{
    QTreeWidgetItem* item = MakeItem(std::move(layer));
    if (!item)
        return nullptr;
    {
        const QSignalBlocker block(this);
        addTopLevelItem(item);
    }
    SetCurrentLayerItem(item);
    return item;
}

// Pointers into the subtree of `item` must not outlive it.
void CLegendView::ForgetItem(QTreeWidgetItem* item)
{
    // Walks up from the current item, so it is also forgotten when one of its ancestors is the
    // item going away.
    for (QTreeWidgetItem* p = m_current; p; p = p->parent()) {
        if (p == item) {
            m_current = nullptr;
            break;
        }
    }
    // The pointers of a press or drag in progress get the same treatment, so a deletion in the
    // middle of one leaves null and not a dangling item.
    for (QTreeWidgetItem** kept : {&m_pressItem, &m_dragSource, &m_dropTarget}) {
        for (QTreeWidgetItem* p = *kept; p; p = p->parent()) {
            if (p == item) {
                *kept = nullptr;
                break;
            }
        }
    }
}

void CLegendView::DeleteWithLayers(QTreeWidgetItem* item)
{
    // Children go first, and from the last one back, since each deletion shortens the child list.
    for (int i = item->childCount() - 1; i >= 0; --i)
        DeleteWithLayers(item->child(i));
    ForgetItem(item);
    if (item->type() == kLegendItemType) {
        auto* legendItem = static_cast<LegendItem*>(item);
        // Compared before the layer is deleted, so m_defined never points to a destroyed layer.
        if (legendItem->Layer() == m_defined)
            m_defined = nullptr;
        // From here on LayerOf gives null for this item, so a repaint caused by its removal draws
        // no sample for it.
        legendItem->DeleteLayer();
    }
    // This silences the tree but not its model: the removal still raises rowsAboutToBeRemoved, and
    // a second ForgetItem then finds nothing left to clear.
    const QSignalBlocker block(this);
    delete item;
}

void CLegendView::DeleteLayerItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const CBaseObj* layer = LayerOf(item);
    // Read before the deletion, which destroys the layer. Kinds up to 99 are the defined layers,
    // the ones the level slider belongs to.
    const bool definedLayer = layer && layer->LayerKind <= 99;
    DeleteWithLayers(item);
    // The tree moved its highlight off a deleted current item without a
    // signal (the deletion blocks them); the current item follows it.
    if (!m_current)
        m_current = currentItem();
    if (definedLayer) {
        m_defined = nullptr;
        EnableLevelSlider(false);
    }
}

void CLegendView::ClearLayers()
{
    // Backwards, because each deletion shifts the indexes of the items after it.
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        DeleteWithLayers(topLevelItem(i));
    m_defined = nullptr;
    m_current = nullptr;
    EnableLevelSlider(false);
}

// --- Lookup -----------------------------------------------------------------------

QTreeWidgetItem* CLegendView::GetLastRootItem(QTreeWidgetItem* item) const
{
    if (!item)
        return topLevelItemCount() > 0 ? topLevelItem(topLevelItemCount() - 1) : nullptr;
    // For a child item the result is the last sibling under the same parent; for a root item, or
    // for null, it is the last root.
    if (QTreeWidgetItem* parent = item->parent())
        return parent->child(parent->childCount() - 1);
    return topLevelItem(topLevelItemCount() - 1);
}

CBaseObj* CLegendView::GetCurrentLayer() const
{
    return LayerOf(m_current);
}

void CLegendView::SetCurrentLayerItem(QTreeWidgetItem* item)
{
    // Stored first, so that the currentItemChanged handler sees no difference and does not call
    // FollowHighlight. Layers therefore keep their Editing state here.
    m_current = item;
    if (item)
        setCurrentItem(item);
    else
        setCurrentIndex(QModelIndex());
}

void CLegendView::FollowHighlight(QTreeWidgetItem* item)
{
    // Has to come before m_current changes: it ends editing on the layer being left. The new layer
    // takes editing over when the map view is in object editing.
    if (CBaseObj* layer = GetCurrentLayer())
        layer->Editing = 0;
    m_current = item;
    if (CBaseObj* layer = LayerOf(item)) {
        CDrawCtrl* view = m_host ? m_host->MapView() : nullptr;
        if (view && view->ObjectEditOn)
            layer->Editing = 1;
    }
}

BOOL CLegendView::SelectLayerItem(const CBaseObj* layer)
{
    if (!layer)
        return FALSE;
    // Compares layer pointers and looks at root items only; sub-items are not searched.
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (LayerOf(item) == layer) {
            SetCurrentLayerItem(item);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CLegendView::FindLayer(const std::string& fileName, const std::string& alias)
{
    // Searches from the bottom up, so among several matches the lowest root item is taken.
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = topLevelItem(i);
        const CBaseObj* layer = LayerOf(item);
        if (!layer || layer->FileName != fileName)
            continue;
        // An empty alias accepts any layer with the file name.
        if (!alias.empty() && layer->LayerAlias != alias)
            continue;
        SetCurrentLayerItem(item);
        return TRUE;
    }
    return FALSE;
}

namespace {

bool Covers(double left, double top, double right, double bottom, double x, double y)
{
    // The edges count as inside, and either order of a pair is accepted: top 36 and bottom 35
    // cover y = 35.5 just as 35 and 36 do.
    return std::min(left, right) <= x && x <= std::max(left, right) && std::min(top, bottom) <= y
        && y <= std::max(top, bottom);
}

bool LayerCovers(const CBaseObj* layer, double x, double y)
{
    const int kind = layer->LayerKind;
    if (kind >= 101 && kind <= 109) {
        // The kind is just a number, so the cast is checked; a layer of another class counts as
        // not covering the point.
        const auto* vector = dynamic_cast<const CVectorObj*>(layer);
        return vector && Covers(vector->Bounds.left, vector->Bounds.top, vector->Bounds.right,
                                vector->Bounds.bottom, x, y);
    }
    if (kind >= 211 && kind <= 213) {
        const auto* image = dynamic_cast<const CImageObj*>(layer);
        return image && Covers(image->MeshLeft, image->MeshTop, image->MeshRight, image->MeshBottom, x, y);
    }
    return false;
}

} // namespace

int CLegendView::SelectLayerAtPoint(double x, double y)
{
    // Goes down the rows from the top of the viewport, so of several overlapping layers the one
    // highest in the legend is chosen. Layers switched off are passed over.
    for (QTreeWidgetItem* item = FirstShownItem(); item; item = itemBelow(item)) {
        const CBaseObj* layer = LayerOf(item);
        if (layer && layer->View == 1 && LayerCovers(layer, x, y)) {
            SetCurrentLayerItem(item);
            return 1;
        }
    }
    return 0;
}

// --- Updates ----------------------------------------------------------------------

void CLegendView::RefreshSelectedItem()
{
    if (const CBaseObj* layer = LayerOf(m_current)) {
        const QSignalBlocker block(this);
        m_current->setText(0, QString::fromStdString(layer->LayerAlias));
    }
    RedrawFromClearedBuffer();
}

void CLegendView::ShowLayerTable()
{
    CBaseObj* layer = GetCurrentLayer();
    if (!layer)
        return;
    const int kind = layer->LayerKind;
    // Other kinds clear the table, so that it does not go on showing the layer selected before.
    const bool hasTable = (kind >= 101 && kind <= 104) || (kind >= 201 && kind <= 203) || (kind >= 151 && kind <= 154);
    if (!m_host)
        return;
    if (hasTable)
        m_host->ShowTableOf(layer);
    else
        m_host->ClearTable();
}

void CLegendView::RedrawFromClearedBuffer()
{
    if (!m_host)
        return;
    // The buffer is cleared ahead of the request, so the full redraw starts from an empty one.
    if (CDrawCtrl* view = m_host->MapView())
        view->ClearBackBuffer();
    m_host->RequestFullRedraw();
}

void CLegendView::ShowPaneText(const QString& text)
{
    if (CProgStatusBar* bar = m_host ? m_host->StatusBar() : nullptr)
        bar->SetPaneText(0, text);
}

void CLegendView::EnableLevelSlider(bool enable)
{
    if (QSlider* slider = m_host ? m_host->LevelSlider() : nullptr)
        slider->setEnabled(enable);
}

// --- Check boxes and renaming ---------------------------------------------------

void CLegendView::OnItemChanged(QTreeWidgetItem* item)
{
    if (m_updating)
        return;
    CBaseObj* layer = LayerOf(item);
    if (!layer)
        return;
    // itemChanged does not say what changed, so the check state and the text are each compared
    // with the layer's values. A change of neither, such as an icon, has no effect.
    const int checked = item->checkState(0) == Qt::Checked ? 1 : 0;
    if (checked != layer->View)
        OnVisibilityChanged(item, layer);
    const std::string text = item->text(0).toStdString();
    if (text != layer->LayerAlias) {
        // The layer's type name stays; only the legend name follows the edit.
        layer->LayerAlias = text;
        SetCurrentLayerItem(item);
    }
}

void CLegendView::OnVisibilityChanged(QTreeWidgetItem* item, CBaseObj* layer)
{
    const int visible = item->checkState(0) == Qt::Checked ? 1 : 0;
    {
        // Each setCheckState raises itemChanged; without the flag, every descendant carrying a
        // layer would come back into this method and redraw the map.
        m_updating = true;
        // A list of pending items replaces recursion and reaches descendants at any depth.
        std::vector<QTreeWidgetItem*> pending;
        for (int i = 0; i < item->childCount(); ++i)
            pending.push_back(item->child(i));
        while (!pending.empty()) {
            QTreeWidgetItem* child = pending.back();
            pending.pop_back();
            child->setCheckState(0, visible ? Qt::Checked : Qt::Unchecked);
            for (int i = 0; i < child->childCount(); ++i)
                pending.push_back(child->child(i));
        }
        m_updating = false;
    }
    layer->View = visible;
    // A defined layer takes the level slider with it: enabled when shown, disabled when hidden.
    if (layer->Index <= 99)
        EnableLevelSlider(visible == 1);
    RedrawFromClearedBuffer();
    if (m_host)
        m_host->ActivateMapView();
}

// --- Mouse ------------------------------------------------------------------------

QRect CLegendView::CheckRect(QTreeWidgetItem* item) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex index = indexFromItem(item);
    // visualRect is in viewport coordinates, so the result can be compared directly with mouse
    // positions.
    option.rect = visualRect(index);
    return m_delegate->SubRect(QStyle::SE_ItemViewItemCheckIndicator, option, index);
}

QRect CLegendView::SymbolCellRect(QTreeWidgetItem* item) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex index = indexFromItem(item);
    option.rect = visualRect(index);
    return m_delegate->SubRect(QStyle::SE_ItemViewItemDecoration, option, index);
}

void CLegendView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept(); // the context menu comes with its own event
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    // Editing ends even when the press lands on no item; FollowHighlight below may start it again
    // for the item hit.
    if (CBaseObj* layer = GetCurrentLayer())
        layer->Editing = 0;
    const QPoint at = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(at);
    if (!item) {
        event->accept();
        return;
    }
    // Runs before the base class handles the press, so m_current already matches when the tree
    // reports its new highlight.
    FollowHighlight(item);
    ShowPaneText(item->text(0));
    m_pressItem = item;
    m_pressPoint = at;
    // The tree highlights the item itself, as it decides on the press whether
    // the item was already selected (a second click renames); a press it
    // takes for no selection (on the expander) is highlighted here.
    QTreeWidget::mousePressEvent(event);
    if (m_current == item && currentItem() != item)
        SetCurrentLayerItem(item);
}

void CLegendView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_dragging) {
        m_dragPoint = at;
        DragTick(at);
        event->accept();
        return;
    }
    if (m_pressItem && (event->buttons() & Qt::LeftButton)) {
        // Small movements during a click do not start a drag. They are still accepted here, so the
        // base class does not take them for a selection drag.
        if ((at - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
            BeginDrag(m_pressItem, at);
        event->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void CLegendView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        // Both are read before EndDrag, so DropOn gets them whatever EndDrag resets.
        QTreeWidgetItem* source = m_dragSource;
        QTreeWidgetItem* target = m_dropTarget;
        EndDrag();
        DropOn(source, target);
        event->accept();
        return;
    }
    const QPoint at = event->position().toPoint();
    QTreeWidgetItem* clicked = event->button() == Qt::LeftButton ? itemAt(at) : nullptr;
    m_pressItem = nullptr;
    // Tested before the base class handles the release, which may toggle the box and run
    // OnItemChanged. Afterwards `clicked` serves only as a flag.
    const bool onCheckBox = clicked && CheckRect(clicked).contains(at);
    QTreeWidget::mouseReleaseEvent(event);
    if (clicked && !onCheckBox && m_tableOn)
        ShowLayerTable();
}

void CLegendView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

// --- Legend symbols ---------------------------------------------------------------

namespace {

struct SampleColumns {
    int first = 0; // from the square's left edge; first > last: nothing drawn
    int last = -1;
};

// The columns a layer's sample covers when drawn into a square of side 16·s,
// found by drawing it once aside: each layer places its sample its own way.
SampleColumns MeasureSample(CBaseObj* layer, double s)
{
    constexpr int kOrigin = 32;
    const int side = static_cast<int>(16 * s);
    // At scale 1 this is 160 by 32 pixels with the square at columns 32 to 47, which leaves room
    // for samples reaching out on either side.
    QImage scratch(kOrigin * 2 + side * 6, side * 2, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    {
        // The painter has its own scope because it must have finished before the pixels are read.
        QPainter painter(&scratch);
        DeviceContext dc(&painter);
        layer->ScreenScale = s;
        layer->DeviceScale = s;
        layer->DrawLegendSymbol(&dc, RECT {kOrigin, 0, kOrigin + side, side});
    }
    SampleColumns columns;
    // When nothing is drawn, first stays at the width and last at -1; at scale 1 they end as 128
    // and -33, which the caller recognises by first > last.
    columns.first = scratch.width();
    for (int y = 0; y < scratch.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < scratch.width(); ++x) {
            // Any trace of colour counts, faint smoothed edges included.
            if (qAlpha(line[x]) != 0) {
                columns.first = std::min(columns.first, x);
                columns.last = std::max(columns.last, x);
            }
        }
    }
    columns.first -= kOrigin;
    columns.last -= kOrigin;
    return columns;
}

} // namespace

void CLegendView::MeasureShownSamples(double s)
{
    const int iconWidth = iconSize().width();
    const QRect visible = viewport()->rect();
    for (QTreeWidgetItem* item = FirstShownItem(); item; item = itemBelow(item)) {
        // Rows come in order from top to bottom, so the first one below the viewport ends the
        // work.
        if (visualItemRect(item).top() > visible.bottom())
            break;
        CBaseObj* layer = LayerOf(item);
        if (!layer)
            continue;
        // A layer was found, so the item is a LegendItem and the cast holds.
        auto* legendItem = static_cast<LegendItem*>(item);
        const SampleColumns columns = MeasureSample(layer, s);
        if (columns.first > columns.last) {
            legendItem->SymbolShift = 0;
            legendItem->SymbolCellWidth = iconWidth;
            continue;
        }
        // A sample reaching left of its square moves right into the cell;
        // one reaching past the icon widens the cell.
        legendItem->SymbolShift = std::max(0, -columns.first);
        // For a sample from column -2 to 18 the shift is 2 and the width 2 + 18 + 2 = 22: one
        // pixel turns the last column into a count, the other is a gap before the name.
        legendItem->SymbolCellWidth = std::max(iconWidth, legendItem->SymbolShift + columns.last + 2);
    }
}

void CLegendView::paintEvent(QPaintEvent* event)
{
    const double s = logicalDpiX() / 96.0;
    // Has to come before the base class paints, because the delegate takes the cell widths from
    // this measurement.
    MeasureShownSamples(s);
    QTreeWidget::paintEvent(event);
    QPainter painter(viewport());
    DeviceContext dc(&painter);
    const QRect visible = viewport()->rect();
    for (QTreeWidgetItem* item = FirstShownItem(); item; item = itemBelow(item)) {
        const QModelIndex index = indexFromItem(item);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        if (option.rect.top() > visible.bottom())
            break;
        CBaseObj* layer = LayerOf(item);
        if (!layer)
            continue;
        const auto* legendItem = static_cast<const LegendItem*>(item);
        const QRect cell = m_delegate->SubRect(QStyle::SE_ItemViewItemDecoration, option, index);
        const QRect text = m_delegate->SubRect(QStyle::SE_ItemViewItemText, option, index);
        RECT square;
        // The shift found by MeasureSample brings a sample that reaches left of its square back
        // inside the cell.
        square.left = cell.left() + legendItem->SymbolShift;
        square.top = text.top();
        // At 120 dpi the scale is 1.25 and the square 20 pixels wide; fractions are cut off.
        square.right = square.left + static_cast<LONG>(16 * s);
        square.bottom = square.top + static_cast<LONG>(16 * s);
        layer->ScreenScale = s;
        layer->DeviceScale = s;
        // Saving and restoring keeps one row's clipping, and whatever the layer sets on the
        // painter, away from the next row.
        painter.save();
        // The sample paints over the item's icon, inside its own cell.
        painter.setClipRect(QRect(cell.left(), option.rect.top(), cell.width(), option.rect.height()));
        layer->DrawLegendSymbol(&dc, square);
        painter.restore();
    }
}

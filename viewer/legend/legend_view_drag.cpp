// Reordering the legend by dragging an item onto another.
#include "viewer/legend/legend_view.h"

#include "platform/desktop/message_box.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTimerEvent>
#include <QWheelEvent>

namespace {

// Period of the drag timer in milliseconds, about 40 ticks a second.
constexpr int kDragTimerMs = 25;
// Pixels the cursor must be beyond the top or bottom edge before the legend scrolls; sideways
// scrolling starts right at the edge.
constexpr int kAutoScrollMargin = 10;

// Walks up the parent chain from the item, so the root itself counts as part of its subtree.
bool IsInSubtree(const QTreeWidgetItem* item, const QTreeWidgetItem* root)
{
    for (const QTreeWidgetItem* p = item; p; p = p->parent()) {
        if (p == root)
            return true;
    }
    return false;
}

// Qt forgets the expansion of items taken out of the tree.
void CollectExpanded(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& expanded)
{
    if (item->isExpanded())
        expanded.push_back(item);
    for (int i = 0; i < item->childCount(); ++i)
        CollectExpanded(item->child(i), expanded);
}

} // namespace

// Starts a drag: the timer then repeats DragTick at m_dragPoint until EndDrag, so scrolling goes
// on while the cursor rests. The picture is grabbed after the item is highlighted and before the
// label exists, so it shows the highlight and not the label. Without a picture no drag state is
// set.
void CLegendView::BeginDrag(QTreeWidgetItem* item, QPoint at)
{
    m_pressItem = nullptr;
    setCurrentItem(item);
    const QPixmap image = viewport()->grab(visualItemRect(item));
    if (image.isNull())
        return;
    m_dragSource = item;
    m_dragImage = new QLabel(viewport());
    m_dragImage->setPixmap(image);
    m_dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The pixmap's size is in device pixels, the label's in logical ones: 400 x 40 at ratio 2
    // gives 200 x 20.
    m_dragImage->resize(image.size() / image.devicePixelRatio());
    m_dragImage->move(at);
    m_dragImage->show();
    viewport()->setCursor(Qt::BlankCursor);
    // Mouse events must keep coming when the cursor leaves the legend, because AutoScroll works on
    // positions outside the viewport.
    grabMouse();
    m_dropTarget = nullptr;
    m_dragPoint = at;
    m_dragging = true;
    m_dragTimer.start(kDragTimerMs, this);
}

void CLegendView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_dragTimer.timerId() && m_dragging) {
        DragTick(m_dragPoint);
        return;
    }
    // The base class runs timers of its own, which must still reach it.
    QTreeWidget::timerEvent(event);
}

void CLegendView::DragTick(QPoint at)
{
    // Over empty space or outside the viewport there is no item: the last drop target stays marked
    // and the legend may scroll.
    QTreeWidgetItem* over = itemAt(at);
    if (over && over != m_dropTarget) {
        if (m_dragImage)
            m_dragImage->hide();
        scrollToItem(over);
        // Must precede the assignment below, since it unmarks the item still held in m_dropTarget.
        SetDropHighlight(over);
        m_dropTarget = over;
        if (m_dragImage)
            m_dragImage->show();
    } else if (!over) {
        AutoScroll(at);
    }
    if (m_dragImage)
        m_dragImage->move(at);
}

void CLegendView::AutoScroll(QPoint at)
{
    const QRect client = viewport()->rect();
    QScrollBar* vertical = verticalScrollBar();
    QTreeWidgetItem* first = FirstShownItem();
    if (at.y() < client.top() - kAutoScrollMargin && vertical->value() != 0) {
        if (QTreeWidgetItem* above = first ? itemAbove(first) : nullptr)
            scrollToItem(above);
    } else if (at.y() > client.bottom() + kAutoScrollMargin && vertical->value() != vertical->maximum() && first) {
        // One line down: the item as many items below the first shown one as
        // fit wholly into the window.
        int fullyShown = 0;
        // With five items wholly shown the target is the fifth below the first, that is the first
        // one cut off, or the last item if the list ends sooner.
        for (QTreeWidgetItem* item = first; item && visualItemRect(item).bottom() <= client.bottom();
             item = itemBelow(item))
            ++fullyShown;
        QTreeWidgetItem* target = first;
        for (int i = 0; i < fullyShown && target; ++i) {
            QTreeWidgetItem* next = itemBelow(target);
            if (!next)
                break;
            target = next;
        }
        scrollToItem(target);
    }
    QScrollBar* horizontal = horizontalScrollBar();
    if (at.x() < client.left() && horizontal->value() != 0)
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (at.x() > client.right() && horizontal->value() != horizontal->maximum())
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void CLegendView::SetDropHighlight(QTreeWidgetItem* item)
{
    // Changing an item's background also emits itemChanged, which must not be taken for a user's
    // edit.
    m_updating = true;
    if (m_dropTarget)
        m_dropTarget->setData(0, Qt::BackgroundRole, QVariant());
    if (item)
        item->setBackground(0, palette().brush(QPalette::Highlight));
    m_updating = false;
}

// Clears both the source and the drop target, so a caller that wants to drop must read them first.
void CLegendView::EndDrag()
{
    m_dragTimer.stop();
    m_dragging = false;
    releaseMouse();
    viewport()->unsetCursor();
    delete m_dragImage;
    m_dragImage = nullptr;
    SetDropHighlight(nullptr);
    if (m_dragSource)
        setCurrentItem(m_dragSource);
    m_dragSource = nullptr;
    m_dropTarget = nullptr;
}

// Moves the source directly below the target among the same siblings. A drop on itself, on its
// parent or on an item under another parent does nothing; a drop into its own subtree is refused
// with a message.
void CLegendView::DropOn(QTreeWidgetItem* source, QTreeWidgetItem* target)
{
    if (!source || !target || target == source || target == source->parent())
        return;
    if (IsInSubtree(target, source)) {
        platform::MessageBox(QStringLiteral("レイヤーをその子の位置へは移動できません。"),
                             QStringLiteral("cancelled"), MB_OK | MB_ICONEXCLAMATION, this);
        return;
    }
    if (target->parent() != source->parent())
        return;

    // The item itself moves below the target, with its children, its layer,
    // its text and its check box.
    std::vector<QTreeWidgetItem*> expanded;
    // Collected before the removal and restored after the insertion, as setExpanded has no effect
    // on an item outside a tree.
    CollectExpanded(source, expanded);
    {
        m_updating = true;
        QTreeWidgetItem* parent = source->parent();
        if (parent) {
            parent->takeChild(parent->indexOfChild(source));
            parent->insertChild(parent->indexOfChild(target) + 1, source);
        } else {
            takeTopLevelItem(indexOfTopLevelItem(source));
            // The target's index is taken after the removal, which may have shifted it: in A, B,
            // C, dropping A on C finds C at 1 and inserts at 2, giving B, C, A.
            insertTopLevelItem(indexOfTopLevelItem(target) + 1, source);
        }
        for (QTreeWidgetItem* item : expanded)
            item->setExpanded(true);
        m_updating = false;
    }
    // Taking the item out can move the highlight to another item, so highlight and current item
    // are both set back to the source.
    setCurrentItem(source);
    scrollToItem(source);
    m_current = source;
    RedrawFromClearedBuffer();
}

void CLegendView::wheelEvent(QWheelEvent* event)
{
    if (m_dragging && m_dragImage)
        m_dragImage->hide();
    QTreeWidget::wheelEvent(event);
    if (m_dragging && m_dragImage)
        m_dragImage->show();
}

void CLegendView::keyPressEvent(QKeyEvent* event)
{
    // During a drag the Control key opens or closes the drop target, so that its children can be
    // reached; the key goes no further.
    if (m_dragging && event->key() == Qt::Key_Control) {
        if (m_dropTarget && topLevelItemCount() >= 2)
            m_dropTarget->setExpanded(!m_dropTarget->isExpanded());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

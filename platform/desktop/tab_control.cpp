/*
 * Puts a tab bar along the top of a widget and paints a page frame beneath it. The bar holds the
 * tabs and the selection, and its size hint gives the height that layout, DisplayRect and painting
 * share.
 */
#include "platform/desktop/tab_control.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace platform {

namespace {
constexpr int kDisplayMargin = 4;
}

TabControl::TabControl(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this))
{
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    connect(bar_, &QTabBar::currentChanged, this, &TabControl::selectionChanged);
}

int TabControl::InsertItem(int index, const QString& text)
{
    // The first tab inserted becomes current, which would otherwise emit selectionChanged.
    const QSignalBlocker quiet(bar_);
    const int inserted = bar_->insertTab(index, text);
    resizeEvent(nullptr);
    return inserted;
}

int TabControl::GetItemCount() const
{
    return bar_->count();
}

int TabControl::GetCurSel() const
{
    return bar_->currentIndex();
}

void TabControl::SetCurSel(int index)
{
    const QSignalBlocker quiet(bar_);
    bar_->setCurrentIndex(index);
}

void TabControl::resizeEvent(QResizeEvent*)
{
    bar_->setGeometry(0, 0, width(), bar_->sizeHint().height());
}

QRect TabControl::DisplayRect() const
{
    const int top = bar_->sizeHint().height();
    QRect area(0, top, width(), height() - top);
    area.adjust(kDisplayMargin, kDisplayMargin, -kDisplayMargin, -kDisplayMargin);
    // The result is in the parent's coordinates: a 200 by 150 control at (10, 20) with a bar 25
    // high gives 192 by 117 at (14, 49).
    return area.translated(pos());
}

void TabControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The frame starts one pixel up, beneath the bar's last row, so tabs and frame meet without a
    // gap.
    frame.rect = QRect(0, bar_->sizeHint().height() - 1, width(), height() - bar_->sizeHint().height() + 1);
    frame.tabBarSize = bar_->sizeHint();
    frame.shape = QTabBar::RoundedNorth;
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

} // namespace platform

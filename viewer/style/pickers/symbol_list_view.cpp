/*
 * Fills a wrapping top-to-bottom list and reports clicks and arrow moves by item index. Arrow keys
 * go through GridKeyTarget, shared with the style picture list.
 */
#include "viewer/style/pickers/symbol_list_view.h"

#include "viewer/style/pickers/style_picture_list.h"

#include <QKeyEvent>
#include <QMouseEvent>

SymbolListView::SymbolListView(QWidget* parent) : QListWidget(parent)
{
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void SymbolListView::SetItems(const QStringList& labels, const QList<QPixmap>& pictures)
{
    clear();
    for (int i = 0; i < labels.size(); ++i)
        addItem(new QListWidgetItem(i < pictures.size() ? QIcon(pictures[i]) : QIcon(), labels[i]));
}

void SymbolListView::SelectItem(int index)
{
    setFocus();
    // An index out of range still takes the focus but leaves the current item as it was.
    if (index >= 0 && index < count())
        setCurrentRow(index);
}

void SymbolListView::mousePressEvent(QMouseEvent* event)
{
    QListWidgetItem* item = itemAt(event->position().toPoint());
    // Runs before the signals, so a receiver sees the list with the click already applied.
    QListWidget::mousePressEvent(event);
    if (item)
        emit Picked(row(item));
    else
        emit ClickedOutside();
}

void SymbolListView::keyPressEvent(QKeyEvent* event)
{
    // Items run down the columns, so a sideways step is 13: Right from 5 gives 18.
    const std::optional<int> next = GridKeyTarget(event->key(), currentRow(), count(), 13, 1);
    if (!next) {
        QListWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    setCurrentRow(*next);
    emit KeyMoved(*next);
}

/*
 * Shows symbols as a wrapped list of labelled pictures and reports what the user does with it. A
 * mouse press ends in Picked or ClickedOutside, and an arrow key in KeyMoved. Selecting by code
 * goes through SelectItem.
 */
#include "viewer/style/symbol_list_view.h"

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
    // A label without a matching picture gets an empty icon; surplus pictures are ignored.
    for (int i = 0; i < labels.size(); ++i)
        addItem(new QListWidgetItem(i < pictures.size() ? QIcon(pictures[i]) : QIcon(), labels[i]));
}

void SymbolListView::SelectItem(int index)
{
    setFocus();
    if (index >= 0 && index < count())
        setCurrentRow(index);
}

void SymbolListView::mousePressEvent(QMouseEvent* event)
{
    QListWidgetItem* item = itemAt(event->position().toPoint());
    QListWidget::mousePressEvent(event);
    // The base class has already handled the press when either signal goes out.
    if (item)
        emit Picked(row(item));
    else
        emit ClickedOutside();
}

void SymbolListView::keyPressEvent(QKeyEvent* event)
{
    const int current = currentRow();
    int next = current;
    switch (event->key()) {
    case Qt::Key_Left:
        if (current > 12)
            next = current - 13;
        break;
    case Qt::Key_Up:
        if (current > 0)
            next = current - 1;
        break;
    case Qt::Key_Right:
        // Left and Right step by a fixed 13 items. With 20 items, row 6 goes to 19, while row 7
        // stays put.
        if (current < count() - 13)
            next = current + 13;
        break;
    case Qt::Key_Down:
        if (current < count() - 1)
            next = current + 1;
        break;
    default:
        QListWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    setCurrentRow(next);
    // Sent even when the edge stopped the move, with the unchanged row.
    emit KeyMoved(next);
}

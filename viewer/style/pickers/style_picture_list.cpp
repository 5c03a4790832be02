/*
 * Lays out drawn style pictures three to a row and turns clicks and arrow keys into index signals.
 * The grid cell is recomputed on each resize, while GridKeyTarget holds the arrow arithmetic apart
 * from any widget, so lists of another shape can share it. MaskedStylePicture makes pictures with
 * a transparent ground.
 */
#include "viewer/style/pickers/style_picture_list.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

StylePictureList::StylePictureList(QWidget* parent) : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setIconSize(QSize(40, 32));
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWrapping(true);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { emit Picked(row(item)); });
}

void StylePictureList::SetItems(const QStringList& names, const QList<QPixmap>& pictures)
{
    clear();
    for (int j = 0; j < names.size(); ++j)
        addItem(new QListWidgetItem(j < pictures.size() ? QIcon(pictures[j]) : QIcon(), names[j]));
}

std::optional<int> GridKeyTarget(int key, int current, int count, int across, int down)
{
    int next = current;
    switch (key) {
    case Qt::Key_Left:
        if (current >= across)
            next = current - across;
        break;
    case Qt::Key_Right:
        if (current < count - across)
            next = current + across;
        break;
    case Qt::Key_Up:
        if (current >= down)
            next = current - down;
        break;
    case Qt::Key_Down:
        if (current < count - down)
            next = current + down;
        break;
    default:
        return std::nullopt;
    }
    // An arrow blocked at an end returns `current`, not nullopt: with 10 items and down 3, Down
    // from 6 gives 9 but from 7 stays at 7. The key still counts as handled.
    return next;
}

void StylePictureList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // Two pixels are held back before the split: a viewport of 242 gives three cells of 80.
    const int width = std::max(1, (viewport()->width() - 2) / 3);
    setGridSize(QSize(width, 32 + fontMetrics().height() + 8));
}

void StylePictureList::keyPressEvent(QKeyEvent* event)
{
    const std::optional<int> next = GridKeyTarget(event->key(), currentRow(), count(), 1, 3);
    if (!next) {
        QListWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    setCurrentRow(*next);
    emit KeyMoved(*next);
}

QPixmap MaskedStylePicture(int width, int height, const std::function<void(QPainter&)>& draw)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are edited directly.
        QPainter painter(&image);
        draw(painter);
    }
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Only exact white is cleared, also where `draw` painted it; near-white pixels stay
        // opaque.
        for (int x = 0; x < width; ++x)
            if ((line[x] & 0xFFFFFF) == 0xFFFFFF)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return QPixmap::fromImage(image);
}

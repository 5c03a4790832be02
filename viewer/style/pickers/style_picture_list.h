#pragma once
// The picture list of the style dialogs: one drawn picture per style, three
// to a row. The arrow keys move through it as the dialogs define it (Left and
// Right by one, Up and Down by a row of three, never past either end) and
// report the style reached through KeyMoved; a click on a picture reports
// Picked, a click beside every picture nothing.

#include <QListWidget>

#include <optional>

#include <functional>

// Where an arrow key moves the current item of a grid-shaped list: Left and
// Right step by `across` items, Up and Down by `down`, never off either end.
// Nothing for another key.
std::optional<int> GridKeyTarget(int key, int current, int count, int across, int down);

class StylePictureList : public QListWidget {
    Q_OBJECT
public:
    explicit StylePictureList(QWidget* parent = nullptr);

    // Replaces the items: item j shows names[j] under pictures[j].
    void SetItems(const QStringList& names, const QList<QPixmap>& pictures);

signals:
    void Picked(int index);
    void KeyMoved(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// A picture of `width` x `height`: white, drawn on by `draw`, white left
// transparent as the lists mask it.
QPixmap MaskedStylePicture(int width, int height, const std::function<void(QPainter&)>& draw);

#pragma once
// The item list of the point symbol pages: a list of 16 x 16 pictures with
// their labels, in columns of 13. The arrow keys move as those pages define
// it (Left and Right by a column of 13, Up and Down by one, never past
// either end); a click on an item reports Picked, a click beside every item
// ClickedOutside.

#include <QListWidget>

class SymbolListView : public QListWidget {
    Q_OBJECT
public:
    explicit SymbolListView(QWidget* parent = nullptr);

    void SetItems(const QStringList& labels, const QList<QPixmap>& pictures);
    // Focuses the list and marks `index` selected and current.
    void SelectItem(int index);

signals:
    void Picked(int index);
    void KeyMoved(int index);
    void ClickedOutside();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

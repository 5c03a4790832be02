#pragma once
// The main window's splitter of one row and three columns (legend, map view,
// attribute table) that keeps the widths of the first two columns in the
// profile. Every release of a splitter bar, a click without dragging
// included, first lets the map view rebuild its back buffer (BarReleased)
// and then stores the widths as "SplitterWidth" and "SplitterWidth2" of the
// application key.

#include <QSplitter>

class CSplitterEx : public QSplitter {
    Q_OBJECT
public:
    explicit CSplitterEx(QWidget* parent = nullptr);

    // The stored widths of columns 0 and 1 (200 and 400 when absent, at
    // least 10); the third column takes the rest and every later change of
    // the window's width. Call once the three panes are added.
    void RestoreColumnWidths();

signals:
    // The map view is to rebuild its back buffer for its new size.
    void BarReleased();

protected:
    QSplitterHandle* createHandle() override;

private:
    friend class SplitterExHandle;
    void OnLButtonUp();
};

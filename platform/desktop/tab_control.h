#pragma once
// A tab control as dialogs use it: a strip of tabs above a framed display
// area. It holds no pages itself; the dialog places its pages (child dialogs)
// on DisplayRect() and shows the one of the selected tab.

#include <QWidget>

class QTabBar;

namespace platform {

class TabControl : public QWidget {
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent = nullptr);

    int InsertItem(int index, const QString& text); // returns the new tab's index
    int GetItemCount() const;
    int GetCurSel() const; // -1 without tabs
    void SetCurSel(int index); // does not emit selectionChanged
    QTabBar* Bar() const { return bar_; }

    // The display area below the tabs, in the coordinates of this control's
    // parent (where the pages are).
    QRect DisplayRect() const;

signals:
    // The user chose another tab.
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabBar* bar_;
};

} // namespace platform

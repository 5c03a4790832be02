#pragma once
// An up-down control: two arrow buttons that step a position within a
// range, usually attached to an edit (its buddy) that shows the position.
// With a buddy that shows it, the position is read back from the buddy's
// text, so what the user typed counts (clamped to the range; text that is no
// number keeps the last position).

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace platform {

class SpinButton : public QWidget {
    Q_OBJECT
public:
    explicit SpinButton(QWidget* parent = nullptr);

    // Low may exceed high: the up arrow then counts down.
    void SetRange(int low, int high);
    int RangeLow() const { return low_; }
    int RangeHigh() const { return high_; }

    // Clamped to the range; shown in the buddy when it shows the position.
    void SetPos(int position);
    int GetPos() const;

    // `showsPosition`: the buddy's text is the position. `arrowKeys`: Up and
    // Down in the buddy step the position.
    void SetBuddy(QLineEdit* buddy, bool showsPosition, bool arrowKeys);
    QLineEdit* GetBuddy() const { return buddy_; }

    // One step up (+1) or down (-1), as the arrow buttons do.
    void Step(int direction);

signals:
    void positionChanged(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int Clamp(int position) const;

    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* buddy_ = nullptr;
    bool buddyShowsPosition_ = false;
    bool arrowKeys_ = false;
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
};

} // namespace platform

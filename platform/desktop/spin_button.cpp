/*
 * Steps a clamped position from two arrow buttons or from the Up and Down keys of an attached
 * edit. Both routes end in Step, which reads the position with GetPos; SetPos then stores the
 * result, updates the edit and signals a change. While the edit shows the position, a number in
 * its text takes precedence over the stored value.
 */
#include "platform/desktop/spin_button.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace platform {

SpinButton::SpinButton(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {up_, down_}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void SpinButton::resizeEvent(QResizeEvent*)
{
    // An odd pixel goes to the lower button: height 21 gives 10 and 11.
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

int SpinButton::Clamp(int position) const
{
    return std::clamp(position, std::min(low_, high_), std::max(low_, high_));
}

void SpinButton::SetRange(int low, int high)
{
    low_ = low;
    high_ = high;
    SetPos(GetPos());
}

void SpinButton::SetPos(int position)
{
    const int clamped = Clamp(position);
    const bool changed = clamped != position_;
    position_ = clamped;
    if (buddy_ && buddyShowsPosition_) {
        const QString text = QString::number(position_);
        if (buddy_->text() != text)
            buddy_->setText(text);
    }
    // Emitted after the text is set, so a slot that calls GetPos reads the new value.
    if (changed)
        emit positionChanged(position_);
}

int SpinButton::GetPos() const
{
    if (buddy_ && buddyShowsPosition_) {
        bool ok = false;
        const int typed = buddy_->text().trimmed().toInt(&ok);
        if (ok)
            return Clamp(typed);
    }
    return position_;
}

void SpinButton::Step(int direction)
{
    // With the range 10 to 1, an up step from 5 gives 5 + 1 * -1 = 4.
    const int sign = high_ >= low_ ? 1 : -1;
    SetPos(GetPos() + direction * sign);
}

void SpinButton::SetBuddy(QLineEdit* buddy, bool showsPosition, bool arrowKeys)
{
    if (buddy_)
        buddy_->removeEventFilter(this);
    buddy_ = buddy;
    buddyShowsPosition_ = showsPosition;
    arrowKeys_ = arrowKeys;
    if (buddy_ && arrowKeys_)
        buddy_->installEventFilter(this);
    // A buddy that shows the position has its old text overwritten here; passing GetPos() would
    // adopt that text instead.
    SetPos(position_);
}

bool SpinButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == buddy_ && event->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform

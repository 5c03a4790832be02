/*
 * Saves the widths of the first two columns whenever the left button is released on a bar, and
 * lays the columns out again from the saved values. createHandle gives the splitter handles that
 * report the release to OnLButtonUp.
 */
#include "viewer/panes/splitter_ex.h"

#include "platform/system/profile.h"

#include <QMouseEvent>
#include <QSplitterHandle>

#include <algorithm>

namespace {

constexpr int kMinimumWidth = 10;

} // namespace

class SplitterExHandle : public QSplitterHandle {
public:
    SplitterExHandle(Qt::Orientation orientation, CSplitterEx* parent)
        : QSplitterHandle(orientation, parent), m_owner(parent)
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base class goes first: without opaque resizing it moves the bar only here, and
        // sizes() must see the final widths.
        QSplitterHandle::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton)
            m_owner->OnLButtonUp();
    }

private:
    CSplitterEx* m_owner;
};

CSplitterEx::CSplitterEx(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {}

QSplitterHandle* CSplitterEx::createHandle()
{
    return new SplitterExHandle(orientation(), this);
}

void CSplitterEx::OnLButtonUp()
{
    emit BarReleased();
    const QList<int> widths = sizes();
    if (widths.size() >= 1)
        platform::WriteProfileInt(QString(), QStringLiteral("SplitterWidth"), widths[0]);
    if (widths.size() >= 2)
        platform::WriteProfileInt(QString(), QStringLiteral("SplitterWidth2"), widths[1]);
}

void CSplitterEx::RestoreColumnWidths()
{
    const int first = std::max(platform::GetProfileInt(QString(), QStringLiteral("SplitterWidth"), 200), kMinimumWidth);
    const int second = std::max(platform::GetProfileInt(QString(), QStringLiteral("SplitterWidth2"), 400), kMinimumWidth);
    for (int i = 0; i < count(); ++i)
        setStretchFactor(i, i == 2 ? 1 : 0);
    const int handles = (count() - 1) * handleWidth();
    // In a window too narrow for the stored widths the rest would be negative. It stays at 10,
    // since QSplitter takes a size of 0 as a collapsed column.
    const int rest = std::max(width() - first - second - handles, kMinimumWidth);
    setSizes({first, second, rest});
}

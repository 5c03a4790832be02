#pragma once
// Drives a picker's popup as the mouse would: the popup holds the mouse, so
// moves and releases reach it wherever they happen, in its own coordinates.

#include "viewer/style/pickers/generic_picker.h"

#include <QApplication>
#include <QMouseEvent>

#include <vector>

namespace picker_test {

inline CGenericPickerPopup* OpenPopup(CGenericPicker& picker)
{
    picker.click();
    return qobject_cast<CGenericPickerPopup*>(QApplication::activePopupWidget());
}

inline void Move(QWidget* popup, QPoint local)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(local), QPointF(popup->mapToGlobal(local)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &event);
}

inline void Release(QWidget* popup, QPoint local)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(popup->mapToGlobal(local)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), QPointF(popup->mapToGlobal(local)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &release);
}

// Centre of cell (column, row) of the grid, popup coordinates.
inline QPoint CellCentre(const CGenericPickerPopup* popup, int column, int row, bool defaultRow = false)
{
    const QSize cell = popup->CellSize();
    const int stepX = cell.width() + 2 * kPickerEdgeX;
    const int stepY = cell.height() + 2 * kPickerEdgeY;
    const int top = defaultRow ? stepY : 0;
    return QPoint(kPickerEdgeX + column * stepX + stepX / 2, top + kPickerEdgeY + row * stepY + stepY / 2);
}

} // namespace picker_test

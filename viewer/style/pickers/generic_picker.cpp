/*
 * A button that shows one cell of a grid and drops down a popup in which the user picks another.
 * The popup asks its owner for the grid's size, the cell size, the valid cells and the drawing of
 * each cell, so both show a cell through the same DrawCell. Pointer moves in the popup reach the
 * owner through OnPopupSelChange. The popup ends once, through OnPopupSelEndOk or
 * OnPopupSelEndCancel, and the owner turns these calls into combo-box style notifications.
 */
#include "viewer/style/pickers/generic_picker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

#include <algorithm>

namespace {

int ArrowSize()
{
    // Takes the larger of the horizontal and vertical measures, so one value serves for both
    // directions.
    return std::max(std::max(5 * kPickerEdgeX, kPickerThumb), std::max(5 * kPickerEdgeY, kPickerThumb));
}

QSize ScreenSize()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry().size();
    return {1024, 768};
}

} // namespace

CGenericPicker::CGenericPicker(QWidget* parent) : QPushButton(parent)
{
    const int arrow = ArrowSize();
    // At the minimum width the face left of the arrow is exactly as wide as the arrow: the total
    // less two edges and one arrow.
    setMinimumSize(2 * (arrow + kPickerEdgeX), arrow + 2 * kPickerEdgeY);
    connect(this, &QPushButton::clicked, this, &CGenericPicker::OpenPopup);
}

CGenericPicker::~CGenericPicker() = default;

// Emits nothing, unlike a choice made in the popup. The cell is stored without a range check.
void CGenericPicker::SetCurSel(PickerCell cell)
{
    m_selection = cell;
    RedrawNow();
}

QRect CGenericPicker::ArrowRect() const
{
    const int arrow = ArrowSize();
    // QRect built from two points includes both corners, hence the - 1 at the right and bottom.
    return QRect(QPoint(width() - arrow - kPickerEdgeX, kPickerEdgeY),
                 QPoint(width() - kPickerEdgeX - 1, height() - kPickerEdgeY - 1));
}

// Accepts the whole grid. For a cell answered with FALSE the popup draws nothing and ignores the
// pointer. The column comes first here, whereas MakePickerCell takes the row first.
BOOL CGenericPicker::IsCellValid(int, int)
{
    return TRUE;
}

void CGenericPicker::RedrawNow()
{
    // Paints at once instead of queueing an update, so the new cell is on screen before the
    // notifications that follow are handled.
    if (isVisible())
        repaint();
}

void CGenericPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool pushed = isDown() || m_droppedDown;

    const QRect arrow = ArrowRect();
    qDrawWinButton(&painter, arrow, palette(), pushed);
    QStyleOption option;
    option.initFrom(this);
    option.rect = arrow.adjusted(2, 2, -2, -2).translated(pushed ? 1 : 0, pushed ? 1 : 0);
    if (!isEnabled())
        option.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, this);

    qDrawWinPanel(&painter, rect(), palette(), true);
    QRect face = rect().adjusted(kPickerEdgeX, kPickerEdgeY, -kPickerEdgeX, -kPickerEdgeY);
    face.setRight(face.right() - arrow.width());

    CellDrawInfo info{face, &painter, PickerCellRow(m_selection), PickerCellColumn(m_selection)};
    // DrawCell may change pen, brush or clipping; the saved state keeps that away from the focus
    // frame, which is drawn last so that the cell does not cover it.
    painter.save();
    DrawCell(info);
    painter.restore();

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = face.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void CGenericPicker::OpenPopup()
{
    m_droppedDown = true;
    RedrawNow();
    // Not stored, because the popup shows itself in its constructor and deletes itself on closing.
    // Showing does not block, so DroppedDown goes out while the popup is open.
    new CGenericPickerPopup(this, mapToGlobal(QPoint(0, height())));
    emit DroppedDown(m_selection);
}

void CGenericPicker::OnPopupSelChange(PickerCell cell)
{
    m_selection = cell;
    RedrawNow();
    emit Notify(CBN_SELCHANGE);
}

void CGenericPicker::OnPopupSelEndOk(PickerCell cell)
{
    // Hovering has already stored the cell through OnPopupSelChange, so the two normally agree and
    // CBN_SELCHANGE is not sent twice. They differ if the selection was set by other means while
    // the popup was open.
    const PickerCell previous = m_selection;
    m_droppedDown = false;
    m_selection = cell;
    RedrawNow();
    // The state is updated before the first signal, so handlers that read the selection get the
    // final cell.
    emit Notify(CBN_CLOSEUP);
    emit Notify(CBN_SELENDOK);
    if (PickerCellColumn(cell) != PickerCellColumn(previous) || PickerCellRow(cell) != PickerCellRow(previous))
        emit Notify(CBN_SELCHANGE);
}

void CGenericPicker::OnPopupSelEndCancel(PickerCell cell)
{
    m_droppedDown = false;
    m_selection = cell;
    RedrawNow();
    emit Notify(CBN_CLOSEUP);
    emit Notify(CBN_SELENDCANCEL);
}

CGenericPickerPopup::CGenericPickerPopup(CGenericPicker* owner, QPoint topLeft)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), m_owner(owner), m_current(owner->GetCurSel())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    Layout(topLeft);
    // Switching to another application cancels the popup. Passing this as context drops the
    // connection when the popup is destroyed.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            End(false);
    });
    show();
}

CGenericPickerPopup::~CGenericPickerPopup() = default;

void CGenericPickerPopup::Layout(QPoint topLeft)
{
    // The owner's own size is the starting value that GetCellSize receives and may change.
    SIZE size{m_owner->width(), m_owner->height()};
    m_owner->GetCellSize(size);
    m_cellWidth = size.cx;
    m_cellHeight = size.cy;

    const int columns = m_owner->GetColumnCount();
    const int rows = m_owner->GetRowCount() + (m_owner->HasDefaultRow() ? 1 : 0);
    // Each cell has a margin on both sides, and the grid has one more around it: 8 columns of 20
    // pixels with a margin of 2 take 4 + 8 * 24 = 196. paintEvent and mouseMoveEvent rely on the
    // same step.
    QRect popup(topLeft, QSize(2 * m_marginX + columns * (m_cellWidth + 2 * m_marginX),
                               2 * m_marginY + rows * (m_cellHeight + 2 * m_marginY)));

    const QSize screen = ScreenSize();
    if (popup.left() + popup.width() > screen.width())
        popup.moveLeft(screen.width() - popup.width());
    // Comes after the right-hand check, so a popup wider than the screen starts at its left edge.
    if (popup.left() < 0)
        popup.moveLeft(0);
    // Flips the popup above the button. With a button 24 high at 700 and a popup 200 high at 724
    // on a 768-line screen, the top becomes 724 - 200 - 24 = 500 and the popup ends where the
    // button begins.
    if (popup.top() + popup.height() > screen.height())
        popup.moveTop(popup.top() - popup.height() - m_owner->height());

    m_popupRect = popup;
    setGeometry(popup);
}

void CGenericPickerPopup::paintEvent(QPaintEvent*)
{
    if (!m_owner)
        return;
    QPainter painter(this);
    const QColor highlight = palette().color(QPalette::Light);
    painter.fillRect(rect(), highlight);

    const int stepX = m_cellWidth + 2 * m_marginX;
    const int stepY = m_cellHeight + 2 * m_marginY;
    int gridTop = 0;
    if (m_owner->HasDefaultRow()) {
        // Row and column -1 stand for the default row, which spans the full width and pushes the
        // grid down by one step.
        CellDrawInfo info{QRect(0, 0, width(), stepY), &painter, -1, -1};
        painter.save();
        m_owner->DrawCell(info);
        painter.restore();
        gridTop = stepY;
    }
    const int columns = m_owner->GetColumnCount();
    const int rows = m_owner->GetRowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (!m_owner->IsCellValid(c, r))
                continue;
            const QRect outer(m_marginX + c * stepX, gridTop + m_marginY + r * stepY, stepX, stepY);
            if (MakePickerCell(r, c) == m_current) {
                painter.fillRect(outer, highlight);
                qDrawWinPanel(&painter, outer, palette(), false);
            }
            CellDrawInfo info{outer.adjusted(m_marginX, m_marginY, -m_marginX, -m_marginY), &painter, r, c};
            painter.save();
            m_owner->DrawCell(info);
            painter.restore();
        }
    }
    qDrawWinPanel(&painter, rect(), palette(), false);
}

void CGenericPickerPopup::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_owner || m_ended)
        return;
    const QPoint pos = event->position().toPoint();
    // Integer division truncates toward zero, so a point less than one cell
    // left of or above the grid still counts as the first column or row.
    int column = (pos.x() - m_marginX) / (m_cellWidth + 2 * m_marginX);
    int row = (pos.y() - m_marginY) / (m_cellHeight + 2 * m_marginY);
    const bool defaultRow = m_owner->HasDefaultRow();
    if (column < 0 || column >= m_owner->GetColumnCount() || row < 0 ||
        row >= m_owner->GetRowCount() + (defaultRow ? 1 : 0))
        return;
    // The default row takes position 0, so grid rows are one less than the position. With 20-pixel
    // cells and a margin of 2, y = 30 gives 28 / 24 = 1, which is grid row 0.
    if (defaultRow) {
        row -= 1;
        if (row == -1)
            column = -1;
    }
    const PickerCell cell = MakePickerCell(row, column);
    // The default row is asked about as (-1, -1) and needs a TRUE answer to be selectable. Moves
    // within the current cell stop here, so CBN_SELCHANGE comes once per cell entered.
    if (!m_owner->IsCellValid(column, row) || cell == m_current)
        return;
    m_current = cell;
    m_owner->OnPopupSelChange(cell);
    update();
}

void CGenericPickerPopup::mousePressEvent(QMouseEvent* event)
{
    // A press anywhere, even outside, keeps the popup open: only the release
    // ends it.
    event->accept();
}

void CGenericPickerPopup::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Compared in global coordinates, as Layout stored them: a release inside the popup accepts
    // the current cell, one outside cancels.
    End(m_popupRect.contains(event->globalPosition().toPoint()));
}

void CGenericPickerPopup::closeEvent(QCloseEvent* event)
{
    // Closed from outside (the window system, the owner going away): that
    // ends it as cancelled, so the picker never stays dropped down.
    if (!m_ended) {
        m_ended = true;
        if (m_owner)
            m_owner->OnPopupSelEndCancel(m_current);
    }
    event->accept();
}

void CGenericPickerPopup::End(bool withChoice)
{
    if (m_ended)
        return;
    // Set before the owner is called, so a handler that leads back here, for example by
    // deactivating the application, does not end the popup twice. It also tells closeEvent,
    // reached through close() below, that the result has been reported.
    m_ended = true;
    if (m_owner) {
        if (withChoice)
            m_owner->OnPopupSelEndOk(m_current);
        else
            m_owner->OnPopupSelEndCancel(m_current);
    }
    close();
}

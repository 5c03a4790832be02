#pragma once
// The drop-down button of the style dialogs: the closed button shows the
// chosen item beside a drop-down arrow; a click opens a popup grid of drawn
// cells below it that follows the mouse and closes at the next release of the
// left button. Each picker class says how big the grid and its cells are,
// which cells hold an item and how one is drawn; the base knows nothing of
// the items.
//
// A cell is one 32-bit value, row in the high 16 bits and column in the low
// 16 bits, each a signed 16-bit number; all bits set is "no cell" (a new
// picker's selection, and the cell of the optional default row).
//
// The picker reports to its dialog through Notify with the combo-box codes,
// in this order: hovering a new cell gives CBN_SELCHANGE; a release inside
// the popup gives CBN_CLOSEUP, CBN_SELENDOK and, when the cell differs from
// the selection held before, CBN_SELCHANGE; a release outside, or the
// application losing activation, gives CBN_CLOSEUP and CBN_SELENDCANCEL.
// Hovering moves the selection, so a cancelled popup keeps the last cell
// hovered. Dialogs act on CBN_SELENDOK.

#include "platform/system/win_types.h"

#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QWidget>

class QPainter;

inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int CBN_CLOSEUP = 8;
inline constexpr int CBN_SELENDOK = 9;
inline constexpr int CBN_SELENDCANCEL = 10;

using PickerCell = DWORD;
inline constexpr PickerCell kNoPickerCell = 0xFFFFFFFFu;

constexpr PickerCell MakePickerCell(int row, int column)
{
    return (static_cast<PickerCell>(row & 0xFFFF) << 16) | static_cast<PickerCell>(column & 0xFFFF);
}
constexpr int PickerCellRow(PickerCell cell) { return static_cast<std::int16_t>(cell >> 16); }
constexpr int PickerCellColumn(PickerCell cell) { return static_cast<std::int16_t>(cell & 0xFFFF); }

// What DrawCell draws: a cell's inner rectangle in the popup, or the sample
// area of the button face; row and column -1 for the default row or no cell.
struct CellDrawInfo {
    QRect rect;
    QPainter* dc = nullptr;
    int row = -1;
    int column = -1;
};

// Sizes the layout works with, in pixels: the control edge and the scroll
// thumb of the desktop the dialogs were laid out for.
inline constexpr int kPickerEdgeX = 2;
inline constexpr int kPickerEdgeY = 2;
inline constexpr int kPickerThumb = 17;

class CGenericPicker : public QPushButton {
    Q_OBJECT
public:
    explicit CGenericPicker(QWidget* parent = nullptr);
    ~CGenericPicker() override;

    PickerCell GetCurSel() const { return m_selection; }
    // Stores the selection and redraws; sends no notification.
    void SetCurSel(PickerCell cell);

    bool IsDroppedDown() const { return m_droppedDown; }
    // The drop-down arrow at the right end, client coordinates.
    QRect ArrowRect() const;

    // On entry the picker's own width and height; a picker overwrites the
    // height, or both.
    virtual void GetCellSize(SIZE& size) = 0;
    virtual void DrawCell(CellDrawInfo& info) = 0;
    // Whether the popup shows one full-width row above the grid.
    virtual BOOL HasDefaultRow() = 0;
    virtual int GetColumnCount() = 0;
    virtual int GetRowCount() = 0;
    virtual BOOL IsCellValid(int column, int row);

    // The popup's reports.
    void OnPopupSelChange(PickerCell cell);
    void OnPopupSelEndOk(PickerCell cell);
    void OnPopupSelEndCancel(PickerCell cell);

signals:
    void Notify(int code);
    // The popup has just opened; the selection it starts from.
    void DroppedDown(PickerCell selection);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OpenPopup();
    void RedrawNow();

    bool m_droppedDown = false;
    PickerCell m_selection = kNoPickerCell;
};

// The popup grid. It owns itself: it closes and deletes itself right after
// it has reported its end. It follows the mouse alone.
class CGenericPickerPopup : public QWidget {
    Q_OBJECT
public:
    // topLeft: the picker's lower left corner, screen coordinates.
    CGenericPickerPopup(CGenericPicker* owner, QPoint topLeft);
    ~CGenericPickerPopup() override;

    PickerCell CurrentCell() const { return m_current; }
    // The popup's own rectangle, screen coordinates.
    QRect PopupRect() const { return m_popupRect; }
    QSize CellSize() const { return {m_cellWidth, m_cellHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Layout(QPoint topLeft);
    void End(bool withChoice);

    QPointer<CGenericPicker> m_owner;
    PickerCell m_current;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_marginX = kPickerEdgeX;
    int m_marginY = kPickerEdgeY;
    QRect m_popupRect;
    bool m_ended = false;
};

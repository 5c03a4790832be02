#pragma once
// The colour-stop editor of the custom colour ramp: a vertical bar that
// shows a ramp from a start colour (top, position 0) to an end colour
// (bottom, position 1) through any number of stops in between, each a colour
// at a position 0..1. A click selects a stop (or the start or end colour
// swatch), a drag moves the selected stop, a double-click on the bar asks
// for a new stop there and one on a stop reports it.
//
// Stops are kept in ascending position; an index names a stop in that order.
// The selection is StartPeg (-3), EndPeg (-2), NoPeg (-1) or a stop index.
// Every change the user makes is reported through Notify with the codes of
// GradientNotify; changes made through the calls are not reported.

#include "platform/system/win_types.h"

#include <QWidget>

#include <vector>

enum class GradientNotify : int {
    SelChange = 1, // the selection changed
    PegMove = 2,   // the selected stop is being dragged
    PegMoved = 3,  // the selected stop was dropped
    RightClick = 4,
    CreatePeg = 5, // double-click on the bar: colour and position of the request
    EditPeg = 6,   // double-click on a stop
};

class CGradientCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int StartPeg = -3;
    static constexpr int EndPeg = -2;
    static constexpr int NoPeg = -1;

    struct Peg {
        COLORREF colour = 0;
        float position = 0.0f;
    };

    explicit CGradientCtrl(QWidget* parent = nullptr);

    COLORREF GetStartPegColour() const { return m_start; }
    void SetStartPegColour(COLORREF colour);
    COLORREF GetEndPegColour() const { return m_end; }
    void SetEndPegColour(COLORREF colour);

    int GetPegCount() const { return static_cast<int>(m_pegs.size()); }
    // Start and end give their colour at 0 and 1; other bad indices a black peg at 0.
    Peg GetPeg(int index) const;
    // Clamped to 0..1; the new stop's index.
    int AddPeg(COLORREF colour, float position);
    // The start and end colours take the colour only; the stop's new index.
    int SetPeg(int index, COLORREF colour, float position);
    void DeleteSelected();
    // The selected stop's new index (the selection follows it); the start and
    // end colours do not move.
    int MoveSelected(float position);

    int GetSelIndex() const { return m_selected; }
    void SetSelIndex(int index);

    // The colour of the ramp at a position 0..1.
    COLORREF ColourAt(float position) const;

signals:
    // index: the selected stop after the change; colour and position: those
    // of the request (CreatePeg) or of the stop.
    void Notify(GradientNotify code, int index, COLORREF colour, float position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QSize sizeHint() const override { return {60, 180}; }

private:
    QRect BarRect() const;
    QRect StartSwatch() const;
    QRect EndSwatch() const;
    int PegY(float position) const;
    float PositionAt(int y) const;
    // The stop (or swatch) under a point; NoPeg for none.
    int HitPeg(QPoint point) const;
    void Report(GradientNotify code);
    int Sort(int index);

    COLORREF m_start = RGB(255, 255, 255);
    COLORREF m_end = RGB(0, 0, 0);
    std::vector<Peg> m_pegs;
    int m_selected = NoPeg;
    bool m_dragging = false;
};

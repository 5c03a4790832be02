/*
 * Draws a vertical colour gradient, start colour at the top and end colour at the bottom, whose
 * stops the user can select and drag. The two end colours stand apart at the fixed positions 0 and
 * 1; the stops between them lie in m_pegs, which Sort keeps in ascending position because ColourAt
 * depends on that order. Painting and hit testing share one mapping between positions and pixel
 * rows. Mouse handlers and DeleteSelected report through Notify, whereas the other setters only
 * repaint, so a listener can call them without setting off another report.
 */
#include "viewer/style/classify/gradient_ctrl.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSwatch = 12; // height of the start and end colour swatches
constexpr int kPegReach = 4; // pixels from a stop's line that still hit it

QColor Q(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Blends each channel by itself and rounds to nearest: 0 and 255 at t 0.5 give 127.5, stored as
// 128. `t` must lie in 0 to 1, or the cast to BYTE wraps.
COLORREF Mix(COLORREF a, COLORREF b, float t)
{
    auto channel = [t](int x, int y) { return static_cast<BYTE>(std::lround(x + (y - x) * t)); };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

float Clamped(float position)
{
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(position >= 0.0f))
        return 0.0f;
    return std::min(position, 1.0f);
}

} // namespace

CGradientCtrl::CGradientCtrl(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(40, 80);
    setFocusPolicy(Qt::ClickFocus);
}

void CGradientCtrl::SetStartPegColour(COLORREF colour)
{
    m_start = colour;
    update();
}

void CGradientCtrl::SetEndPegColour(COLORREF colour)
{
    m_end = colour;
    update();
}

CGradientCtrl::Peg CGradientCtrl::GetPeg(int index) const
{
    if (index == StartPeg)
        return {m_start, 0.0f};
    if (index == EndPeg)
        return {m_end, 1.0f};
    if (index < 0 || index >= GetPegCount())
        return {};
    return m_pegs[static_cast<std::size_t>(index)];
}

// Takes one stop out, puts it back where its position belongs and returns its new index. With
// stops at 0.2, 0.5 and 0.8, moving the first to 0.5 returns 1: upper_bound places it after the
// stop already there. The other stops must be in order already.
int CGradientCtrl::Sort(int index)
{
    // Stable, so that stops at one position keep the order they came in.
    const Peg moved = m_pegs[static_cast<std::size_t>(index)];
    m_pegs.erase(m_pegs.begin() + index);
    const auto at = std::upper_bound(m_pegs.begin(), m_pegs.end(), moved.position,
                                     [](float p, const Peg& peg) { return p < peg.position; });
    // Taken before the insert, which invalidates `at`.
    const int result = static_cast<int>(at - m_pegs.begin());
    m_pegs.insert(at, moved);
    return result;
}

int CGradientCtrl::AddPeg(COLORREF colour, float position)
{
    m_pegs.push_back({colour, Clamped(position)});
    const int index = Sort(GetPegCount() - 1);
    // A stop inserted at or before the selected one pushes it up by one; the selection follows so
    // that it stays on the same stop.
    if (m_selected >= index)
        ++m_selected;
    update();
    return index;
}

// The start and end take only the colour and ignore `position`. For a stop, the caller must go on
// with the returned index, since a new position can change its place.
int CGradientCtrl::SetPeg(int index, COLORREF colour, float position)
{
    if (index == StartPeg) {
        SetStartPegColour(colour);
        return index;
    }
    if (index == EndPeg) {
        SetEndPegColour(colour);
        return index;
    }
    if (index < 0 || index >= GetPegCount())
        return NoPeg;
    m_pegs[static_cast<std::size_t>(index)] = {colour, Clamped(position)};
    const int moved = Sort(index);
    if (m_selected == index)
        m_selected = moved;
    update();
    return moved;
}

void CGradientCtrl::DeleteSelected()
{
    if (m_selected < 0 || m_selected >= GetPegCount())
        return;
    m_pegs.erase(m_pegs.begin() + m_selected);
    // Cleared before the report, so that the listener is told of no selection rather than of the
    // stop that moved into the freed index.
    m_selected = NoPeg;
    update();
    Report(GradientNotify::SelChange);
}

int CGradientCtrl::MoveSelected(float position)
{
    if (m_selected < 0 || m_selected >= GetPegCount())
        return m_selected;
    Peg& peg = m_pegs[static_cast<std::size_t>(m_selected)];
    peg.position = Clamped(position);
    m_selected = Sort(m_selected);
    update();
    return m_selected;
}

void CGradientCtrl::SetSelIndex(int index)
{
    if (index != StartPeg && index != EndPeg && (index < 0 || index >= GetPegCount()))
        index = NoPeg;
    m_selected = index;
    update();
}

// Finds the first stop at or below the asked row and blends from its predecessor, or from the
// start colour. With black at 0 and a white stop at 0.5, position 0.25 is halfway, a mid grey.
// Past the last stop it blends towards the end colour.
COLORREF CGradientCtrl::ColourAt(float position) const
{
    float lowPos = 0.0f;
    COLORREF low = m_start;
    for (const Peg& peg : m_pegs) {
        if (position <= peg.position) {
            const float span = peg.position - lowPos;
            // Two stops at one position leave no span to divide by; the stop's own colour is used.
            return span > 0.0f ? Mix(low, peg.colour, (position - lowPos) / span) : peg.colour;
        }
        lowPos = peg.position;
        low = peg.colour;
    }
    const float span = 1.0f - lowPos;
    return span > 0.0f ? Mix(low, m_end, Clamped((position - lowPos) / span)) : m_end;
}

QRect CGradientCtrl::StartSwatch() const
{
    return QRect(4, 0, width() - 8, kSwatch);
}

QRect CGradientCtrl::EndSwatch() const
{
    return QRect(4, height() - kSwatch, width() - 8, kSwatch);
}

QRect CGradientCtrl::BarRect() const
{
    return QRect(4, kSwatch + 2, width() - 8, std::max(1, height() - 2 * kSwatch - 4));
}

// At a height of 80 the bar starts at row 14 and has 52 rows, so position 0.5 falls on row 40.
// PositionAt(40) gives 26/51, about 0.51: the way back is only exact to the pixel.
int CGradientCtrl::PegY(float position) const
{
    const QRect bar = BarRect();
    return bar.top() + static_cast<int>(std::lround(position * (bar.height() - 1)));
}

float CGradientCtrl::PositionAt(int y) const
{
    const QRect bar = BarRect();
    return Clamped(static_cast<float>(y - bar.top()) / static_cast<float>(std::max(1, bar.height() - 1)));
}

int CGradientCtrl::HitPeg(QPoint point) const
{
    if (StartSwatch().contains(point))
        return StartPeg;
    if (EndSwatch().contains(point))
        return EndPeg;
    int best = NoPeg;
    // One more than the reach, so that a distance of exactly 4 still hits. Of equally near stops
    // the lower index wins.
    int bestDistance = kPegReach + 1;
    for (int i = 0; i < GetPegCount(); ++i) {
        const int distance = std::abs(point.y() - PegY(m_pegs[static_cast<std::size_t>(i)].position));
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void CGradientCtrl::Report(GradientNotify code)
{
    const Peg peg = GetPeg(m_selected);
    emit Notify(code, m_selected, peg.colour, peg.position);
}

void CGradientCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect bar = BarRect();
    // Each row gets its colour from the position a click there would have.
    for (int y = bar.top(); y <= bar.bottom(); ++y)
        painter.fillRect(QRect(bar.left(), y, bar.width(), 1), Q(ColourAt(PositionAt(y))));
    painter.fillRect(StartSwatch(), Q(m_start));
    painter.fillRect(EndSwatch(), Q(m_end));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    painter.drawRect(StartSwatch().adjusted(0, 0, -1, -1));
    painter.drawRect(EndSwatch().adjusted(0, 0, -1, -1));
    for (int i = 0; i < GetPegCount(); ++i) {
        const int y = PegY(m_pegs[static_cast<std::size_t>(i)].position);
        const bool selected = i == m_selected;
        painter.setPen(QPen(selected ? Qt::red : Qt::black, selected ? 2 : 1));
        painter.drawLine(0, y, width() - 1, y);
        painter.setBrush(Q(m_pegs[static_cast<std::size_t>(i)].colour));
        painter.drawRect(QRect(0, y - 3, 6, 6));
        painter.setBrush(Qt::NoBrush);
    }
    if (m_selected == StartPeg || m_selected == EndPeg) {
        painter.setPen(QPen(Qt::red, 2));
        painter.drawRect((m_selected == StartPeg ? StartSwatch() : EndSwatch()).adjusted(1, 1, -1, -1));
    }
}

void CGradientCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // A right click leaves the selection alone and reports whatever is selected already.
        Report(GradientNotify::RightClick);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const int hit = HitPeg(event->position().toPoint());
    // Only stops between the ends can be dragged. A press that hits nothing clears the selection.
    m_dragging = hit >= 0;
    if (hit != m_selected) {
        m_selected = hit;
        update();
        Report(GradientNotify::SelChange);
    }
}

void CGradientCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || m_selected < 0)
        return;
    // Moving past a neighbour changes the stop's index, so the report comes after the move and
    // carries the new one.
    MoveSelected(PositionAt(event->position().toPoint().y()));
    Report(GradientNotify::PegMove);
}

void CGradientCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    // Sent after every left press on a stop, even when the mouse did not move in between.
    Report(GradientNotify::PegMoved);
}

void CGradientCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const int hit = HitPeg(point);
    if (hit != NoPeg) {
        m_selected = hit;
        Report(GradientNotify::EditPeg);
        return;
    }
    if (!BarRect().contains(point))
        return;
    const float position = PositionAt(point.y());
    // No stop is added here: the listener gets the place and the colour the bar shows there, and
    // adding one with that colour leaves the gradient looking the same.
    emit Notify(GradientNotify::CreatePeg, m_selected, ColourAt(position), position);
}

#pragma once
// What the canvas's window shows, kept so that every paint can show it again:
// the back buffer as last copied to the window, or shifted or stretched as a
// pan or zoom preview; over it what was drawn on the window itself since;
// and over that the rubber bands drawn with the inverting pen. A copy,
// shift or stretch covers the whole window and so wipes the other two.
//
// Rubber bands keep the inverting pen's rule that drawing a figure twice
// restores the window: toggling a figure that is shown removes it, and every
// figure is painted with (NOT pen) XOR window over the pixels below it.

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QSize>

#include <vector>

class QPainter;
class QTransform;

class WindowSurface {
public:
    struct InvertedFigure {
        enum class Shape { Line, Rectangle, Ellipse };
        Shape shape = Shape::Line;
        QPoint from;
        QPoint to;
        QRgb color = 0;
        int width = 1;
        bool operator==(const InvertedFigure&) const = default;
    };

    enum class Mode { Copy, Shift, Stretch };

    void ShowBuffer();
    // The buffer moved by (dx, dy) inside a width x height window.
    void ShowShifted(int dx, int dy, int width, int height);
    // The buffer's rectangle (-mx, -my, width + 2mx, height + 2my) stretched
    // onto (0, 0, width, height); white where it reaches beyond the buffer.
    void ShowStretched(int mx, int my, int width, int height);
    Mode CurrentMode() const { return m_mode; }

    void ToggleInverted(const InvertedFigure& figure);
    const std::vector<InvertedFigure>& Inverted() const { return m_inverted; }

    // The layer of what was drawn on the window; painters on it must be
    // ended before FitDrawings or ClearDrawings.
    QImage* Drawings() { return &m_drawings; }
    void FitDrawings(const QSize& size);
    void ClearDrawings();

    // Paints the window (area: the window's size) from the buffer.
    void Paint(QPainter& painter, const QImage& buffer, const QSize& area) const;
    // The window's pixels over the buffer's area.
    QImage Compose(const QImage& buffer) const;

    // Transform of the current preview from buffer to window pixels; false
    // when a crossed-over stretch of exactly zero extent shows nothing.
    bool PreviewTransform(QTransform* transform) const;
    static void PaintInverted(QPainter& painter, const InvertedFigure& figure);
    static void PaintTransformed(QPainter& painter, const QImage& buffer, const QTransform& transform,
                                 const QSize& clip);

private:
    Mode m_mode = Mode::Copy;
    int m_dx = 0;
    int m_dy = 0;
    int m_width = 0;
    int m_height = 0;
    QImage m_drawings;
    std::vector<InvertedFigure> m_inverted;
};

/*
 * Drives the drawing canvas with synthetic mouse events and direct calls, then checks its pixels,
 * world rectangle and measured lengths and areas. Pixel tests begin with Prepare, which puts a
 * known gradient into the back buffer and blits it to the window, so that an expected colour can
 * be worked out from its coordinates. Mouse tests send events through TestCanvas, which passes
 * them to the tracking operations under test. Measuring tests compare the canvas with outside
 * results: cs2cs, PROJ's geodesic routines, geod and SpatiaLite through ogrinfo. Drawing on a
 * device context is ended with EndPainting before the image beneath it is read.
 */
#include "viewer/canvas/draw_ctrl.h"

#include "viewer/canvas/tests/independent_tools.h"

#include "platform/testing/missing_checker.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <geodesic.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Semi-major axis in metres and inverse flattening. The canvas takes the pair as Radius and
// Factor, while geod_init wants the flattening itself and so gets 1 / kGrs80InvF.
constexpr double kGrs80A = 6378137.0;
constexpr double kGrs80InvF = 298.257222101;
const char* const kLonLatGrs80 = "+proj=longlat +ellps=GRS80 +no_defs";
// Shares its ellipsoid with kLonLatGrs80, so going between the two only projects. The origin at
// 138.5 E, 36 N has no false offsets, which makes x negative west of it: 138.0 E at 36 N lies
// about 45 km to the west.
const char* const kZone8 = "+proj=tmerc +lat_0=36 +lon_0=138.5 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 "
                           "+towgs84=0,0,0,0,0,0,0 +units=m +no_defs";

// Small enough for GradientAt to give each pixel its own colour without overflowing a channel: the
// largest values are 39 * 5 = 195 and 29 * 7 = 203. A larger canvas would need smaller factors.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// The map view's side of the canvas, as far as these tests need it: mouse
// messages go to the tracking operations, and OnDraw is counted.
class TestCanvas : public CDrawCtrl {
public:
    // Goes up once per OnDraw call, which lets a test tell a full redraw from a repaint that
    // merely shows the buffer or a preview.
    int draws = 0;

protected:
    void OnDraw(DeviceContext*) override { ++draws; }
    void mousePressEvent(QMouseEvent* e) override
    {
        // On a press Qt's buttons() already includes the button that went down, so a plain left
        // click arrives with the left flag set. A modifier adds its own flag, and the canvas then
        // sees something other than the left button alone.
        AddTrackPoint(MouseKeysOf(e->buttons(), e->modifiers()), e->pos().x(), e->pos().y());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        TrackMouseMove(MouseKeysOf(e->buttons(), e->modifiers()), e->pos().x(), e->pos().y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // On a release Qt's buttons() no longer holds the button that went up, so FinishMouseTrack
        // has to finish a left drag without seeing the left flag.
        FinishMouseTrack(MouseKeysOf(e->buttons(), e->modifiers()), e->pos().x(), e->pos().y());
    }
};

// The colour encodes the position: red / 5 is the column and green / 7 the row. A failed
// comparison therefore shows which buffer pixel was really drawn. Alpha is 0xFF, so comparisons
// mask it off.
QRgb GradientAt(int x, int y)
{
    return qRgb(x * 5, y * 7, 128);
}

// A 40 x 30 canvas whose back buffer holds a gradient and whose output is the window.
void Prepare(TestCanvas& canvas)
{
    canvas.resize(kWidth, kHeight);
    canvas.UserDrawLineWidth = 1;
    // A failed ASSERT returns from Prepare alone, not from the test that called it. That test runs
    // on and reports further failures, so the first message is the one to read.
    ASSERT_EQ(canvas.CreateBackBuffer(canvas.GetWindowDC(), RECT {0, 0, kWidth, kHeight}), TRUE);
    QImage gradient(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            gradient.setPixel(x, y, GradientAt(x, y));
    QPainter* painter = canvas.GetBackBufferDC()->Painter();
    ASSERT_NE(painter, nullptr);
    painter->drawImage(0, 0, gradient);
    // The painter is closed before the blit so that the gradient is complete in the buffer when it
    // is copied to the window.
    canvas.GetBackBufferDC()->EndPainting();
    canvas.BlitBuffer();
}

QRgb WindowPixel(CDrawCtrl& canvas, int x, int y)
{
    // grab() renders the widget, so reading a pixel also runs a paint. The mask drops alpha, and
    // expected colours must be masked in the same way.
    return canvas.grab().toImage().pixel(x, y) & 0xFFFFFF;
}

// What the inverting pen leaves over a pixel: NOT (pen XOR pixel).
QRgb Inverted(QRgb pen, QRgb below)
{
    // Applying it twice with the same pen gives the first pixel back, which is how a rubber band
    // is erased. With the red pen over GradientAt(12, 5), 0x3C2380, the XOR gives 0xC32380 and the
    // NOT 0x3CDC7F: red stays, green and blue are inverted.
    return ~(pen ^ below) & 0xFFFFFF;
}

// Written without alpha, to be compared with masked pixels.
const QRgb kWhite = 0xFFFFFF;
const QRgb kRed = 0xFF0000;

TEST(DrawCtrlBackBuffer, CreateKeepsTheBufferOfTheSameSize)
{
    TestCanvas canvas;
    canvas.BKGroundColor = RGB(10, 20, 30);
    EXPECT_EQ(canvas.CreateBackBuffer(canvas.GetWindowDC(), RECT {0, 0, 64, 48}), TRUE);
    EXPECT_EQ(canvas.GetOutputDC(), canvas.GetWindowDC());
    EXPECT_EQ(canvas.ViewWidth, 64);
    EXPECT_EQ(canvas.BackBuffer().pixel(63, 47) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);

    // A green mark that a newly made or cleared buffer would not have. It must survive the second
    // CreateBackBuffer of the same size.
    canvas.GetBackBufferDC()->Painter()->fillRect(0, 0, 1, 1, Qt::green);
    canvas.GetBackBufferDC()->EndPainting();
    // constBits() does not detach the image, so an equal address later means the same storage was
    // kept. Reading through bits() could make a copy and spoil the comparison.
    const uchar* bits = canvas.BackBuffer().constBits();
    EXPECT_EQ(canvas.CreateBackBuffer(canvas.GetWindowDC(), RECT {0, 0, 64, 48}), TRUE);
    EXPECT_EQ(canvas.BackBuffer().constBits(), bits);
    EXPECT_EQ(canvas.BackBuffer().pixel(0, 0), QColor(Qt::green).rgb());

    EXPECT_EQ(canvas.CreateBackBuffer(canvas.GetWindowDC(), RECT {0, 0, 32, 24}), TRUE);
    EXPECT_EQ(canvas.BackBuffer().size(), QSize(32, 24));
    EXPECT_EQ(canvas.ViewWidth, 32);

    // With the back buffer itself as output, releasing it must also clear the output. Otherwise
    // GetOutputDC would hand out a context that is gone; with no output, BlitBuffer returns FALSE.
    canvas.SetOutputDC(canvas.GetBackBufferDC());
    canvas.ReleaseBackBuffer();
    EXPECT_FALSE(canvas.HasBackBuffer());
    EXPECT_EQ(canvas.GetOutputDC(), nullptr);
    EXPECT_EQ(canvas.BlitBuffer(), FALSE);
}

TEST(DrawCtrlBackBuffer, RefusesRectanglesItCannotHold)
{
    // The last rectangle has positive sides, so a check for empty or negative sizes alone would
    // let it through. A refusal has to return FALSE and also leave no buffer behind.
    static const struct {
        const char* name;
        RECT rect;
    } cases[] = {
        {"empty", {0, 0, 0, 0}},
        {"negative", {0, 0, -10, 20}},
        {"too_wide_for_a_bitmap", {0, 0, 100000000, 1}},
    };
    for (const auto& c : cases) {
        TestCanvas canvas;
        EXPECT_EQ(canvas.CreateBackBuffer(canvas.GetWindowDC(), c.rect), FALSE) << c.name;
        EXPECT_FALSE(canvas.HasBackBuffer()) << c.name;
    }
}

TEST(DrawCtrlBackBuffer, ClearAndCopyBetweenBufferAndAnImage)
{
    TestCanvas canvas;
    Prepare(canvas);
    QImage page(kWidth, kHeight, QImage::Format_RGB32);
    page.fill(Qt::black);
    DeviceContext pageDc(&page);
    // From here the blit and the copy back use the page instead of the window, so both directions
    // can be checked on a plain image.
    canvas.SetOutputDC(&pageDc);
    EXPECT_EQ(canvas.BlitBuffer(), TRUE);
    pageDc.EndPainting();
    EXPECT_EQ(page.pixel(7, 9) & 0xFFFFFF, GradientAt(7, 9) & 0xFFFFFF);

    // Clearing touches the buffer alone. The page still holds the gradient from the blit, so the
    // copy back must replace the blue with it.
    canvas.BKGroundColor = RGB(0, 0, 255);
    EXPECT_EQ(canvas.ClearBackBuffer(), TRUE);
    canvas.GetBackBufferDC()->EndPainting();
    EXPECT_EQ(canvas.BackBuffer().pixel(7, 9) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(canvas.CopyTargetToBuffer(), TRUE);
    canvas.GetBackBufferDC()->EndPainting();
    EXPECT_EQ(canvas.BackBuffer().pixel(7, 9) & 0xFFFFFF, GradientAt(7, 9) & 0xFFFFFF);
}

TEST(DrawCtrlWindow, PanPreviewShiftsTheBufferOverWhiteBands)
{
    TestCanvas canvas;
    Prepare(canvas);
    canvas.MouseMode = MouseTool::Pan;
    // The drag from (10, 10) to (15, 12) gives the offset (5, 2). Window pixel (20, 20) then shows
    // buffer pixel (15, 18), columns 0 to 4 and rows 0 and 1 are white, and (5, 2) is the first
    // pixel showing the buffer.
    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&canvas, QPoint(15, 12));
    EXPECT_EQ(canvas.DragOffset.x, 5);
    EXPECT_EQ(canvas.DragOffset.y, 2);
    const QImage window = canvas.grab().toImage();
    static const struct {
        const char* name;
        int x, y;
        QRgb expected;
    } pixels[] = {
        {"shifted", 20, 20, GradientAt(15, 18)},
        {"left_band", 4, 20, kWhite},
        {"top_band", 20, 1, kWhite},
        {"first_shown", 5, 2, GradientAt(0, 0)},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(window.pixel(p.x, p.y) & 0xFFFFFF, p.expected & 0xFFFFFF) << p.name;

    // The view takes the preview into the buffer before it moves the world.
    canvas.CopyTargetToBuffer();
    canvas.GetBackBufferDC()->EndPainting();
    EXPECT_EQ(canvas.BackBuffer().pixel(20, 20) & 0xFFFFFF, GradientAt(15, 18) & 0xFFFFFF);
    EXPECT_EQ(canvas.BackBuffer().pixel(4, 20) & 0xFFFFFF, kWhite);
}

TEST(DrawCtrlWindow, StretchPreviewZoomsTheBuffer)
{
    // Samples are taken at pixel centres. Zooming in, x = 4 reads 10 + 4.5 * 20 / 40 = 12.25, so
    // column 12. Zooming out, the margins are 40 * 30 / (40 + 60) = 12 and 30 * 10 / (30 + 20) =
    // 6, which leaves 16 x 18 pixels for the picture; x = 20 then reads 8.5 * 40 / 16 = 21.25, so
    // column 21.
    static const struct {
        const char* name;
        int mx, my;
        int x, y;
        QRgb expected;
    } cases[] = {
        // (-10, -6): the buffer's (10, 6, 20, 18) fills the window.
        {"zoom_in", -10, -6, 4, 5, GradientAt(12, 9)},
        // (30, 10): the buffer shrinks into the middle; 12 columns and 6 rows of white around it.
        {"zoom_out", 30, 10, 20, 12, GradientAt(21, 10)},
        {"zoom_out_first_shown", 30, 10, 12, 6, GradientAt(1, 0)},
        {"zoom_out_left_band", 30, 10, 11, 15, kWhite},
        {"zoom_out_top_band", 30, 10, 20, 5, kWhite},
        {"no_margin", 0, 0, 7, 7, GradientAt(7, 7)},
    };
    for (const auto& c : cases) {
        TestCanvas canvas;
        Prepare(canvas);
        EXPECT_EQ(canvas.StretchPreview(c.mx, c.my), TRUE) << c.name;
        EXPECT_EQ(WindowPixel(canvas, c.x, c.y), c.expected & 0xFFFFFF) << c.name;
        // The stretch must not have changed the buffer: a plain blit brings the unscaled gradient
        // back.
        canvas.BlitBuffer();
        EXPECT_EQ(WindowPixel(canvas, c.x, c.y), GradientAt(c.x, c.y) & 0xFFFFFF) << c.name << " after the copy";
    }
}

TEST(DrawCtrlWindow, RangeBoxIsDrawnWithTheInvertingPen)
{
    TestCanvas canvas;
    Prepare(canvas);
    canvas.MouseMode = MouseTool::RangeDisplay;
    // Press and move span a box from (5, 5) to (20, 15). The pixels checked lie on its top edge,
    // on its right edge and inside it.
    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&canvas, QPoint(20, 15));
    EXPECT_EQ(WindowPixel(canvas, 12, 5), Inverted(kRed, GradientAt(12, 5)));
    EXPECT_EQ(WindowPixel(canvas, 20, 10), Inverted(kRed, GradientAt(20, 10)));
    EXPECT_EQ(WindowPixel(canvas, 12, 10), GradientAt(12, 10) & 0xFFFFFF); // hollow

    // Moving erases the old box and draws the new one.
    QTest::mouseMove(&canvas, QPoint(25, 20));
    EXPECT_EQ(WindowPixel(canvas, 20, 10), GradientAt(20, 10) & 0xFFFFFF);
    EXPECT_EQ(WindowPixel(canvas, 25, 10), Inverted(kRed, GradientAt(25, 10)));

    // Once the window's pixels are taken into the buffer, drawing the box
    // again is what erases it, as on a window that keeps its pixels.
    canvas.CopyTargetToBuffer();
    canvas.GetBackBufferDC()->EndPainting();
    // The buffer now contains the box that ends at (25, 20). Drawing that box once more inverts
    // its pixels a second time and restores the gradient; leaving out this redraw would keep the
    // old edge at x = 25.
    QTest::mouseMove(&canvas, QPoint(30, 25));
    EXPECT_EQ(WindowPixel(canvas, 25, 10), GradientAt(25, 10) & 0xFFFFFF);
    EXPECT_EQ(WindowPixel(canvas, 30, 10), Inverted(kRed, GradientAt(30, 10)));
}

TEST(DrawCtrlWindow, MovesWithMoreThanTheLeftButtonDrawNothing)
{
    TestCanvas canvas;
    Prepare(canvas);
    canvas.MouseMode = MouseTool::RangeDisplay;
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
    EXPECT_EQ(canvas.PressPoint.x, 0); // a press with Shift is not a track start either
    // Starts the track directly with the left flag alone, since the press with Shift was ignored.
    // Without it there would be no box for the later moves to change.
    canvas.AddTrackPoint(MouseLeftButton, 5, 5);
    QTest::mouseMove(&canvas, QPoint(20, 15));
    // Built by hand so that the move carries both the held left button and Shift. The offset must
    // stay as it was, and the box must still end at x = 20 instead of following to 22.
    QMouseEvent shiftMove(QEvent::MouseMove, QPointF(22, 17), QPointF(22, 17), Qt::NoButton, Qt::LeftButton,
                          Qt::ShiftModifier);
    const POINT before = canvas.DragOffset;
    QApplication::sendEvent(&canvas, &shiftMove);
    EXPECT_EQ(canvas.DragOffset.x, before.x);
    EXPECT_EQ(canvas.DragOffset.y, before.y);
    EXPECT_EQ(WindowPixel(canvas, 22, 10), GradientAt(22, 10) & 0xFFFFFF);
    EXPECT_EQ(WindowPixel(canvas, 20, 10), Inverted(kRed, GradientAt(20, 10)));
}

TEST(DrawCtrlWindow, VertexDragBandFollowsTheMouse)
{
    TestCanvas canvas;
    Prepare(canvas);
    canvas.MouseMode = MouseTool::Select;
    canvas.VertexEditOn = 1;
    // Sets up the drag state by hand: the dragged vertex at (10, 10), its neighbour at (0, 20),
    // and the last mouse point on the vertex. The move to (20, 20) then puts the top of the square
    // at y = 20 - 4 = 16 and the line along y = 20, through (10, 20).
    canvas.VertexDragged = {1, 10, 10};
    canvas.VertexPrev = {1, 0, 20};
    canvas.LastPoint = POINT {10, 10};
    canvas.TrackMouseMove(0, 20, 20);
    // Square of 4 pixels about the point, and the line from the previous vertex.
    EXPECT_EQ(WindowPixel(canvas, 20, 16), Inverted(kRed, GradientAt(20, 16)));
    EXPECT_EQ(WindowPixel(canvas, 10, 20), Inverted(kRed, GradientAt(10, 20)));
    EXPECT_EQ(canvas.LastPoint.x, 20);

    // With Control down the move is ignored, so LastPoint keeps the position of the move before
    // it.
    canvas.TrackMouseMove(MouseControlKey, 30, 25);
    EXPECT_EQ(canvas.LastPoint.x, 20);
}

TEST(DrawCtrlWindow, OnDrawRunsOnlyAfterInvalidate)
{
    TestCanvas canvas;
    Prepare(canvas);
    // The first paint runs OnDraw once. The preview that follows repaints the window without it,
    // so panning and zooming previews do not cost a full redraw.
    canvas.grab();
    const int first = canvas.draws;
    EXPECT_EQ(first, 1);
    canvas.StretchPreview(-5, -5);
    canvas.grab();
    EXPECT_EQ(canvas.draws, first);
    canvas.Invalidate();
    canvas.grab();
    EXPECT_EQ(canvas.draws, first + 1);
    // Invalidating erases the preview: the window shows the buffer again.
    EXPECT_EQ(WindowPixel(canvas, 3, 3), GradientAt(3, 3) & 0xFFFFFF);
}

// Releases on an 800 x 600 view whose world coordinates are its pixels (y down).
TEST(DrawCtrlMouse, ReleaseChangesTheWorldByMode)
{
    struct Rect {
        double left, top, right, bottom;
    };
    // Pan moves the world against the drag: 50 pixels right and 20 up turn left 0 into -50 and top
    // 0 into 20. At the centre, zooming in halves the 800 x 600 world to 400 x 300, and zooming
    // out makes it 1200 x 900, half as large again.
    static const struct {
        const char* name;
        MouseTool mode;
        QPoint press, release;
        // A range box counts once a side exceeds 5 pixels, and it needs some width. The width is
        // kept and the height follows the view's 3:4 shape about the box's middle: 6 wide gives
        // 4.5 high, so 100 becomes 97.75 to 102.25. The box 2 wide and 6 high gives 1.5 about 103.
        Rect expected;
    } cases[] = {
        {"pan", MouseTool::Pan, {100, 100}, {150, 80}, {-50, 20, 750, 620}},
        {"pan_released_where_it_started", MouseTool::Pan, {100, 100}, {100, 100}, {0, 0, 800, 600}},
        {"zoom_in_at_the_centre", MouseTool::ZoomIn, {400, 300}, {400, 300}, {200, 150, 600, 450}},
        {"zoom_out_at_the_centre", MouseTool::ZoomOut, {400, 300}, {400, 300}, {-200, -150, 1000, 750}},
        {"range_box_of_5_pixels", MouseTool::RangeDisplay, {100, 100}, {105, 105}, {0, 0, 800, 600}},
        {"range_box_6_wide", MouseTool::RangeDisplay, {100, 100}, {106, 100}, {100, 97.75, 106, 102.25}},
        {"range_box_6_high", MouseTool::RangeDisplay, {100, 100}, {102, 106}, {100, 102.25, 102, 103.75}},
        {"range_box_without_width", MouseTool::RangeDisplay, {100, 100}, {100, 200}, {0, 0, 800, 600}},
        {"range_select_leaves_the_view", MouseTool::RangeSelect, {100, 100}, {300, 300}, {0, 0, 800, 600}},
        {"select_mode", MouseTool::Select, {100, 100}, {300, 300}, {0, 0, 800, 600}},
        {"movie_running", MouseTool::MovieRunning, {100, 100}, {300, 300}, {0, 0, 800, 600}},
    };
    for (const auto& c : cases) {
        TestCanvas canvas;
        canvas.resize(800, 600);
        canvas.CreateBackBuffer(canvas.GetWindowDC(), RECT {0, 0, 800, 600});
        canvas.UpPlus = 0;
        canvas.SetWorldRect(0, 0, 800, 600);
        canvas.MouseMode = c.mode;
        QTest::mousePress(&canvas, Qt::LeftButton, {}, c.press);
        QTest::mouseMove(&canvas, c.release);
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, c.release);
        EXPECT_NEAR(canvas.WorldLeft, c.expected.left, 1e-9) << c.name;
        EXPECT_NEAR(canvas.WorldTop, c.expected.top, 1e-9) << c.name;
        EXPECT_NEAR(canvas.WorldRight, c.expected.right, 1e-9) << c.name;
        EXPECT_NEAR(canvas.WorldBottom, c.expected.bottom, 1e-9) << c.name;
        // Whatever the mode, a release leaves no drag offset behind, which would otherwise shift
        // the next preview.
        EXPECT_EQ(canvas.DragOffset.x, 0) << c.name;
        EXPECT_EQ(canvas.DragOffset.y, 0) << c.name;
    }
}

TEST(DrawCtrlMouse, PolylineClicksCollectTrackPoints)
{
    TestCanvas canvas;
    canvas.resize(100, 100);
    canvas.CreateBackBuffer(canvas.GetWindowDC(), RECT {0, 0, 100, 100});
    canvas.UpPlus = 1;
    canvas.SetWorldRect(0, 0, 10, 10);
    canvas.MouseMode = MouseTool::Polyline;
    // The view is 100 pixels for 10 world units with y upwards, so pixel (10, 90) is world (1, 1)
    // and (30, 60) is (3, 4). The right click in between must add no point.
    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(10, 90));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(10, 90));
    QTest::mousePress(&canvas, Qt::RightButton, {}, QPoint(50, 50));
    QTest::mouseRelease(&canvas, Qt::RightButton, {}, QPoint(50, 50));
    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(30, 60));
    ASSERT_EQ(canvas.TrackPointCount(), 2);
    EXPECT_EQ(canvas.Tracking, 1);
    EXPECT_DOUBLE_EQ(canvas.TrackPoints[0].x, 1.0);
    EXPECT_DOUBLE_EQ(canvas.TrackPoints[0].y, 1.0);
    EXPECT_DOUBLE_EQ(canvas.TrackPoints[1].x, 3.0);
    EXPECT_DOUBLE_EQ(canvas.TrackPoints[1].y, 4.0);
    double x = 0, y = 0;
    // Gives the start of the segment now being drawn, which is the latest point clicked, x = 3,
    // and not the first point of the track.
    canvas.GetTrackStartWorld(&x, &y);
    EXPECT_DOUBLE_EQ(x, 3.0);

    // The segment rubber band runs from the last clicked vertex.
    canvas.TrackMouseMove(0, 60, 60);
    // Overwritten on purpose, so that the check proves RedrawTrack works the pixel out again from
    // the last track point. LastPoint also returns to that vertex, away from the mouse at (60,
    // 60).
    canvas.PressPoint = POINT {0, 0};
    canvas.RedrawTrack();
    EXPECT_EQ(canvas.PressPoint.x, 30);
    EXPECT_EQ(canvas.PressPoint.y, 60);
    EXPECT_EQ(canvas.LastPoint.x, 30);
}

TEST(DrawCtrlMouse, TrackAndSelectionAreDrawnOnTheOutput)
{
    TestCanvas canvas;
    canvas.resize(100, 100);
    canvas.CreateBackBuffer(canvas.GetWindowDC(), RECT {0, 0, 100, 100});
    canvas.UpPlus = 1;
    canvas.SetWorldRect(0, 0, 100, 100);
    canvas.UserDrawObjColor = RGB(0, 0, 255);
    // With y upwards, world y = 90 is pixel row 10, so the first side runs along row 10 from x =
    // 10 to 90 and passes the checked pixel (50, 10).
    canvas.TrackPoints = {{10, 90}, {90, 90}, {90, 10}};
    QImage page(100, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    DeviceContext pageDc(&page);
    canvas.SetOutputDC(&pageDc);
    canvas.DrawTrackPolygon();
    // The press point is the fixed corner and must be set before SetSelectionRect gives the
    // opposite one. Together they span (20, 20) to (60, 70), with the left edge at x = 20.
    canvas.PressPoint = POINT {20, 20};
    canvas.SetSelectionRect(60, 70);
    canvas.DrawSelectionRect();
    pageDc.EndPainting();
    EXPECT_EQ(page.pixel(50, 10) & 0xFFFFFF, 0x0000FFu); // track edge, in the track colour
    EXPECT_EQ(page.pixel(20, 40) & 0xFFFFFF, kRed);     // selection edge
    EXPECT_EQ(page.pixel(95, 50) & 0xFFFFFF, kWhite);   // outside both

    // On the window the same drawing shows over the buffer at the next paint.
    canvas.SetOutputDC(canvas.GetWindowDC());
    canvas.DrawSelectionRect();
    EXPECT_EQ(WindowPixel(canvas, 20, 40), kRed);
    // The blit removes the selection from the window, which shows that it was drawn over the
    // buffer and never into it.
    canvas.BlitBuffer();
    EXPECT_EQ(WindowPixel(canvas, 20, 40), kWhite);
}

TEST(DrawCtrlMouse, SelectionRectangleIsNormalised)
{
    // The drag runs from (60, 20) leftwards to (20, 70), so left and right must be swapped. With y
    // upwards, rows 20 and 70 become 80 and 30, and top is the larger number; with y down, top is
    // the smaller one.
    static const struct {
        const char* name;
        int upPlus;
        double left, top, right, bottom;
    } cases[] = {
        {"north_up", 1, 20, 80, 60, 30},
        {"y_down", 0, 20, 20, 60, 70},
    };
    for (const auto& c : cases) {
        TestCanvas canvas;
        canvas.UpPlus = c.upPlus;
        canvas.SetDeviceRect(0, 0, 100, 100);
        canvas.SetWorldRect(0, 0, 100, 100);
        double left = -1, top = -1, right = -1, bottom = -1;
        // Before a selection has been set the call reports FALSE.
        EXPECT_EQ(canvas.GetSelectionRect(&left, &top, &right, &bottom), FALSE) << c.name;
        canvas.PressPoint = POINT {60, 20};
        canvas.SetSelectionRect(20, 70);
        EXPECT_EQ(canvas.GetSelectionRect(&left, &top, &right, &bottom), TRUE) << c.name;
        EXPECT_DOUBLE_EQ(left, c.left) << c.name;
        EXPECT_DOUBLE_EQ(top, c.top) << c.name;
        EXPECT_DOUBLE_EQ(right, c.right) << c.name;
        EXPECT_DOUBLE_EQ(bottom, c.bottom) << c.name;
    }
}

// World corners of a square of side metres centred on (lon, lat) in zone VIII.
std::vector<TrackPoint> SquareAround(double lon, double lat, double side, bool counterClockwise)
{
    double x = 0, y = 0;
    // EXPECT is used because gtest's ASSERT macros cannot be used in a function that returns a
    // value. If cs2cs fails, the failure is recorded and the square is built around whatever x and
    // y hold.
    EXPECT_TRUE(testtools::Cs2cs(kLonLatGrs80, kZone8, lon, lat, &x, &y));
    const double h = side / 2;
    // The corners run counter-clockwise with y to the north, and the first is not repeated at the
    // end. The measuring code has to close the ring itself.
    std::vector<TrackPoint> square {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
    if (!counterClockwise)
        std::reverse(square.begin(), square.end());
    return square;
}

// The area of the same corners, converted by cs2cs and measured by PROJ's geodesic.
double GeodesicAreaOf(const std::vector<TrackPoint>& square)
{
    std::vector<double> lats;
    std::vector<double> lons;
    for (const TrackPoint& corner : square) {
        double lon = 0, lat = 0;
        EXPECT_TRUE(testtools::Cs2cs(kZone8, kLonLatGrs80, corner.x, corner.y, &lon, &lat));
        lons.push_back(lon);
        lats.push_back(lat);
    }
    geod_geodesic geodesic;
    geod_init(&geodesic, kGrs80A, 1 / kGrs80InvF);
    double area = 0, perimeter = 0;
    // Latitudes go before longitudes here, the reverse of the order cs2cs returned them in. The
    // area is signed and comes out positive for a counter-clockwise ring.
    geod_polygonarea(&geodesic, lats.data(), lons.data(), static_cast<int>(lats.size()), &area, &perimeter);
    return area;
}

TEST(DrawCtrlMeasure, AreaOfASquareAcrossAUtmZoneBoundary)
{
    TestCanvas canvas;
    canvas.ProjModel = 1;
    canvas.Proj4 = kZone8;
    canvas.Radius = kGrs80A;
    canvas.Factor = kGrs80InvF;

    // 138 E divides UTM zones 53 and 54.
    canvas.TrackPoints = SquareAround(138.0, 36.0, 1000, true);
    double perimeter = 0, last = 0, area = 0;
    canvas.MeasureTrackArea(&perimeter, &last, &area);
    const double straddling = area;
    EXPECT_NEAR(straddling, GeodesicAreaOf(canvas.TrackPoints), GeodesicAreaOf(canvas.TrackPoints) * 0.001);
    // The ring is closed: four sides of about a kilometre.
    EXPECT_NEAR(perimeter, 4000, 4);
    EXPECT_NEAR(last, 1000, 1);

    // This square lies wholly west of 138 E, so it serves as the reference: crossing the zone
    // boundary must not change the area by more than a thousandth.
    canvas.TrackPoints = SquareAround(137.5, 36.0, 1000, true);
    // Set back to 0 so that a call that wrote nothing would fail the check instead of passing on
    // the previous area.
    area = 0;
    canvas.MeasureTrackArea(&perimeter, &last, &area);
    EXPECT_NEAR(straddling, area, area * 0.001);
    // The projected square is not exactly 1e6 square metres on the ellipsoid. Near the central
    // meridian the scale is 0.9999, so 1000 m on the plane is about 1000.1 m on the ground and the
    // area about 200 square metres larger, well within the tolerance of 1000.
    EXPECT_NEAR(area, 1e6, 1e6 * 0.001);

    // The same corners in reverse order: the size must agree and the sign must change, so callers
    // that want a plain area take its absolute value.
    canvas.TrackPoints = SquareAround(138.0, 36.0, 1000, false);
    area = 0;
    canvas.MeasureTrackArea(&perimeter, &last, &area);
    EXPECT_NEAR(area, -straddling, straddling * 1e-9);
}

// SpatiaLite's ellipsoidal perimeter and area of the polygon, through GDAL's SQLite dialect.
bool SpatiaLiteMeasures(const char* wkt, double* perimeter, double* area, std::string* failure)
{
    QTemporaryDir dir;
    QFile source(dir.filePath("one.geojson"));
    if (!dir.isValid() || !source.open(QIODevice::WriteOnly))
        return false;
    // ogrinfo needs a data source to open, so it gets a file with a single point. The query has no
    // FROM clause and never reads that feature.
    source.write(R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
                 R"("geometry":{"type":"Point","coordinates":[0,0]}}]})");
    // Closing writes out the buffered text before the other process opens the file.
    source.close();
    const QString polygon = QString("SetSRID(GeomFromText('%1'), 6668)").arg(wkt);
    const QStringList arguments {"-q", source.fileName(), "-dialect", "SQLite", "-sql",
                                 QString("SELECT ST_Perimeter(%1, 1) AS p, ST_Area(%1, 1) AS a").arg(polygon)};
    const platform::testing::ToolRun run = platform::testing::RunTool("ogrinfo", arguments);
    const QString out = QString::fromUtf8(run.out);
    // The names p and a are the aliases in the query. The pattern has no minus sign, so a negative
    // or missing value does not match and counts as a failure. The outputs are written only when
    // both values were found.
    const QRegularExpressionMatch p = QRegularExpression("p \\(Real\\) = ([0-9.e+]+)").match(out);
    const QRegularExpressionMatch a = QRegularExpression("a \\(Real\\) = ([0-9.e+]+)").match(out);
    if (!run.Succeeded() || !p.hasMatch() || !a.hasMatch()) {
        *failure = platform::testing::ToolFailure(run, "ogrinfo", arguments) + out.toStdString();
        return false;
    }
    *perimeter = p.captured(1).toDouble();
    *area = a.captured(1).toDouble();
    return true;
}

TEST(DrawCtrlMeasure, ATrianglesPerimeterHasItsClosingSide)
{
    TestCanvas canvas;
    canvas.Proj4 = kLonLatGrs80;
    canvas.ProjModel = 2;
    canvas.Radius = kGrs80A;
    canvas.Factor = kGrs80InvF;
    // The WKT rings repeat their first corner while the track lists do not. A perimeter without
    // the side from the third corner back to the first would fall well short of the expected one.
    static const struct {
        const char* name;
        std::vector<TrackPoint> corners;
        const char* wkt;
    } cases[] = {
        // Across the 138 E boundary of UTM zones 53 and 54, some 600 km a side.
        {"across_two_zones", {{135, 35}, {141, 35}, {138, 40}}, "POLYGON((135 35, 141 35, 138 40, 135 35))"},
        {"clockwise_small", {{139.7, 35.6}, {139.8, 35.7}, {139.9, 35.6}},
         "POLYGON((139.7 35.6, 139.8 35.7, 139.9 35.6, 139.7 35.6))"},
    };
    for (const auto& c : cases) {
        double expectedPerimeter = 0, expectedArea = 0;
        std::string failure;
        if (!SpatiaLiteMeasures(c.wkt, &expectedPerimeter, &expectedArea, &failure))
            CHARTWISE_MISSING_CHECKER("GDAL's SQLite dialect with SpatiaLite is needed: " + failure);
        canvas.TrackPoints = c.corners;
        double perimeter = 0, last = 0, area = 0;
        canvas.MeasureTrackArea(&perimeter, &last, &area);
        EXPECT_NEAR(perimeter, expectedPerimeter, expectedPerimeter * 0.001) << c.name;
        // The second triangle runs clockwise and measures negative, while the expected area is
        // always read as a positive number, so the signs are dropped.
        EXPECT_NEAR(std::fabs(area), expectedArea, expectedArea * 0.001) << c.name;
        double lastSide = 0;
        // HubenyDistance takes latitude before longitude, while a track point holds longitude in
        // x, hence y first. The side is the one from the second to the third corner, not the
        // closing side.
        HubenyDistance(c.corners[1].y, c.corners[1].x, c.corners[2].y, c.corners[2].x, kGrs80A, kGrs80InvF, &lastSide);
        EXPECT_DOUBLE_EQ(last, lastSide) << c.name << ": the last side stays the clicked one";
    }
}

TEST(DrawCtrlMeasure, LengthAndAzimuthOfTheLastSegment)
{
    TestCanvas canvas;
    canvas.Proj4 = kLonLatGrs80;
    canvas.ProjModel = 2;
    canvas.Radius = kGrs80A;
    canvas.Factor = kGrs80InvF;
    canvas.TrackPoints = {{139.0, 35.0}, {140.0, 35.0}, {140.5, 34.5}};
    // The total starts at 100 to show that the lengths are added to it, whereas last and azimuth
    // are overwritten.
    double total = 100, last = 0, azimuth = -1;
    canvas.MeasureTrackLength(&total, &last, &azimuth);
    double first = 0, second = 0;
    HubenyDistance(35, 139, 35, 140, kGrs80A, kGrs80InvF, &first);
    HubenyDistance(35, 140, 34.5, 140.5, kGrs80A, kGrs80InvF, &second);
    EXPECT_DOUBLE_EQ(total, 100 + first + second); // added to what the caller set
    EXPECT_DOUBLE_EQ(last, second);
    // South-east on the ground, not the 135 of the degree differences: a
    // degree of longitude is shorter than one of latitude at 35 N.
    double expected = 0;
    // Half a degree east is about 46 km here and half a degree south about 55 km, so the true
    // azimuth is near 140 degrees, clearly apart from 135.
    ASSERT_TRUE(testtools::GeodAzimuth("GRS80", 35, 140, 34.5, 140.5, &expected)) << "geod (proj-bin) is needed";
    EXPECT_NEAR(azimuth, expected, 0.01);

    // Without a system the plane of the map's own units is all there is.
    canvas.ProjModel = -1;
    canvas.Proj4.clear();
    canvas.UpPlus = 1;
    canvas.MeasureTrackLength(&total, &last, &azimuth);
    EXPECT_DOUBLE_EQ(azimuth, 135);
}

TEST(DrawCtrlMeasure, TooFewPointsLeaveTheOutputs)
{
    TestCanvas canvas;
    canvas.Proj4 = kLonLatGrs80;
    canvas.Radius = kGrs80A;
    canvas.Factor = kGrs80InvF;
    canvas.TrackPoints = {{139.0, 35.0}};
    // Three different marker values that no real length could give, so an output that was written,
    // or mixed up with another, would show.
    double a = -1, b = -2, c = -3;
    canvas.MeasureTrackLength(&a, &b, &c);
    canvas.MeasureTrackArea(&a, &b, &c);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, -3);

    // A second point is enough for MeasureTrackArea to write the last side but not the area, so a
    // caller must set its area variable beforehand.
    canvas.TrackPoints.push_back({139.01, 35.0});
    canvas.MeasureTrackArea(&a, &b, &c);
    EXPECT_GT(b, 0);
    EXPECT_EQ(c, -3); // two points have a length but no area
}

} // namespace

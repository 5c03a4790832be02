// Where the text layer's labels go, and how they are written.
#include "viewer/shape/labels/shp_text.h"

#include "platform/system/text_codec.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/decorations/decoration_units.h"
#include "viewer/shape/dbf_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Alignment flags of the platform's text output.
constexpr int kAlignRight = 2;
// The flags overlap: 6 contains the bit of 2, and 24 contains the bit of 8. A test has to compare
// the wider pattern whole and before the narrower one. The default alignment 30 is 24 + 6, centred
// on the baseline, and 10 is 8 + 2, right and bottom.
constexpr int kAlignCenter = 6;
constexpr int kAlignBottom = 8;
constexpr int kAlignBaseline = 24;

constexpr double kPi = 3.14159265358979;

// The line a * x + b * y = c, with b exactly 0 for a vertical and exactly -1 for all others, so
// two lines of equal slope compare as parallel without a tolerance.
struct Line {
    float a = 0;
    float b = 0;
    float c = 0;
};

Line LineThrough(int x1, int y1, int x2, int y2)
{
    if (x1 == x2)
        return {1.0f, 0.0f, static_cast<float>(x1)};
    // In floating point: device coordinates of far-off shapes reach the
    // ends of int, where their difference would overflow.
    const float k = static_cast<float>((static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1));
    // This is y - y1 = k * (x - x1) with the constants gathered on the right: (0, 0) and (10, 10)
    // give {1, -1, 0}.
    return {k, -1.0f, static_cast<float>(x1) * k - static_cast<float>(y1)};
}

bool Within(double v, int e1, int e2)
{
    return v >= std::min(e1, e2) && v <= std::max(e1, e2);
}

// The part with the most vertices, the first of equals winning.
int LongestPart(const SHPObject* shape, int* start, int* count)
{
    // A record without a part table counts as one part holding all its vertices. Part starts 0, 4
    // and 9 with 12 vertices give lengths 4, 5 and 3, so *start becomes 4 and *count 5.
    const int parts = std::max(shape->nParts, 1);
    int best = -1;
    int bestCount = -1;
    for (int p = 0; p < parts; ++p) {
        const int from = shape->nParts > 0 ? shape->panPartStart[p] : 0;
        const int to = p + 1 < shape->nParts ? shape->panPartStart[p + 1] : shape->nVertices;
        // bestCount begins at -1, so an empty first part is still taken and *start gets a value.
        if (to - from > bestCount) {
            best = p;
            bestCount = to - from;
            *start = from;
        }
    }
    *count = std::max(bestCount, 0);
    return best;
}

} // namespace

// Solves the two line equations by Cramer's rule, then holds the point against the extents of both
// segments, ends included. *x and *y are written only on success, so the caller has to look at the
// result first.
bool IntersectSegments(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, double* x, double* y)
{
    const Line l1 = LineThrough(x1, y1, x2, y2);
    const Line l2 = LineThrough(x3, y3, x4, y4);
    float rx = 0;
    float ry = 0;
    // The determinant is zero only for parallels. The vertical x = 5, {1, 0, 5}, and the diagonal
    // {1, -1, 0} have determinant -1, which gives rx = -5 / -1 = 5 and ry = 5 / 1 = 5.
    if (l1.a * l2.b != l2.a * l1.b) {
        rx = (l1.c * l2.b - l2.c * l1.b) / (l1.a * l2.b - l2.a * l1.b);
        ry = (l2.a * l1.c - l1.a * l2.c) / (l2.a * l1.b - l1.a * l2.b);
    } else {
        // Parallel: only segments on one line meet, at the mean of their ends.
        const bool sameLine = l1.b == 0 ? l1.c == l2.c : l1.a * x3 - y3 == l1.c;
        // With l1.b at 0 and a zero determinant the second line is vertical too, so comparing c
        // compares the x positions. Otherwise the start of the second segment is put into the
        // first line's equation.
        if (!sameLine)
            return false;
        // Summed in 64 bits, because four ends near INT_MIN or INT_MAX do not fit an int.
        rx = static_cast<float>((std::int64_t {x1} + x2 + x3 + x4) / 4);
        ry = static_cast<float>((std::int64_t {y1} + y2 + y3 + y4) / 4);
    }
    // The mean of collinear ends passes through this test as well. On one vertical, y ranges 0..10
    // and 2..4 give 4, inside both; 0..2 and 8..10 give 5, inside neither, so they do not meet.
    if (!Within(rx, x1, x2) || !Within(ry, y1, y2) || !Within(rx, x3, x4) || !Within(ry, y3, y4))
        return false;
    *x = rx;
    *y = ry;
    return true;
}

QFont QFontOfLogFont(const LOGFONT& log, QPaintDevice* device)
{
    decoration::EnsureFontSubstitutes();
    QFont font(QString::fromStdString(log.lfFaceName));
    // Qt takes only pixel sizes above zero, so a height of 0 ends as a font of one pixel.
    const int height = std::max(1, std::abs(static_cast<int>(log.lfHeight)));
    font.setPixelSize(height);
    if (log.lfHeight > 0) {
        // A positive height asks for the cell (ascent + descent), not the em.
        const QFontMetricsF metrics(font, device);
        // The font was first set with the height as its em. Scaling by height / cell brings the
        // cell to the wanted height: 31 with a measured cell of 40 gives 31 * 31 / 40, rounded to
        // 24.
        const double cell = metrics.ascent() + metrics.descent();
        if (cell > 0)
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * height / cell))));
    }
    font.setWeight(log.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(log.lfItalic != 0);
    font.setUnderline(log.lfUnderline != 0);
    font.setStrikeOut(log.lfStrikeOut != 0);
    return font;
}

void DrawAlignedText(QPainter& painter, const QFont& font, int escapement, int x, int y, const QString& text,
                     int align, bool opaque, COLORREF background, COLORREF color)
{
    const QFontMetricsF metrics(font, painter.device());
    const double width = metrics.horizontalAdvance(text);
    // left and baseline are distances from the reference point in the text's own, still unturned
    // frame; the painter's transform below does the turning.
    double left = 0;
    if ((align & kAlignCenter) == kAlignCenter)
        left = -width / 2;
    else if (align & kAlignRight)
        left = -width;
    double baseline = metrics.ascent(); // top
    if ((align & kAlignBaseline) == kAlignBaseline)
        baseline = 0;
    else if (align & kAlignBottom)
        baseline = -metrics.descent();

    // WriteLabel calls this up to five times for one label, so the shift and turn must not pile up
    // on the painter.
    painter.save();
    // Shift before turn, or the text would swing around the device origin instead of (x, y). Qt
    // turns clockwise for positive angles, hence the minus: escapement 450 becomes -45 degrees.
    painter.translate(x, y);
    if (escapement != 0)
        painter.rotate(-escapement / 10.0);
    if (opaque)
        painter.fillRect(QRectF(left, baseline - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
                         ColorFromRef(background));
    painter.setFont(font);
    painter.setPen(ColorFromRef(color));
    painter.drawText(QPointF(left, baseline), text);
    painter.restore();
}

// A complete pass of its own: it takes the layer settings afresh, so it needs no BeginLabelDraw.
BOOL CShpText::DrawLabels()
{
    m_bracket = LayerLabelSettings();
    return RunLabelPass(false);
}

// Draws with the settings BeginLabelDraw stored, so that call has to come first. A style changed
// between two cells shows only after the next BeginLabelDraw.
BOOL CShpText::DrawMeshLabels()
{
    return RunLabelPass(false);
}

BOOL CShpText::DrawIndividualFontLabels()
{
    return RunLabelPass(true);
}

void CShpText::BeginLabelDraw()
{
    m_bracket = LayerLabelSettings();
}

void CShpText::EndLabelDraw()
{
    // The passes draw with their own copies and leave the painter as found.
}

// World y may grow up or down the screen, so top and bottom are put in order first. Rectangles
// that only touch still count as meeting.
bool CShpText::ViewMeetsBounds() const
{
    double left = 0, top = 0, right = 0, bottom = 0;
    TargetView->GetWorldRect(&left, &top, &right, &bottom);
    const double viewBottom = std::min(top, bottom);
    const double viewTop = std::max(top, bottom);
    return !(left > Bounds.right || Bounds.left > right || viewBottom > Bounds.top || Bounds.bottom > viewTop);
}

QFont CShpText::DeviceFont(const LabelSettings& settings, int* escapement, LONG* height) const
{
    // A copy, so the scaled height never reaches the settings. The sign turns over as well: a
    // stored -10 at 300 dpi, against a screen of 96, becomes 31, which QFontOfLogFont reads as a
    // cell height.
    LOGFONT font = settings.Font;
    const int dpiY = OutputDC->LogicalDpiY() > 0 ? OutputDC->LogicalDpiY() : ScreenDpi;
    font.lfHeight = -decoration::MulDiv(font.lfHeight, dpiY, ScreenDpi);
    *escapement = font.lfEscapement;
    *height = font.lfHeight;
    return QFontOfLogFont(font, OutputDC->Device());
}

QString CShpText::LabelText(int record) const
{
    return QString::fromStdString(DbfLabelText(DbfHandle.get(), record, FieldNo));
}

// FALSE means there is no target or open data set, or that its bounds miss the view. A pass that
// finds no record in view returns TRUE.
BOOL CShpText::RunLabelPass(bool perRecord)
{
    if (!TargetView || !OutputDC || !ShpHandle)
        return FALSE;
    if (!ViewMeetsBounds())
        return FALSE;
    double left = 0, top = 0, right = 0, bottom = 0;
    TargetView->GetWorldRect(&left, &top, &right, &bottom);
    std::vector<platform::ShapeBox> boxes;
    std::vector<char> readable;
    const std::vector<int> ids
        = QueryShapeIds(left, std::min(top, bottom), right, std::max(top, bottom), &boxes, &readable);
    if (ids.empty())
        return TRUE;
    QPainter* painter = OutputDC->Painter();
    if (!painter)
        return TRUE;
    painter->save();
    if (ShapeType == 1 || ShapeType == 11) {
        // Labels of points stand at the points, which the record headers
        // hold: one pass over the file instead of a read of each record.
        const std::vector<RecordPoint> points = RecordPoints(ids, &boxes, &readable);
        // Each round takes one run of neighbouring points with the same record number, k up to
        // end, so settings, font and text are fetched once per record however many vertices it
        // has.
        for (std::size_t k = 0; k < points.size();) {
            std::size_t end = k + 1;
            while (end < points.size() && points[end].record == points[k].record)
                ++end;
            const int record = points[k].record;
            LabelPoints(record, &points[k], end - k, perRecord ? SettingsOfRecord(record) : m_bracket, *painter);
            k = end;
        }
        painter->restore();
        return TRUE;
    }
    for (int id : ids) {
        platform::ShpObjectKeeper shape(SHPReadObject(ShpHandle.get(), id));
        if (!shape)
            continue;
        LabelShape(shape.get(), perRecord ? SettingsOfRecord(id) : m_bracket, *painter);
    }
    painter->restore();
    return TRUE;
}

void CShpText::WriteLabel(QPainter& painter, const QFont& font, int escapement, int x, int y,
                          const QString& text, const LabelSettings& s, LONG height) const
{
    const bool opaque = s.BKMode == 2;
    // The halo is the same text in the background colour, shifted along the four diagonals by the
    // truncated DeviceFactor. It has to go down before the real text, which would otherwise be
    // covered.
    if (s.Shade != 0) {
        const int d = std::max(0, TruncToInt(TargetView->DeviceFactor));
        for (const auto& [ox, oy] : {std::pair{d, d}, {-d, -d}, {-d, d}, {d, -d}})
            DrawAlignedText(painter, font, escapement, x + ox, y + oy, text, s.Align, opaque, s.BKColor, s.BKColor);
    }
    DrawAlignedText(painter, font, escapement, x, y, text, s.Align, opaque, s.BKColor, s.TextColor);
    // Logged once per label, after the halo, with the position of the text itself.
    if (LabelLog)
        LabelLog->push_back({x, y, escapement, height, text});
}

void CShpText::LabelPoints(int record, const RecordPoint* points, std::size_t count, const LabelSettings& s,
                           QPainter& painter)
{
    int escapement = 0;
    LONG height = 0;
    const QFont font = DeviceFont(s, &escapement, &height);
    const int dpiX = OutputDC->LogicalDpiX() > 0 ? OutputDC->LogicalDpiX() : ScreenDpi;
    // Offsets grow with the resolution and lose their fraction: 10 at 300 dpi is 3000 / 96 = 31
    // device pixels.
    const int dx = dpiX * s.OffsetX / ScreenDpi;
    const int dy = dpiX * s.OffsetY / ScreenDpi;
    const QString text = LabelText(record);
    for (std::size_t i = 0; i < count; ++i) {
        int px = 0, py = 0;
        TargetView->WorldToDevice(points[i].x, points[i].y, &px, &py);
        WriteLabel(painter, font, escapement, px + dx, py + dy, text, s, height);
    }
}

// Places at most one label per record: on a line where its longest part crosses the middle of the
// shape's box, in a polygon near the mean of the longest part's vertices. Records of other shape
// types get none.
void CShpText::LabelShape(const SHPObject* shape, const LabelSettings& s, QPainter& painter)
{
    int escapement = 0;
    LONG height = 0;
    const QFont font = DeviceFont(s, &escapement, &height);
    const int dpiX = OutputDC->LogicalDpiX() > 0 ? OutputDC->LogicalDpiX() : ScreenDpi;
    const int dx = dpiX * s.OffsetX / ScreenDpi;
    const int dy = dpiX * s.OffsetY / ScreenDpi;
    const int record = shape->nShapeId;
    const QString text = LabelText(record);

    const bool line = ShapeType == 3 || ShapeType == 13;
    const bool polygon = ShapeType == 5 || ShapeType == 15;
    if (!line && !polygon)
        return;

    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TargetView->WorldToDevice(shape->dfXMin, shape->dfYMin, &x1, &y1);
    TargetView->WorldToDevice(shape->dfXMax, shape->dfYMax, &x2, &y2);
    // Taken as doubles, since the box of a far-off shape can be wider than an int holds. span is
    // the box diagonal in device pixels.
    const double dxBox = static_cast<double>(x2) - x1;
    const double dyBox = static_cast<double>(y2) - y1;
    const int span = std::abs(TruncToInt(std::sqrt(dxBox * dxBox + dyBox * dyBox)));
    int start = 0;
    int count = 0;
    if (LongestPart(shape, &start, &count) < 0)
        return;

    if (line) {
        if (span < MinObjectSize || count < 2)
            return;
        // The midline belongs to the box of the whole shape, while only the longest part is
        // searched. A part that never reaches the midline leaves the record without a label.
        const double m = (static_cast<double>(x1) + x2) * 0.5;
        int ax = 0, ay = 0;
        TargetView->WorldToDevice(shape->padfX[start], shape->padfY[start], &ax, &ay);
        for (int i = start + 1; i < start + count; ++i) {
            int bx = 0, by = 0;
            TargetView->WorldToDevice(shape->padfX[i], shape->padfY[i], &bx, &by);
            double direction = 0;
            bool meets = false;
            // The two branches measure the segment from its left end to its right end whichever
            // way it was digitised, so the direction stays within -90 to 90 degrees and the text
            // is not upside down.
            if (ax <= m && m <= bx) {
                meets = true;
                direction = std::atan2(static_cast<double>(by) - ay, static_cast<double>(bx) - ax);
            } else if (bx <= m && m <= ax) {
                meets = true;
                direction = std::atan2(static_cast<double>(ay) - by, static_cast<double>(ax) - bx);
            }
            if (meets) {
                double x = 0, y = 0;
                // The first segment to reach the midline decides: if the crossing fails here or
                // lies outside the view, later segments are not tried.
                if (!IntersectSegments(static_cast<int>(m), y1, static_cast<int>(m), y2, ax, ay, bx, by, &x, &y))
                    return;
                int left = 0, top = 0, right = 0, bottom = 0;
                TargetView->GetDeviceRect(&left, &top, &right, &bottom);
                if (x < left || x > right || y < top || y > bottom)
                    return;
                // Device y grows downwards, so a rising line has a negative direction and the sign
                // is turned. Rising at 45 degrees gives 450 tenths; falling at 45 gives -45, then
                // 315, then 3150.
                double r = -direction * 180 / kPi;
                if (r < 0)
                    r += 360;
                const int angle = s.LineSlop == 1 ? static_cast<int>(r * 10) : escapement;
                WriteLabel(painter, font, angle, static_cast<int>(dx + x), static_cast<int>(dy + y), text, s, height);
                return;
            }
            ax = bx;
            ay = by;
        }
        return;
    }

    // Polygon: at the mean of the part's vertices, the closing one left out.
    const QFontMetricsF metrics(font, painter.device());
    const int cx = static_cast<int>(std::ceil(metrics.horizontalAdvance(text)));
    const int cy = static_cast<int>(std::ceil(metrics.height()));
    // Only a MinObjectSize of exactly 1 asks whether the text fits; cx is the text's width in
    // pixels, compared with the box diagonal.
    if (MinObjectSize == 1 && span < cx)
        return;
    if (count < 2)
        return;
    double sx = 0, sy = 0;
    // The last vertex repeats the first and would pull the mean towards it. For a square 40..160
    // starting at 40, four vertices give x = 100, while all five would give 88.
    for (int i = start; i < start + count - 1; ++i) {
        sx += shape->padfX[i];
        sy += shape->padfY[i];
    }
    int px = 0, py = 0;
    TargetView->WorldToDevice(sx / (count - 1), sy / (count - 1), &px, &py);
    // The shift is half the text's length in bytes of its stored form.
    std::string stored;
    platform::Utf8ToCp932(text.toStdString(), stored);
    const int bytes = static_cast<int>(stored.size());
    const auto device = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    // The sums are made in 64 bits and clamped, since px and py may already stand at the ends of
    // int. Ten bytes of text move the label 5 pixels left; half the text height moves it down.
    WriteLabel(painter, font, escapement, device(std::int64_t {px} + dx - bytes / 2), device(std::int64_t {py} + dy + cy / 2),
               text, s, height);
}

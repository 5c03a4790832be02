/*
 * Computes and paints the compass and moves its settings between the members, the profile and the
 * work file. Draw turns the target's resolution into a pixel square through PlaceSquare, then
 * DrawTriangle or DrawArrow takes its vertex lists from TriangleFigureIn or RoseFigureIn and
 * paints them. Those two figure methods need no painter: their result depends on just the square
 * and m_angle. Integers from the profile and from XML pass through Clamped, whereas the setters
 * store what they are given.
 */
#include "viewer/decorations/compass.h"

#include "platform/system/number_text.h"
#include "platform/system/profile.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/decorations/decoration_units.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The drawing's own value of pi; the vertex lists depend on it.
constexpr double kPi = 3.1415926;
const QString kSection = QStringLiteral("compass");

POINT Truncated(double x, double y)
{
    return POINT {TruncToInt(x), TruncToInt(y)};
}

QPolygon ToPolygon(const std::vector<POINT>& points)
{
    QPolygon polygon;
    for (const POINT& p : points)
        polygon << QPoint(p.x, p.y);
    return polygon;
}

// What the drawing can take once scaled for a printer and doubled for the
// square around the rose.
constexpr int kMaxLength = 10000;

// The range of each setting that the drawing uses; others are not clamped.
int Clamped(const char* key, int value)
{
    // As a std::string the key is compared by its characters; == on two char pointers would
    // compare addresses.
    const std::string name = key;
    if (name == "Radius")
        return std::clamp(value, 0, kMaxLength);
    if (name == "OffsetX" || name == "OffsetY")
        return std::clamp(value, -kMaxLength, kMaxLength);
    if (name == "Angle")
        return std::clamp(value, -360, 360);
    return value;
}

// The current member value is the default for a missing key, so an incomplete profile leaves the
// other settings as they were. The default is clamped too.
int ReadInt(const char* key, int current)
{
    return Clamped(key, platform::GetProfileInt(kSection, QString::fromLatin1(key), current));
}

// The current colour is passed as hex text, so a stored value and the default go through the same
// parser.
COLORREF ReadColor(const char* key, COLORREF current)
{
    const QString text = platform::GetProfileString(kSection, QString::fromLatin1(key),
                                                    QString::fromStdString(platform::HexPrefixedText(current)));
    return platform::LeadingHex(text.toStdString());
}

} // namespace

RECT CCompass::PlaceSquare(RECT area, int dpiX, int dpiY) const
{
    using decoration::Scaled;
    // The radius follows dpiX on both axes, which keeps the figure square on a device whose two
    // resolutions differ; the offsets follow their own axis.
    const int r = Scaled(m_radius, dpiX);
    const int ox = Scaled(m_offsetX, dpiX);
    const int oy = Scaled(m_offsetY, dpiY);
    // The circle needs its diameter, the rose one and a half times that: radius 25 at 96 dpi gives
    // a side of 50 or 75 pixels.
    const int size = m_type == 1 ? 2 * r : 3 * r;
    // Corners the dialog never offers sit top right.
    return decoration::PlaceInCorner(area, m_position, 2, ox, oy, size, size);
}

void CCompass::Draw(DeviceContext* dc, RECT area)
{
    if (!dc)
        return;
    const int dpiX = decoration::DpiX(dc);
    const int dpiY = decoration::DpiY(dc);
    // Must be set before the figure is drawn, since both draw methods take their pen width from
    // this member. At 600 dpi, 600 / 96 = 6.25 gives 6 pixels. PenWidth() reports the value of the
    // latest drawing.
    m_penWidth = decoration::Scaled(1, dpiX);
    const RECT square = PlaceSquare(area, dpiX, dpiY);
    QPainter* painter = dc->Painter();
    if (!painter)
        return;
    // The draw methods leave their own pen and brush set; the save and restore pair hands the
    // painter back to the caller unchanged.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (m_type == 1)
        DrawTriangle(*painter, square);
    else
        DrawArrow(*painter, square);
    painter->restore();
}

// Device y grows downwards, so increasing angles turn clockwise, and subtracting 90 makes angle 0
// point up instead of right. With angle 90 in a square from 0 to 50, a is 0 and the tip lands at
// (50, 25), the middle of the right edge.
CCompass::TriangleFigure CCompass::TriangleFigureIn(RECT square) const
{
    TriangleFigure figure;
    figure.circle = square;
    const double rad = (square.right - square.left) * 0.5;
    const double cx = square.left + rad;
    const double cy = square.top + rad;
    const double a = (m_angle - 90) * kPi / 180;
    auto at = [&](double offset, double factor) {
        const double angle = a + offset * kPi / 180;
        return Truncated(cx + std::cos(angle) * rad * factor, cy + std::sin(angle) * rad * factor);
    };
    // Offsets are degrees clockwise from the tip and factors are fractions of the radius. The
    // barbs at 126 and 234 mirror each other about the axis, and the notch lies just behind the
    // centre.
    figure.arrowhead = {at(0, 1), at(126, 0.92), at(180, 0.2), at(234, 0.92), at(0, 1)};
    return figure;
}

// Bearings run clockwise from north. Here the cosine and sine are subtracted, so 90 is added to
// the angle to make bearing 0 point up; bearing 90 then points right. The scale s is half the mean
// side of the square, so factor 1 reaches its edge when the compass is upright.
CCompass::RoseFigure CCompass::RoseFigureIn(RECT square) const
{
    const double cx = (square.right - square.left) * 0.5 + square.left;
    const double cy = (square.bottom - square.top) * 0.5 + square.top;
    const double s = ((square.bottom - square.top) + (square.right - square.left)) * 0.25;
    const double theta = (m_angle + 90) * kPi / 180;
    auto p = [&](double bearing, double factor) {
        const double angle = theta + bearing * kPi / 180;
        return Truncated(cx - std::cos(angle) * s * factor, cy - std::sin(angle) * s * factor);
    };
    RoseFigure figure;
    // The two halves of the north arrow share the axis from 0.4 to 1. The filled half lies on the
    // west side, the white one on the east.
    figure.northFilled = {p(0, 0.4), p(337.5, 0.3), p(0, 1)};
    figure.northWhite = {p(0, 1), p(22.5, 0.3), p(0, 0.4)};
    // The south tail is mirrored about bearing 180 (168.48 with 191.52, 171.54 with 188.46), and
    // here the filled half is the eastern one, opposite to the north arrow.
    figure.southFilled = {p(168.48, 0.34), p(171.54, 1), p(180, 0.9), p(180, 0.3)};
    figure.southWhite = {p(180, 0.9), p(188.46, 1), p(191.52, 0.34), p(180, 0.3)};
    figure.lines = {{p(90, 0.16), p(90, 0.5)},
                    {p(270, 0.16), p(270, 0.5)},
                    {p(0, 0.1), p(0, 0.4)},
                    {p(180, 0.1), p(180, 0.3)}};
    // The order is north-east, south-east, north-west, south-west, so the open stroke forms a
    // letter N that turns with the rose. Sorting the points by bearing would lose it.
    figure.centre = {p(45, 0.08), p(135, 0.08), p(315, 0.08), p(225, 0.08)};
    return figure;
}

void CCompass::DrawTriangle(QPainter& painter, RECT square) const
{
    const TriangleFigure figure = TriangleFigureIn(square);
    painter.setPen(QPen(ColorFromRef(m_lineColor), m_penWidth));
    painter.setBrush(Qt::white);
    const RECT& c = figure.circle;
    // The white disc goes first because the arrowhead is painted over it.
    painter.drawEllipse(decoration::OutlineRect(c.left, c.top, c.right, c.bottom));
    painter.setBrush(ColorFromRef(m_fillColor));
    painter.drawPolygon(ToPolygon(figure.arrowhead));
}

void CCompass::DrawArrow(QPainter& painter, RECT square) const
{
    const RoseFigure figure = RoseFigureIn(square);
    painter.setPen(QPen(ColorFromRef(m_lineColor), m_penWidth));
    const QColor fill = ColorFromRef(m_fillColor);
    painter.setBrush(fill);
    painter.drawPolygon(ToPolygon(figure.northFilled));
    painter.setBrush(Qt::white);
    painter.drawPolygon(ToPolygon(figure.northWhite));
    painter.setBrush(fill);
    painter.drawPolygon(ToPolygon(figure.southFilled));
    painter.setBrush(Qt::white);
    painter.drawPolygon(ToPolygon(figure.southWhite));
    for (const Segment& line : figure.lines)
        painter.drawLine(line.from.x, line.from.y, line.to.x, line.to.y);
    painter.drawPolyline(ToPolygon(figure.centre));
}

void CCompass::LoadProfile()
{
    m_type = ReadInt("Type", m_type);
    m_angle = ReadInt("Angle", m_angle);
    m_radius = ReadInt("Radius", m_radius);
    m_position = ReadInt("Position", m_position);
    m_offsetX = ReadInt("OffsetX", m_offsetX);
    m_offsetY = ReadInt("OffsetY", m_offsetY);
    m_lineColor = ReadColor("LineColor", m_lineColor);
    m_fillColor = ReadColor("FillColor", m_fillColor);
}

void CCompass::SaveProfile() const
{
    platform::WriteProfileInt(kSection, QStringLiteral("Type"), m_type);
    platform::WriteProfileInt(kSection, QStringLiteral("Angle"), m_angle);
    platform::WriteProfileInt(kSection, QStringLiteral("Radius"), m_radius);
    platform::WriteProfileInt(kSection, QStringLiteral("Position"), m_position);
    platform::WriteProfileInt(kSection, QStringLiteral("OffsetX"), m_offsetX);
    platform::WriteProfileInt(kSection, QStringLiteral("OffsetY"), m_offsetY);
    platform::WriteProfileString(kSection, QStringLiteral("LineColor"),
                                 QString::fromStdString(platform::HexPrefixedText(m_lineColor)));
    platform::WriteProfileString(kSection, QStringLiteral("FillColor"),
                                 QString::fromStdString(platform::HexPrefixedText(m_fillColor)));
}

void CCompass::ReadXml(CXmlNode element)
{
    // Uses the same key names and ranges as the profile, so a work file cannot bring in a radius,
    // offset or angle that LoadProfile would have limited.
    auto integer = [&](const char* key) { return Clamped(key, platform::LeadingInteger(element.RequiredChildText(key))); };
    auto color = [&](const char* key) { return platform::LeadingHex(element.RequiredChildText(key)); };
    m_type = integer("Type");
    m_angle = integer("Angle");
    m_radius = integer("Radius");
    m_position = integer("Position");
    m_offsetX = integer("OffsetX");
    m_offsetY = integer("OffsetY");
    m_lineColor = color("LineColor");
    m_fillColor = color("FillColor");
    SaveProfile();
}

// The document is only checked for null; the new element is attached through the parent node.
// Child names must match those ReadXml asks for.
void CCompass::WriteXml(CXml* document, CXmlNode parent) const
{
    if (!document || parent.IsNull())
        throw XmlElementMissing("Compass");
    CXmlNode compass = parent.AppendElement("Compass");
    for (const auto& [key, value] : {std::pair {"Type", m_type}, std::pair {"Angle", m_angle},
                                     std::pair {"Radius", m_radius}, std::pair {"Position", m_position},
                                     std::pair {"OffsetX", m_offsetX}, std::pair {"OffsetY", m_offsetY}})
        compass.AppendTextElement(key, std::to_string(value));
    compass.AppendTextElement("LineColor", platform::HexPrefixedText(m_lineColor));
    compass.AppendTextElement("FillColor", platform::HexPrefixedText(m_fillColor));
}

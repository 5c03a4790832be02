#pragma once
// The north arrow drawn in one corner of the map: an arrowhead in a white
// circle (type 1) or a compass rose of split north and south arrows with east
// and west ticks (any other type). North is the device's up direction turned
// clockwise by Angle; the compass knows nothing of the map's coordinate
// system. Sizes and offsets are 96-dpi pixels, scaled to the target device
// at every drawing, so the same settings serve the screen and the printer.
//
// Settings come from the constructor, then the profile section "compass",
// then each opened work file's "Compass" element (which also becomes the
// profile's). ReadXml throws XmlElementMissing at the first missing child;
// the values read before it stay and the profile is not written.
// User-interface thread only.

#include "platform/formats/xml.h"
#include "platform/system/win_types.h"

#include <vector>

class DeviceContext;
class QPainter;

class CCompass {
public:
    // The figures of one drawing in device pixels, as they are drawn.
    struct TriangleFigure {
        RECT circle;                  // ellipse filling the square, white
        std::vector<POINT> arrowhead; // tip, right barb, notch, left barb, tip
    };
    struct Segment {
        POINT from;
        POINT to;
    };
    struct RoseFigure {
        std::vector<POINT> northFilled;
        std::vector<POINT> northWhite;
        std::vector<POINT> southFilled;
        std::vector<POINT> southWhite;
        std::vector<Segment> lines; // east tick, west tick, north stub, south stub
        std::vector<POINT> centre;  // open polyline
    };

    CCompass() = default;
    virtual ~CCompass() = default;

    // Places the compass in `area` (device pixels of dc) and draws it with
    // dc's painter; nothing without one.
    void Draw(DeviceContext* dc, RECT area);
    // The square of the compass for a device of that resolution. A Position
    // outside 0 to 3 is placed as the default corner (top right).
    RECT PlaceSquare(RECT area, int dpiX, int dpiY) const;
    int PenWidth() const { return m_penWidth; }

    TriangleFigure TriangleFigureIn(RECT square) const;
    RoseFigure RoseFigureIn(RECT square) const;
    void DrawTriangle(QPainter& painter, RECT square) const;
    void DrawArrow(QPainter& painter, RECT square) const;

    int GetType() const { return m_type; }
    void SetType(int type) { m_type = type; }
    int GetPosition() const { return m_position; }
    void SetPosition(int position) { m_position = position; }
    void GetOffset(int& x, int& y) const
    {
        x = m_offsetX;
        y = m_offsetY;
    }
    void SetOffset(int x, int y)
    {
        m_offsetX = x;
        m_offsetY = y;
    }
    int GetAngle() const { return m_angle; }
    void SetAngle(int angle) { m_angle = angle; }
    int GetRadius() const { return m_radius; }
    void SetRadius(int radius) { m_radius = radius; }
    COLORREF GetLineColor() const { return m_lineColor; }
    void SetLineColor(COLORREF color) { m_lineColor = color; }
    COLORREF GetFillColor() const { return m_fillColor; }
    void SetFillColor(COLORREF color) { m_fillColor = color; }

    void LoadProfile();
    void SaveProfile() const;
    // `element` is the "Compass" element (null throws like a missing child).
    void ReadXml(CXmlNode element);
    void WriteXml(CXml* document, CXmlNode parent) const;

private:
    int m_type = 1;
    int m_angle = 0;
    int m_radius = 25;
    int m_position = 2;
    int m_offsetX = 10;
    int m_offsetY = 20;
    int m_penWidth = 1;
    COLORREF m_lineColor = 0;
    COLORREF m_fillColor = 0;
};

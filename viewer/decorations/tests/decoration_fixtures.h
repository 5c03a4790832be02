#pragma once
// Targets for the map decorations: images that measure as a screen or a
// printer of a given resolution, and a point list printer for messages.

#include "platform/system/win_types.h"
#include "viewer/canvas/device_context.h"

#include <QImage>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace decorationtest {

// A white image of the size that reports `dpi` dots per inch.
inline QImage ImageAtDpi(int width, int height, int dpi)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

inline std::vector<POINT> Points(std::initializer_list<std::pair<int, int>> list)
{
    std::vector<POINT> points;
    for (const auto& [x, y] : list)
        points.push_back(POINT {x, y});
    return points;
}

inline std::string Text(const std::vector<POINT>& points)
{
    std::ostringstream out;
    for (const POINT& p : points)
        out << "(" << p.x << ", " << p.y << ") ";
    return out.str();
}

inline std::string Text(const RECT& r)
{
    std::ostringstream out;
    out << "[" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "]";
    return out.str();
}

} // namespace decorationtest

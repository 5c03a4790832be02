#include "viewer/canvas/point_in_polygon.h"

int PointInPolygon(int count, const POINT* vertices, POINT point)
{
    if (count <= 0 || !vertices)
        return 0;
    int inside = 0;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const POINT& a = vertices[i];
        const POINT& b = vertices[j];
        if ((a.y > point.y) == (b.y > point.y))
            continue;
        // Single precision, in this order, so that points on a slanted edge
        // fall to the same side wherever the test runs. The differences are
        // formed in 64 bits: device points far off screen saturate near the
        // int limits and must not overflow.
        const float dy = static_cast<float>(static_cast<long long>(point.y) - a.y);
        const float dx = static_cast<float>(static_cast<long long>(b.x) - a.x);
        const float ey = static_cast<float>(static_cast<long long>(b.y) - a.y);
        const float crossing = dy * dx / ey + static_cast<float>(a.x);
        if (static_cast<float>(point.x) < crossing)
            inside ^= 1;
    }
    return inside;
}

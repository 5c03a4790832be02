#pragma once
// A figure the map view's drawing tools made for the sketch list: which
// kind, its world points (two corners for rectangles and circles, the
// vertices of lines and polygons, one point for points and texts) and the
// text of a text figure. The view hands each one to its sketch list.

#include "viewer/canvas/draw_ctrl.h"

#include <string>
#include <vector>

enum class SketchFigure {
    Point,
    Text,
    Polyline, // the two-point line as well
    Polygon,
    RectangleLine,
    RectanglePolygon,
    CircleLine,
    CirclePolygon,
};

struct SketchRequest {
    SketchFigure figure = SketchFigure::Point;
    std::vector<TrackPoint> points;
    std::string text;
};

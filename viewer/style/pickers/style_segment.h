#pragma once
// One straight segment drawn in a polyline line style (StyleID 0..14) with a
// layer's settings, for the polyline style dialog's sample and its style
// pictures. Start S = (x1, y1), end E = (x2, y2); "forward" points from S to
// E. Styles above 14 draw nothing.
//
// penStyle, width and color are the line's; fillWidth and fillColor the band
// or road filling of styles 7, 8, 9 and 12; option the tick side of 10 and 11
// (0 above, 1 below for a left-to-right segment) or the arrowheads of 13
// (0 at the start, 1 at the end, 2 both, 3 and 4 at the middle pointing back
// and forward).

#include "platform/system/win_types.h"

class QPainter;

void DrawStyleSegment(QPainter* dc, int style, int x1, int y1, int x2, int y2, int penStyle, int width,
                      COLORREF color, int fillWidth, COLORREF fillColor, int option);

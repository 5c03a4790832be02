#pragma once
// Pens and brushes of the style samples in the platform's numbering: pen
// styles 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none; hatch
// styles 0 horizontal, 1 vertical, 2 forward diagonal, 3 backward diagonal,
// 4 cross, 5 diagonal cross. "Flat" pens end flat at the line's ends and join
// round; "ordinary" pens end round.

#include "platform/system/win_types.h"
#include "viewer/canvas/device_context.h"

#include <QBrush>
#include <QColor>
#include <QPen>

inline QColor SampleColor(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

inline QPen FlatPen(COLORREF color, int width, int penStyle = 0)
{
    QPen pen(QBrush(SampleColor(color)), width, QtPenStyle(penStyle), Qt::FlatCap, Qt::RoundJoin);
    return pen;
}

inline QPen OrdinaryPen(COLORREF color, int width, int penStyle = 0)
{
    QPen pen(QBrush(SampleColor(color)), width, QtPenStyle(penStyle), Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// A flat pen whose dashes and gaps are given in pixels.
inline QPen UserDashPen(COLORREF color, int width, double dash, double gap)
{
    QPen pen = FlatPen(color, width);
    const double unit = width > 0 ? width : 1;
    pen.setDashPattern({dash / unit, gap / unit});
    return pen;
}

inline Qt::BrushStyle QtHatchStyle(int hatch)
{
    switch (hatch) {
    case 0:
        return Qt::HorPattern;
    case 1:
        return Qt::VerPattern;
    case 2:
        return Qt::FDiagPattern;
    case 3:
        return Qt::BDiagPattern;
    case 4:
        return Qt::CrossPattern;
    default:
        return Qt::DiagCrossPattern;
    }
}

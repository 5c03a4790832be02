#pragma once
// A colour ramp over a value interval: an ordered list of colour ranges, each
// a value span with a colour at either end. It answers the colour of a value
// by linear interpolation and paints its ranges, or a plain two-colour ramp,
// into any painter. The colour-ramp picker keeps the chosen ramp in one and
// the classification dialogs read class colours from it; it is never shown
// as a window of its own.
//
// Nothing keeps the ranges sorted, free of overlaps or gaps: callers add them
// in ascending order. Colours are COLORREF (0x00BBGGRR).

#include "platform/system/win_types.h"

#include <QRect>

#include <vector>

class QPainter;

class CGradientStatic {
public:
    struct clrRange {
        double low = 0.0;
        double high = 0.0;
        COLORREF lowColor = 0;
        COLORREF highColor = 0;
    };

    // A wider interval than the current one drops every range first.
    void SetRange(double minimum, double maximum);
    void GetRange(double& minimum, double& maximum) const;

    BOOL AddRange(double low, double high, COLORREF lowColor, COLORREF highColor);
    BOOL AddRange(double low, double high, COLORREF color) { return AddRange(low, high, color, color); }
    int GetRangeCount() const { return static_cast<int>(m_ranges.size()); }
    // Writes nothing for an index outside the ranges.
    void GetRangeAt(int index, double& low, double& high, COLORREF& lowColor, COLORREF& highColor) const;
    void RemoveAllRanges();

    // The first range holding the value answers; 0 (black) outside the
    // interval, in a gap between ranges and without ranges.
    COLORREF GetColor(double value) const;

    // 255 strips per range across the rectangle (down it when vertical).
    void DrawRanges(QPainter* painter, const RECT& rect, BOOL vertical) const;
    static void DrawRamp(QPainter* painter, const RECT& rect, COLORREF from, COLORREF to, BOOL vertical);

private:
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    std::vector<clrRange> m_ranges;
};

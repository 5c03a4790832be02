#pragma once
// Conversion of a double to an int that truncates toward zero, as pixel
// positions are computed everywhere in the canvas. Values beyond the int
// range (a vertex far off screen, PROJ's HUGE_VAL for a point it could not
// convert) saturate instead of being undefined; NaN gives INT_MIN.

#include <climits>

inline int TruncToInt(double v)
{
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v > -2147483649.0)
        return static_cast<int>(v);
    return INT_MIN; // below the range, or NaN
}

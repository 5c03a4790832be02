#pragma once
// The search behind setting a view to a requested scale. The ground length
// across a projected view is not exactly proportional to its width, so the
// trial width is bracketed in steps and then bisected. The search is bounded:
// a scale function that answers NaN, jumps (a view wrapping at 180 degrees) or
// never reaches the target makes it fail instead of running forever.

#include <functional>

// Step of the bracketing: 10^(trunc(log10 s) - 1), truncated, plus 2 below
// 50, 5 below 100 and 50 above (s = 25,000 gives 1,050; s = 75 gives 6).
double ScaleSearchStep(double s);

// Looks for a trial value t with |scaleOf(t) - s| <= 0.5, starting from t = s.
// False when the bracketing or the bisection runs out of iterations.
bool FindTrialScale(double s, const std::function<double(double)>& scaleOf, double* trial);

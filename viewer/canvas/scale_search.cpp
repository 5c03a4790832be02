#include "viewer/canvas/scale_search.h"

#include <cmath>

namespace {

// The scale is nearly proportional to the trial value, so one bracketing
// step and a few halvings are the rule; these limits only stop a search that
// can never end.
constexpr int kMaxBracketSteps = 1000;
constexpr int kMaxHalvings = 200;

} // namespace

double ScaleSearchStep(double s)
{
    const double step = std::trunc(std::pow(10.0, std::trunc(std::log10(s)) - 1.0));
    if (s < 50)
        return step + 2;
    if (s < 100)
        return step + 5;
    return step + 50;
}

bool FindTrialScale(double s, const std::function<double(double)>& scaleOf, double* trial)
{
    const double step = ScaleSearchStep(s);
    if (!std::isfinite(step))
        return false;

    double hi = s;
    int n = 0;
    for (; n < kMaxBracketSteps; ++n) {
        hi += step;
        if (scaleOf(hi) >= s)
            break;
    }
    if (n == kMaxBracketSteps)
        return false;

    double lo = s;
    for (n = 0; n < kMaxBracketSteps; ++n) {
        lo -= step;
        if (scaleOf(lo) <= s)
            break;
    }
    if (n == kMaxBracketSteps)
        return false;

    for (n = 0; n < kMaxHalvings; ++n) {
        const double mid = (lo + hi) / 2;
        const double r = scaleOf(mid);
        if (r > s)
            hi = mid;
        if (r < s)
            lo = mid;
        if (r == s || std::fabs(r - s) <= 0.5) {
            *trial = mid;
            return true;
        }
    }
    return false;
}

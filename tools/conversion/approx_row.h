#pragma once
// Positions of one row of output pixels in the source, for warps whose exact
// transform (a projection through PROJ) costs far more than the sampling.
// The exact transform is called at the ends of spans and at their midpoint
// and quarter points; where all of those lie within `maxError` (in the
// units of the result, source pixels for the warps) of the straight line
// between the ends, the span is filled along that line, else it is split in
// two and each half is checked the same way. A position that does not
// convert (not finite) is never interpolated over: its span is split down
// to exact positions.
//
//   exact(k, u, v) gives the exact position of pixel k of the row.

#include <cmath>

namespace conversion {

class ApproxRow {
public:
    // Fills u[0..count) and v[0..count); returns the number of exact calls.
    template <typename Exact>
    int Fill(int count, double maxError, Exact&& exact, double* u, double* v)
    {
        if (count <= 0)
            return 0;
        calls_ = 0;
        auto at = [&](int k) {
            exact(k, u[k], v[k]);
            ++calls_;
        };
        at(0);
        if (count > 1)
            at(count - 1);
        Span(0, count - 1, false, maxError, at, u, v);
        return calls_;
    }

private:
    // `midKnown`: the span's midpoint was made exact as its parent's
    // quarter point. No other point strictly inside a span is exact yet.
    template <typename At>
    void Span(int a, int b, bool midKnown, double maxError, At& at, double* u, double* v)
    {
        if (b - a <= 1)
            return;
        const int m = a + (b - a) / 2;
        if (!midKnown)
            at(m);
        bool linear = Near(a, b, m, maxError, u, v);
        const bool quarters = linear && b - a >= 8;
        const int q1 = a + (m - a) / 2;
        const int q3 = m + (b - m) / 2;
        if (quarters) {
            at(q1);
            at(q3);
            linear = Near(a, b, q1, maxError, u, v) && Near(a, b, q3, maxError, u, v);
        }
        if (!linear) {
            Span(a, m, quarters, maxError, at, u, v);
            Span(m, b, quarters, maxError, at, u, v);
            return;
        }
        // The whole span along the line, then its exact points back.
        const int exactPoints[3] = {m, q1, q3};
        const int exactCount = quarters ? 3 : 1;
        double keptU[3], keptV[3];
        for (int i = 0; i < exactCount; ++i) {
            keptU[i] = u[exactPoints[i]];
            keptV[i] = v[exactPoints[i]];
        }
        const double ua = u[a], va = v[a];
        const double du = (u[b] - ua) / (b - a);
        const double dv = (v[b] - va) / (b - a);
        for (int k = a + 1; k < b; ++k) {
            u[k] = ua + du * (k - a);
            v[k] = va + dv * (k - a);
        }
        for (int i = 0; i < exactCount; ++i) {
            u[exactPoints[i]] = keptU[i];
            v[exactPoints[i]] = keptV[i];
        }
    }

    static bool Near(int a, int b, int k, double maxError, const double* u, const double* v)
    {
        if (!std::isfinite(u[a]) || !std::isfinite(v[a]) || !std::isfinite(u[b]) || !std::isfinite(v[b])
            || !std::isfinite(u[k]) || !std::isfinite(v[k]))
            return false;
        const double t = static_cast<double>(k - a) / (b - a);
        return std::fabs(u[a] + (u[b] - u[a]) * t - u[k]) <= maxError
            && std::fabs(v[a] + (v[b] - v[a]) * t - v[k]) <= maxError;
    }

    int calls_ = 0;
};

} // namespace conversion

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
#include <cstddef>
#include <vector>

namespace conversion {

class ApproxRow {
public:
    // Fills u[0..count) and v[0..count); returns the number of exact calls.
    template <typename Exact>
    int Fill(int count, double maxError, Exact&& exact, double* u, double* v)
    {
        if (count <= 0)
            return 0;
        known_.assign(static_cast<std::size_t>(count), 0);
        calls_ = 0;
        auto at = [&](int k) {
            if (!known_[static_cast<std::size_t>(k)]) {
                exact(k, u[k], v[k]);
                known_[static_cast<std::size_t>(k)] = 1;
                ++calls_;
            }
        };
        at(0);
        at(count - 1);
        Span(0, count - 1, maxError, at, u, v);
        return calls_;
    }

private:
    template <typename At>
    void Span(int a, int b, double maxError, At& at, double* u, double* v)
    {
        if (b - a <= 1)
            return;
        const int m = a + (b - a) / 2;
        at(m);
        bool linear = Near(a, b, m, maxError, u, v);
        if (linear && b - a >= 8) {
            const int q1 = a + (m - a) / 2;
            const int q3 = m + (b - m) / 2;
            at(q1);
            at(q3);
            linear = Near(a, b, q1, maxError, u, v) && Near(a, b, q3, maxError, u, v);
        }
        if (!linear) {
            Span(a, m, maxError, at, u, v);
            Span(m, b, maxError, at, u, v);
            return;
        }
        const double du = (u[b] - u[a]) / (b - a);
        const double dv = (v[b] - v[a]) / (b - a);
        for (int k = a + 1; k < b; ++k) {
            if (!known_[static_cast<std::size_t>(k)]) {
                u[k] = u[a] + du * (k - a);
                v[k] = v[a] + dv * (k - a);
            }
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

    std::vector<char> known_;
    int calls_ = 0;
};

} // namespace conversion

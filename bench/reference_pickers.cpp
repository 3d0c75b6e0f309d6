#include "reference_pickers.h"

#include <cmath>
#include <vector>

namespace calfirst_bench {

int StaLtaPick(const float* x, int n, int sta, int lta, float trigger) {
    const float cs = 1.0f / static_cast<float>(sta);
    const float cl = 1.0f / static_cast<float>(lta);
    float s = 0.0f;
    float l = 1e-6f;
    for (int i = 0; i < n; ++i) {
        const float e = x[i] * x[i];
        s += cs * (e - s);
        l += cl * (e - l);
        if (i >= lta && s > trigger * l) return i;
    }
    return -1;
}

int AicPick(const float* x, int n) {
    // Prefix sums of x and x^2 give every variance in O(1).
    std::vector<double> sum(n + 1, 0.0), sq(n + 1, 0.0);
    for (int i = 0; i < n; ++i) {
        sum[i + 1] = sum[i] + x[i];
        sq[i + 1] = sq[i] + static_cast<double>(x[i]) * x[i];
    }
    int best = 1;
    double bestAic = HUGE_VAL;
    for (int k = 1; k < n - 1; ++k) {
        const double n1 = k, n2 = n - k;
        const double m1 = sum[k] / n1, m2 = (sum[n] - sum[k]) / n2;
        const double v1 = sq[k] / n1 - m1 * m1 + 1e-12;
        const double v2 = (sq[n] - sq[k]) / n2 - m2 * m2 + 1e-12;
        const double aic = n1 * std::log(v1) + (n2 - 1.0) * std::log(v2);
        if (aic < bestAic) {
            bestAic = aic;
            best = k;
        }
    }
    return best;
}

}  // namespace calfirst_bench

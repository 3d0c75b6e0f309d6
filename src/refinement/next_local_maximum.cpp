#include <cmath>

#include "numeric/numeric.h"
#include "refinement/refinement.h"

namespace calfirst {

namespace {

float Rise(const float* y, int j) { return y[j] - y[j - 1]; }

// Advances k while the curve does not fall, stopping at e.
int EndOfRise(const float* y, int e, int k) {
    while (!(Rise(y, k) < 0.0f) && k != e) k = k + 1;
    return k;
}

}  // namespace

int NextLocalMaximum(const float* y, int e, int from) {
    int j = from + 1;
    if (j >= e) return kNoIndex;
    // Only this first level stretch is crossed with a tolerance.
    while (std::fabs(static_cast<double>(Rise(y, j))) <= 1e-5 && j != e) j = j + 1;
    if (j >= e) return kNoIndex;

    if (Rise(y, j) > 0.0f) {
        const int k = EndOfRise(y, e, j + 1);
        return k < e ? k - 1 : kNoIndex;
    }
    int k = j + 1;
    while (!(Rise(y, k) > 0.0f) && k != e) k = k + 1;
    if (k >= e) return kNoIndex;
    const int m = EndOfRise(y, e, k + 1);
    return m < e ? m - 1 : kNoIndex;
}

}  // namespace calfirst

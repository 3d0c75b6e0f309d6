#include <cmath>

#include "numeric/numeric.h"

namespace calfirst {

int RoundHalfEven(float x) {
    const int t = static_cast<int>(x);
    const float f = x - static_cast<float>(t);
    // Values within 1e-5 of a tie count as the tie, so float noise in
    // quarter periods does not flip the result.
    if (std::fabs(static_cast<double>(f) - 0.5) < 1e-5) {
        return (t % 2 == 0) ? t : t + 1;
    }
    const float up = x + 0.5f;
    return static_cast<int>(up);
}

}  // namespace calfirst

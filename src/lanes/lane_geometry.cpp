#include <cmath>
#include <vector>

#include "lanes/lane_kernels.h"
#include "numeric/arithmetic.h"
#include "numeric/sliding_fit_kernels.h"

namespace calfirst {

bool MakeLaneFitGeometry(int window, LaneFitGeometry* g) {
    constexpr int first = 0;
    constexpr int last = kFrameLength - 1;
    const int h = TruncatedHalf(window);
    if (h < 1 || last - h <= first + h) return false;
    g->h = h;
    // The index sums do not depend on the samples, and summed in order they
    // are what every set's fit uses: the direct sums are formed only where
    // they are exact, and then equal them.
    const std::vector<float> zeros(kFrameLength, 0.0f);
    std::vector<float> SY(kFrameLength);
    std::vector<float> SIY(kFrameLength);
    FillWindowSumsInOrder(zeros.data(), first, last, h,
                          WindowSumArrays{g->SI, SY.data(), g->SII, SIY.data()});
    for (int k = first; k <= last; ++k) {
        const int N = (k + h < last ? k + h : last) - (k - h > first ? k - h : first) + 1;
        const float n = static_cast<float>(N);
        const float nSII = n * g->SII[k];
        const float SISI = g->SI[k] * g->SI[k];
        g->n[k] = n;
        g->D[k] = nSII - SISI;
        g->solvable[k] = std::fabs(static_cast<double>(g->D[k])) > 1e-10;
    }
    return true;
}

}  // namespace calfirst

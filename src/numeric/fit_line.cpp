#include <cmath>

#include "numeric/numeric.h"

namespace calfirst {

int FitLine(const float* values, int first, int last, ResidualKind kind, float* A, float* B,
            float* S) {
    const float n = static_cast<float>(last - first + 1);
    // Single-precision accumulators: the last bits of the line depend on it.
    float Si = 0.0f;
    float Sy = 0.0f;
    float Sii = 0.0f;
    float Siy = 0.0f;
    for (int i = first; i <= last; ++i) {
        const float fi = static_cast<float>(i);
        Si = Si + fi;
        Sy = Sy + values[i];
        Sii = Sii + IndexSquare(i);
        const float iy = fi * values[i];
        Siy = Siy + iy;
    }

    const float nSii = n * Sii;
    const float SiSi = Si * Si;
    const float D = nSii - SiSi;
    if (!(std::fabs(static_cast<double>(D)) > 1e-6)) {
        *A = 0.0f;
        *B = 0.0f;
        return -1;
    }

    const float nSiy = n * Siy;
    const float SiSy = Si * Sy;
    const float num = nSiy - SiSy;
    *B = num / D;
    const float BSi = *B * Si;
    const float numA = Sy - BSi;
    *A = numA / n;

    if (kind == kResidualRms) {
        float acc = 0.0f;
        for (int i = first; i <= last; ++i) {
            const float shifted = values[i] - *A;
            const float iB = static_cast<float>(i) * *B;
            const float r = shifted - iB;
            const double r2 = static_cast<double>(r) * static_cast<double>(r);
            acc = static_cast<float>(static_cast<double>(acc) + r2);
        }
        const float q = acc / n;
        *S = static_cast<float>(std::sqrt(static_cast<double>(q)));
    }
    return 1;
}

}  // namespace calfirst

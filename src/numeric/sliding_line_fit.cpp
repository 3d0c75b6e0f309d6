#include <algorithm>
#include <cmath>
#include <vector>

#include "numeric/numeric.h"

namespace calfirst {

namespace {

// Running sums of one window; every step rounds to float.
struct WindowSums {
    float SI = 0.0f;
    float SY = 0.0f;
    float SII = 0.0f;
    float SIY = 0.0f;

    void Add(const float* values, int j) {
        SI = SI + static_cast<float>(j);
        SY = SY + values[j];
        SII = SII + static_cast<float>(j * j);
        const float jy = static_cast<float>(j) * values[j];
        SIY = SIY + jy;
    }
};

struct SumArrays {
    explicit SumArrays(int size) : N(size, 0), SI(size, 0.0f), SY(size, 0.0f), SII(size, 0.0f),
                                   SIY(size, 0.0f) {}

    void Store(int k, const WindowSums& run, int n) {
        SI[k] = run.SI;
        SY[k] = run.SY;
        SII[k] = run.SII;
        SIY[k] = run.SIY;
        N[k] = n;
    }

    std::vector<int> N;
    std::vector<float> SI;
    std::vector<float> SY;
    std::vector<float> SII;
    std::vector<float> SIY;
};

int FitWholeRange(const float* values, int first, int last, float* A, float* B, float* S) {
    const int status = FitLine(values, first, last, kResidualNone, &A[first], &B[first], &S[first]);
    S[first] = static_cast<float>(status);
    for (int i = first + 1; i <= last; ++i) {
        A[i] = A[first];
        B[i] = B[first];
        S[i] = S[first];
    }
    return -1;
}

void FillEdgeAndInteriorSums(const float* values, int first, int last, int h, SumArrays* sums) {
    const int W = 2 * h + 1;

    WindowSums left;
    for (int j = first; j <= first + h - 1; ++j) left.Add(values, j);
    for (int j = first + h; j <= first + 2 * h - 1; ++j) {
        left.Add(values, j);
        sums->Store(j - h, left, j - first + 1);
    }

    const int c = first + h;
    const int in0 = first + 2 * h;
    sums->SI[c] = sums->SI[c - 1] + static_cast<float>(in0);
    sums->SY[c] = sums->SY[c - 1] + values[in0];
    sums->SII[c] = sums->SII[c - 1] + static_cast<float>(in0 * in0);
    const float in0y = static_cast<float>(in0) * values[in0];
    sums->SIY[c] = sums->SIY[c - 1] + in0y;
    sums->N[c] = W;

    for (int k = first + h + 1; k <= last - h; ++k) {
        const int out = k - h - 1;
        const int in = k + h;
        const float si = sums->SI[k - 1] - static_cast<float>(out);
        sums->SI[k] = si + static_cast<float>(in);
        const float sy = sums->SY[k - 1] - values[out];
        sums->SY[k] = sy + values[in];
        const float sii = sums->SII[k - 1] - static_cast<float>(out * out);
        sums->SII[k] = sii + static_cast<float>(in * in);
        const float outY = static_cast<float>(out) * values[out];
        const float inY = static_cast<float>(in) * values[in];
        const float siy = sums->SIY[k - 1] - outY;
        sums->SIY[k] = siy + inY;
        sums->N[k] = W;
    }

    WindowSums right;
    for (int j = last; j >= last - h + 1; --j) right.Add(values, j);
    for (int j = last - h; j >= last - 2 * h + 1; --j) {
        right.Add(values, j);
        sums->Store(j + h, right, last - j + 1);
    }
}

}  // namespace

int FitSlidingLines(const float* values, int first, int last, int window, float* A, float* B,
                    std::uint8_t* CalOk, float* S, int* VoidNum) {
    *VoidNum = 0;
    const int h = static_cast<int>(static_cast<double>(window) / 2.0);
    // A window below 2 has no half-width to slide with; it is refused like a
    // range too short for the sliding fit.
    if (h < 1 || last - h <= first + h) {
        return FitWholeRange(values, first, last, A, B, S);
    }

    SumArrays sums(last + 1);
    FillEdgeAndInteriorSums(values, first, last, h, &sums);

    for (int k = first; k <= last; ++k) {
        const float n = static_cast<float>(sums.N[k]);
        const float nSII = n * sums.SII[k];
        const float SISI = sums.SI[k] * sums.SI[k];
        const float D = nSII - SISI;
        if (!(std::fabs(static_cast<double>(D)) > 1e-10)) {
            A[k] = 0.0f;
            B[k] = 0.0f;
            CalOk[k] = 0;
            S[k] = 0.0f;
            *VoidNum += 1;
            continue;
        }
        const float nSIY = n * sums.SIY[k];
        const float SISY = sums.SI[k] * sums.SY[k];
        const float num = nSIY - SISY;
        B[k] = static_cast<float>(static_cast<double>(num) / static_cast<double>(D));
        const float BSI = B[k] * sums.SI[k];
        const float numA = sums.SY[k] - BSI;
        A[k] = static_cast<float>(static_cast<double>(numA) / static_cast<double>(n));
        CalOk[k] = 1;

        float acc = 0.0f;
        for (int j = std::max(first, k - h); j <= std::min(last, k + h); ++j) {
            const float shifted = values[j] - A[k];
            const float jB = static_cast<float>(j) * B[k];
            const float r = shifted - jB;
            const double r2 = static_cast<double>(r) * static_cast<double>(r);
            acc = static_cast<float>(static_cast<double>(acc) + r2);
        }
        S[k] = static_cast<float>(std::sqrt(static_cast<double>(acc) / static_cast<double>(n)));
    }
    return 1;
}

}  // namespace calfirst

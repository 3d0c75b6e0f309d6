#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "numeric/numeric.h"
#include "picker/front_end.h"

namespace calfirst {

int SpectralPeriod(const float* frame, int first, int last) {
    const int m = last - first;
    int k = 0;
    while (std::pow(2.0, k) < static_cast<double>(m)) ++k;
    const int N = 1 << k;
    // The range's own samples, zero-padded (or cut) to the transform length.
    std::vector<float> re(static_cast<std::size_t>(N), 0.0f);
    std::vector<float> im(static_cast<std::size_t>(N), 0.0f);
    const int count = std::min(m + 1, N);
    for (int i = 0; i < count; ++i) re[i] = frame[first + i];
    const int b = SpectralPeakBin(re.data(), im.data(), k);
    if (b < 1) return 0;
    // A bin counts cycles per N samples; the band needs samples per cycle.
    return RoundHalfEven(static_cast<float>(static_cast<double>(N) / static_cast<double>(b)));
}

int SpectralPeakBin(float* re, float* im, int k) {
    const int N = 1 << k;
    const double kPi = 3.14159265;
    for (int L = 0; L < k; ++L) {
        const int span = 1 << (k - L);
        const int half = span / 2;
        const double theta = kPi / static_cast<double>(half);
        const double cr = std::cos(theta);
        const double ci = -std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (int j = 0; j < half; ++j) {
            for (int i = j; i <= N - 1; i += span) {
                const int q = i + half;
                const float sr = re[i] + re[q];
                const float si = im[i] + im[q];
                const float dr = re[i] - re[q];
                const float di = im[i] - im[q];
                const double drD = static_cast<double>(dr);
                const double diD = static_cast<double>(di);
                re[q] = static_cast<float>(drD * wr - diD * wi);
                im[q] = static_cast<float>(drD * wi + diD * wr);
                re[i] = sr;
                im[i] = si;
            }
            const double nextWr = wr * cr - wi * ci;
            wi = wr * ci + wi * cr;
            wr = nextWr;
        }
    }

    int j = 1;
    for (int i = 1; i <= N - 1; ++i) {
        if (i < j) {
            std::swap(re[i - 1], re[j - 1]);
            std::swap(im[i - 1], im[j - 1]);
        }
        int g = N / 2;
        while (g < j) {
            j = j - g;
            g = g / 2;
        }
        j = j + g;
    }

    // Only bins 1..N/4 compete; a transform shorter than 4 has none.
    const int lastBin = N / 4;
    if (lastBin < 1) return 0;
    std::vector<float> mag(static_cast<std::size_t>(lastBin) + 1, 0.0f);
    for (int b = 1; b <= lastBin; ++b) {
        const double r = static_cast<double>(re[b]);
        const double q = static_cast<double>(im[b]);
        mag[b] = static_cast<float>(std::sqrt(r * r + q * q));
    }
    float magMax = 0.0f;
    int magMaxI = 1;
    float magMin = 0.0f;
    int magMinI = 1;
    MaxMinIndexed(mag.data(), 1, lastBin, &magMax, &magMaxI, &magMin, &magMinI);
    return magMaxI;
}

}  // namespace calfirst

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "numeric/numeric.h"
#include "picker/front_end.h"

namespace calfirst {

int SpectralPeriod(const float* frame, int first, int last, const KernelSet& set) {
    const int m = last - first;
    int k = 0;
    while ((1 << k) < m) ++k;
    const int N = 1 << k;
    // The range's own samples, zero-padded (or cut) to the transform length.
    std::vector<float> re(static_cast<std::size_t>(N), 0.0f);
    std::vector<float> im(static_cast<std::size_t>(N), 0.0f);
    const int count = std::min(m + 1, N);
    for (int i = 0; i < count; ++i) re[i] = frame[first + i];
    const int b = SpectralPeakBin(re.data(), im.data(), k, set);
    if (b < 1) return 0;
    // A bin counts cycles per N samples; the band needs samples per cycle.
    return RoundHalfEven(static_cast<float>(static_cast<double>(N) / static_cast<double>(b)));
}

namespace {

// cos and -sin of 3.14159265 / half for half = 2^0 .. 2^8, correctly
// rounded. Taken from a table rather than the maths library, whose last bits
// differ between platforms; a frame of 512 samples needs at most nine stages.
constexpr double kTwiddleCos[] = {
    -0x1p+0,
    0x1.ed609d1a62633p-30,
    0x1.6a09e66d67383p-1,
    0x1.d906bcf4a271cp-1,
    0x1.f6297cffd60bdp-1,
    0x1.fd88da3d2a806p-1,
    0x1.ff621e379ce54p-1,
    0x1.ffd886084e544p-1,
    0x1.fff62169b98e9p-1,
};
constexpr double kTwiddleMinusSin[] = {
    -0x1.ed609d1a62633p-29,
    -0x1p+0,
    -0x1.6a09e66280416p-1,
    -0x1.87de2a63cb4d3p-2,
    -0x1.8f8b83bf0ac9ep-3,
    -0x1.917a6bbaef411p-4,
    -0x1.91f65f092a5f6p-5,
    -0x1.92155f72817d9p-6,
    -0x1.921d1fc6371bep-7,
};

// The twiddles of every stage, 2^s butterflies apart at offset 2^s - 1, as
// the rotation of (1, 0) by the stage's angle gives them one after another
// in double precision. Formed once, by the compiler: a stage then needs no
// chain of rotations and its butterflies can run in any order.
struct TwiddleTable {
    double re[511];
    double im[511];
};

constexpr TwiddleTable MakeTwiddles() {
    TwiddleTable t{};
    for (int s = 0; s < 9; ++s) {
        const int half = 1 << s;
        const double cr = kTwiddleCos[s];
        const double ci = kTwiddleMinusSin[s];
        double wr = 1.0;
        double wi = 0.0;
        for (int j = 0; j < half; ++j) {
            t.re[half - 1 + j] = wr;
            t.im[half - 1 + j] = wi;
            const double nextWr = wr * cr - wi * ci;
            wi = wr * ci + wi * cr;
            wr = nextWr;
        }
    }
    return t;
}

constexpr TwiddleTable kTwiddles = MakeTwiddles();

}  // namespace

int SpectralPeakBin(float* re, float* im, int k, const KernelSet& set) {
    const int N = 1 << k;
    for (int L = 0; L < k; ++L) {
        const int span = 1 << (k - L);
        const int half = span / 2;
        const int twiddle = half - 1;
        // The butterflies of a stage touch pairs of their own; j runs over
        // neighbouring elements.
        for (int i0 = 0; i0 < N; i0 += span) {
            float* re0 = re + i0;
            float* im0 = im + i0;
            float* re1 = re0 + half;
            float* im1 = im0 + half;
            for (int j = 0; j < half; ++j) {
                const float sr = re0[j] + re1[j];
                const float si = im0[j] + im1[j];
                const float dr = re0[j] - re1[j];
                const float di = im0[j] - im1[j];
                const double drD = static_cast<double>(dr);
                const double diD = static_cast<double>(di);
                const double wr = kTwiddles.re[twiddle + j];
                const double wi = kTwiddles.im[twiddle + j];
                re1[j] = static_cast<float>(drD * wr - diD * wi);
                im1[j] = static_cast<float>(drD * wi + diD * wr);
                re0[j] = sr;
                im0[j] = si;
            }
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
    MaxMinIndexed(mag.data(), 1, lastBin, &magMax, &magMaxI, &magMin, &magMinI, set);
    return magMaxI;
}

}  // namespace calfirst

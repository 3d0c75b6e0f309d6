// Final adjustment of an accepted candidate's peak and onset.
#include <cmath>
#include <vector>

#include "reference_picker.h"

namespace calfirst_reference {

namespace {

double LineDistance(const float* frame, float a, float b, int j) {
    const float r = (frame[j] - a) - static_cast<float>(j) * b;
    return std::fabs(static_cast<double>(r));
}

}  // namespace

void SmoothedLineDeviation(const float* frame, float a, float b, float* out, int s, int e,
                           int* win) {
    auto dv = [&](int j) { return LineDistance(frame, a, b, j); };
    if (e - s > 5) {
        if (*win < 3) *win = 3;
        const int h = static_cast<int>(static_cast<double>(*win) / 2.0 + 0.5);
        const int n = 2 * h + 1;
        auto mean = [n](float sum) {
            return static_cast<float>(static_cast<double>(sum) / static_cast<double>(n));
        };

        float sum = static_cast<float>(h) * static_cast<float>(dv(s));
        for (int j = s; j <= s + h; ++j) sum = sum + static_cast<float>(dv(j));
        out[s] = mean(sum);
        for (int j = s + 1; j <= s + h; ++j) {
            sum = static_cast<float>(static_cast<double>(sum) + dv(j + h) - dv(s));
            out[j] = mean(sum);
        }
        for (int j = s + h + 1; j <= e - h; ++j) {
            sum = static_cast<float>(static_cast<double>(sum) - dv(j - h - 1) + dv(j + h));
            out[j] = mean(sum);
        }

        float back = static_cast<float>(h) * static_cast<float>(dv(e));
        for (int j = e; j >= e - h; --j) back = back + static_cast<float>(dv(j));
        out[e] = mean(back);
        for (int j = e - 1; j >= e - h + 1; --j) {
            back = static_cast<float>(static_cast<double>(back) + dv(j - h) - dv(e));
            out[j] = mean(back);
        }
        return;
    }
    for (int j = s; j <= e; ++j) out[j] = static_cast<float>(dv(j));
}

int NextLocalMaximum(const float* y, int e, int from) {
    int j = from + 1;
    if (j >= e) return kNoIndex;
    while (std::fabs(static_cast<double>(y[j] - y[j - 1])) <= 1e-5 && j != e) ++j;
    if (j >= e) return kNoIndex;
    if (y[j] - y[j - 1] > 0.0f) {
        int k = j + 1;
        while (!(y[k] - y[k - 1] < 0.0f) && k != e) ++k;
        return (k < e) ? k - 1 : kNoIndex;
    }
    int k = j + 1;
    while (!(y[k] - y[k - 1] > 0.0f) && k != e) ++k;
    if (k >= e) return kNoIndex;
    int m = k + 1;
    while (!(y[m] - y[m - 1] < 0.0f) && m != e) ++m;
    return (m < e) ? m - 1 : kNoIndex;
}

void CandidatePicker::RefineCandidate(const float* frame, int first, int last, int P, float a,
                                      float b, float w, int* onsetIndex, int* peakIndex) {
    const int onset = *onsetIndex;
    int peak = *peakIndex;
    int lo = peak;
    int hi = peak;

    const float base = static_cast<float>(onset) * b + a;
    const float dev = static_cast<float>(std::fabs(static_cast<double>(frame[peak] - base)));

    for (int j = peak - 1; j >= first; --j) {
        if (frame[peak] > frame[j]) {
            lo = j;
            break;
        }
    }
    for (int j = peak + 1; j <= last; ++j) {
        if (frame[peak] > frame[j]) {
            hi = j;
            break;
        }
    }
    if (peak > 0 && peak < last && frame[peak] < 0.0f && frame[peak - 1] > frame[peak] &&
        frame[peak + 1] > frame[peak]) {
        lo = peak;
        hi = peak;
    }
    peak = static_cast<int>(static_cast<double>(lo + hi) / 2.0);

    // An onset or end estimated beyond the frame is held at its edge.
    int s = onset;
    if (s < first) s = first;
    if (s > last) s = last;
    int e = static_cast<int>(static_cast<float>(onset) + w);
    if (e < lo) e = lo;
    if (e < hi) e = hi;
    if (e > last) e = last;
    if (e < s) e = s;

    std::vector<float> d(e + 1, 0.0f);
    int tmpPNum_Smooth = static_cast<int>(static_cast<double>(P) / 10.0);
    if (tmpPNum_Smooth < 3) tmpPNum_Smooth = 3;
    SmoothedLineDeviation(frame, a, b, d.data(), s, e, &tmpPNum_Smooth);

    const int r = NextLocalMaximum(d.data(), e, hi);
    if (r != kNoIndex && static_cast<double>(d[r]) > static_cast<double>(dev) * 0.5) {
        peak = r;
        lo = r - 1;
    }
    const int newOnset = FindHalfWaveStart(d.data(), P, 0.0f, 0.0f, s, lo);

    *peakIndex = peak;
    *onsetIndex = newOnset;
}

}  // namespace calfirst_reference

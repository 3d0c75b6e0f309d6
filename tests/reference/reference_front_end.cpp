// Period estimation, fit-error ratio curves and candidate search.
#include <cmath>
#include <vector>

#include "reference_picker.h"

namespace calfirst_reference {

float EstimatePeriodFromHalfWaves(const float* frame, int first, int last, int c, float e,
                                  int wFirst, int wLast, float wIn, float amplitudeFraction,
                                  int n, float wNb) {
    const int capacity = (last - first > kFrameLength) ? last - first : kFrameLength;
    std::vector<float> NP(capacity, 0.0f);
    std::vector<float> NP_AbsMax(capacity, 0.0f);
    std::vector<int> NP_AbsMaxI(capacity, 0);
    int NP_Num = 0;
    int AllAbsMaxI_NP = 0;
    const float M = FindZeroPoints(frame, first, last, &NP_Num, &AllAbsMaxI_NP, NP.data(),
                                   NP_AbsMax.data(), NP_AbsMaxI.data());
    if (NP_Num <= 2) return (NP_Num == 2) ? -2.0f : -1.0f;

    const float h = amplitudeFraction * M;
    const float lo = static_cast<float>(static_cast<double>(c) / static_cast<double>(e) / 2.0);
    const float hi = static_cast<float>(static_cast<double>(static_cast<float>(c) * e) / 2.0);

    int kLo = AllAbsMaxI_NP - n;
    if (kLo < 0) kLo = 0;
    int kHi = AllAbsMaxI_NP + n;
    if (kHi > NP_Num - 1) kHi = NP_Num - 1;

    float sum = 0.0f;
    float wsum = 0.0f;
    for (int k = 1; k <= NP_Num - 1; ++k) {
        const float d = NP[k] - NP[k - 1];
        float w = 0.0f;
        if (lo <= d && d <= hi && NP_AbsMax[k] >= h) {
            w = 1.0f;
            if (wFirst <= NP_AbsMaxI[k] && NP_AbsMaxI[k] <= wLast) {
                w = w * wIn;
                if (kLo <= k && k <= kHi) w = w * wNb;
            }
        }
        sum = w * d + sum;
        wsum = wsum + w;
    }
    if (wsum > 0.0f) {
        return 2.0f * static_cast<float>(static_cast<double>(sum) / static_cast<double>(wsum));
    }
    return -3.0f;
}

int SpectralPeakBin(float* re, float* im, int k) {
    const double kPi = 3.14159265;
    const int N = 1 << k;
    for (int L = 0; L <= k - 1; ++L) {
        const int span = 1 << (k - L);
        const int half = span / 2;
        const double theta = kPi / static_cast<double>(half);
        const double cr = std::cos(theta);
        const double ci = -std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (int j = 0; j <= half - 1; ++j) {
            for (int i = j; i <= N - 1; i += span) {
                const int q = i + half;
                const float sr = re[i] + re[q];
                const float si = im[i] + im[q];
                const float dr = re[i] - re[q];
                const float di = im[i] - im[q];
                re[q] = static_cast<float>(static_cast<double>(dr) * wr -
                                           static_cast<double>(di) * wi);
                im[q] = static_cast<float>(static_cast<double>(dr) * wi +
                                           static_cast<double>(di) * wr);
                re[i] = sr;
                im[i] = si;
            }
            const double nwr = wr * cr - wi * ci;
            const double nwi = wr * ci + wi * cr;
            wr = nwr;
            wi = nwi;
        }
    }

    int j = 1;
    for (int i = 1; i <= N - 1; ++i) {
        if (i < j) {
            const float tr = re[i - 1];
            re[i - 1] = re[j - 1];
            re[j - 1] = tr;
            const float ti = im[i - 1];
            im[i - 1] = im[j - 1];
            im[j - 1] = ti;
        }
        int g = N / 2;
        while (g >= 1 && g < j) {
            j = j - g;
            g = g / 2;
        }
        j = j + g;
    }

    std::vector<float> mag(N, 0.0f);
    for (int b = 1; b <= N - 1; ++b) {
        const double r = static_cast<double>(re[b]);
        const double m = static_cast<double>(im[b]);
        mag[b] = static_cast<float>(std::sqrt(r * r + m * m));
    }
    float mx = 0.0f;
    float mn = 0.0f;
    int mxi = 1;
    int mni = 1;
    MaxMinIndexed(mag.data(), 1, N / 4, &mx, &mxi, &mn, &mni);
    return mxi;
}

void CandidatePicker::EstimatePeriod(const float* frame, int first, int last, int c,
                                     float trendFactor, float e, int* out) {
    float v = 0.0f;
    {
        std::vector<float> twiceDetrended(last + 1, 0.0f);
        std::vector<float> slowTrend(last + 1, 0.0f);
        int tmpStep = RoundHalfEven(static_cast<float>(c) / 4.0f);
        EstimateTrend(frame, first, last, c, trendFactor, kTrendFitEnvelope, &tmpStep,
                      slowTrend.data());
        for (int i = first; i <= last; ++i) twiceDetrended[i] = frame[i] - slowTrend[i];
        v = EstimatePeriodFromHalfWaves(twiceDetrended.data(), first, last, c, e, first, last,
                                        1.0f, 0.3333f, 3, 1.0f);
    }

    int r = static_cast<int>(v + 0.5f);
    if (r < 0) {
        const int m = last - first;
        int k = 0;
        while (std::pow(2.0, k) < static_cast<double>(m)) ++k;
        const int N = 1 << k;
        const int size = (N > m + 1) ? N : m + 1;
        std::vector<float> re(size, 0.0f);
        std::vector<float> im(size, 0.0f);
        for (int i = 0; i <= m; ++i) {
            re[i] = frame[i];
            im[i] = 0.0f;
        }
        const int b = SpectralPeakBin(re.data(), im.data(), k);
        // The bin is a frequency: N / b samples per period.
        r = RoundHalfEven(static_cast<float>(static_cast<double>(N) / static_cast<double>(b)));
    }

    if (static_cast<double>(r) >= static_cast<double>(c) / static_cast<double>(e) &&
        static_cast<float>(c) * e >= static_cast<float>(r)) {
        *out = r;
    } else {
        *out = c;
    }
}

void WindowedRatio(const float* values, int first, int last, int seg, float* out) {
    const int h = static_cast<int>(static_cast<double>(seg) / 2.0);
    const int span = 2 * h + 1;
    float tmpSMax = 0.0f;
    float tmpSMin = 0.0f;
    MaxMinValues(values, first, last, &tmpSMax, &tmpSMin);
    if (std::fabs(static_cast<double>(tmpSMax)) <= 1e-5) {
        for (int i = first; i <= last; ++i) out[i] = 0.0f;
        return;
    }
    if (static_cast<double>(tmpSMax) * 0.01 > static_cast<double>(tmpSMin)) {
        tmpSMin = static_cast<float>(static_cast<double>(tmpSMax) * 0.01);
    }
    for (int i = first + span; i <= last - span; ++i) {
        const float den = (values[i - h] >= tmpSMin) ? values[i - h] : tmpSMin;
        out[i] = static_cast<float>(static_cast<double>(values[i + h]) / static_cast<double>(den));
    }
    for (int i = first; i <= first + span - 1; ++i) out[i] = out[first + span];
    for (int i = last - span + 1; i <= last; ++i) out[i] = out[last - span];
}

void CandidatePicker::ComputeErrorRatio(const float* frame, int first, int last, int period,
                                        float segmentFactor, float* fitIntercept,
                                        float* fitSlope, std::uint8_t* CalOk, float* fitError) {
    const int seg = static_cast<int>(static_cast<float>(period) * segmentFactor + 0.5f);
    int voidNum = 0;
    const int status =
        FitSlidingLines(frame, first, last, seg, fitIntercept, fitSlope, CalOk, fitError, &voidNum);
    if (status == 1) WindowedRatio(fitError, first, last, seg, errorRatio);
    errorRatioStep[first] = 0.0f;
    for (int i = first + 1; i <= last; ++i) errorRatioStep[i] = errorRatio[i] - errorRatio[i - 1];
}

void FindFlatRoof(const float* values, int first, int last, float level, int pos, int* bin,
                  int* end) {
    *bin = first;
    if (first < pos) {
        for (int i = pos - 1; i >= first; --i) {
            if (static_cast<double>(level) > std::fabs(static_cast<double>(values[i]))) {
                *bin = i + 1;
                break;
            }
        }
    }
    *end = last;
    if (pos < last) {
        for (int i = pos + 1; i <= last; ++i) {
            if (static_cast<double>(level) > std::fabs(static_cast<double>(values[i]))) {
                *end = i - 1;
                break;
            }
        }
    }
}

bool FindMaxForth(const float* values, int start, int end, float trough, float minPeak,
                  float* pv, int* pp) {
    int s = end - 1;
    if (s < start) s = start;
    bool found = false;
    for (int i = s; i >= start; --i) {
        if (trough > values[i]) {
            s = i;
            found = true;
            break;
        }
    }
    if (!found) return false;
    float best = 0.0f;
    int bestIndex = 0;
    for (int i = s; i >= start; --i) {
        if (values[i] > best) {
            best = values[i];
            bestIndex = i;
        }
    }
    *pv = best;
    *pp = bestIndex;
    return best > minPeak;
}

bool FindMaxBack(const float* values, int start, int end, float trough, float minPeak,
                 float* pv, int* pp) {
    int s = start + 1;
    if (s > end) s = end;
    bool found = false;
    for (int i = s; i <= end; ++i) {
        if (trough > values[i]) {
            s = i;
            found = true;
            break;
        }
    }
    if (!found) return false;
    float best = 0.0f;
    int bestIndex = 0;
    for (int i = s; i <= end; ++i) {
        if (values[i] > best) {
            best = values[i];
            bestIndex = i;
        }
    }
    *pv = best;
    *pp = bestIndex;
    return best > minPeak;
}

int LocateT0(const float* ratio, int first, int last, int P) {
    int e = static_cast<int>(static_cast<double>(first) + static_cast<double>(P) * 2.5);
    if (e > last) e = last;
    float mv = 0.0f;
    int mp = first;
    float mn = 0.0f;
    int mni = first;
    MaxMinIndexed(ratio, first, e, &mv, &mp, &mn, &mni);
    if (static_cast<double>(mp - first) <= static_cast<double>(P) * 0.5 + 1.0) {
        int bin = 0;
        int end = 0;
        FindFlatRoof(ratio, first, last, mv, mp, &bin, &end);
        if (mv >= 1.5f) return end;
        return static_cast<int>(static_cast<double>(first) + static_cast<double>(P) * 0.5 + 0.5);
    }
    return mp;
}

namespace {

int ArgMin(const float* values, int a, int b) {
    float mx = 0.0f;
    float mn = 0.0f;
    int mxi = a;
    int mni = a;
    MaxMinIndexed(values, a, b, &mx, &mxi, &mn, &mni);
    return mni;
}

}  // namespace

void CandidatePicker::FindCandidates(const float* ratio, const float* ratioStep, int first,
                                     int last, int P, float F, int* count, int* TI_S1R,
                                     int* TI_Dif) {
    auto record = [&](int a, int b) {
        TI_S1R[*count] = a;
        TI_Dif[*count] = b;
        *count += 1;
    };
    const float PF = static_cast<float>(P) * F;

    *count = 0;
    float tmpMaxAll = 0.0f;
    int tmpMaxAllI = first;
    float mn = 0.0f;
    int mni = first;
    MaxMinIndexed(ratio, first, last, &tmpMaxAll, &tmpMaxAllI, &mn, &mni);

    if (static_cast<float>(tmpMaxAllI - first) < PF + 2.0f) {
        int bin = 0;
        int end = 0;
        FindFlatRoof(ratio, first, last, tmpMaxAll, tmpMaxAllI, &bin, &end);
        tmpMaxAllI = end;
        if (tmpMaxAll >= 5.0f) {
            record(end, end);
        } else if (tmpMaxAll >= 2.0f) {
            const int tmpT0 = LocateT0(ratio, first, last, P);
            record(tmpT0, tmpT0);
        }
    } else {
        int e = static_cast<int>(static_cast<double>(static_cast<float>(tmpMaxAllI) + PF) +
                                 static_cast<double>(P) * 0.5);
        if (e > last) e = last;
        record(tmpMaxAllI, ArgMin(ratioStep, tmpMaxAllI, e));
    }

    // In front of the main peak.
    {
        int e = static_cast<int>(static_cast<double>(tmpMaxAllI) - static_cast<double>(P) * 0.5 +
                                 0.5);
        if (static_cast<float>(e - first) > PF) {
            float tmpMaxForth = 0.0f;
            int tmpMaxForthI = 0;
            if (FindMaxForth(ratio, first, e, 1.2f, 4.0f, &tmpMaxForth, &tmpMaxForthI)) {
                int bin = 0;
                int end = 0;
                FindFlatRoof(ratio, first, last, tmpMaxForth, tmpMaxForthI, &bin, &end);
                tmpMaxForthI = end;
                if (static_cast<double>(tmpMaxForthI - first) <
                    static_cast<double>(P) * 2.0 + 2.0) {
                    if (tmpMaxForth >= 5.0f) {
                        record(end, end);
                    } else if (tmpMaxForth >= 2.0f) {
                        const int tmpT0 = LocateT0(ratio, first, last, P);
                        record(tmpT0, tmpT0);
                    }
                } else {
                    int e2 = static_cast<int>(static_cast<float>(tmpMaxForthI) + PF + 0.5f);
                    if (e2 > last) e2 = last;
                    if (e2 < tmpMaxAllI) record(tmpMaxForthI, ArgMin(ratioStep, tmpMaxForthI, e2));
                }
            }
        }
    }

    // Behind the main peak.
    {
        const int s = static_cast<int>(static_cast<double>(tmpMaxAllI) +
                                       static_cast<double>(P) * 0.5 + 0.5);
        if (static_cast<float>(last - s) > PF) {
            float tmpMaxBack = 0.0f;
            int tmpMaxBackI = 0;
            if (FindMaxBack(ratio, s, last, 1.2f, 4.0f, &tmpMaxBack, &tmpMaxBackI)) {
                const int e = static_cast<int>(static_cast<float>(tmpMaxBackI) + PF + 0.5f);
                if (e < last) record(tmpMaxBackI, ArgMin(ratioStep, tmpMaxBackI, e));
            }
        }
    }
}

}  // namespace calfirst_reference

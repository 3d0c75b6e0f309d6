#include <cmath>

#include "numeric/numeric.h"
#include "picker/front_end.h"

namespace calfirst {

namespace {

// Index of the steepest fall of the ratio curve in [a, b].
int SteepestFall(const KernelSet& set, const float* errorRatioStep, int a, int b) {
    float maxV = 0.0f;
    int maxI = a;
    float minV = 0.0f;
    int minI = a;
    MaxMinIndexed(errorRatioStep, a, b, &maxV, &maxI, &minV, &minI, set);
    return minI;
}

void Record(int a, int b, int* count, int* TI_S1R, int* TI_Dif) {
    TI_S1R[*count] = a;
    TI_Dif[*count] = b;
    *count += 1;
}

// A peak near the start of the range: a strong one at the end of its flat
// roof, a weaker one where LocateT0 places it, one below 2.0 not at all.
void RecordNearStart(const KernelSet& set, const float* errorRatio, int first, int last, int P,
                     float peak, int roofEnd, int* count, int* TI_S1R, int* TI_Dif) {
    if (peak >= 5.0f) {
        Record(roofEnd, roofEnd, count, TI_S1R, TI_Dif);
    } else if (peak >= 2.0f) {
        const int tmpT0 = LocateT0(errorRatio, first, last, P, set);
        Record(tmpT0, tmpT0, count, TI_S1R, TI_Dif);
    }
}

}  // namespace

void FindCandidates(const float* errorRatio, const float* errorRatioStep, int first, int last,
                    int P, float F, int* count, int* TI_S1R, int* TI_Dif,
                    const KernelSet& set) {
    *count = 0;
    const float PF = static_cast<float>(P) * F;
    const double halfP = static_cast<double>(P) * 0.5;

    float tmpMaxAll = 0.0f;
    int tmpMaxAllI = first;
    float minV = 0.0f;
    int minI = first;
    MaxMinIndexed(errorRatio, first, last, &tmpMaxAll, &tmpMaxAllI, &minV, &minI, set);

    int roofBin = first;
    int roofEnd = last;
    const float nearStartLimit = PF + 2.0f;
    if (static_cast<float>(tmpMaxAllI - first) < nearStartLimit) {
        FindFlatRoof(errorRatio, first, last, tmpMaxAll, tmpMaxAllI, &roofBin, &roofEnd);
        tmpMaxAllI = roofEnd;
        RecordNearStart(set, errorRatio, first, last, P, tmpMaxAll, roofEnd, count, TI_S1R,
                        TI_Dif);
    } else {
        const float reach = static_cast<float>(tmpMaxAllI) + PF;
        int e = static_cast<int>(static_cast<double>(reach) + halfP);
        if (e > last) e = last;
        Record(tmpMaxAllI, SteepestFall(set, errorRatioStep, tmpMaxAllI, e), count, TI_S1R,
               TI_Dif);
    }

    // In front of the main peak.
    const int frontEnd = static_cast<int>(static_cast<double>(tmpMaxAllI) - halfP + 0.5);
    float tmpMaxForth = 0.0f;
    int tmpMaxForthI = first;
    if (static_cast<float>(frontEnd - first) > PF &&
        FindMaxForth(errorRatio, first, frontEnd, 1.2f, 4.0f, &tmpMaxForth, &tmpMaxForthI)) {
        FindFlatRoof(errorRatio, first, last, tmpMaxForth, tmpMaxForthI, &roofBin, &roofEnd);
        tmpMaxForthI = roofEnd;
        if (static_cast<double>(tmpMaxForthI - first) < static_cast<double>(P) * 2.0 + 2.0) {
            RecordNearStart(set, errorRatio, first, last, P, tmpMaxForth, roofEnd, count,
                            TI_S1R, TI_Dif);
        } else {
            const float reach = static_cast<float>(tmpMaxForthI) + PF + 0.5f;
            int e = static_cast<int>(reach);
            if (e > last) e = last;
            if (e < tmpMaxAllI) {
                Record(tmpMaxForthI, SteepestFall(set, errorRatioStep, tmpMaxForthI, e), count,
                       TI_S1R, TI_Dif);
            }
        }
    }

    // Behind the main peak.
    const int backStart = static_cast<int>(static_cast<double>(tmpMaxAllI) + halfP + 0.5);
    float tmpMaxBack = 0.0f;
    int tmpMaxBackI = backStart;
    if (static_cast<float>(last - backStart) > PF &&
        FindMaxBack(errorRatio, backStart, last, 1.2f, 4.0f, &tmpMaxBack, &tmpMaxBackI)) {
        const float reach = static_cast<float>(tmpMaxBackI) + PF + 0.5f;
        const int e = static_cast<int>(reach);
        if (e < last) {
            Record(tmpMaxBackI, SteepestFall(set, errorRatioStep, tmpMaxBackI, e), count, TI_S1R,
                   TI_Dif);
        }
    }
}

void FindFlatRoof(const float* values, int first, int last, float level, int pos, int* bin,
                  int* end) {
    const double levelD = static_cast<double>(level);
    *bin = first;
    if (first < pos) {
        for (int i = pos - 1; i >= first; --i) {
            if (levelD > std::fabs(static_cast<double>(values[i]))) {
                *bin = i + 1;
                break;
            }
        }
    }
    *end = last;
    if (pos < last) {
        for (int i = pos + 1; i <= last; ++i) {
            if (levelD > std::fabs(static_cast<double>(values[i]))) {
                *end = i - 1;
                break;
            }
        }
    }
}

bool FindMaxForth(const float* values, int start, int end, float trough, float minPeak, float* pv,
                  int* pp) {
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
    // Walking down with a strict test keeps the highest index among equals.
    *pv = 0.0f;
    for (int i = s; i >= start; --i) {
        if (values[i] > *pv) {
            *pv = values[i];
            *pp = i;
        }
    }
    return *pv > minPeak;
}

bool FindMaxBack(const float* values, int start, int end, float trough, float minPeak, float* pv,
                 int* pp) {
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
    *pv = 0.0f;
    for (int i = s; i <= end; ++i) {
        if (values[i] > *pv) {
            *pv = values[i];
            *pp = i;
        }
    }
    return *pv > minPeak;
}

int LocateT0(const float* ratio, int first, int last, int P, const KernelSet& set) {
    int e = static_cast<int>(static_cast<double>(first) + static_cast<double>(P) * 2.5);
    if (e > last) e = last;
    float mv = 0.0f;
    int mp = first;
    float minV = 0.0f;
    int minI = first;
    MaxMinIndexed(ratio, first, e, &mv, &mp, &minV, &minI, set);
    if (static_cast<double>(mp - first) > static_cast<double>(P) * 0.5 + 1.0) return mp;
    if (mv >= 1.5f) {
        int bin = first;
        int end = last;
        FindFlatRoof(ratio, first, last, mv, mp, &bin, &end);
        return end;
    }
    return static_cast<int>(static_cast<double>(first) + static_cast<double>(P) * 0.5 + 0.5);
}

}  // namespace calfirst

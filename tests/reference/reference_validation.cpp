// Candidate validation: ratio gate, baseline, zero points, zero-point table,
// feature choice and the flank-line half-wave start.
#include <cmath>
#include <vector>

#include "reference_picker.h"

namespace calfirst_reference {

bool ZeroPointMissing(float z) {
    return std::fabs(static_cast<double>(z + 999.0f)) < 0.001;
}

bool ZeroPointPresent(float z) {
    return std::fabs(static_cast<double>(z + 999.0f)) > 0.001;
}

bool CheckRatioGate(float errorRange, float ratioPeak) {
    const double range = static_cast<double>(errorRange);
    const double ratio = static_cast<double>(ratioPeak);
    if (range > 2.1 && ratio > 2.5) return true;
    if (range > 2.2 && ratioPeak > 2.0f) return true;
    if (range > 2.3 && ratio > 1.8) return true;
    if (range > 2.4 && ratio > 1.75) return true;
    if (range > 2.5 && ratio > 1.7) return true;
    if (range > 2.6 && ratio > 1.65) return true;
    if (range > 2.7 && ratio > 1.6) return true;
    if (range > 2.8 && ratio > 1.55) return true;
    if (errorRange > 3.0f && ratio > 1.5) return true;
    if (errorRange > 4.0f && ratio > 1.45) return true;
    if (errorRange > 6.0f && ratio > 1.4) return true;
    if (errorRange > 8.0f && ratio > 1.35) return true;
    if (errorRange > 10.0f && ratio > 1.3) return true;
    if (errorRange > 15.0f && ratio > 1.25) return true;
    if (errorRange > 20.0f && ratio > 1.2) return true;
    return false;
}

void SortRowsByColumn(float (*table)[8], int key, int rows, int columns) {
    auto swapRows = [&](int a, int b) {
        for (int c = 0; c < columns; ++c) {
            const float t = table[a][c];
            table[a][c] = table[b][c];
            table[b][c] = t;
        }
    };
    int lo = 0;
    int hi = rows - 1;
    while (lo < hi) {
        int lastSwap = 0;
        for (int i = lo; i <= hi - 1; ++i) {
            if (table[i][key] > table[i + 1][key]) {
                swapRows(i, i + 1);
                lastSwap = i;
            }
        }
        hi = lastSwap;
        lastSwap = 0;
        for (int i = hi; i >= lo + 1; --i) {
            if (table[i - 1][key] > table[i][key]) {
                swapRows(i - 1, i);
                lastSwap = i;
            }
        }
        lo = lastSwap;
    }
}

void CandidatePicker::FitBaseline(const float* frame, int lo, int hi, const float* fitIntercept,
                                  const float* fitSlope, const float* fitError, int P,
                                  float* tmpA, float* tmpB, float* tmpS) {
    int w = static_cast<int>(static_cast<float>(P) * 1.5f);
    if (P % 2 != 0 && w % 2 != 0) w += 1;
    if (w < 7) w = 7;

    if (hi - lo + 1 <= w) {
        FitLine(frame, lo, hi, kResidualRms, tmpA, tmpB, tmpS);
        return;
    }

    const int e = hi - w;
    const int n = e - lo + 1;
    int starts = 0;
    float step = 1.0f;
    if (n <= 8) {
        starts = n;
    } else {
        starts = 8;
        step = static_cast<float>(static_cast<double>(n) / 8.0);
    }

    float table[9][8] = {};
    int m = 0;
    for (int k = 0; k < starts; ++k) {
        const int s = (n <= 8) ? lo + k
                               : static_cast<int>(static_cast<float>(lo) +
                                                  static_cast<float>(k) * step + 0.5f);
        if (s > e) break;
        const int c = RoundHalfEven(
            static_cast<float>(static_cast<double>(s) + static_cast<double>(w) / 2.0));
        table[k][0] = static_cast<float>(s);
        table[k][1] = fitError[c];
        table[k][2] = static_cast<float>(std::fabs(static_cast<double>(fitSlope[c])));
        table[k][3] = fitIntercept[c];
        table[k][4] = fitSlope[c];
        m = k + 1;
    }

    SortRowsByColumn(table, 1, m, 8);
    for (int j = 0; j < m; ++j) table[j][5] = static_cast<float>(j);
    SortRowsByColumn(table, 2, m, 8);
    for (int j = 0; j < m; ++j) table[j][6] = static_cast<float>(j);

    float best = 1e20f;
    int chosen = 0;
    for (int j = 0; j < m; ++j) {
        table[j][7] = table[j][5] + table[j][6];
        if (table[j][7] < best) {
            best = table[j][7];
            chosen = j;
        }
    }
    *tmpA = table[chosen][3];
    *tmpB = table[chosen][4];
    *tmpS = table[chosen][1];
}

void ComputeMovingAverage(const float* src, float* dst, int first, int last, int length) {
    if (length < 3) length = 3;
    const int h = static_cast<int>(static_cast<double>(length) / 2.0);
    const int n = 2 * h + 1;
    auto mean = [n](float sum) {
        return static_cast<float>(static_cast<double>(sum) / static_cast<double>(n));
    };

    float sum = static_cast<float>(h) * src[first];
    for (int j = first; j <= first + h; ++j) sum = sum + src[j];
    dst[first] = mean(sum);
    for (int i = first + 1; i <= first + h; ++i) {
        sum = (sum + src[i + h]) - src[first];
        dst[i] = mean(sum);
    }
    for (int i = first + h + 1; i <= last - h; ++i) {
        sum = (sum - src[i - h - 1]) + src[i + h];
        dst[i] = mean(sum);
    }

    float back = static_cast<float>(h) * src[last];
    for (int j = last; j >= last - h; --j) back = back + src[j];
    dst[last] = mean(back);
    for (int i = last - 1; i >= last - h + 1; --i) {
        back = (back + src[i - h]) - src[last];
        dst[i] = mean(back);
    }
}

void NextZeroPoint(const float* curve, int lo, int hi, int s, float A, float B, int direction,
                   float* z, float* peakMagnitude, int* peakIndex) {
    *z = static_cast<float>(kNoIndex);
    const float d0 = (curve[s] - A) - static_cast<float>(s) * B;
    if (std::fabs(static_cast<double>(d0)) < 1e-5) {
        *z = static_cast<float>(s);
        *peakMagnitude = 0.0f;
        *peakIndex = s;
        return;
    }
    *peakMagnitude = static_cast<float>(std::fabs(static_cast<double>(d0)));
    *peakIndex = s;
    if (direction < 0) {
        for (int i = s - 1; i >= lo; --i) {
            const float di = (curve[i] - A) - static_cast<float>(i) * B;
            if (d0 * di <= 0.0f) {
                const float dn = (curve[i + 1] - static_cast<float>(i + 1) * B) - A;
                const float den = di - dn;
                // Both deviations on the line: the crossing is i, not 0/0.
                *z = den == 0.0f ? static_cast<float>(i)
                                 : static_cast<float>(static_cast<double>(i) +
                                                      static_cast<double>(di) /
                                                          static_cast<double>(den));
                return;
            }
            if (std::fabs(static_cast<double>(di)) > static_cast<double>(*peakMagnitude)) {
                *peakMagnitude = static_cast<float>(std::fabs(static_cast<double>(di)));
                *peakIndex = i;
            }
        }
    } else {
        for (int i = s + 1; i <= hi; ++i) {
            const float di = (curve[i] - A) - static_cast<float>(i) * B;
            if (d0 * di <= 0.0f) {
                const float dp = (curve[i - 1] - static_cast<float>(i - 1) * B) - A;
                const float den = di - dp;
                *z = den == 0.0f ? static_cast<float>(i)
                                 : static_cast<float>(static_cast<double>(i) -
                                                      static_cast<double>(di) /
                                                          static_cast<double>(den));
                return;
            }
            if (std::fabs(static_cast<double>(di)) > static_cast<double>(*peakMagnitude)) {
                *peakMagnitude = static_cast<float>(std::fabs(static_cast<double>(di)));
                *peakIndex = i;
            }
        }
    }
}

void CandidatePicker::LocateCandidateZeroPoints(const float* frame, int first, int last, int P,
                                                float f, int pos, float tmpA, float tmpB,
                                                float* F2NP, int* FMaxI, float* FNP,
                                                int* MMaxI, float* BNP, int* BMaxI,
                                                float* B2NP) {
    std::vector<float> sm(last + 1, 0.0f);
    const int length = static_cast<int>(static_cast<float>(P / 10) + 0.5f);
    ComputeMovingAverage(frame, sm.data(), first, last, length);
    auto d = [&](int i) { return (sm[i] - tmpA) - static_cast<float>(i) * tmpB; };
    const float R = static_cast<float>(P) * f;
    const float noIndex = static_cast<float>(kNoIndex);

    if (std::fabs(static_cast<double>(d(pos))) > 1e-5) {
        float FNPMax = 0.0f, F2NPMax = 0.0f, BNPMax = 0.0f, B2NPMax = 0.0f;
        int FNPMaxI = 0, F2NPMaxI = 0, BNPMaxI = 0, B2NPMaxI = 0;

        int lo = static_cast<int>(static_cast<float>(pos) - R);
        if (lo < first) lo = first;
        NextZeroPoint(sm.data(), lo, last, pos, tmpA, tmpB, -1, FNP, &FNPMax, &FNPMaxI);

        if (*FNP >= static_cast<float>(first) && *FNP < static_cast<float>(pos)) {
            const int s2 = static_cast<int>(*FNP - 2.0f);
            if (s2 < first) {
                *F2NP = noIndex;
            } else {
                int lo2 = static_cast<int>(static_cast<float>(s2) - R);
                if (lo2 < first) lo2 = first;
                NextZeroPoint(sm.data(), lo2, last, s2, tmpA, tmpB, -1, F2NP, &F2NPMax,
                              &F2NPMaxI);
            }
        } else {
            *F2NP = noIndex;
        }

        int hi = static_cast<int>(static_cast<float>(pos) + R);
        if (hi > last) hi = last;
        NextZeroPoint(sm.data(), first, hi, pos, tmpA, tmpB, 1, BNP, &BNPMax, &BNPMaxI);

        if (*BNP > static_cast<float>(pos) && *BNP <= static_cast<float>(last)) {
            const int s3 = static_cast<int>(*BNP + 2.0f);
            if (s3 > last) {
                *B2NP = noIndex;
            } else {
                int hi3 = static_cast<int>(static_cast<float>(s3) + R);
                if (hi3 > last) hi3 = last;
                NextZeroPoint(sm.data(), first, hi3, s3, tmpA, tmpB, 1, B2NP, &B2NPMax,
                              &B2NPMaxI);
            }
        } else {
            *B2NP = noIndex;
        }

        if (ZeroPointPresent(*FNP) && ZeroPointPresent(*BNP)) {
            *MMaxI = (FNPMax > BNPMax) ? FNPMaxI : BNPMaxI;
        }
        if (ZeroPointPresent(*F2NP) && ZeroPointPresent(*FNP)) *FMaxI = F2NPMaxI;
        if (ZeroPointPresent(*B2NP) && ZeroPointPresent(*BNP)) *BMaxI = B2NPMaxI;
        return;
    }

    *FNP = static_cast<float>(pos);
    *BNP = static_cast<float>(pos);
    *MMaxI = pos;

    int s = pos - 1;
    while (s > first && std::fabs(static_cast<double>(d(s))) <= 1e-5) s = s - 1;

    int lo = static_cast<int>(static_cast<float>(s) - R + 0.5f);
    if (lo < first) lo = first;
    if (s >= first && s <= last) {
        float F2NPMax = 0.0f;
        int F2NPMaxI = 0;
        NextZeroPoint(sm.data(), lo, last, s, tmpA, tmpB, -1, F2NP, &F2NPMax, &F2NPMaxI);
        if (ZeroPointPresent(*F2NP)) *FMaxI = F2NPMaxI;
    } else {
        *F2NP = noIndex;
    }

    int hi = static_cast<int>(static_cast<float>(s) + R + 0.5f);
    if (hi > last) hi = last;

    s = pos + 1;
    while (s < last && std::fabs(static_cast<double>(d(s))) <= 1e-5) s = s + 1;

    if (s >= first && s <= last) {
        float B2NPMax = 0.0f;
        int B2NPMaxI = 0;
        NextZeroPoint(sm.data(), first, hi, s, tmpA, tmpB, 1, B2NP, &B2NPMax, &B2NPMaxI);
        if (ZeroPointPresent(*B2NP)) *BMaxI = B2NPMaxI;
    } else {
        *B2NP = noIndex;
    }
}

int FindPeakBefore(const float* frame, int first, int P, float A, float B, int s) {
    int b = static_cast<int>(static_cast<double>(s) - 0.5 * static_cast<double>(P) + 0.5);
    if (b < first) b = first;
    float maxDeviation = 0.0f;
    int maxIndex = b;
    MaxLineDeviation(frame, b, s, A, B, &maxDeviation, &maxIndex);
    return maxIndex;
}

int FindPeakAfter(const float* frame, int last, int P, float A, float B, int s) {
    int e = static_cast<int>(static_cast<double>(s) + 0.5 * static_cast<double>(P) + 0.5);
    if (e > last) e = last;
    float maxDeviation = 0.0f;
    int maxIndex = s;
    MaxLineDeviation(frame, s, e, A, B, &maxDeviation, &maxIndex);
    return maxIndex;
}

void CandidatePicker::BuildZeroPointTable(const float* frame, int first, int last, int P,
                                          float tmpA, float tmpB, float F2NP, float FNP,
                                          float BNP, float B2NP, int FMaxI, int MMaxI,
                                          int BMaxI, std::uint8_t* candidateValid,
                                          int* tmpNPNum, float* tmpNP, float* tmpNPMax,
                                          int* tmpNPMaxI) {
    int n = 0;
    std::uint8_t flag = 0;
    auto dev = [&](int k) { return (frame[k] - tmpA) - static_cast<float>(k) * tmpB; };
    auto record = [&](float z1, int k, float z2) {
        tmpNP[n] = z1;
        tmpNPMax[n] = dev(k);
        tmpNPMaxI[n] = k;
        n = n + 1;
        tmpNP[n] = z2;
        flag = 1;
    };
    const float noIndex = static_cast<float>(kNoIndex);

    if (ZeroPointPresent(F2NP)) {
        record(F2NP, FMaxI, FNP);
    } else if (ZeroPointMissing(F2NP) && ZeroPointPresent(FNP)) {
        const int k = FindPeakBefore(frame, first, P, tmpA, tmpB, static_cast<int>(FNP + 0.5f));
        record(noIndex, k, FNP);
    }

    if (ZeroPointPresent(FNP) && ZeroPointPresent(BNP) && BNP > FNP + 1.0f) {
        record(FNP, MMaxI, BNP);
    } else if (ZeroPointMissing(FNP) && ZeroPointPresent(BNP)) {
        const int k = FindPeakBefore(frame, first, P, tmpA, tmpB, static_cast<int>(BNP + 0.5f));
        record(FNP, k, BNP);
    } else if (ZeroPointPresent(FNP) && ZeroPointMissing(BNP)) {
        const int k = FindPeakAfter(frame, last, P, tmpA, tmpB, static_cast<int>(FNP + 0.5f));
        record(FNP, k, BNP);
    } else {
        flag = 0;
    }

    if (ZeroPointPresent(B2NP)) {
        record(BNP, BMaxI, B2NP);
    } else if (ZeroPointMissing(B2NP) && ZeroPointPresent(BNP)) {
        const int k = FindPeakAfter(frame, last, P, tmpA, tmpB, static_cast<int>(BNP + 0.5f));
        record(BNP, k, B2NP);
    }

    if (flag == 1) n = n + 1;
    *tmpNPNum = n;
    *candidateValid = flag;
}

void CandidatePicker::ChooseHalfWave(int P, int polarity, float tmpS, int tmpNPNum,
                                     float* tmpNP, const float* tmpNPMax,
                                     const int* tmpNPMaxI, int* onsetIndex, float* peakLevel,
                                     int* peakIndex, float* featureWidth) {
    const double dP = static_cast<double>(P);
    int c = 0;
    if (tmpNPNum == 4) {
        if (ZeroPointMissing(tmpNP[0])) {
            tmpNP[0] = static_cast<float>(static_cast<double>(tmpNP[1]) - 0.65 * dP);
        }
        if (ZeroPointMissing(tmpNP[3])) {
            tmpNP[3] = static_cast<float>(static_cast<double>(tmpNP[2]) + 0.65 * dP);
        }
        const float T25 = static_cast<float>(static_cast<double>(tmpS) * 2.5);
        const float T45 = static_cast<float>(static_cast<double>(tmpS) * 4.5);
        const float a0 = std::fabs(tmpNPMax[0]);
        const float a1 = std::fabs(tmpNPMax[1]);
        float w[2];
        for (int j = 0; j < 2; ++j) {
            const float len = (2.0f * (tmpNP[j + 1] - tmpNP[j])) - static_cast<float>(P);
            w[j] = static_cast<float>(std::fabs(static_cast<double>(len) / dP));
        }
        const float m1 = tmpNPMax[1];
        if ((polarity == 1 && m1 > 0.0f) || (polarity == -1 && m1 < 0.0f)) {
            c = 1;
        } else if ((polarity == 1 && m1 < 0.0f) || (polarity == -1 && m1 > 0.0f)) {
            c = (a1 > T45) ? 0 : 2;
        } else if (a0 > T45) {
            c = 0;
        } else if (a0 > T25 && w[0] < 0.45f) {
            c = 0;
        } else if (a1 > T45) {
            c = 1;
        } else if (a1 > T25 && w[1] < 0.45f) {
            c = 1;
        } else {
            c = 2;
        }
    } else if (tmpNPNum == 3) {
        if (ZeroPointMissing(tmpNP[0])) {
            tmpNP[0] = static_cast<float>(static_cast<double>(tmpNP[1]) - 0.5 * dP);
        }
        if (ZeroPointMissing(tmpNP[2])) {
            tmpNP[2] = static_cast<float>(static_cast<double>(tmpNP[1]) + 0.5 * dP);
        }
        const float len = tmpNP[2] - tmpNP[1];
        const int r = static_cast<int>(static_cast<double>(len) / dP + 0.5);
        const float m0 = tmpNPMax[0];
        const double a0 = std::fabs(static_cast<double>(m0));
        const double s = static_cast<double>(tmpS);
        if ((polarity == 1 && m0 > 0.0f) || (polarity == -1 && m0 < 0.0f)) {
            c = 0;
        } else if (polarity == 0 && a0 > 4.5 * s) {
            c = 0;
        } else if (polarity == 0 && a0 > 3.5 * s && r == 1) {
            c = 0;
        } else {
            c = 1;
        }
    } else {
        return;
    }
    *onsetIndex = static_cast<int>(tmpNP[c]);
    *peakLevel = tmpNPMax[c];
    *peakIndex = tmpNPMaxI[c];
    *featureWidth = tmpNP[c + 1] - tmpNP[c];
}

bool CandidatePicker::ValidateCandidate(const float* frame, int first, int last, int period,
                                        int polarity, const float* fitIntercept,
                                        const float* fitSlope, const float* fitError,
                                        float errorRange, float ratioPeak, const int* position,
                                        std::uint8_t* candidateValid, float* baseIntercept,
                                        float* baseSlope, int* onsetIndex, float* peakLevel,
                                        int* peakIndex, float* featureWidth) {
    const int P = period;
    const bool g = CheckRatioGate(errorRange, ratioPeak);
    if (current_ != nullptr) current_->gate = g;
    if (!g) {
        *candidateValid = 0;
        return false;
    }

    const int pos = *position;
    int lo = pos - static_cast<int>(2.0 * static_cast<double>(P) + 0.5);
    if (lo < first) lo = first;
    int hi = RoundHalfEven(
        static_cast<float>(static_cast<double>(pos) - 0.5 * static_cast<double>(P)));
    if (hi < first) hi = first;

    float tmpA = 0.0f;
    float tmpB = 0.0f;
    float tmpS = 0.0f;
    FitBaseline(frame, lo, hi, fitIntercept, fitSlope, fitError, P, &tmpA, &tmpB, &tmpS);
    *baseIntercept = tmpA;
    *baseSlope = tmpB;

    float F2NP = 0.0f, FNP = 0.0f, BNP = 0.0f, B2NP = 0.0f;
    int FMaxI = 0, MMaxI = 0, BMaxI = 0;
    float tmpNP[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float tmpNPMax[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int tmpNPMaxI[4] = {0, 0, 0, 0};
    int tmpNPNum = 0;

    LocateCandidateZeroPoints(frame, first, last, P, 1.0f, pos, tmpA, tmpB, &F2NP, &FMaxI, &FNP,
                              &MMaxI, &BNP, &BMaxI, &B2NP);
    BuildZeroPointTable(frame, first, last, P, tmpA, tmpB, F2NP, FNP, BNP, B2NP, FMaxI, MMaxI,
                        BMaxI, candidateValid, &tmpNPNum, tmpNP, tmpNPMax, tmpNPMaxI);
    ChooseHalfWave(P, polarity, tmpS, tmpNPNum, tmpNP, tmpNPMax, tmpNPMaxI, onsetIndex,
                   peakLevel, peakIndex, featureWidth);

    if (current_ != nullptr) {
        CandidateTrace& t = *current_;
        t.baseLo = lo;
        t.baseHi = hi;
        t.tmpA = tmpA;
        t.tmpB = tmpB;
        t.tmpS = tmpS;
        t.F2NP = F2NP;
        t.FNP = FNP;
        t.BNP = BNP;
        t.B2NP = B2NP;
        t.FMaxI = FMaxI;
        t.MMaxI = MMaxI;
        t.BMaxI = BMaxI;
        t.tmpNPNum = tmpNPNum;
        for (int j = 0; j < 4; ++j) {
            t.tmpNP[j] = tmpNP[j];
            t.tmpNPMax[j] = tmpNPMax[j];
            t.tmpNPMaxI[j] = tmpNPMaxI[j];
        }
        t.valid = *candidateValid;
        t.onsetValidated = *onsetIndex;
        t.peakValidated = *peakIndex;
        t.peakLevel = *peakLevel;
        t.featureWidth = *featureWidth;
    }
    return true;
}

int CandidatePicker::FindHalfWaveStart(const float* values, int P, float A, float B, int start,
                                       int end) {
    int L = static_cast<int>(static_cast<float>(P) / 8.0f + 0.5f);
    if (L < 3) L = 3;
    const int span = end - start;
    if (L >= span) return start;

    int count = 0;
    float step = 1.0f;
    if (static_cast<double>(span) <= 0.5 * static_cast<double>(P)) {
        if (span - L <= 8) {
            count = span - L;
            step = 1.0f;
        } else {
            count = 8;
            step = static_cast<float>(static_cast<double>(static_cast<float>(span - L)) / 8.0);
            if (step < 1.0f) step = 1.0f;
        }
    } else {
        count = 16;
        step = static_cast<float>(static_cast<double>(static_cast<float>(span - L)) / 16.0);
        if (step < 1.0f) step = 1.0f;
    }

    const float base = static_cast<float>(start) * B + A;
    const float dir = values[end] - base;
    int best = start;
    for (int k = 0; k < count; ++k) {
        const float a0 = static_cast<float>(start) + static_cast<float>(k) * step;
        const int a = static_cast<int>(a0);
        const int b = static_cast<int>(a0 + static_cast<float>(L) - 1.0f);
        if (b > end) break;
        float fa = 0.0f;
        float fb = 0.0f;
        FitLine(values, a, b, kResidualNone, &fa, &fb, nullptr);
        const bool counts = (dir > 0.0f && fb > B) || (dir < 0.0f && fb < B);
        const float slopeGap = B - fb;
        if (counts && std::fabs(static_cast<double>(slopeGap)) > 1e-10) {
            const double q =
                static_cast<double>(fa - A) / static_cast<double>(slopeGap);
            // Compared before the conversion: a far intersection does not fit an int.
            const double x = std::trunc(q);
            if (static_cast<double>(start) < x && x <= static_cast<double>(end) &&
                x > static_cast<double>(best)) {
                best = static_cast<int>(x);
            }
        }
    }
    return best;
}

}  // namespace calfirst_reference

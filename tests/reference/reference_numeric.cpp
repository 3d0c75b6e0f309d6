/*
 * Computes line fits, extremes, zero crossings, envelopes and trends over a slice first..last,
 * both ends included, of a float array. Lines are held as intercept A and slope B over the
 * absolute sample index, so a fitted value is i * B + A. EstimateTrend sits on top: it fits
 * sliding lines, then depending on the mode fits the result again or replaces it with the midline
 * of two envelopes. CalEnvelopeCurve collects window extremes, filters them with ClassifyExtremum
 * and joins the survivors by line segments. Many sums stay in float with chosen steps in double,
 * so regrouping an expression can change results.
 */
#include "reference_numeric.h"

#include <cmath>
#include <vector>

namespace calfirst_reference {

int RoundHalfEven(float x) {
    const int t = static_cast<int>(x);
    const float f = x - static_cast<float>(t);
    // Fractions within 1e-5 of one half count as ties and go to the even neighbour: 2.5 gives 2
    // and 3.5 gives 4. Anything else, such as 2.6, falls through to plain rounding and gives 3.
    if (std::fabs(static_cast<double>(f) - 0.5) < 1e-5) {
        return (t % 2 == 0) ? t : t + 1;
    }
    return static_cast<int>(x + 0.5f);
}

// Least squares from four running sums. For values 1, 3, 5 at indices 0..2 the sums are Si 3, Sy
// 9, Sii 5 and Siy 13, so D is 6, B is 2 and A is 1. S is written only for kResidualRms, which is
// why callers using kResidualNone may pass nullptr.
int FitLine(const float* values, int first, int last, int kind, float* A, float* B, float* S) {
    const float n = static_cast<float>(last - first + 1);
    float Si = 0.0f;
    float Sy = 0.0f;
    float Sii = 0.0f;
    float Siy = 0.0f;
    for (int i = first; i <= last; ++i) {
        Si += static_cast<float>(i);
        Sy += values[i];
        Sii += static_cast<float>(i * i);
        Siy += static_cast<float>(i) * values[i];
    }
    const float D = n * Sii - Si * Si;
    // A single point makes D zero, so there is no slope to solve for. The negated comparison also
    // catches NaN. A and B become 0 on this path, and S is left untouched.
    if (!(std::fabs(static_cast<double>(D)) > 1e-6)) {
        *A = 0.0f;
        *B = 0.0f;
        return -1;
    }
    *B = (n * Siy - Si * Sy) / (n * Sii - Si * Si);
    *A = (Sy - *B * Si) / n;
    if (kind == kResidualRms) {
        float acc = 0.0f;
        for (int i = first; i <= last; ++i) {
            const float r = (values[i] - *A) - static_cast<float>(i) * *B;
            // Each square is added in double and then rounded back to float, so the accumulator
            // carries float rounding at every step.
            acc = static_cast<float>(static_cast<double>(acc) +
                                     static_cast<double>(r) * static_cast<double>(r));
        }
        // The mean is taken over all n points, with no correction for the two fitted parameters.
        const float q = acc / n;
        *S = static_cast<float>(std::sqrt(static_cast<double>(q)));
    }
    return 1;
}

// The first sample is read unconditionally, so the range must hold at least one value.
void MaxMinValues(const float* values, int first, int last, float* max, float* min) {
    float mx = values[first];
    float mn = values[first];
    for (int i = first + 1; i <= last; ++i) {
        // A new maximum cannot also be a new minimum, because mn never exceeds mx, so one test may
        // skip the other.
        if (values[i] > mx) {
            mx = values[i];
        } else if (values[i] < mn) {
            mn = values[i];
        }
    }
    *max = mx;
    *min = mn;
}

// Strict comparisons keep the earliest index when the extreme value occurs more than once. For a
// constant range both indices are first.
void MaxMinIndexed(const float* values, int first, int last, float* max, int* maxIndex,
                   float* min, int* minIndex) {
    float mx = values[first];
    float mn = values[first];
    int mxi = first;
    int mni = first;
    for (int i = first + 1; i <= last; ++i) {
        if (values[i] > mx) {
            mx = values[i];
            mxi = i;
        } else if (values[i] < mn) {
            mn = values[i];
            mni = i;
        }
    }
    *max = mx;
    *maxIndex = mxi;
    *min = mn;
    *minIndex = mni;
}

namespace {

float LineDeviation(const float* values, int i, float A, float B) {
    const float r = (values[i] - A) - static_cast<float>(i) * B;
    return static_cast<float>(std::fabs(static_cast<double>(r)));
}

bool Positive(float v) { return v > 0.0f; }

float Magnitude(float v) { return static_cast<float>(std::fabs(static_cast<double>(v))); }

}  // namespace

void MaxLineDeviation(const float* values, int first, int last, float A, float B,
                      float* maxDeviation, int* maxIndex) {
    // Seeding with the first sample means a perfect fit reports deviation 0 at index first.
    float best = LineDeviation(values, first, A, B);
    int bestIndex = first;
    for (int i = first + 1; i <= last; ++i) {
        const float dev = LineDeviation(values, i, A, B);
        if (dev > best) {
            best = dev;
            bestIndex = i;
        }
    }
    *maxDeviation = best;
    *maxIndex = bestIndex;
}

// Splits the range into half-waves at each sign change and tracks the largest magnitude in each.
// The output arrays need room for up to last - first crossings, since each step can produce one.
float FindZeroPoints(const float* values, int first, int last, int* NP_Num,
                     int* AllAbsMaxI_NP, float* NP, float* NP_AbsMax, int* NP_AbsMaxI) {
    // Zero counts as not positive, so moving from a negative value to zero is no crossing, while
    // moving from a positive value to zero is one.
    bool state = Positive(values[first]);
    float peakMag = Magnitude(values[first]);
    int peakIndex = first;
    float best = peakMag;
    int allIndex = 0;
    int num = 0;
    for (int i = first + 1; i <= last; ++i) {
        const float c = values[i];
        if (Positive(c) != state) {
            // Linear interpolation between the two samples: with -1 at index 4 and 3 at index 5,
            // diff is 4 and the crossing lies at 5 - 3/4 = 4.25. The signs differ, so diff cannot
            // be zero.
            const float diff = c - values[i - 1];
            NP[num] = static_cast<float>(static_cast<double>(i) -
                                         static_cast<double>(c) / static_cast<double>(diff));
            // The peak stored with a crossing belongs to the half-wave that ends there, not to the
            // one that begins.
            NP_AbsMax[num] = peakMag;
            NP_AbsMaxI[num] = peakIndex;
            if (peakMag > best) {
                best = peakMag;
                allIndex = num;
            }
            ++num;
            state = Positive(c);
            peakMag = Magnitude(c);
            peakIndex = i;
        } else if (Magnitude(c) > peakMag) {
            peakMag = Magnitude(c);
            peakIndex = i;
        }
    }
    // The last half-wave has no closing crossing, so its peak is not stored in the arrays. If it
    // is the largest, the reported index equals NP_Num, one past the last filled entry, and only
    // the return value carries its magnitude.
    if (peakMag > best) {
        best = peakMag;
        allIndex = num;
    }
    *NP_Num = num;
    *AllAbsMaxI_NP = allIndex;
    return best;
}

namespace {

struct WindowSums {
    float SI = 0.0f;
    float SY = 0.0f;
    float SII = 0.0f;
    float SIY = 0.0f;

    void Add(const float* values, int j) {
        SI += static_cast<float>(j);
        SY += values[j];
        SII += static_cast<float>(j * j);
        SIY += static_cast<float>(j) * values[j];
    }
};

}  // namespace

// Fits one line per sample over a window centred on it, shortened at both ends of the range. The
// sums are updated from neighbour to neighbour instead of being rebuilt. Returns 1 for the sliding
// fit even if some positions are void; VoidNum tells how many.
int FitSlidingLines(const float* values, int first, int last, int window, float* A, float* B,
                    std::uint8_t* CalOk, float* S, int* VoidNum) {
    *VoidNum = 0;
    // An even window is widened to the next odd size: both 4 and 5 give h = 2 and W = 5.
    const int h = static_cast<int>(static_cast<double>(window) / 2.0);
    const int W = 2 * h + 1;
    // A window below 2 has no half-width to slide; no caller passes one, and
    // it is refused like a range too short for the sliding fit.
    if (h < 1 || last - h <= first + h) {
        // One line over the whole range serves every position. Here S holds the fit status, 1 or
        // -1, rather than a residual, and CalOk is not written, so callers must tell this path
        // apart by the return value -1.
        const int status = FitLine(values, first, last, kResidualNone, &A[first], &B[first], nullptr);
        S[first] = static_cast<float>(status);
        for (int i = first; i <= last; ++i) {
            A[i] = A[first];
            B[i] = B[first];
            S[i] = S[first];
        }
        return -1;
    }

    // Sized to last + 1 so that absolute indices work directly; entries below first stay unused.
    std::vector<int> N(last + 1, 0);
    std::vector<float> SI(last + 1, 0.0f);
    std::vector<float> SY(last + 1, 0.0f);
    std::vector<float> SII(last + 1, 0.0f);
    std::vector<float> SIY(last + 1, 0.0f);

    WindowSums run;
    // Preloads h samples so that each further sample completes the window of the centre h places
    // behind it. With first = 0 and h = 2, j = 2 completes centre 0 with 3 samples and j = 3
    // completes centre 1 with 4.
    for (int j = first; j <= first + h - 1; ++j) run.Add(values, j);
    for (int j = first + h; j <= first + 2 * h - 1; ++j) {
        run.Add(values, j);
        const int k = j - h;
        SI[k] = run.SI;
        SY[k] = run.SY;
        SII[k] = run.SII;
        SIY[k] = run.SIY;
        N[k] = j - first + 1;
    }

    // The first full window only gains a sample. It cannot go through the loop below, which would
    // also subtract the sample at first - 1.
    const int c = first + h;
    const int in0 = first + 2 * h;
    SI[c] = SI[c - 1] + static_cast<float>(in0);
    SY[c] = SY[c - 1] + values[in0];
    SII[c] = SII[c - 1] + static_cast<float>(in0 * in0);
    SIY[c] = SIY[c - 1] + static_cast<float>(in0) * values[in0];
    N[c] = W;

    // Each sum depends on the previous one, so rounding carries along the range. The leaving
    // sample is subtracted before the entering one is added.
    for (int k = first + h + 1; k <= last - h; ++k) {
        const int out = k - h - 1;
        const int in = k + h;
        SI[k] = (SI[k - 1] - static_cast<float>(out)) + static_cast<float>(in);
        SY[k] = (SY[k - 1] - values[out]) + values[in];
        SII[k] = (SII[k - 1] - static_cast<float>(out * out)) + static_cast<float>(in * in);
        SIY[k] = (SIY[k - 1] - static_cast<float>(out) * values[out]) +
                 static_cast<float>(in) * values[in];
        N[k] = W;
    }

    // Mirrors the left edge from the other end, filling centres last down to last - h + 1, which
    // the sliding loop does not reach.
    WindowSums back;
    for (int j = last; j >= last - h + 1; --j) back.Add(values, j);
    for (int j = last - h; j >= last - 2 * h + 1; --j) {
        back.Add(values, j);
        const int k = j + h;
        SI[k] = back.SI;
        SY[k] = back.SY;
        SII[k] = back.SII;
        SIY[k] = back.SIY;
        N[k] = last - j + 1;
    }

    for (int k = first; k <= last; ++k) {
        const float n = static_cast<float>(N[k]);
        const float D = n * SII[k] - SI[k] * SI[k];
        // D depends on the indices alone, not on the data. A void position gets a zero line, so a
        // trend evaluated there is 0.
        if (std::fabs(static_cast<double>(D)) > 1e-10) {
            const float num = n * SIY[k] - SI[k] * SY[k];
            B[k] = static_cast<float>(static_cast<double>(num) / static_cast<double>(D));
            const float numA = SY[k] - B[k] * SI[k];
            A[k] = static_cast<float>(static_cast<double>(numA) / static_cast<double>(N[k]));
            CalOk[k] = 1;
        } else {
            A[k] = 0.0f;
            B[k] = 0.0f;
            CalOk[k] = 0;
            *VoidNum += 1;
        }
    }

    for (int k = first; k <= last; ++k) {
        if (CalOk[k] == 1) {
            // Clamping reproduces exactly the samples summed for this centre, so their count
            // matches N[k] in the divisor.
            const int lo = (k - h < first) ? first : k - h;
            const int hi = (k + h > last) ? last : k + h;
            float acc = 0.0f;
            for (int j = lo; j <= hi; ++j) {
                const float r = (values[j] - A[k]) - static_cast<float>(j) * B[k];
                acc = static_cast<float>(static_cast<double>(acc) +
                                         static_cast<double>(r) * static_cast<double>(r));
            }
            S[k] = static_cast<float>(
                std::sqrt(static_cast<double>(acc) / static_cast<double>(N[k])));
        } else {
            S[k] = 0.0f;
        }
    }
    return 1;
}

// Judges whether the sample at pos is a peak (1) or a trough (-1) relative to level; 0 means the
// two sides disagree or stay undecided. For 0, 1, 3, 1, 0 with level 3 at pos 2, both sides lie
// below, which gives 1.
int ClassifyExtremum(const float* p, int lo, int hi, float level, int pos) {
    // 1 above, -1 below, 0 undecided
    int back = 0;
    // The pair nearest to pos decides. Two neighbouring samples strictly on one side are required,
    // so a lone outlier or values equal to level do not settle it. The bound keeps p[i - 1] at or
    // above lo.
    for (int i = pos - 1; i >= lo + 1; --i) {
        if (p[i] > level && p[i - 1] > level) {
            back = 1;
            break;
        }
        if (p[i] < level && p[i - 1] < level) {
            back = -1;
            break;
        }
    }
    int fwd = 0;
    for (int i = pos + 1; i <= hi - 1; ++i) {
        if (p[i] > level && p[i + 1] > level) {
            fwd = 1;
            break;
        }
        if (p[i] < level && p[i + 1] < level) {
            fwd = -1;
            break;
        }
    }
    if (back == -1 && fwd == -1) return 1;
    if (back == 1 && fwd == 1) return -1;
    return 0;
}

namespace {

// The vectors are filled to full capacity up front, so count, not size(), tells how many entries
// are valid.
struct CandidateList {
    std::vector<float> values;
    std::vector<int> indices;
    int count = 0;

    explicit CandidateList(int capacity) : values(capacity, 0.0f), indices(capacity, 0) {}

    // No bounds check: capacity must cover all appends. CalEnvelopeCurve reserves one slot per
    // sample, which suffices because the recorded indices strictly increase.
    void Append(float v, int i) {
        values[count] = v;
        indices[count] = i;
        ++count;
    }
};

// sign 1 scans for the window maximum, -1 for the minimum.
void ScanWindow(const float* p, int lo, int hi, int sign, float* value, int* index) {
    float v = p[lo];
    int idx = lo;
    for (int i = lo + 1; i <= hi; ++i) {
        // A tie keeps the earlier index.
        if (sign > 0 ? (p[i] > v) : (p[i] < v)) {
            v = p[i];
            idx = i;
        }
    }
    *value = v;
    *index = idx;
}

void FindEnvelopeCandidates(const float* p, int first, int last, int hw, int step,
                            CandidateList* maxima, CandidateList* minima) {
    float v = 0.0f;
    int idx = 0;
    // This window is not clamped to last, so the range must span at least 2 * hw + 1 samples.
    ScanWindow(p, first, first + 2 * hw, 1, &v, &idx);
    maxima->Append(v, idx);
    // The step must be at least 1, or the centre would not advance.
    for (int c = first + hw + step; c <= last - hw; c += step) {
        ScanWindow(p, c - hw, c + hw, 1, &v, &idx);
        // Overlapping windows often find the same extreme again. Requiring a larger index drops
        // those repeats and keeps the list strictly ascending, which the later interpolation needs
        // to divide by index differences.
        if (idx > maxima->indices[maxima->count - 1]) maxima->Append(v, idx);
    }

    ScanWindow(p, first, first + 2 * hw, -1, &v, &idx);
    minima->Append(v, idx);
    for (int c = first + hw + 1; c <= last - hw; c += step) {
        ScanWindow(p, c - hw, c + hw, -1, &v, &idx);
        if (idx > minima->indices[minima->count - 1]) minima->Append(v, idx);
    }
}

// sign 1 filters maxima (true peaks classify as +1), -1 filters minima.
void FilterList(const float* p, int first, int last, int q4, int m, int sign,
                CandidateList* list) {
    const int count = list->count;
    // Survivors go to a separate list because val and idx still refer to the input while it is
    // being scanned.
    CandidateList kept(static_cast<int>(list->values.size()));
    const auto& val = list->values;
    const auto& idx = list->indices;
    // "beats": strictly greater for maxima, strictly smaller for minima
    auto beats = [sign](float a, float b) { return sign > 0 ? (a > b) : (a < b); };

    int i = 0;
    while (i < count) {
        const int ownLo = (idx[i] - q4 < first) ? first : idx[i] - q4;
        const int ownHi = (idx[i] + q4 > last) ? last : idx[i] + q4;
        const int own = ClassifyExtremum(p, ownLo, ownHi, val[i], idx[i]);
        if (own == sign) {
            kept.Append(val[i], idx[i]);
            int j = i + 1;
            // A confirmed extreme absorbs followers within m samples that are unconfirmed and
            // strictly weaker. The first follower that fails either test ends the run and is then
            // judged on its own.
            while (j < count && idx[j] - idx[i] <= m) {
                const int nLo = (idx[j] - q4 < first) ? first : idx[j] - q4;
                const int nHi = (idx[i] + q4 > last) ? last : idx[i] + q4;
                const int t = ClassifyExtremum(p, nLo, nHi, val[j], idx[j]);
                if (t != sign && beats(val[i], val[j])) {
                    ++j;
                } else {
                    break;
                }
            }
            i = j;
            continue;
        }
        // An unconfirmed final candidate has no follower to be compared with and is left out.
        if (i == count - 1) {
            ++i;
            continue;
        }
        bool dropped = false;
        // An unconfirmed candidate is kept unless a confirmed, stronger one follows within m
        // samples.
        for (int j = i + 1; j < count && idx[j] - idx[i] <= m; ++j) {
            const int nLo = (idx[j] - q4 < first) ? first : idx[j] - q4;
            const int nHi = (idx[i] + q4 > last) ? last : idx[i] + q4;
            const int t = ClassifyExtremum(p, nLo, nHi, val[j], idx[j]);
            if (t == sign && beats(val[j], val[i])) {
                dropped = true;
                break;
            }
        }
        if (!dropped) kept.Append(val[i], idx[i]);
        ++i;
    }
    list->values = kept.values;
    list->indices = kept.indices;
    list->count = kept.count;
}

void FilterEnvelopeCandidates(const float* p, int first, int last, int q4, int m,
                              CandidateList* maxima, CandidateList* minima) {
    FilterList(p, first, last, q4, m, 1, maxima);
    FilterList(p, first, last, q4, m, -1, minima);
}

// The two indices must differ, since their distance is the divisor. The points may lie outside
// from..to.
void Segment(int i0, float y0, int i1, float y1, int from, int to, float* out) {
    const float slope = static_cast<float>(static_cast<double>(y1 - y0) /
                                           static_cast<double>(i1 - i0));
    const float intercept = y0 - static_cast<float>(i0) * slope;
    for (int k = from; k <= to; ++k) out[k] = static_cast<float>(k) * slope + intercept;
}

void InterpolateEnvelope(int first, int last, int count, const float* values, const int* indices,
                         float* out, float levelFirst, float levelLast) {
    // With fewer than two knots out keeps its previous contents; EstimateTrend passes zero-filled
    // buffers, so the envelope is then 0.
    if (count < 2) return;
    for (int q = 0; q + 1 < count; ++q) {
        Segment(indices[q], values[q], indices[q + 1], values[q + 1], indices[q], indices[q + 1],
                out);
    }
    // The stretch before the first knot runs from the supplied edge level and stops one sample
    // short, so the knot itself is not overwritten.
    if (indices[0] > first) {
        Segment(first, levelFirst, indices[0], values[0], first, indices[0] - 1, out);
    }
    if (indices[count - 1] < last) {
        Segment(indices[count - 1], values[count - 1], last, levelLast, indices[count - 1] + 1,
                last, out);
    }
}

}  // namespace

void CalEnvelopeCurve(const float* p, int first, int last, int period, int* tmpStep,
                      float* upper, float* lower) {
    const int hw = static_cast<int>(static_cast<double>(period) / 2.0);
    const int q4 = static_cast<int>(static_cast<float>(period) / 4.0f);
    const int m = static_cast<int>(static_cast<double>(period) * 0.5 + 0.5);

    // If the range is shorter than one period, both edge fits cover the whole range.
    const int binLast = (first + period - 1 < last) ? first + period - 1 : last;
    float BinA = 0.0f;
    float BinB = 0.0f;
    FitLine(p, first, binLast, kResidualNone, &BinA, &BinB, nullptr);
    const float binLevel = static_cast<float>(first) * BinB + BinA;

    const int endFirst = (last - period + 1 > first) ? last - period + 1 : first;
    float EndA = 0.0f;
    float EndB = 0.0f;
    FitLine(p, endFirst, last, kResidualNone, &EndA, &EndB, nullptr);
    const float endLevel = static_cast<float>(last) * EndB + EndA;

    // A step outside 1..period/4 is replaced through the pointer, so the caller sees the new
    // value. For period 26, a step of 9 becomes int(6.5 + 0.5) = 7.
    if (*tmpStep < 1 ||
        static_cast<double>(*tmpStep) > static_cast<double>(period) / 4.0) {
        *tmpStep = static_cast<int>(static_cast<double>(period) / 4.0 + 0.5);
    }

    CandidateList maxima(last - first + 1);
    CandidateList minima(last - first + 1);
    FindEnvelopeCandidates(p, first, last, hw, *tmpStep, &maxima, &minima);
    FilterEnvelopeCandidates(p, first, last, q4, m, &maxima, &minima);

    {
        // Taking the larger of fitted level and sample keeps the upper edge from starting below
        // the data; the lower envelope uses the smaller one.
        const float levelFirst = (binLevel > p[first]) ? binLevel : p[first];
        const float levelLast = (endLevel > p[last]) ? endLevel : p[last];
        InterpolateEnvelope(first, last, maxima.count, maxima.values.data(),
                            maxima.indices.data(), upper, levelFirst, levelLast);
    }
    {
        const float levelFirst = (p[first] > binLevel) ? binLevel : p[first];
        const float levelLast = (p[last] > endLevel) ? endLevel : p[last];
        InterpolateEnvelope(first, last, minima.count, minima.values.data(),
                            minima.indices.data(), lower, levelFirst, levelLast);
    }
}

void EstimateTrend(const float* src, int first, int last, int period, float factor, int mode,
                   int* tmpStep, float* dst) {
    // This limit rounds ties to even, so for period 26 a step of 9 becomes 6. The envelope stage
    // then accepts 6 unchanged.
    if (*tmpStep < 1) {
        *tmpStep = 1;
    } else if (static_cast<float>(*tmpStep) > static_cast<float>(period) / 4.0f) {
        *tmpStep = RoundHalfEven(static_cast<float>(period) / 4.0f);
    }

    std::vector<float> A(last + 1, 0.0f);
    std::vector<float> B(last + 1, 0.0f);
    std::vector<float> S(last + 1, 0.0f);
    std::vector<std::uint8_t> CalOk(last + 1, 0);
    std::vector<float> upper(last + 1, 0.0f);
    std::vector<float> lower(last + 1, 0.0f);
    int voidNum = 0;

    const int window1 = static_cast<int>(static_cast<float>(period) * factor);
    FitSlidingLines(src, first, last, window1, A.data(), B.data(), CalOk.data(), S.data(),
                    &voidNum);
    for (int i = first; i <= last; ++i) dst[i] = static_cast<float>(i) * B[i] + A[i];

    if (mode == kTrendFitTwice) {
        // Reading from dst while refitting works because the fit writes only to the coefficient
        // arrays; dst is rewritten afterwards.
        FitSlidingLines(dst, first, last, period, A.data(), B.data(), CalOk.data(), S.data(),
                        &voidNum);
        for (int i = first; i <= last; ++i) dst[i] = static_cast<float>(i) * B[i] + A[i];
    } else if (mode == kTrendFitEnvelope) {
        CalEnvelopeCurve(dst, first, last, period, tmpStep, upper.data(), lower.data());
        for (int i = first; i <= last; ++i) dst[i] = (upper[i] + lower[i]) / 2.0f;
    }
}

}  // namespace calfirst_reference

// The lane kernels (lane_kernels.h), written once over an instruction-set
// type Isa as the sliding-fit body is (sliding_fit_body.h, whose residual
// sums they share): each kernel file defines CALFIRST_KERNEL_NAMESPACE,
// includes the sliding-fit body, its Isa and this inside its own target
// region, and fills a LaneKernels table. Every lane is one trace and does,
// operation by operation, what the scalar stage does on that trace; what
// is the same for every trace (indices, window counts and sums of indices)
// is formed once, in scalar code.
#ifndef CALFIRST_KERNEL_NAMESPACE
#error "CALFIRST_KERNEL_NAMESPACE names the instruction set's namespace"
#endif

namespace calfirst {
namespace CALFIRST_KERNEL_NAMESPACE {

// Every frame index as a float, so that a lane-wide index is one broadcast
// load rather than a conversion.
struct FrameIndices {
    float at[kFrameLength];
    constexpr FrameIndices() : at() {
        for (int i = 0; i < kFrameLength; ++i) at[i] = static_cast<float>(i);
    }
};
constexpr FrameIndices kFrameIndices{};

template <class Isa>
struct Lanes {
    using Vec = typename Isa::Vec;
    using Mask = typename Isa::Mask;
    static constexpr int L = Isa::kLanes;
    static constexpr int kFirst = 0;
    static constexpr int kLast = kFrameLength - 1;

    static Vec At(const float* x, int i) { return Isa::Load(x + i * L); }
    static void Put(float* x, int i, Vec v) { Isa::Store(x + i * L, v); }
    static Vec Index(int i) { return Isa::Set(kFrameIndices.at[i]); }

    // The running window sums of x and of j * x[j] of every index k, each
    // step rounded as the scalar fit takes it: visit(k, SY, SIY) for the
    // left edge, the centred windows and the right edge, in that order.
    template <class Visit>
    static void SlideSums(int h, const float* x, Visit&& visit) {
        Vec sy = Isa::Set(0.0f);
        Vec siy = Isa::Set(0.0f);
        for (int j = kFirst; j <= kFirst + 2 * h; ++j) {
            const Vec v = At(x, j);
            sy = Isa::Add(sy, v);
            siy = Isa::Add(siy, Isa::Mul(Index(j), v));
            if (j >= kFirst + h) visit(j - h, sy, siy);
        }
        for (int k = kFirst + h + 1; k <= kLast - h; ++k) {
            const int out = k - h - 1;
            const int in = k + h;
            const Vec vOut = At(x, out);
            const Vec vIn = At(x, in);
            sy = Isa::Add(Isa::Sub(sy, vOut), vIn);
            siy = Isa::Add(Isa::Sub(siy, Isa::Mul(Index(out), vOut)), Isa::Mul(Index(in), vIn));
            visit(k, sy, siy);
        }
        Vec ry = Isa::Set(0.0f);
        Vec riy = Isa::Set(0.0f);
        for (int j = kLast; j >= kLast - 2 * h + 1; --j) {
            const Vec v = At(x, j);
            ry = Isa::Add(ry, v);
            riy = Isa::Add(riy, Isa::Mul(Index(j), v));
            if (j <= kLast - h) visit(j + h, ry, riy);
        }
    }

    // The solve of window k (SolveWindows): B = num / D, A = (SY - B * SI) / n.
    static void Solve(const LaneFitGeometry& g, int k, Vec sy, Vec siy, Vec* a, Vec* b) {
        const Vec n = Isa::Set(g.n[k]);
        const Vec SI = Isa::Set(g.SI[k]);
        const Vec num = Isa::Sub(Isa::Mul(n, siy), Isa::Mul(SI, sy));
        *b = Isa::Div(num, Isa::Set(g.D[k]));
        *a = Isa::Div(Isa::Sub(sy, Isa::Mul(*b, SI)), n);
    }

    static void OwnLines(const LaneFitGeometry& g, const float* x, float* out) {
        SlideSums(g.h, x, [&](int k, Vec sy, Vec siy) {
            // An unsolvable window's zero line is +0 at k.
            if (!g.solvable[k]) {
                Put(out, k, Isa::Set(0.0f));
                return;
            }
            Vec a;
            Vec b;
            Solve(g, k, sy, siy, &a, &b);
            Put(out, k, Isa::Add(Isa::Mul(Index(k), b), a));
        });
    }

    // The residual sum of one window after another over its samples, as
    // the sliding fit's kernels take it (Isa::Sum): G centred windows from
    // k0 on, which all have 2h + 1 samples, side by side so that their
    // chains overlap; lanes whose sums the kernel is unsure of are redone by
    // the scalar code on that trace alone.
    template <int G>
    static void CentredResiduals(const float* x, const float* A, const float* B, int h, int k0,
                                 float* S) {
        using Sum = typename Isa::Sum;
        Vec a[G];
        Vec b[G];
        Sum acc[G];
        for (int g = 0; g < G; ++g) {
            a[g] = At(A, k0 + g);
            b[g] = At(B, k0 + g);
        }
        const float* p = x + (k0 - h) * L;
        const float* j = kFrameIndices.at + (k0 - h);
        const int n = 2 * h + 1;
        auto residual = [&](int g, int t) {
            const Vec v = Isa::Load(p + (t + g) * L);
            return Isa::Sub(Isa::Sub(v, a[g]), Isa::Mul(Isa::Set(j[t + g]), b[g]));
        };
        for (int g = 0; g < G; ++g) acc[g].Start(residual(g, 0));
        int t = 1;
        for (; t < n && t < Sum::kCheckedSteps; ++t) {
            for (int g = 0; g < G; ++g) acc[g].AddChecked(residual(g, t));
        }
        for (int g = 0; g < G; ++g) acc[g].EndChecks();
        for (; t < n; ++t) {
            for (int g = 0; g < G; ++g) acc[g].Add(residual(g, t));
        }
        const Vec count = Isa::Set(static_cast<float>(n));
        for (int g = 0; g < G; ++g) {
            const int k = k0 + g;
            Put(S, k, acc[g].RootMean(count));
            const int unsure = acc[g].Unsure();
            if (unsure != 0) Redo(x, A, B, k - h, k + h, k, unsure, S);
        }
    }

    // The same for one window k anywhere in the frame.
    static void Residual(const float* x, const float* A, const float* B, int h, int k, float* S) {
        using Sum = typename Isa::Sum;
        const int lo = k - h < kFirst ? kFirst : k - h;
        const int hi = k + h > kLast ? kLast : k + h;
        const Vec a = At(A, k);
        const Vec b = At(B, k);
        Sum acc;
        auto residual = [&](int i) { return Isa::Sub(Isa::Sub(At(x, i), a), Isa::Mul(Index(i), b)); };
        acc.Start(residual(lo));
        int i = lo + 1;
        for (; i <= hi && i - lo < Sum::kCheckedSteps; ++i) acc.AddChecked(residual(i));
        acc.EndChecks();
        for (; i <= hi; ++i) acc.Add(residual(i));
        Put(S, k, acc.RootMean(Isa::Set(static_cast<float>(hi - lo + 1))));
        const int unsure = acc.Unsure();
        if (unsure != 0) Redo(x, A, B, lo, hi, k, unsure, S);
    }

    static void Redo(const float* x, const float* A, const float* B, int lo, int hi, int k,
                     int lanes, float* S) {
        float trace[kFrameLength];
        for (int l = 0; l < L; ++l) {
            if (((lanes >> l) & 1) == 0) continue;
            for (int i = lo; i <= hi; ++i) trace[i] = x[i * L + l];
            S[k * L + l] = WindowResidualScalar(trace, lo, hi, A[k * L + l], B[k * L + l]);
        }
    }

    static void FitWithResiduals(const LaneFitGeometry& g, const float* x, float* A, float* B,
                                 float* S) {
        SlideSums(g.h, x, [&](int k, Vec sy, Vec siy) {
            Vec a = Isa::Set(0.0f);
            Vec b = a;
            if (g.solvable[k]) Solve(g, k, sy, siy, &a, &b);
            Put(A, k, a);
            Put(B, k, b);
        });
        // Centred windows a group at a time, their chains side by side; the
        // last group is moved back to end at the last centred window, and the
        // windows it repeats come out the same.
        constexpr int kInFlight = Isa::kGroups;
        const int h = g.h;
        const int centredLast = kLast - h;
        const int groupsLast = centredLast - (kFirst + h) + 1 >= kInFlight ? centredLast : kFirst + h - 1;
        for (int k = kFirst; k < kFirst + h; ++k) Residual(x, A, B, h, k, S);
        for (int k = kFirst + h; k <= groupsLast; k += kInFlight) {
            const int k0 = k + kInFlight - 1 <= centredLast ? k : centredLast - kInFlight + 1;
            CentredResiduals<kInFlight>(x, A, B, h, k0, S);
        }
        for (int k = groupsLast + 1; k <= kLast; ++k) Residual(x, A, B, h, k, S);
        for (int k = kFirst; k <= kLast; ++k) {
            if (!g.solvable[k]) Put(S, k, Isa::Set(0.0f));
        }
    }

    // The earliest extreme of [lo, hi] in every lane: later samples win only
    // when strictly beyond, as in the scalar scan.
    template <bool kMax>
    static void EarliestExtreme(const float* x, int lo, int hi, float* value, float* index) {
        Vec best = At(x, lo);
        Vec at = Index(lo);
        for (int j = lo + 1; j <= hi; ++j) {
            const Vec v = At(x, j);
            const Mask beyond = kMax ? Isa::Greater(v, best) : Isa::Greater(best, v);
            best = Isa::Select(beyond, v, best);
            at = Isa::Select(beyond, Index(j), at);
        }
        Isa::Store(value, best);
        Isa::Store(index, at);
    }

    template <bool kMax>
    static void ScanWindows(const float* x, const EnvelopeWindows& w, float* values,
                            float* indices) {
        EarliestExtreme<kMax>(x, kFirst, kFirst + 2 * w.hw, values, indices);
        int row = 1;
        for (int c = w.firstCentre; c <= w.lastCentre; c += w.step, ++row) {
            EarliestExtreme<kMax>(x, c - w.hw, c + w.hw, values + row * L, indices + row * L);
        }
    }

    static void WindowExtremes(const float* x, const EnvelopeWindows& maxWindows,
                               const EnvelopeWindows& minWindows, float* maxValues,
                               float* maxIndices, float* minValues, float* minIndices) {
        ScanWindows<true>(x, maxWindows, maxValues, maxIndices);
        ScanWindows<false>(x, minWindows, minValues, minIndices);
    }

    // FitLine over [lo, hi] without residual, at index at: the sums of the
    // indices are the same in every lane.
    static void LineLevels(const float* x, int lo, int hi, int at, float* levels) {
        const float n = static_cast<float>(hi - lo + 1);
        float Si = 0.0f;
        float Sii = 0.0f;
        Vec Sy = Isa::Set(0.0f);
        Vec Siy = Isa::Set(0.0f);
        for (int i = lo; i <= hi; ++i) {
            const float fi = static_cast<float>(i);
            const Vec v = At(x, i);
            Si = Si + fi;
            Sy = Isa::Add(Sy, v);
            Sii = Sii + IndexSquare(i);
            Siy = Isa::Add(Siy, Isa::Mul(Isa::Set(fi), v));
        }
        const float nSii = n * Sii;
        const float SiSi = Si * Si;
        const float D = nSii - SiSi;
        Vec A = Isa::Set(0.0f);
        Vec B = A;
        if (std::fabs(static_cast<double>(D)) > 1e-6) {
            const Vec num = Isa::Sub(Isa::Mul(Isa::Set(n), Siy), Isa::Mul(Isa::Set(Si), Sy));
            B = Isa::Div(num, Isa::Set(D));
            A = Isa::Div(Isa::Sub(Sy, Isa::Mul(B, Isa::Set(Si))), Isa::Set(n));
        }
        Isa::Store(levels, Isa::Add(Isa::Mul(Index(at), B), A));
    }

    // FindZeroPoints and EstimatePeriodFromHalfWaves in every lane, without
    // lists: the first pass finds each lane's crossings, the half-wave each
    // closes and the largest half-wave, and keeps every crossing's position,
    // ordinal and half-wave by its index (work); the second sums the
    // plausible half-waves in the order of the crossings, now that the
    // largest is known.
    static void HalfWaveEstimates(const float* x, const HalfWaveParameters& p, float* estimates,
                                  float* work) {
        float* ordinals = work;  // the crossing's ordinal at its index, -1 elsewhere
        float* positions = work + kFrameLength * L;
        float* peaks = work + 2 * kFrameLength * L;
        float* peakIndices = work + 3 * kFrameLength * L;
        const Vec zero = Isa::Set(0.0f);
        const Vec one = Isa::Set(1.0f);
        const Vec none = Isa::Set(-1.0f);

        const Vec x0 = At(x, kFirst);
        Mask positive = Isa::Greater(x0, zero);
        Vec peak = Isa::Abs(x0);
        Vec peakAt = Index(kFirst);
        Vec best = peak;
        Vec bestWave = zero;
        Vec count = zero;
        Vec previous = x0;
        for (int i = kFirst + 1; i <= kLast; ++i) {
            const Vec c = At(x, i);
            const Mask cPositive = Isa::Greater(c, zero);
            const Mask crossing = Isa::Differ(cPositive, positive);
            const Vec diff = Isa::Sub(c, previous);
            const typename Isa::Dbl at = Isa::SetD(static_cast<double>(i));
            Put(positions, i,
                Isa::Narrow(Isa::SubD(at, Isa::DivD(Isa::Low(c), Isa::Low(diff))),
                            Isa::SubD(at, Isa::DivD(Isa::High(c), Isa::High(diff)))));
            Put(ordinals, i, Isa::Select(crossing, count, none));
            Put(peaks, i, peak);
            Put(peakIndices, i, peakAt);
            const Mask better = Isa::Both(crossing, Isa::Greater(peak, best));
            best = Isa::Select(better, peak, best);
            bestWave = Isa::Select(better, count, bestWave);
            count = Isa::Add(count, Isa::Keep(one, crossing));
            positive = cPositive;
            const Vec mag = Isa::Abs(c);
            const Mask restart = Isa::Either(crossing, Isa::Greater(mag, peak));
            peak = Isa::Select(restart, mag, peak);
            peakAt = Isa::Select(restart, Index(i), peakAt);
            previous = c;
        }
        // The last half-wave has no closing zero point but still competes.
        const Mask better = Isa::Greater(peak, best);
        best = Isa::Select(better, peak, best);
        bestWave = Isa::Select(better, count, bestWave);

        const Vec h = Isa::Mul(Isa::Set(p.amplitudeFraction), best);
        const Vec lo = Isa::Set(
            static_cast<float>(static_cast<double>(p.c) / static_cast<double>(p.e) / 2.0));
        const float cE = static_cast<float>(p.c) * p.e;
        const Vec hi = Isa::Set(static_cast<float>(static_cast<double>(cE) / 2.0));
        const Vec n = Isa::Set(static_cast<float>(p.n));
        const Vec kLo = Isa::Max(Isa::Sub(bestWave, n), zero);
        const Vec kHi = Isa::Min(Isa::Add(bestWave, n), Isa::Sub(count, one));
        const Vec wFirst = Index(p.wFirst);
        const Vec wLast = Index(p.wLast);
        const Vec wIn = Isa::Set(p.wIn);
        const Vec wNb = Isa::Set(p.wNb);
        Vec sum = zero;
        Vec wsum = zero;
        Vec last = zero;  // the position of the lane's previous crossing
        for (int i = kFirst + 1; i <= kLast; ++i) {
            const Vec k = At(ordinals, i);
            const Mask crossing = Isa::LessEqual(zero, k);
            const Vec position = At(positions, i);
            const Vec d = Isa::Sub(position, last);
            last = Isa::Select(crossing, position, last);
            const Vec peakIndex = At(peakIndices, i);
            const Mask counts = Isa::Both(
                Isa::Both(Isa::LessEqual(one, k), Isa::LessEqual(lo, d)),
                Isa::Both(Isa::LessEqual(d, hi), Isa::LessEqual(h, At(peaks, i))));
            const Mask inWindow =
                Isa::Both(Isa::LessEqual(wFirst, peakIndex), Isa::LessEqual(peakIndex, wLast));
            const Mask near =
                Isa::Both(inWindow, Isa::Both(Isa::LessEqual(kLo, k), Isa::LessEqual(k, kHi)));
            Vec w = one;
            w = Isa::Select(inWindow, Isa::Mul(w, wIn), w);
            w = Isa::Select(near, Isa::Mul(w, wNb), w);
            sum = Isa::Select(counts, Isa::Add(Isa::Mul(w, d), sum), sum);
            wsum = Isa::Select(counts, Isa::Add(wsum, w), wsum);
        }
        float sums[L];
        float weights[L];
        float counted[L];
        Isa::Store(sums, sum);
        Isa::Store(weights, wsum);
        Isa::Store(counted, count);
        for (int l = 0; l < L; ++l) {
            if (counted[l] <= 2.0f) {
                estimates[l] = counted[l] == 2.0f ? -2.0f : -1.0f;
            } else if (weights[l] > 0.0f) {
                const float mean = static_cast<float>(static_cast<double>(sums[l]) /
                                                      static_cast<double>(weights[l]));
                estimates[l] = 2.0f * mean;
            } else {
                estimates[l] = -3.0f;
            }
        }
    }

    // The earliest extremes' values of every lane of S over the frame.
    static void ValueExtremes(const float* S, Vec* max, Vec* min) {
        *max = At(S, kFirst);
        *min = *max;
        for (int i = kFirst + 1; i <= kLast; ++i) {
            const Vec v = At(S, i);
            *max = Isa::Select(Isa::Greater(v, *max), v, *max);
            *min = Isa::Select(Isa::Greater(*min, v), v, *min);
        }
    }

    static void ErrorRatios(const float* S, int seg, float* ratio, float* ratioStep,
                            float* errorRange) {
        const int h = TruncatedHalf(seg);
        int lo = 0;
        int hi = 0;
        WindowedRatioInterior(kFirst, kLast, seg, &lo, &hi);
        Vec maxV;
        Vec minV;
        ValueExtremes(S, &maxV, &minV);
        float maxes[L];
        float mins[L];
        float floors[L];
        float flat[L];
        Isa::Store(maxes, maxV);
        Isa::Store(mins, minV);
        for (int l = 0; l < L; ++l) {
            errorRange[l] = FitErrorRangeOf(maxes[l], mins[l]);
            // A flat curve gives a zero ratio; elsewhere the floor keeps the
            // ratio finite where the earlier segment fits almost exactly.
            flat[l] = std::fabs(static_cast<double>(maxes[l])) <= 1e-5 ? 0.0f : 1.0f;
            const double floorLevel = static_cast<double>(maxes[l]) * 0.01;
            floors[l] = floorLevel > static_cast<double>(mins[l]) ? static_cast<float>(floorLevel)
                                                                  : mins[l];
        }
        const Vec tmpSMin = Isa::Load(floors);
        const Mask keep = Isa::Greater(Isa::Load(flat), Isa::Set(0.0f));
        for (int i = lo; i <= hi; ++i) {
            const Vec before = At(S, i - h);
            const Vec denominator = Isa::Select(Isa::LessEqual(tmpSMin, before), before, tmpSMin);
            Put(ratio, i, Isa::Keep(Isa::Div(At(S, i + h), denominator), keep));
        }
        for (int i = kFirst; i <= lo - 1; ++i) Put(ratio, i, At(ratio, lo));
        for (int i = hi + 1; i <= kLast; ++i) Put(ratio, i, At(ratio, hi));
        Put(ratioStep, kFirst, Isa::Set(0.0f));
        for (int i = kFirst + 1; i <= kLast; ++i) {
            Put(ratioStep, i, Isa::Sub(At(ratio, i), At(ratio, i - 1)));
        }
    }

    // Square tiles of rows and lanes, transposed in registers.
    static void ToBlock(const float* const* rows, float* block) {
        for (int i0 = kFirst; i0 <= kLast; i0 += L) {
            Vec r[L];
            for (int l = 0; l < L; ++l) r[l] = Isa::Load(rows[l] + i0);
            Isa::Transpose(r);
            for (int j = 0; j < L; ++j) Put(block, i0 + j, r[j]);
        }
    }

    static void FromBlock(const float* block, float* const* rows) {
        for (int i0 = kFirst; i0 <= kLast; i0 += L) {
            Vec r[L];
            for (int j = 0; j < L; ++j) r[j] = At(block, i0 + j);
            Isa::Transpose(r);
            for (int l = 0; l < L; ++l) Isa::Store(rows[l] + i0, r[l]);
        }
    }
};

template <class Isa>
constexpr LaneKernels MakeLaneKernels() {
    static_assert(kFrameLength % Isa::kLanes == 0, "the frame is whole tiles of rows and lanes");
    return LaneKernels{Isa::kLanes,
                       Lanes<Isa>::ToBlock,
                       Lanes<Isa>::FromBlock,
                       Lanes<Isa>::OwnLines,
                       Lanes<Isa>::FitWithResiduals,
                       Lanes<Isa>::WindowExtremes,
                       Lanes<Isa>::LineLevels,
                       Lanes<Isa>::HalfWaveEstimates,
                       Lanes<Isa>::ErrorRatios};
}

}  // namespace CALFIRST_KERNEL_NAMESPACE
}  // namespace calfirst

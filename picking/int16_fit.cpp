#include "picking/int16_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

// SSE2 is every x86-64 processor's, and the int16 fit's conversions are
// exact on any instruction set.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define CALFIRST_FIT_SSE2 1
#else
#define CALFIRST_FIT_SSE2 0
#endif

namespace calfirst_picking {
namespace {

using calfirst_readers::ReadError;

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Whole numbers in the int16 range copied as they are, in one pass; false
// when any sample is not one (NaN included), and out then holds no meaning.
// Each sample is converted and read back: it is whole and in range when it
// comes back the same, out of range (or NaN) converting as 0.
[[gnu::noinline]] bool CopyWholeInt16(const std::vector<double>& in, std::vector<std::int16_t>& out) {
    const std::size_t n = in.size();
    std::size_t i = 0;
    bool whole = true;
#if CALFIRST_FIT_SSE2
    // Eight samples a step, two to a register.
    const __m128d low = _mm_set1_pd(-32768.0), high = _mm_set1_pd(32767.0);
    __m128d same = _mm_castsi128_pd(_mm_set1_epi32(-1));
    for (; i + 8 <= n; i += 8) {
        __m128i values[4];
        for (int k = 0; k < 4; ++k) {
            const __m128d v = _mm_loadu_pd(&in[i + 2 * static_cast<std::size_t>(k)]);
            const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(v, low), _mm_cmple_pd(v, high));
            values[k] = _mm_cvttpd_epi32(_mm_and_pd(v, inRange));
            same = _mm_and_pd(same, _mm_and_pd(inRange, _mm_cmpeq_pd(_mm_cvtepi32_pd(values[k]), v)));
        }
        const __m128i packed =
            _mm_packs_epi32(_mm_unpacklo_epi64(values[0], values[1]), _mm_unpacklo_epi64(values[2], values[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[i]), packed);
    }
    whole = _mm_movemask_pd(same) == 3;
#endif
    for (; i < n; ++i) {
        const double v = in[i];
        const bool inRange = v >= -32768.0 && v <= 32767.0;
        // In range, so the cast to int32 is defined.
        const std::int32_t value = static_cast<std::int32_t>(inRange ? v : 0.0);
        out[i] = static_cast<std::int16_t>(value);
        whole = whole & inRange & (static_cast<double>(value) == v);
    }
    return whole;
}

// The smallest and largest sample, 0 included. Apart from the rest, so that
// the compiler keeps both in registers.
[[gnu::noinline]] std::pair<double, double> RangeWithZero(const std::vector<double>& samples) {
    double low = 0.0, high = 0.0;
    for (double v : samples) {
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    return {low, high};
}

// A trace of count samples, with its time axis, the picker can take.
Int16Trace Started(const calfirst_readers::Trace& trace, std::size_t count, std::optional<double> fallbackInterval) {
    if (count == 0) throw ReadError("the trace holds no samples");
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw ReadError("trace of " + std::to_string(count) + " samples is longer than the picker takes");
    }
    Int16Trace out;
    out.sampleInterval = trace.sampleInterval ? trace.sampleInterval : fallbackInterval;
    out.delay = trace.delay;
    return out;
}

// Its scale per file unit, int16 units per stored value over the file's
// unit per stored value.
void SetScale(double factor, double unitsPerSample, Int16Trace& out) {
    out.scale = factor / unitsPerSample;
    if (!std::isfinite(out.scale)) {
        throw ReadError("cannot be brought into int16: its scale per file unit (" + Number(factor) + " over " +
                        Number(unitsPerSample) + ") is not finite");
    }
}

}  // namespace

Int16Trace FitInt16(const calfirst_readers::Trace& trace, std::optional<double> scale,
                    std::optional<double> fallbackInterval) {
    const std::vector<double>& in = trace.samples;
    Int16Trace out = Started(trace, in.size(), fallbackInterval);
    out.samples.resize(in.size());
    // Most traces are whole int16 numbers: one pass. The others are checked
    // for finiteness and their range, then scaled.
    const bool wholeInt16 = CopyWholeInt16(in, out.samples);
    double factor = 1.0;  // int16 units per stored value
    if (!wholeInt16) {
        const auto bad = std::find_if(in.begin(), in.end(), [](double v) { return !std::isfinite(v); });
        if (bad != in.end()) {
            throw ReadError("sample " + std::to_string(bad - in.begin()) + " is not a finite number");
        }
        const auto [low, high] = RangeWithZero(in);
        const double largest = -low > high ? -low : high;
        factor = scale ? *scale * trace.unitsPerSample : 32767.0 / largest;
        // Zero samples times an infinite factor would be NaN, and NaN has no int16.
        if (!std::isfinite(factor) || factor == 0.0) {
            const std::string why = scale ? "--scale " + Number(*scale) + " times the file's unit " +
                                                Number(trace.unitsPerSample) + " per stored value"
                                          : "32767 over the largest magnitude " + Number(largest);
            throw ReadError("cannot be brought into int16: the factor (" + why + ") is " +
                            (factor == 0.0 ? "0" : "not finite"));
        }
    }
    SetScale(factor, trace.unitsPerSample, out);
    if (wholeInt16) return out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Finite times finite: at worst infinite, which saturates.
        const double value = std::round(in[i] * factor);
        if (value > 32767.0 || value < -32768.0) ++out.clipped;
        out.samples[i] = static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
    return out;
}

Int16Trace TakeInt16(calfirst_readers::Trace& trace, std::optional<double> scale,
                     std::optional<double> fallbackInterval) {
    if (trace.int16Samples.empty()) return FitInt16(trace, scale, fallbackInterval);
    Int16Trace out = Started(trace, trace.int16Samples.size(), fallbackInterval);
    SetScale(1.0, trace.unitsPerSample, out);
    out.samples = std::move(trace.int16Samples);
    return out;
}

}  // namespace calfirst_picking

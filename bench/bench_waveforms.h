// The waveforms every benchmark runs on, so that figures compare.
#ifndef CALFIRST_BENCH_WAVEFORMS_H
#define CALFIRST_BENCH_WAVEFORMS_H

#include <cstdint>
#include <vector>

#include "synthetic_waveform.h"

namespace calfirst_bench {

enum class Kind { kArrival = 0, kNoise = 1, kConstant = 2 };

// The shortest and longest periods, in frame samples, of the period set.
constexpr int kShortestPeriod = 8;
constexpr int kLongestPeriod = 50;

// An arrival (kind 0), noise or a constant of length samples; the arrival's
// period is framePeriod samples of the 512-sample frame.
inline std::vector<std::int16_t> MakeWaveform(Kind kind, int length, double framePeriod = 26.0) {
    calfirst_testing::ArrivalSpec spec;
    spec.length = length;
    spec.period = framePeriod * (length > 512 ? length / 512 : 1);
    spec.onset = length * 2 / 5;
    spec.noise = 200.0;
    spec.damping = 0.02 / (length > 512 ? length / 512 : 1);
    spec.seed = 12345u + static_cast<std::uint32_t>(length);
    if (kind == Kind::kNoise) {
        spec.amplitude = 0.0;
        spec.noise = 4000.0;
    } else if (kind == Kind::kConstant) {
        spec.amplitude = 0.0;
        spec.noise = 0.0;
        spec.offset = 1234.0;
    }
    return calfirst_testing::MakeArrival(spec);
}

// Variant v of an arrival of the period set, 2,048 samples (stride 4): the
// onset moves from 15 % to 75 % of the record and the noise changes with v.
inline std::vector<std::int16_t> MakePeriodSetWaveform(int framePeriod, int variant) {
    calfirst_testing::ArrivalSpec spec;
    spec.length = 2048;
    spec.period = 4.0 * framePeriod;
    spec.onset = 307 + variant * 31;
    spec.noise = 200.0;
    spec.damping = 0.005;
    spec.polarity = variant % 2 ? -1 : 1;
    spec.seed = static_cast<std::uint32_t>(1000 * framePeriod + variant);
    return calfirst_testing::MakeArrival(spec);
}

// Variants of each period in the period set of distinct frames.
constexpr int kPeriodSetVariants = 40;

// A 512-sample frame as the analysis sees it.
inline std::vector<float> MakeFrame(Kind kind) {
    const std::vector<std::int16_t> samples = MakeWaveform(kind, 512);
    return std::vector<float>(samples.begin(), samples.end());
}

}  // namespace calfirst_bench

#endif

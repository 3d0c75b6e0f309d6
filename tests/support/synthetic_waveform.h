// Deterministic synthetic waveforms for tests, fuzz seeds, benchmarks and
// cross-platform comparisons: a quiet or drifting stretch, then a damped
// oscillation starting at a known sample.
#ifndef CALFIRST_SYNTHETIC_WAVEFORM_H
#define CALFIRST_SYNTHETIC_WAVEFORM_H

#include <cmath>
#include <cstdint>
#include <vector>

namespace calfirst_testing {

struct ArrivalSpec {
    int length = 512;
    int onset = 200;          // first sample of the oscillation
    double period = 26.0;     // in samples of this waveform
    double amplitude = 8000;  // of the first half-wave
    double damping = 0.02;    // per sample after the onset
    double noise = 0.0;       // peak-to-peak of uniform noise
    double drift = 0.0;       // baseline slope per sample
    double offset = 0.0;      // baseline level
    int polarity = 1;         // sign of the first half-wave
    std::uint32_t seed = 1;
};

// xorshift32: the same sequence on every platform.
class Xorshift32 {
public:
    explicit Xorshift32(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [-0.5, 0.5).
    double Centred() { return static_cast<double>(Next() >> 8) / 16777216.0 - 0.5; }

private:
    std::uint32_t state_;
};

inline std::int16_t ClampToInt16(double v) {
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    return static_cast<std::int16_t>(std::lround(v));
}

inline std::vector<std::int16_t> MakeArrival(const ArrivalSpec& spec) {
    const double kTwoPi = 6.283185307179586;
    Xorshift32 rng(spec.seed);
    std::vector<std::int16_t> out(spec.length > 0 ? spec.length : 0);
    for (int i = 0; i < spec.length; ++i) {
        double v = spec.offset + spec.drift * i + spec.noise * rng.Centred();
        if (i >= spec.onset) {
            const double t = i - spec.onset;
            v += spec.polarity * spec.amplitude * std::exp(-spec.damping * t) *
                 std::sin(kTwoPi * t / spec.period);
        }
        out[i] = ClampToInt16(v);
    }
    return out;
}

}  // namespace calfirst_testing

#endif

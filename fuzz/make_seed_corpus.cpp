// Writes the seed corpus of the library fuzz target: synthetic arrivals over
// the lengths where decimation changes, edge lengths, counts below 1 and
// repeated inputs, and the degenerate shapes (constant, step, spike,
// full-scale square, noise). Deterministic: the same files on every run.
//
// Usage: calfirst_seed_corpus OUTPUT_DIR
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "seed_file.h"
#include "synthetic_waveform.h"

namespace {

using calfirst_fuzz::CountMode;
using calfirst_fuzz::EncodeFuzzInput;
using calfirst_testing::ArrivalSpec;
using calfirst_testing::MakeArrival;
using calfirst_testing::Xorshift32;
using Waveform = std::vector<std::int16_t>;

bool Write(const std::string& dir, const std::string& name, CountMode mode, int v,
           const Waveform& w) {
    return calfirst_fuzz::WriteSeedFile(dir, name, EncodeFuzzInput(mode, v, w));
}

bool WriteAsGiven(const std::string& dir, const std::string& name, const Waveform& w) {
    return Write(dir, name, calfirst_fuzz::kAsGiven, 0, w);
}

ArrivalSpec Arrival(int length, int onset, double period) {
    ArrivalSpec s;
    s.length = length;
    s.onset = onset;
    s.period = period;
    return s;
}

Waveform Shape(int length, int (*f)(int)) {
    Waveform w(length);
    for (int i = 0; i < length; ++i) w[i] = static_cast<std::int16_t>(f(i));
    return w;
}

Waveform Noise(int length, double peakToPeak, std::uint32_t seed) {
    Xorshift32 rng(seed);
    Waveform w(length);
    for (int i = 0; i < length; ++i)
        w[i] = calfirst_testing::ClampToInt16(peakToPeak * rng.Centred());
    return w;
}

// Every seed into dir; false when one could not be written.
bool WriteSeeds(const std::string& dir) {
    bool ok = true;

    // Arrivals at every length where the frame or the stride changes.
    for (int length : {64, 300, 511, 512, 513, 1023, 1024, 1535, 1536, 2048}) {
        const int stride = length > 512 ? length / 512 : 1;
        for (double framePeriod : {15.0, 26.0, 45.0, 60.0}) {
            ArrivalSpec s = Arrival(length, length * 2 / 5, framePeriod * stride);
            s.noise = 200;
            s.seed = static_cast<std::uint32_t>(length * 100 + framePeriod);
            ok &= WriteAsGiven(dir,
                               "arrival_n" + std::to_string(length) + "_p" +
                                   std::to_string(static_cast<int>(framePeriod)),
                               MakeArrival(s));
        }
    }

    // Variations of the nominal arrival: polarity, clipping, drift, weak
    // signal in noise, onset at the edges, no damping.
    {
        ArrivalSpec s = Arrival(512, 200, 26);
        s.polarity = -1;
        ok &= WriteAsGiven(dir, "arrival_negative", MakeArrival(s));
        s = Arrival(512, 200, 26);
        s.amplitude = 60000;
        ok &= WriteAsGiven(dir, "arrival_clipped", MakeArrival(s));
        s = Arrival(512, 250, 26);
        s.drift = 40;
        s.offset = -12000;
        ok &= WriteAsGiven(dir, "arrival_drift", MakeArrival(s));
        s = Arrival(512, 300, 26);
        s.amplitude = 300;
        s.noise = 600;
        ok &= WriteAsGiven(dir, "arrival_in_noise", MakeArrival(s));
        s = Arrival(512, 2, 26);
        ok &= WriteAsGiven(dir, "arrival_at_start", MakeArrival(s));
        s = Arrival(512, 480, 26);
        ok &= WriteAsGiven(dir, "arrival_at_end", MakeArrival(s));
        s = Arrival(512, 200, 26);
        s.damping = 0;
        ok &= WriteAsGiven(dir, "arrival_undamped", MakeArrival(s));
    }

    // Edge lengths and counts chosen by the control word.
    const Waveform nominal = MakeArrival(Arrival(512, 200, 26));
    for (int length : {1, 2, 3, 5, 26, 52}) {
        ok &= WriteAsGiven(dir, "short_n" + std::to_string(length),
                           Waveform(nominal.begin() + 190, nominal.begin() + 190 + length));
    }
    ok &= WriteAsGiven(dir, "empty", Waveform());
    ok &= Write(dir, "prefix_300", calfirst_fuzz::kPrefix, 300, nominal);
    ok &= Write(dir, "count_zero", calfirst_fuzz::kBelowOne, 0, nominal);
    ok &= Write(dir, "count_minus_one", calfirst_fuzz::kBelowOne, 1, nominal);
    ok &= Write(dir, "count_int32_min", calfirst_fuzz::kBelowOne, 0x3FFF, nominal);
    ok &= Write(dir, "repeated_1025", calfirst_fuzz::kRepeated, 128, nominal);
    ok &= Write(dir, "repeated_66045", calfirst_fuzz::kRepeated, 0x3FFF, nominal);

    // Degenerate shapes.
    ok &= WriteAsGiven(dir, "constant_zero", Waveform(512, 0));
    ok &= WriteAsGiven(dir, "constant_max", Waveform(512, 32767));
    ok &= WriteAsGiven(dir, "constant_min", Waveform(512, -32768));
    ok &= WriteAsGiven(dir, "step", Shape(512, [](int i) { return i < 256 ? -1000 : 20000; }));
    ok &= WriteAsGiven(dir, "spike", Shape(512, [](int i) { return i == 256 ? 32767 : 0; }));
    ok &= WriteAsGiven(dir, "square_full_scale",
                       Shape(512, [](int i) { return (i / 13) % 2 ? -32768 : 32767; }));
    ok &= WriteAsGiven(dir, "square_after_quiet", Shape(512, [](int i) {
                           return i < 200 ? 0 : ((i - 200) / 13) % 2 ? -32768 : 32767;
                       }));
    ok &= WriteAsGiven(dir, "ramp_full_scale", Shape(512, [](int i) { return i * 128 - 32768; }));
    ok &= WriteAsGiven(dir, "alternating", Shape(512, [](int i) { return i % 2 ? -32768 : 32767; }));
    ok &= WriteAsGiven(dir, "noise_full_scale", Noise(512, 65535, 7));
    ok &= WriteAsGiven(dir, "noise_small", Noise(512, 4, 11));
    ok &= WriteAsGiven(dir, "noise_n2048", Noise(2048, 20000, 13));

    return ok;
}

}  // namespace

int main(int argc, char** argv) { return calfirst_fuzz::RunSeedWriter(argc, argv, WriteSeeds); }

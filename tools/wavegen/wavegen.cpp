// Writes a deterministic batch of waveforms for comparing builds record by
// record: arrivals with random parameters over lengths 1..70000, the lengths
// where decimation changes, constants, full-scale and degenerate shapes.
//
// Batch file: repeated little-endian int32 length followed by that many
// little-endian int16 samples.
//
// Usage: calfirst_wavegen OUTPUT
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "synthetic_waveform.h"

namespace {

using calfirst_testing::ArrivalSpec;
using calfirst_testing::MakeArrival;
using calfirst_testing::Xorshift32;
using Waveform = std::vector<std::int16_t>;

constexpr int kMaxLength = 70000;
constexpr int kRandomArrivals = 1000;

// Frame samples per input sample, as the entry decimates.
int StrideOf(int length) { return length > 512 ? length / 512 : 1; }

double Uniform(Xorshift32& rng, double lo, double hi) {
    return lo + (hi - lo) * (rng.Centred() + 0.5);
}

// Log-uniform over 1..kMaxLength, so short and long inputs are both common.
int RandomLength(Xorshift32& rng) {
    const int n = static_cast<int>(std::exp(Uniform(rng, 0.0, std::log(kMaxLength + 1.0))));
    return n < 1 ? 1 : (n > kMaxLength ? kMaxLength : n);
}

ArrivalSpec RandomArrival(Xorshift32& rng, int length) {
    ArrivalSpec s;
    s.length = length;
    s.onset = static_cast<int>(Uniform(rng, -0.05, 1.0) * length);
    // Mostly near the nominal period of the frame, sometimes far outside it.
    const double framePeriod = (rng.Next() % 4 == 0) ? Uniform(rng, 4.0, 120.0)
                                                      : Uniform(rng, 16.0, 40.0);
    s.period = framePeriod * StrideOf(length);
    s.amplitude = std::exp(Uniform(rng, std::log(5.0), std::log(60000.0)));
    s.damping = Uniform(rng, 0.0, 0.1) / StrideOf(length);
    s.noise = (rng.Next() % 3 == 0) ? 0.0 : Uniform(rng, 0.0, 4000.0);
    s.drift = Uniform(rng, -2.0, 2.0) / StrideOf(length);
    s.offset = Uniform(rng, -20000.0, 20000.0);
    s.polarity = (rng.Next() & 1) ? 1 : -1;
    s.seed = rng.Next();
    return s;
}

ArrivalSpec NominalArrival(int length) {
    ArrivalSpec s;
    s.length = length;
    s.onset = length * 2 / 5;
    s.period = 26.0 * StrideOf(length);
    s.damping = 0.02 / StrideOf(length);
    s.noise = 50.0;
    s.seed = static_cast<std::uint32_t>(length);
    return s;
}

Waveform Constant(int length, std::int16_t value) { return Waveform(length, value); }

Waveform Alternating(int length) {
    Waveform w(length);
    for (int i = 0; i < length; ++i) w[i] = (i & 1) ? -32768 : 32767;
    return w;
}

Waveform Spike(int length, int at, std::int16_t value) {
    Waveform w(length, 0);
    w[at] = value;
    return w;
}

Waveform Step(int length, int at) {
    Waveform w(length, -1000);
    for (int i = at; i < length; ++i) w[i] = 1000;
    return w;
}

Waveform FullScaleRamp(int length) {
    Waveform w(length);
    for (int i = 0; i < length; ++i)
        w[i] = calfirst_testing::ClampToInt16(-32768.0 + 65535.0 * i / (length > 1 ? length - 1 : 1));
    return w;
}

Waveform Square(int length, int halfPeriod) {
    Waveform w(length);
    for (int i = 0; i < length; ++i) w[i] = ((i / halfPeriod) & 1) ? -8000 : 8000;
    return w;
}

// Two arrivals, the second larger, summed with saturation.
Waveform TwoArrivals(int length) {
    ArrivalSpec first = NominalArrival(length);
    first.onset = length / 4;
    first.amplitude = 3000;
    ArrivalSpec second = first;
    second.onset = length * 3 / 5;
    second.amplitude = 20000;
    second.polarity = -1;
    second.seed = first.seed + 1;
    Waveform a = MakeArrival(first), b = MakeArrival(second), w(length);
    for (int i = 0; i < length; ++i) w[i] = calfirst_testing::ClampToInt16(double(a[i]) + b[i]);
    return w;
}

std::vector<Waveform> MakeBatch() {
    std::vector<Waveform> batch;
    const int edgeLengths[] = {1,    2,    3,    5,    13,   25,    26,   27,    52,    100,
                               255,  256,  257,  500,  510,  511,   512,   513,   600,   1000,
                               1023, 1024, 1025, 1535, 1536, 1537,  2047,  2048,  2049,  4095,
                               4096, 5000, 9999, 16384, 32767, 32768, 65535, 65536, 69999, 70000};
    for (int n : edgeLengths) {
        batch.push_back(MakeArrival(NominalArrival(n)));
        ArrivalSpec atStart = NominalArrival(n);
        atStart.onset = 0;
        batch.push_back(MakeArrival(atStart));
        ArrivalSpec atEnd = NominalArrival(n);
        atEnd.onset = n - 1;
        batch.push_back(MakeArrival(atEnd));
        ArrivalSpec clipped = NominalArrival(n);
        clipped.amplitude = 90000;
        clipped.polarity = -1;
        batch.push_back(MakeArrival(clipped));
        ArrivalSpec noiseOnly = NominalArrival(n);
        noiseOnly.onset = n;
        noiseOnly.noise = 3000;
        batch.push_back(MakeArrival(noiseOnly));
        batch.push_back(Alternating(n));
        batch.push_back(Spike(n, n / 2, -32768));
        batch.push_back(Step(n, n / 3));
        batch.push_back(FullScaleRamp(n));
        batch.push_back(Square(n, 13 * StrideOf(n)));
        batch.push_back(TwoArrivals(n));
    }
    const std::int16_t levels[] = {0, 1, -1, 32767, -32768, 12345};
    for (int n : {1, 7, 512, 1024, 70000})
        for (std::int16_t v : levels) batch.push_back(Constant(n, v));
    Xorshift32 rng(20240611u);
    for (int k = 0; k < kRandomArrivals; ++k)
        batch.push_back(MakeArrival(RandomArrival(rng, RandomLength(rng))));
    return batch;
}

bool WriteLe32(std::FILE* f, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}

bool WriteBatch(std::FILE* f, const std::vector<Waveform>& batch) {
    std::vector<unsigned char> bytes;
    for (const Waveform& w : batch) {
        if (!WriteLe32(f, static_cast<std::uint32_t>(w.size()))) return false;
        bytes.resize(w.size() * 2);
        for (std::size_t i = 0; i < w.size(); ++i) {
            const auto u = static_cast<std::uint16_t>(w[i]);
            bytes[2 * i] = static_cast<unsigned char>(u);
            bytes[2 * i + 1] = static_cast<unsigned char>(u >> 8);
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const std::vector<Waveform> batch = MakeBatch();
    const bool written = WriteBatch(f, batch);
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%lu waveforms\n", static_cast<unsigned long>(batch.size()));
    return 0;
}

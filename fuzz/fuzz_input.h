// How the library fuzz target reads its bytes, shared with the seed writer.
//
// Bytes 0..1: little-endian control word c; the rest: little-endian int16
// samples (n of them, a trailing odd byte ignored). The top two bits of c
// choose the count, the low 14 bits v tune it:
//   0  count = n, the samples as given
//   1  count = min(v, n), a prefix
//   2  count = -v (0 for v = 0), or INT32_MIN for v = 0x3FFF: below 1
//   3  count = 513 + 4 v, the samples repeated to that length: decimation
// The target owns exactly count samples, so any read past them is caught.
#ifndef CALFIRST_FUZZ_INPUT_H
#define CALFIRST_FUZZ_INPUT_H

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace calfirst_fuzz {

enum CountMode : std::uint16_t { kAsGiven = 0, kPrefix = 1, kBelowOne = 2, kRepeated = 3 };

struct FuzzInput {
    std::int32_t count = 0;
    std::vector<std::int16_t> samples;  // count entries, or none when count < 1
};

inline FuzzInput DecodeFuzzInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in;
    if (size < 2) return in;
    const std::uint16_t c = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const int v = c & 0x3FFF;
    std::vector<std::int16_t> given((size - 2) / 2);
    for (std::size_t i = 0; i < given.size(); ++i)
        given[i] = static_cast<std::int16_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
    const int n = static_cast<int>(given.size());
    switch (c >> 14) {
        case kAsGiven: in.count = n; break;
        case kPrefix: in.count = std::min(v, n); break;
        case kBelowOne: in.count = v == 0x3FFF ? INT32_MIN : -v; break;
        default: in.count = 513 + 4 * v; break;
    }
    if (in.count < 1) return in;
    in.samples.resize(in.count);
    for (int i = 0; i < in.count; ++i) in.samples[i] = n ? given[i % n] : 0;
    return in;
}

inline std::vector<std::uint8_t> EncodeFuzzInput(CountMode mode, int v,
                                                 const std::vector<std::int16_t>& samples) {
    const std::uint16_t c = static_cast<std::uint16_t>((mode << 14) | (v & 0x3FFF));
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)};
    for (std::int16_t s : samples) {
        const std::uint16_t u = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<std::uint8_t>(u));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return bytes;
}

}  // namespace calfirst_fuzz

#endif

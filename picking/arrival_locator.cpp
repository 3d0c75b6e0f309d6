#include "picking/arrival_locator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace calfirst_picking {
namespace {

constexpr std::size_t kShortest = 32;      // samples; shorter traces hold no arrival to aim at
constexpr double kHysteresis = 0.3;        // of the strongest deviation: a half-wave beyond it is the wave's
constexpr std::int64_t kAicPoints = 256;    // change points of the coarse grid
constexpr std::int64_t kAicEdge = 8;       // samples each side of a change point at least
// The first arrival's trigger: a stretch of blocks, a 512th of the trace
// each, whose deviation from the mean exceeds this many times the noise's,
// the noise being that of the quietest tenth of the blocks.
constexpr std::int64_t kBlocks = 512;
constexpr std::int64_t kSmallestBlock = 4;
constexpr double kTrigger = 4.0;
constexpr double kQuietShare = 0.1;

// The extremum of the first run beyond +-h of the given sign after `from`,
// or -1: the next half-wave of that sign.
std::int64_t NextPeak(const std::int16_t* x, std::int64_t n, std::int64_t from, double mean, double h, int sign) {
    std::int64_t i = from;
    while (i < n && sign * (x[i] - mean) <= h) ++i;
    if (i == n) return -1;
    std::int64_t peak = i;
    for (; i < n && sign * (x[i] - mean) > h; ++i) {
        if (sign * (x[i] - x[peak]) > 0) peak = i;
    }
    return peak;
}

// The period about the strongest sample, by the median of what its
// half-wave says: twice its width between the crossings of the mean that
// enclose it, twice the way to the next half-wave of opposite sign, and the
// way to the next one of the same sign, where those rise beyond +-h. Noise
// moves a crossing little, for the wave is steep there.
std::optional<double> PeriodAbout(const std::int16_t* x, std::int64_t n, std::int64_t at, double mean, double h) {
    const int sign = x[at] > mean ? 1 : -1;
    std::int64_t before = at, after = at;
    while (before > 0 && sign * (x[before - 1] - mean) > 0) --before;
    while (after + 1 < n && sign * (x[after + 1] - mean) > 0) ++after;
    if (before == 0 || after + 1 == n) return std::nullopt;  // no crossing to measure from
    std::array<double, 3> estimates = {2.0 * static_cast<double>(after + 1 - before)};
    std::size_t count = 1;
    const std::int64_t opposite = NextPeak(x, n, at + 1, mean, h, -sign);
    if (opposite >= 0) {
        estimates[count++] = 2.0 * static_cast<double>(opposite - at);
        const std::int64_t same = NextPeak(x, n, opposite + 1, mean, h, sign);
        if (same >= 0) estimates[count++] = static_cast<double>(same - at);
    }
    std::sort(estimates.begin(), estimates.begin() + count);
    // Of two, the shorter: a far half-wave of the other sign may be noise's or a later phase's.
    return count == 3 ? estimates[1] : estimates[0];
}

// Whole-number sums of samples and of their squares, exact whatever the
// order, so that the compiler runs the loops on vectors.
struct Sums {
    std::int64_t sum = 0;
    std::int64_t squares = 0;
};

Sums SumsOf(const std::int16_t* x, std::int64_t first, std::int64_t end) {
    // Two squares at a time in 32 bits, which hold their sum (2^31 at most).
    Sums out;
    std::int64_t i = first;
    for (; i + 2 <= end; i += 2) {
        const std::int32_t a = x[i], b = x[i + 1];
        out.sum += a + b;
        out.squares += static_cast<std::uint32_t>(a * a) + static_cast<std::uint32_t>(b * b);
    }
    for (; i < end; ++i) {
        out.sum += x[i];
        out.squares += static_cast<std::int32_t>(x[i]) * x[i];
    }
    return out;
}

// The change point of [0, end]: where splitting it into two stretches of
// steady level costs least (Akaike's criterion on the two variances).
// Tried on a coarse grid first, then about the best of it at a fine step.
std::int64_t ChangePoint(const std::int16_t* x, std::int64_t end, double period) {
    const std::int64_t n = end + 1;
    const Sums all = SumsOf(x, 0, n);
    const auto variance = [](std::int64_t count, std::int64_t sum, std::int64_t squares) {
        const double k = static_cast<double>(count);
        const double m = static_cast<double>(sum) / k;
        return std::max(0.0, static_cast<double>(squares) / k - m * m) + 1.0;
    };
    // Split before sample k, the sums of x[0, k) given.
    const auto cost = [&](std::int64_t k, const Sums& before) {
        return static_cast<double>(k) * std::log(variance(k, before.sum, before.squares)) +
               static_cast<double>(n - k) *
                   std::log(variance(n - k, all.sum - before.sum, all.squares - before.squares));
    };
    const auto best = [&](std::int64_t first, std::int64_t last, std::int64_t step) {
        Sums before = SumsOf(x, 0, first);
        std::int64_t at = first;
        double least = INFINITY;
        for (std::int64_t k = first; k <= last; k += step) {
            if (k > first) {
                const Sums more = SumsOf(x, k - step, k);
                before.sum += more.sum;
                before.squares += more.squares;
            }
            const double c = cost(k, before);
            if (c < least) {
                least = c;
                at = k;
            }
        }
        return at;
    };
    const std::int64_t first = kAicEdge, last = end + 1 - kAicEdge;
    // Steps of an eighth of a period, then of a thirty-second: finer than
    // anything the window or the grade asks of the onset.
    const std::int64_t coarse =
        std::max<std::int64_t>({1, static_cast<std::int64_t>(period / 8), (last - first) / kAicPoints});
    const std::int64_t fine = std::max<std::int64_t>(1, std::min(coarse, static_cast<std::int64_t>(period / 32)));
    const std::int64_t guess = best(first, last, coarse);
    return best(std::max(first, guess - coarse), std::min(last, guess + coarse), fine);
}

// The first sample of the first stretch that rises above the noise, or
// none where nothing does: the root mean square deviation of each block,
// against kTrigger times that of the quiet blocks, and the next block too,
// so that one spike does not trigger.
std::int64_t BlockSize(std::int64_t n) { return std::max(kSmallestBlock, n / kBlocks); }

// Blocks of a trace at most: n / max(4, n / 512) is largest just below a
// multiple of 512 samples.
constexpr std::int64_t kMostBlocks = kBlocks + (kBlocks - 1) / kSmallestBlock;

// The mean square deviation from the mean of each block, each summed in
// the samples' order; eight blocks side by side, so that their sums do not
// wait for one another.
void BlockMeanSquares(const std::int16_t* x, std::int64_t size, std::int64_t count, double mean, double* out) {
    constexpr std::int64_t kSide = 8;
    for (std::int64_t first = 0; first < count; first += kSide) {
        const std::int64_t blocks = std::min(kSide, count - first);
        double squares[kSide] = {};
        const std::int16_t* block = x + first * size;
        for (std::int64_t i = 0; i < size; ++i) {
            for (std::int64_t b = 0; b < blocks; ++b) {
                const double d = block[b * size + i] - mean;
                squares[b] += d * d;
            }
        }
        for (std::int64_t b = 0; b < blocks; ++b) out[first + b] = squares[b] / static_cast<double>(size);
    }
}

// The k-th smallest of values, all finite and not negative, whose bit
// patterns order as they do: picked out a byte at a time from the highest
// bit in which any two differ, with far fewer branches that the data
// decide than nth_element takes.
double KthSmallest(const double* values, std::int64_t n, std::int64_t k) {
    std::array<std::uint64_t, kMostBlocks> keys;
    std::memcpy(keys.data(), values, static_cast<std::size_t>(n) * sizeof(double));
    std::uint64_t any = 0, all = ~std::uint64_t{0};
    for (std::int64_t i = 0; i < n; ++i) {
        any |= keys[i];
        all &= keys[i];
    }
    int top = 63;
    while (top > 7 && ((any ^ all) >> top) == 0) --top;
    for (int shift = top - 7; shift >= -7 && n > 16; shift -= 8) {
        const int from = std::max(shift, 0);  // the last byte may be shorter
        // Two tallies, so that equal bytes in a row do not wait on one another.
        std::array<std::array<std::int32_t, 256>, 2> tally{};
        for (std::int64_t i = 0; i < n; ++i) ++tally[static_cast<std::size_t>(i & 1)][(keys[i] >> from) & 255];
        std::uint64_t byte = 0;
        for (;; ++byte) {
            const std::int64_t here = tally[0][byte] + tally[1][byte];
            if (k < here) break;
            k -= here;
        }
        std::int64_t kept = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            keys[kept] = keys[i];
            kept += ((keys[i] >> from) & 255) == byte;
        }
        n = kept;
    }
    std::nth_element(keys.begin(), keys.begin() + k, keys.begin() + n);
    double value;
    std::memcpy(&value, &keys[static_cast<std::size_t>(k)], sizeof value);
    return value;
}

// Whether the root of a mean square m exceeds limit, as std::sqrt(m) > limit
// says, the root taken only where the squares lie too close to tell.
bool RootAbove(double m, double limit) {
    constexpr double kMargin = 1e-9;  // far beyond the roundings of the squares and the root
    const double square = limit * limit;
    if (m < square * (1.0 - kMargin)) return false;
    if (m > square * (1.0 + kMargin)) return true;
    return std::sqrt(m) > limit;
}

std::optional<std::int64_t> Trigger(const std::int16_t* x, std::int64_t n, double mean) {
    const std::int64_t size = BlockSize(n);
    const std::int64_t count = n / size;
    if (count < 4) return std::nullopt;
    std::array<double, kMostBlocks> squares;
    BlockMeanSquares(x, size, count, mean, squares.data());
    // The root keeps the order of the squares, so that the quiet block's
    // root is the root of the quiet block's square.
    const auto k = static_cast<std::int64_t>(kQuietShare * static_cast<double>(count));
    const double quiet = std::sqrt(KthSmallest(squares.data(), count, k));
    const double threshold = kTrigger * std::max(quiet, 1.0);
    for (std::int64_t b = 0; b + 1 < count; ++b) {
        if (RootAbove(squares[static_cast<std::size_t>(b)], threshold) &&
            RootAbove(squares[static_cast<std::size_t>(b + 1)], threshold / 2)) {
            return b * size;
        }
    }
    return std::nullopt;
}

// The strongest sample of the wave train that starts in the block at
// `from`: the largest deviation so far, followed until twice as far again
// beyond it as it lies from the start (two blocks at least) finds nothing
// larger, so that a stronger, later train (ground roll) is not taken for
// the first.
std::int64_t FirstTrainsPeak(const std::int16_t* x, std::int64_t n, std::int64_t from, double mean) {
    const std::int64_t reach = 2 * BlockSize(n);
    std::int64_t peak = from;
    double largest = 0.0;
    for (std::int64_t i = from; i < n && i <= peak + std::max(reach, 2 * (peak - from)); ++i) {
        const double d = std::fabs(x[i] - mean);
        if (d > largest) {
            largest = d;
            peak = i;
        }
    }
    return peak;
}

}  // namespace

std::optional<LocatedArrival> LocateArrival(const std::int16_t* x, std::size_t count) {
    if (count < kShortest) return std::nullopt;
    const auto n = static_cast<std::int64_t>(count);
    // Loops of whole numbers, which the compiler runs on vectors: 32-bit
    // sums of at most 2^16 samples cannot overflow.
    std::int64_t total = 0;
    for (std::int64_t block = 0; block < n; block += 65536) {
        std::int32_t part = 0;
        for (std::int64_t i = block, end = std::min(n, block + 65536); i < end; ++i) part += x[i];
        total += part;
    }
    std::int16_t low = x[0], high = x[0];
    for (std::int64_t i = 0; i < n; ++i) {
        low = x[i] < low ? x[i] : low;
        high = x[i] > high ? x[i] : high;
    }
    const double mean = static_cast<double>(total) / static_cast<double>(n);
    const double largest = std::max(high - mean, mean - low);
    if (largest == 0.0) return std::nullopt;
    // The strongest sample of the first train that rises above the noise;
    // where none does, the earliest that deviates most from the mean.
    std::int64_t strongest = n;
    if (const std::optional<std::int64_t> start = Trigger(x, n, mean)) {
        strongest = FirstTrainsPeak(x, n, *start, mean);
    } else {
        const auto firstOf = [&](std::int16_t value) { return static_cast<std::int64_t>(std::find(x, x + n, value) - x); };
        if (high - mean == largest) strongest = firstOf(high);
        if (mean - low == largest) strongest = std::min(strongest, firstOf(low));
    }
    const std::optional<double> period =
        PeriodAbout(x, n, strongest, mean, kHysteresis * std::fabs(x[strongest] - mean));
    if (!period) return std::nullopt;
    LocatedArrival found;
    found.strongest = strongest;
    found.period = *period;
    const std::int64_t end = std::min(n - 1, strongest + static_cast<std::int64_t>(*period));
    found.onset = end > 2 * kAicEdge ? ChangePoint(x, end, *period) : 0;
    return found;
}

}  // namespace calfirst_picking

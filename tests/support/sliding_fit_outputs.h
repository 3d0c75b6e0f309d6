// Output arrays of a sliding line fit, one entry larger than asked for and
// prefilled with sentinels, so that entries the fit should not write show.
#ifndef CALFIRST_SLIDING_FIT_OUTPUTS_H
#define CALFIRST_SLIDING_FIT_OUTPUTS_H

#include <cstdint>
#include <vector>

namespace calfirst_testing {

constexpr float kSentinel = -77.0f;
constexpr std::uint8_t kFlagSentinel = 9;

struct SlidingFitOutputs {
    explicit SlidingFitOutputs(int size)
        : A(size + 1, kSentinel), B(size + 1, kSentinel), S(size + 1, kSentinel),
          CalOk(size + 1, kFlagSentinel) {}

    std::vector<float> A, B, S;
    std::vector<std::uint8_t> CalOk;
    int VoidNum = -1;
};

}  // namespace calfirst_testing

#endif

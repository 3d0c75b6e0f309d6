#include "picking/sample_time.h"

#include <cmath>

#include "picking/number_text.h"

namespace calfirst_picking {

std::optional<double> SampleTime(std::int64_t index, std::optional<double> sampleInterval, double delay) {
    if (!sampleInterval) return std::nullopt;
    return RoundToSignificant(delay + static_cast<double>(index) * *sampleInterval, 15);
}

std::optional<double> HalfWaveFrequency(float width, std::optional<double> sampleInterval) {
    if (!sampleInterval || !(width > 0.0f)) return std::nullopt;
    const double frequency = 1.0 / (2.0 * width * *sampleInterval);
    if (!std::isfinite(frequency)) return std::nullopt;
    return frequency;
}

}  // namespace calfirst_picking

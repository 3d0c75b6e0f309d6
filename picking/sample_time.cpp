#include "picking/sample_time.h"

#include <charconv>
#include <cmath>

namespace calfirst_picking {

std::optional<double> SampleTime(std::int64_t index, std::optional<double> sampleInterval, double delay) {
    if (!sampleInterval) return std::nullopt;
    const double seconds = delay + static_cast<double>(index) * *sampleInterval;
    if (!std::isfinite(seconds)) return seconds;
    char text[32];
    const std::to_chars_result printed = std::to_chars(text, text + sizeof text, seconds, std::chars_format::general, 15);
    double tidy = seconds;
    std::from_chars(text, printed.ptr, tidy);
    return tidy;
}

std::optional<double> HalfWaveFrequency(float width, std::optional<double> sampleInterval) {
    if (!sampleInterval || !(width > 0.0f)) return std::nullopt;
    const double frequency = 1.0 / (2.0 * width * *sampleInterval);
    if (!std::isfinite(frequency)) return std::nullopt;
    return frequency;
}

}  // namespace calfirst_picking

/*
 * Turns numbers into text and back with std::to_chars and std::from_chars, which do not depend on
 * the locale; the shortest-form functions share one template, while SignificantText goes through
 * snprintf.
 */
#include "picking/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace calfirst_picking {
namespace {

template <typename Number>
void Append(Number value, std::string& out) {
    // Enough for the shortest form of a double, at most 24 characters, or of a 64-bit integer.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

template <typename Number>
std::string Shortest(Number value) {
    std::string out;
    Append(value, out);
    return out;
}

}  // namespace

std::string ShortestText(float value) { return Shortest(value); }
std::string ShortestText(double value) { return Shortest(value); }
void AppendShortest(float value, std::string& out) { Append(value, out); }
void AppendShortest(double value, std::string& out) { Append(value, out); }
void AppendInteger(long long value, std::string& out) { Append(value, out); }

double FloatAsShortDouble(float value) {
    const std::string text = Shortest(value);
    // from_chars leaves wide untouched on failure, so the plain widening is the fallback.
    double wide = value;
    std::from_chars(text.data(), text.data() + text.size(), wide);
    return wide;
}

double RoundToSignificant(double value, int digits) {
    if (!std::isfinite(value)) return value;
    char text[64];
    // With 3 digits, 0.0123456 prints as 0.0123 and reads back as the double nearest that.
    const std::to_chars_result printed = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    double rounded = value;
    std::from_chars(text, printed.ptr, rounded);
    return rounded;
}

std::string SignificantText(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

}  // namespace calfirst_picking

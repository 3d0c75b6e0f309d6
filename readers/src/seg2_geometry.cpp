#include "seg2_geometry.h"

#include <cmath>
#include <string_view>

#include "parse_number.h"

namespace calfirst_readers {
namespace {

double MetresPer(const std::optional<PlacedString>& units) {
    if (!units) return 1.0;
    const std::string_view name = TrimSpaces(units->value);
    if (name == "FEET") return 0.3048;
    if (name == "INCHES") return 0.0254;
    if (name == "CENTIMETERS") return 0.01;
    return 1.0;
}

// Nothing, and a warning, unless the value is one to three numbers.
std::optional<Position> ParsePosition(const PlacedString& location, const char* name, double metres,
                                      std::vector<Warning>& warnings) {
    std::vector<double> numbers;
    std::string_view rest = TrimSpaces(location.value);
    bool readable = !rest.empty();
    while (readable && !rest.empty() && numbers.size() <= 3) {
        const std::size_t end = rest.find_first_of(" \t");
        const std::optional<double> number = ParseNumber(rest.substr(0, end));
        readable = number.has_value();
        if (number) numbers.push_back(*number * metres);
        rest = end == std::string_view::npos ? std::string_view() : TrimSpaces(rest.substr(end));
    }
    if (!readable || numbers.size() > 3) {
        warnings.push_back({"unreadable-location", "byte " + std::to_string(location.offset) + ": " + name + " '" +
                                                       location.value + "' is not one to three numbers"});
        return std::nullopt;
    }
    Position position;
    position.x = numbers[0];
    if (numbers.size() > 1) position.y = numbers[1];
    if (numbers.size() > 2) position.z = numbers[2];
    return position;
}

bool SameCoordinates(const Position& a, const Position& b) {
    return a.x.has_value() == b.x.has_value() && a.y.has_value() == b.y.has_value() &&
           a.z.has_value() == b.z.has_value();
}

}  // namespace

std::optional<double> OffsetBetween(const Position& s, const Position& r) {
    if (!s.Known() || !r.Known() || !SameCoordinates(s, r)) return std::nullopt;
    double offset = 0.0;
    if (s.x && !s.y && !s.z) {
        offset = *r.x - *s.x;
    } else {
        double squares = 0.0;
        double steps[3] = {};
        int k = 0;
        for (auto coordinate : {&Position::x, &Position::y, &Position::z}) {
            if (!(s.*coordinate)) continue;
            steps[k] = *(r.*coordinate) - *(s.*coordinate);
            squares += steps[k] * steps[k];
            ++k;
        }
        offset = std::sqrt(squares);
        // Squares past the largest number, of a distance that is not.
        if (!std::isfinite(offset)) offset = std::hypot(steps[0], steps[1], steps[2]);
    }
    // Positions too far apart for their distance to be a number give none.
    if (!std::isfinite(offset)) return std::nullopt;
    return offset;
}

Geometry Seg2Geometry(const std::optional<PlacedString>& source, const std::optional<PlacedString>& receiver,
                      const std::optional<PlacedString>& units, std::vector<Warning>& warnings) {
    Geometry geometry;
    const double metres = MetresPer(units);
    if (source) {
        geometry.source = ParsePosition(*source, "SOURCE_LOCATION", metres, warnings).value_or(Position());
    }
    if (receiver) {
        geometry.receiver = ParsePosition(*receiver, "RECEIVER_LOCATION", metres, warnings).value_or(Position());
    }
    geometry.offset = OffsetBetween(geometry.source, geometry.receiver);
    return geometry;
}

}  // namespace calfirst_readers

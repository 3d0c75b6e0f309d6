/*
 * Reads the text of a window and later fits it to one trace. ParseWindowSpec needs no trace: it
 * splits the text at the colon and keeps each end as a sample index, a time or open. ResolveWindow
 * then turns those ends into indexes with the trace's count, interval and delay, so one spec can
 * serve traces that differ. Failures return nothing and write *error, which must therefore point
 * to a string.
 */
#include "picking/sample_window.h"

#include <charconv>
#include <cmath>

namespace calfirst_picking {

namespace {

std::optional<double> Number(std::string_view text) {
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // The whole text has to be used up, so "12x" fails; from_chars also reads "inf" and "nan",
    // which the last test refuses.
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool ParseEnd(std::string_view text, WindowEnd* end, std::string* error) {
    if (text.empty()) {
        *end = WindowEnd{};
        return true;
    }
    struct Unit {
        std::string_view suffix;
        double seconds;
    };
    // Longest suffix first: "ms" and "us" end in "s".
    for (const Unit unit : {Unit{"ms", 1e-3}, Unit{"us", 1e-6}, Unit{"s", 1.0}}) {
        if (text.size() > unit.suffix.size() &&
            text.substr(text.size() - unit.suffix.size()) == unit.suffix) {
            const std::optional<double> v = Number(text.substr(0, text.size() - unit.suffix.size()));
            // Falls through to the plain number, which cannot match a text ending in "s", and so
            // to the shared error message.
            if (!v) break;
            *end = WindowEnd{WindowEnd::Kind::kTime, *v * unit.seconds};
            return true;
        }
    }
    const std::optional<double> v = Number(text);
    // Indexes are whole and not negative, though "1e3" passes as 1000. The upper bound keeps
    // SampleOf's cast to 64 bits defined.
    if (v && *v >= 0.0 && *v == std::floor(*v) && *v < 9.2e18) {
        *end = WindowEnd{WindowEnd::Kind::kSample, *v};
        return true;
    }
    *error = "'" + std::string(text) + "' is neither a sample index nor a time such as 12ms";
    return false;
}

std::optional<std::int64_t> SampleOf(const WindowEnd& end, std::optional<double> dt, double delay,
                                      std::string* error) {
    if (end.kind == WindowEnd::Kind::kSample) return static_cast<std::int64_t>(end.value);
    if (!dt) {
        *error = "a window in seconds needs the sample interval (--dt)";
        return std::nullopt;
    }
    // With a delay of 2 ms and an interval of 0.5 ms, 12 ms becomes sample 20. Times before the
    // trace give 0, and huge ones are capped before the cast.
    const double index = std::round((end.value - delay) / *dt);
    if (index < 0.0) return 0;
    if (index > 9.2e18) return INT64_MAX;
    return static_cast<std::int64_t>(index);
}

}  // namespace

std::optional<WindowSpec> ParseWindowSpec(std::string_view text, std::string* error) {
    if (text == "auto") {
        WindowSpec spec;
        spec.text = "auto";
        // Both ends stay open, and ResolveWindow does not look at this flag: it would return the
        // whole trace.
        spec.automatic = true;
        return spec;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
        *error = "expected START:END or auto";
        return std::nullopt;
    }
    WindowSpec spec;
    spec.text = std::string(text);
    if (!ParseEnd(text.substr(0, colon), &spec.start, error) ||
        !ParseEnd(text.substr(colon + 1), &spec.end, error)) {
        return std::nullopt;
    }
    // Only ends of one kind can be compared here; a sample against a time needs the interval, so
    // ResolveWindow's last check catches those.
    if (spec.start.kind == spec.end.kind && spec.start.kind != WindowEnd::Kind::kOpen &&
        !(spec.start.value < spec.end.value)) {
        *error = "the window's end must come after its start";
        return std::nullopt;
    }
    return spec;
}

std::optional<SampleRange> ResolveWindow(const WindowSpec& spec, std::int64_t count,
                                         std::optional<double> dt, double delay,
                                         std::string* error) {
    SampleRange r{0, count};
    if (spec.start.kind != WindowEnd::Kind::kOpen) {
        const std::optional<std::int64_t> first = SampleOf(spec.start, dt, delay, error);
        if (!first) return std::nullopt;
        r.first = *first;
    }
    if (spec.end.kind != WindowEnd::Kind::kOpen) {
        const std::optional<std::int64_t> end = SampleOf(spec.end, dt, delay, error);
        if (!end) return std::nullopt;
        r.end = *end < count ? *end : count;
    }
    // The start is not clipped above, so it is caught here: with 1000 samples, "900:5000" gives
    // [900, 1000), but "1000:5000" fails.
    if (!(r.first < r.end)) {
        *error = "the window " + spec.text + " holds no sample of this trace";
        return std::nullopt;
    }
    return r;
}

}  // namespace calfirst_picking

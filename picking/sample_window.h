// --window START:END: the stretch of each trace that is analysed.
#ifndef CALFIRST_PICKING_SAMPLE_WINDOW_H
#define CALFIRST_PICKING_SAMPLE_WINDOW_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calfirst_picking {

// One end: a sample index, or a time in seconds on the trace's time axis
// (delay included), or open (the trace's own end).
struct WindowEnd {
    enum class Kind { kOpen, kSample, kTime };
    Kind kind = Kind::kOpen;
    double value = 0.0;  // sample index or seconds
};

struct WindowSpec {
    WindowEnd start;
    WindowEnd end;  // not included
    std::string text;  // as given
    bool automatic = false;  // "auto": a window around each trace's located arrival
};

// "1000:5000", "2ms:12ms", "0.5s:", ":8192", "-10ms:40us"; units s, ms, us;
// or "auto". Nothing for anything else, with *error saying why.
std::optional<WindowSpec> ParseWindowSpec(std::string_view text, std::string* error);

// The samples [first, end) of a trace of count samples that the window
// covers, clipped to the trace. A time becomes the nearest sample; it needs
// the sample interval. Nothing, with *error, when the window holds no
// sample of the trace or a time has no interval to go by.
struct SampleRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
};
std::optional<SampleRange> ResolveWindow(const WindowSpec& spec, std::int64_t count,
                                         std::optional<double> dt, double delay,
                                         std::string* error);

}  // namespace calfirst_picking

#endif

// A waveform as a reader hands it over, before it is fitted into int16.
#ifndef CALFIRST_TOOL_TRACE_H
#define CALFIRST_TOOL_TRACE_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace calfirst_tool {

struct Trace {
    std::vector<double> samples;            // as stored in the file
    double unitsPerSample = 1.0;            // stored value times this is the file's unit
    std::optional<double> sampleInterval;   // seconds, when the file gives one
    double delay = 0.0;                     // seconds from time zero to sample 0
};

// A malformed or unreadable input; the message names the place (byte offset,
// line) but not the file, which the caller adds.
class ReadError : public std::runtime_error {
public:
    explicit ReadError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace calfirst_tool

#endif

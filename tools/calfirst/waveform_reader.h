// Reads one input file, recognising its format by content.
#ifndef CALFIRST_TOOL_WAVEFORM_READER_H
#define CALFIRST_TOOL_WAVEFORM_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trace.h"

namespace calfirst_tool {

struct ReadOptions {
    bool raw = false;                  // headerless little-endian int16
    std::size_t samplesPerTrace = 0;   // raw only: cut into traces of this length
};

// Text, SEG-2, miniSEED or a sound file, in that order of recognition;
// raw int16 only when asked for. Throws ReadError with the format and place.
std::vector<Trace> ReadWaveform(const std::vector<std::uint8_t>& bytes, const ReadOptions& options);

// The whole file; throws ReadError when it cannot be read.
std::vector<std::uint8_t> LoadFile(const std::string& path);

}  // namespace calfirst_tool

#endif

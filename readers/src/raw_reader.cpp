#include "raw_reader.h"

#include <algorithm>
#include <string>

#include "byte_view.h"

namespace calfirst_readers {

std::vector<Trace> ReadRawInt16(ByteSource& source, std::size_t samplesPerTrace, bool int16) {
    constexpr std::size_t kChunk = 65536;
    std::vector<Trace> traces;
    std::uint64_t offset = 0;
    for (std::vector<std::uint8_t> chunk; !(chunk = source.Read(offset, kChunk)).empty(); offset += chunk.size()) {
        source.Forget(offset);
        if (chunk.size() % 2 != 0) {
            const std::uint64_t size = offset + chunk.size();
            throw ReadError("byte " + std::to_string(size - 1) + ": odd byte count (" + std::to_string(size) +
                            "), raw int16 needs two bytes per sample");
        }
        const ByteView bytes(chunk.data(), chunk.size(), false);
        for (std::size_t at = 0; at < chunk.size(); at += 2) {
            const std::size_t held = traces.empty() ? 0 : std::max(traces.back().samples.size(), traces.back().int16Samples.size());
            if (traces.empty() || (samplesPerTrace != 0 && held == samplesPerTrace)) traces.emplace_back();
            if (int16) {
                traces.back().int16Samples.push_back(bytes.I16(at));
            } else {
                traces.back().samples.push_back(bytes.I16(at));
            }
        }
    }
    return traces;
}

}  // namespace calfirst_readers

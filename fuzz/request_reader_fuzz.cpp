// libFuzzer target for the review server's request reader: any bytes, in
// pieces of any size (the first byte says which), end complete, refused
// with a status of its own or still being read, and what a complete request
// hands on keeps to the limits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "review/request_reader.h"

using calfirst_tool::RequestReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 97;
    RequestReader reader;
    for (std::size_t at = 1; at < size && reader.state() == RequestReader::State::kReading; at += step) {
        const std::size_t piece = std::min(step, size - at);
        reader.Add(reinterpret_cast<const char*>(data + at), piece);
        reader.TakeContinue();
    }
    if (reader.state() == RequestReader::State::kRefused) {
        switch (reader.refusal()) {
            case 400: case 413: case 415: case 417: case 431: case 501: case 505: break;
            default: std::abort();
        }
        if (reader.reason().empty()) std::abort();
    }
    if (reader.state() == RequestReader::State::kComplete) {
        const std::string plain = reader.Plain();
        const std::size_t end = plain.find("\r\n\r\n");
        // The head given on is the one read less its framing, plus a length
        // and "connection: close".
        if (end == std::string::npos || end > calfirst_tool::kMaxRequestHead + 64) std::abort();
        if (plain.size() - end - 4 > calfirst_tool::kMaxRequestBody) std::abort();
        if (plain.find("\r\nconnection: close\r\n") == std::string::npos) std::abort();
    }
    return 0;
}

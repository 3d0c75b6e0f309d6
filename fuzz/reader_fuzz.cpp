// libFuzzer target for one of the waveform readers, picked at
// build time by CALFIRST_FUZZ_READ: any bytes give traces or a ReadError,
// and nothing is read outside the buffer.
#include <cstdint>

#include "byte_source.h"
#include "mseed_reader.h"
#include "sound_file_reader.h"
#include "text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        calfirst_readers::ByteSource source = calfirst_readers::ByteSource::OfMemory(data, size);
        calfirst_readers::CALFIRST_FUZZ_READ(source);
    } catch (const calfirst_readers::ReadError&) {
        // A malformed file is reported, which is all the reader promises.
    }
    return 0;
}

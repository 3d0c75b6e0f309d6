// libFuzzer target for the sound-file reader: libsndfile's formats and MPEG
// audio through libmpg123. Any bytes give traces, a refusal or a ReadError,
// and nothing is read outside the buffer.
#include <cstdint>

#include "byte_source.h"
#include "sound_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        calfirst_readers::ByteSource source = calfirst_readers::ByteSource::OfMemory(data, size);
        calfirst_readers::ReadSoundFile(source);
    } catch (const calfirst_readers::ReadError&) {
        // A malformed file is reported, which is all the reader promises.
    }
    return 0;
}

// libFuzzer target for the SEG-2 reader: any bytes give
// traces or a ReadError, nothing else, and never more samples than the file
// has bytes (a small file must not make the reader allocate without bound);
// the same traces where integer samples come as int16 values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "byte_source.h"
#include "seg2_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    calfirst_readers::LooksLikeSeg2(data, size);
    for (bool int16 : {false, true}) {
        try {
            calfirst_readers::ByteSource source = calfirst_readers::ByteSource::OfMemory(data, size);
            std::size_t samples = 0;
            for (const calfirst_readers::Trace& trace : calfirst_readers::ReadSeg2(source, int16)) {
                samples += trace.samples.size() + trace.int16Samples.size();
            }
            if (samples > size) {
                std::fprintf(stderr, "%zu samples from a file of %zu bytes\n", samples, size);
                std::abort();
            }
        } catch (const calfirst_readers::ReadError&) {
            // A malformed file is reported, which is all the reader promises.
        }
    }
    return 0;
}

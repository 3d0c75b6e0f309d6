// libFuzzer target for the SEG-Y and Seismic Unix reader: any bytes give
// traces or a ReadError, nothing else, and never more samples than the file
// has bytes, integer samples as doubles or as int16 values. segyio itself
// is the system's library, not instrumented, but every byte it reads comes
// from a copy of the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "byte_source.h"
#include "segy_reader.h"

namespace {

using Reader = void (*)(calfirst_readers::ByteSource&, const calfirst_readers::TraceSink&);

void Read(const std::uint8_t* data, std::size_t size, Reader reader) {
    try {
        calfirst_readers::ByteSource source = calfirst_readers::ByteSource::OfMemory(data, size);
        std::size_t samples = 0;
        reader(source, [&](calfirst_readers::Trace&& trace) {
            samples += trace.samples.size() + trace.int16Samples.size();
            if (samples > size) {
                std::fprintf(stderr, "%zu samples from a file of %zu bytes\n", samples, size);
                std::abort();
            }
        });
    } catch (const calfirst_readers::ReadError&) {
        // A malformed file is reported, which is all the reader promises.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    calfirst_readers::LooksLikeSegy(data, size);
    calfirst_readers::LooksLikeSeismicUnix(data, size, size);
    Read(data, size, [](calfirst_readers::ByteSource& s, const calfirst_readers::TraceSink& take) {
        calfirst_readers::ReadSegy(s, take);
    });
    // Integer samples as int16 values where they are ones.
    Read(data, size, [](calfirst_readers::ByteSource& s, const calfirst_readers::TraceSink& take) {
        calfirst_readers::ReadSegy(s, take, true);
    });
    Read(data, size, calfirst_readers::ReadSeismicUnix);
    return 0;
}

// Headerless little-endian int16 samples.
#ifndef CALFIRST_READERS_RAW_READER_H
#define CALFIRST_READERS_RAW_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "calfirst_readers.h"

namespace calfirst_readers {

// One trace of every sample, or consecutive traces of samplesPerTrace
// samples (the last one may be shorter) when that is not 0.
// int16: into int16Samples (ReadOptions::int16).
std::vector<Trace> ReadRawInt16(ByteSource& source, std::size_t samplesPerTrace, bool int16 = false);

}  // namespace calfirst_readers

#endif

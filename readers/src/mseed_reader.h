// miniSEED through libmseed, record by record: every continuous trace of
// the file, also of the data records of a full SEED volume.
#ifndef CALFIRST_READERS_MSEED_READER_H
#define CALFIRST_READERS_MSEED_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "calfirst_readers.h"

namespace calfirst_readers {

// A data record header (libmseed's test), a SEED volume's control header,
// or noise records followed by a data record, at the start of the buffer.
bool LooksLikeMiniSeed(const std::uint8_t* data, std::size_t size);

// Records of one stream that follow on in time join into one trace; a gap
// or another stream starts a new one. Steim-compressed and integer or float
// records alike. Each record's header and blockettes are checked against
// its bytes before libmseed decodes it. A damaged record (cut off, not as
// its header says, or of another sample type than the trace it continues)
// is a trace with its error, after the others; noise and padding records,
// records of text and the control headers of a SEED volume are stepped over
// (noise and text with a warning), and reading goes on with the next record.
// int16: integer samples go to int16Samples where every one is an int16
// value (ReadOptions::int16).
std::vector<Trace> ReadMiniSeed(ByteSource& source, bool int16 = false);

}  // namespace calfirst_readers

#endif

// SEG-2 (engineering seismic and ultrasonic records), read block by block.
#ifndef CALFIRST_READERS_SEG2_READER_H
#define CALFIRST_READERS_SEG2_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "calfirst_readers.h"

namespace calfirst_readers {

// True when the buffer starts with the SEG-2 file descriptor id in either
// byte order.
bool LooksLikeSeg2(const std::uint8_t* data, std::size_t size);

// Every trace of the file, in the order of its trace pointers. Only the
// descriptor, the trace blocks and their data are read. A trace that the
// end of the file cuts off is a trace with its error; anything malformed
// (and trace blocks that overlap) throws ReadError naming the byte offset.
// int16: samples of the integer formats go to int16Samples where every one
// is an int16 value (ReadOptions::int16).
std::vector<Trace> ReadSeg2(ByteSource& source, bool int16 = false);

}  // namespace calfirst_readers

#endif

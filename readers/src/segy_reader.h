// SEG-Y (revisions 0 to 2) and Seismic Unix files, read through segyio
// trace by trace: its headers and its conversion of the samples.
#ifndef CALFIRST_READERS_SEGY_READER_H
#define CALFIRST_READERS_SEGY_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "calfirst_readers.h"

namespace calfirst_readers {

// True when the buffer holds a binary header whose sample format code
// (bytes 3225-3226) is a SEG-Y one in either byte order, after a textual
// header of EBCDIC or ASCII text.
bool LooksLikeSegy(const std::uint8_t* data, std::size_t size);

// True when the buffer starts with a Seismic Unix trace header (a sample
// count and interval in either byte order) whose trace is followed by the
// end of the input or by another header with the same count.
// fileSize is the input's size when known.
bool LooksLikeSeismicUnix(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize);

// Every trace, in the file's order, each handed to take once it is read.
// Sample formats 1 (IBM float), 2 (int32), 3 (int16), 5 (IEEE float) and 8
// (int8), in either byte order; each trace's sample count from the binary
// header, or from its own header where the binary header gives none or the
// file says its traces vary in length (revision 1 and later); the interval
// from the trace header, else the binary header. A trace that the end of
// the file cuts off, or that gives no sample count, is a trace with its
// error, and the last; a file header that cannot be read throws ReadError
// naming the byte.
void ReadSegy(ByteSource& source, const TraceSink& take);
std::vector<Trace> ReadSegy(ByteSource& source);

// Seismic Unix: trace headers as SEG-Y's, each followed by its IEEE float
// samples, in the byte order the first header is written in.
void ReadSeismicUnix(ByteSource& source, const TraceSink& take);
std::vector<Trace> ReadSeismicUnix(ByteSource& source);

}  // namespace calfirst_readers

#endif

// SEG-Y (revisions 0 to 2.1) and Seismic Unix files, read through segyio
// trace by trace: its headers and its conversion of the samples, with the
// sample formats and header parts that segyio 1.8 does not know read here.
#ifndef CALFIRST_READERS_SEGY_READER_H
#define CALFIRST_READERS_SEGY_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "calfirst_readers.h"

namespace calfirst_readers {

// True when the buffer starts with a textual header of EBCDIC or ASCII
// text followed by a binary header whose sample format code (bytes
// 3225-3226) is a SEG-Y one in either byte order, or by a binary header
// that is no text whatever its code, when the textual header is real text
// (not NULs); or when a shorter buffer is a textual header's card images
// (a file cut inside its headers).
bool LooksLikeSegy(const std::uint8_t* data, std::size_t size);

// True when the buffer starts with a Seismic Unix trace header (a sample
// count in either byte order) that fits the input: with an interval, the
// input is a whole number of such traces, or the next header gives the
// same count or, as when traces vary in length, another count and the same
// interval; without one, the next header gives the same count and no
// interval either; or else the traces go on header by header to the end of
// the input. fileSize is the input's size when known, else 0.
bool LooksLikeSeismicUnix(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize);

// Every trace, in the file's order, each handed to take once it is read.
// Sample formats 1 to 3, 5 to 12, 15 and 16 in either byte order; extended
// textual headers of a given number, or of one left open (-1) up to the
// record that starts with ((SEG: EndText)); from revision 2 on the
// additional trace headers the binary header declares (bytes 3507-3508)
// after each standard one, the first of them extension 1 when it is named
// so or not named. Each trace's sample count is the binary header's, or its
// own (extension 1's, where that gives one) where the binary header gives
// none or the file says its traces vary in length (revision 1 and later);
// when trace 0 and the binary header disagree, the count whose traces fit
// the file is taken for the file, with the warning "sample-count". The
// interval is extension 1's, else the trace header's, else the binary
// header's. A trace that the end of the file cuts off, or that gives no
// sample count, is a trace with its error, and the last; a file header that
// cannot be read throws ReadError naming the byte. int16: samples of the
// integer formats go to int16Samples where every one is an int16 value
// (ReadOptions::int16).
void ReadSegy(ByteSource& source, const TraceSink& take, bool int16 = false);
std::vector<Trace> ReadSegy(ByteSource& source);

// Seismic Unix: trace headers as SEG-Y's, each followed by its IEEE float
// samples, in the byte order the first header is written in.
void ReadSeismicUnix(ByteSource& source, const TraceSink& take);
std::vector<Trace> ReadSeismicUnix(ByteSource& source);

}  // namespace calfirst_readers

#endif

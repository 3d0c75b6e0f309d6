// The samples of a SEG-Y trace as numbers. segyio 1.8 converts the sample
// formats it knows (1 IBM float, 2 int32, 3 int16, 5 IEEE float, 8 int8);
// those that revision 2 added, which it does not know (6 IEEE double,
// 7 int24, 9 int64, 10 uint32, 11 uint16, 12 uint64, 15 uint24, 16 uint8),
// are decoded here. Every sample is the number the file stores: unsigned
// ones as they are, with no midpoint taken off, and 64-bit integers beyond
// 2^53 as the nearest double.
#ifndef CALFIRST_READERS_SEGY_SAMPLES_H
#define CALFIRST_READERS_SEGY_SAMPLES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace calfirst_readers {

// The bytes a sample of the format code takes; 0 for the codes that are
// not read (4, fixed point with gain; 13, 14 and the unassigned ones).
std::size_t SegySampleWidth(int format);

// What the format code stands for: "IBM float", "uint24", "unassigned".
const char* SegyFormatName(int format);

// The count samples in raw, stored in the format (one with a width) in the
// file's byte order, as numbers. raw is reordered in place.
void DecodeSegySamples(int format, bool littleEndian, std::vector<std::uint8_t>& raw, std::size_t count,
                       std::vector<double>& samples);

// The same as int16 values into out, for the integer formats where every
// sample is one; false, leaving raw and out as they were, for the others.
bool DecodeSegyInt16(int format, bool littleEndian, const std::vector<std::uint8_t>& raw, std::size_t count,
                     std::vector<std::int16_t>& out);

}  // namespace calfirst_readers

#endif

// The textual parts of a SEG-Y file, its textual header and its extended
// textual header records: 3,200 bytes each, in EBCDIC (code page 037) or
// ASCII.
#ifndef CALFIRST_READERS_SEGY_TEXT_H
#define CALFIRST_READERS_SEGY_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace calfirst_readers {

enum class SegyText { kNone, kAscii, kEbcdic };

// The encoding nine tenths of the bytes are text in. EBCDIC's blank is
// ASCII's '@', so EBCDIC text is much ASCII too: the larger count wins.
// NULs count as text where nulIsText (a header of NULs is blank ASCII),
// otherwise as none.
SegyText SegyTextEncoding(const std::uint8_t* text, std::size_t size, bool nulIsText);

// True when the bytes, up to 3,200 of them and at least one 80-column card,
// are a textual header's card images in either encoding: the first card
// numbered 1 ("C 1", "C01"), and every card starting with C. It tells a
// SEG-Y file that ends inside its headers from text.
bool SegyCardImages(const std::uint8_t* data, std::size_t size);

// A textual header in ASCII as forty lines of eighty columns, each without
// trailing blanks, and without the blank lines at the end; bytes that are
// no printable ASCII become blanks.
std::string TidySegyTextHeader(const char* text);

// True when an extended textual header record, in ASCII, starts with the
// stanza ((SEG: EndText)), in any case and with any blanks, which ends a
// number of records that the binary header leaves open.
bool StartsWithEndText(const char* record, std::size_t size);

}  // namespace calfirst_readers

#endif

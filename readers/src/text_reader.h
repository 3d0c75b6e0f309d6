// Text as instruments and spreadsheets write it: one trace per column,
// header lines, '#' comment lines, a decimal comma, a time column. Memory
// is what the samples take as doubles, and a little per column.
#ifndef CALFIRST_READERS_TEXT_READER_H
#define CALFIRST_READERS_TEXT_READER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "byte_source.h"
#include "calfirst_readers.h"

namespace calfirst_readers {

// True when the buffer holds no bytes that text never holds (NUL and the
// other control characters but tab, line and page breaks).
bool LooksLikeText(const std::uint8_t* data, std::size_t size);

struct TextOptions {
    std::optional<std::size_t> timeColumn;  // from 1
    std::vector<std::size_t> columns;       // from 1; empty: all but the time column
};

// Past this a line is refused, whatever it holds: enough for
// kMostTextColumns long numbers.
constexpr std::size_t kLongestTextLine = std::size_t{4} << 20;

// Read line by line (LF, CR LF or CR alone end a line). Lines before the
// first line of numbers are header lines; the last of them names the
// columns. The first line of numbers fixes the separator: ';' when it has
// one, else ',', else runs of spaces, tabs and form feeds, the first that
// splits it into numbers. With ';' or spaces a decimal comma is read as a
// point; a separator that ends a line is dropped. At most kMostTextColumns
// columns and lines of kLongestTextLine bytes. Throws ReadError naming the
// line and column. The traces go to take once the text is read.
void ReadText(ByteSource& source, const TextOptions& options, const TraceSink& take);
std::vector<Trace> ReadText(ByteSource& source, const TextOptions& options = {});

}  // namespace calfirst_readers

#endif

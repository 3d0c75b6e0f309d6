// RFC 4180 cells, for the CSV files the tool writes and reads.
#ifndef CALFIRST_PICKING_CSV_CELLS_H
#define CALFIRST_PICKING_CSV_CELLS_H

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calfirst_picking {

// Quoted when it holds a separator, a quote or a line break.
std::string CsvQuoted(std::string_view text);
// The same appended to out.
void AppendCsvQuoted(std::string_view text, std::string& out);

// The longest line of a picks or a geometry file: far more than a row of
// the tool's own CSV, so that an endless or binary input stops early.
constexpr std::size_t kLongestCsvLine = std::size_t{1} << 20;

enum class CsvLine { kRead, kEnd, kTooLong };

// The next line of in into line, without its LF or CR LF, and on the first
// line (number 1) without a UTF-8 byte order mark, as spreadsheets write
// one; kTooLong, having read no further, past kLongestCsvLine bytes.
CsvLine NextCsvLine(std::istream& in, std::string& line, std::size_t number);

// "line N is longer than 1 MiB", for the callers' errors.
std::string TooLongLine(std::size_t number);

// The cells of one line; nothing when a quote is left open.
std::optional<std::vector<std::string>> SplitCsvLine(const std::string& line);

// The whole cell as one finite number, whatever the locale.
std::optional<double> CsvNumber(const std::string& cell);

}  // namespace calfirst_picking

#endif

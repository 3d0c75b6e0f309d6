// RFC 4180 cells, for the CSV files the tool writes and reads.
#ifndef CALFIRST_PICKING_CSV_CELLS_H
#define CALFIRST_PICKING_CSV_CELLS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calfirst_picking {

// Quoted when it holds a separator, a quote or a line break.
std::string CsvQuoted(std::string_view text);
// The same appended to out.
void AppendCsvQuoted(std::string_view text, std::string& out);

// The cells of one line; nothing when a quote is left open.
std::optional<std::vector<std::string>> SplitCsvLine(const std::string& line);

// The whole cell as one finite number, whatever the locale.
std::optional<double> CsvNumber(const std::string& cell);

}  // namespace calfirst_picking

#endif

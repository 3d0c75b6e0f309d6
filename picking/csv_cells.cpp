/*
 * Turns text into CSV cells and back. NextCsvLine strips a line's ending, SplitCsvLine undoes the
 * quoting AppendCsvQuoted applies, and CsvNumber converts a cell. Lines are cut at newlines before
 * quotes are considered, so a quoted cell must close on its own line.
 */
#include "picking/csv_cells.h"

#include <charconv>
#include <cmath>
#include <string>

namespace calfirst_picking {

std::string CsvQuoted(std::string_view text) {
    std::string out;
    AppendCsvQuoted(text, out);
    return out;
}

void AppendCsvQuoted(std::string_view text, std::string& out) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out += '"';
    for (char c : text) {
        // Quotes inside are doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

CsvLine NextCsvLine(std::istream& in, std::string& line, std::size_t number) {
    line.clear();
    bool any = false;
    for (char c; in.get(c);) {
        any = true;
        if (c == '\n') break;
        // Checked before appending, so a line of exactly the limit still passes; the rest of a
        // longer one stays unread.
        if (line.size() == kLongestCsvLine) return CsvLine::kTooLong;
        line += c;
    }
    // A lone newline counts as an empty line, not the end.
    if (!any) return CsvLine::kEnd;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    return CsvLine::kRead;
}

std::string TooLongLine(std::size_t number) {
    return "line " + std::to_string(number) + " is longer than " + std::to_string(kLongestCsvLine >> 20) + " MiB";
}

std::optional<std::vector<std::string>> SplitCsvLine(const std::string& line) {
    // Starting with one cell, an empty line gives one empty cell and "a," gives two.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                cells.back() += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                cells.back() += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    if (quoted) return std::nullopt;
    return cells;
}

std::optional<double> CsvNumber(const std::string& cell) {
    double value = 0;
    const char* end = cell.data() + cell.size();
    const auto [stop, error] = std::from_chars(cell.data(), end, value);
    // from_chars stops at the first unusable character, so "1.5x" fails on stop; it accepts "inf"
    // and "nan", hence isfinite.
    if (cell.empty() || error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace calfirst_picking

#include "text_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse_number.h"

namespace calfirst_readers {
namespace {

constexpr std::size_t kChunk = 65536;
// Steps of the time column may differ by this share of their mean.
constexpr double kEvenSteps = 0.01;

[[noreturn]] void Fail(std::size_t line, const std::string& what) {
    throw ReadError("line " + std::to_string(line) + ": " + what);
}

bool IsTextByte(std::uint8_t c) {
    return !((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7f);
}

// The source's lines in order, without their line breaks (LF, CR LF, or
// CR alone, as old Mac files end them); a byte that text never holds, or a
// line longer than kLongestTextLine, stops the reading with its line.
class LineReader {
public:
    explicit LineReader(ByteSource& source) : source_(source) {}

    bool Next(std::string& line) {
        line.clear();
        bool any = false;
        while (true) {
            if (pos_ == chunk_.size() && !Refill()) break;
            if (afterCr_) {
                afterCr_ = false;
                if (chunk_[pos_] == '\n') {
                    ++pos_;
                    continue;
                }
            }
            any = true;
            const std::size_t start = pos_;
            while (pos_ < chunk_.size() && chunk_[pos_] != '\n' && chunk_[pos_] != '\r') {
                if (!IsTextByte(chunk_[pos_])) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "0x%02x", chunk_[pos_]);
                    Fail(number_ + 1, "byte " + std::to_string(offset_ - chunk_.size() + pos_) + " (" + hex +
                                          ") is not text");
                }
                ++pos_;
            }
            if (line.size() + (pos_ - start) > kLongestTextLine) {
                Fail(number_ + 1, "longer than " + std::to_string(kLongestTextLine >> 20) +
                                      " MiB, the longest line calfirst reads from text");
            }
            line.append(reinterpret_cast<const char*>(chunk_.data() + start), pos_ - start);
            if (pos_ < chunk_.size()) {
                afterCr_ = chunk_[pos_] == '\r';  // an LF right after it ends no other line
                ++pos_;  // the line break
                break;
            }
        }
        if (!any) return false;
        if (number_++ == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        return true;
    }

    std::size_t number() const { return number_; }

private:
    bool Refill() {
        source_.Forget(offset_);
        chunk_ = source_.Read(offset_, kChunk);
        offset_ += chunk_.size();
        pos_ = 0;
        return !chunk_.empty();
    }

    ByteSource& source_;
    std::vector<std::uint8_t> chunk_;
    std::size_t pos_ = 0;
    std::uint64_t offset_ = 0;
    std::size_t number_ = 0;
    bool afterCr_ = false;
};

enum class Separator { kSemicolon, kComma, kWhitespace };

constexpr const char* kBlanks = " \t\f";

// The line's cells into cells: false, with the first of them, when the
// line has more than kMostTextColumns.
bool SplitCells(std::string_view line, Separator separator, std::vector<std::string_view>& cells) {
    cells.clear();
    if (separator == Separator::kWhitespace) {
        std::size_t pos = 0;
        while (cells.size() <= kMostTextColumns) {
            pos = line.find_first_not_of(kBlanks, pos);
            if (pos == std::string_view::npos) break;
            const std::size_t end = line.find_first_of(kBlanks, pos);
            cells.push_back(line.substr(pos, end - pos));
            if (end == std::string_view::npos) break;
            pos = end;
        }
        return cells.size() <= kMostTextColumns;
    }
    const char mark = separator == Separator::kSemicolon ? ';' : ',';
    // Room for one more that a separator ending the line leaves empty.
    for (std::size_t pos = 0; cells.size() <= kMostTextColumns + 1;) {
        const std::size_t end = line.find(mark, pos);
        cells.push_back(TrimSpaces(line.substr(pos, end - pos)));
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    // A separator that ends the line, as spreadsheets write it.
    if (cells.size() > 1 && cells.back().empty()) cells.pop_back();
    return cells.size() <= kMostTextColumns;
}

// With ';' or spaces between cells, "1,5" is one and a half.
std::optional<double> CellNumber(std::string_view cell, Separator separator) {
    const std::size_t comma = cell.find(',');
    if (separator == Separator::kComma || comma == std::string_view::npos ||
        cell.find_first_of(",.", comma + 1) != std::string_view::npos || cell.find('.') != std::string_view::npos) {
        return ParseNumber(cell);
    }
    std::string point(cell);
    point[comma] = '.';
    return ParseNumber(point);
}

bool AllNumbers(const std::vector<std::string_view>& cells, Separator separator) {
    return std::all_of(cells.begin(), cells.end(), [&](std::string_view c) { return CellNumber(c, separator); });
}

[[noreturn]] void TooManyColumns(std::size_t line) {
    Fail(line, "more than " + std::to_string(kMostTextColumns) + " columns, the most calfirst reads from text");
}

// The separator that splits a line into numbers; nothing for a header line.
std::optional<Separator> DataSeparator(std::string_view line, std::size_t lineNumber,
                                       std::vector<std::string_view>& cells) {
    const bool semicolon = line.find(';') != std::string_view::npos;
    const bool comma = !semicolon && line.find(',') != std::string_view::npos;
    const Separator first = semicolon ? Separator::kSemicolon : comma ? Separator::kComma : Separator::kWhitespace;
    std::vector<Separator> tries = {first};
    // "1,5 2,5": decimal commas between spaces.
    if (comma) tries.push_back(Separator::kWhitespace);
    for (Separator separator : tries) {
        const bool whole = SplitCells(line, separator, cells);
        if (!AllNumbers(cells, separator)) continue;
        if (!whole) TooManyColumns(lineNumber);
        return separator;
    }
    return std::nullopt;
}

// Seconds per unit of a column named "time" or "t", with an optional unit:
// "time (ms)", "t [s]", "time_us"; nothing for other names.
std::optional<double> TimeUnit(std::string_view name) {
    std::string text;
    for (char c : TrimSpaces(name)) text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view rest = text;
    if (rest.substr(0, 4) == "time") {
        rest.remove_prefix(4);
    } else if (rest.substr(0, 1) == "t") {
        rest.remove_prefix(1);
    } else {
        return std::nullopt;
    }
    rest = TrimSpaces(rest);
    if (rest.empty()) return 1.0;
    if (rest.front() == '_') {
        rest.remove_prefix(1);
    } else if (rest.size() >= 2 && ((rest.front() == '(' && rest.back() == ')') ||
                                    (rest.front() == '[' && rest.back() == ']'))) {
        rest = TrimSpaces(rest.substr(1, rest.size() - 2));
    } else {
        return std::nullopt;
    }
    if (rest == "s") return 1.0;
    if (rest == "ms") return 1e-3;
    if (rest == "us" || rest == "\xC2\xB5s" || rest == "\xCE\xBCs") return 1e-6;
    if (rest == "ns") return 1e-9;
    return std::nullopt;
}

// What the first line of numbers and the header before it decide.
struct Layout {
    Separator separator = Separator::kWhitespace;
    std::size_t width = 0;                  // cells a line
    std::optional<std::size_t> timeColumn;  // from 0
    double secondsPerTimeUnit = 1.0;
    std::vector<std::size_t> traceColumns;  // from 0
    std::vector<std::string> names;         // the header's cells, when it has one a column
};

Layout ChooseLayout(const std::vector<std::string_view>& cells, Separator separator, const std::string& header,
                    std::size_t lineNumber, const TextOptions& options) {
    Layout layout;
    layout.separator = separator;
    layout.width = cells.size();
    std::vector<std::string_view> names;
    if (!SplitCells(header, separator, names) || names.size() != layout.width) names.clear();
    const std::string columns = std::to_string(layout.width) + " column" + (layout.width == 1 ? "" : "s");
    if (options.timeColumn) {
        if (*options.timeColumn < 1 || *options.timeColumn > layout.width) {
            Fail(lineNumber, "time column " + std::to_string(*options.timeColumn) + " was asked for, but the text has " +
                                 columns);
        }
        layout.timeColumn = *options.timeColumn - 1;
        if (!names.empty()) layout.secondsPerTimeUnit = TimeUnit(names[*layout.timeColumn]).value_or(1.0);
    } else {
        for (std::size_t c = 0; c < names.size() && !layout.timeColumn; ++c) {
            if (const std::optional<double> unit = TimeUnit(names[c])) {
                layout.timeColumn = c;
                layout.secondsPerTimeUnit = *unit;
            }
        }
    }
    for (std::size_t column : options.columns) {
        if (column < 1 || column > layout.width) {
            Fail(lineNumber, "column " + std::to_string(column) + " was asked for, but the text has " + columns);
        }
        if (layout.timeColumn && column - 1 == *layout.timeColumn) {
            Fail(lineNumber, "column " + std::to_string(column) + " is the time column, not a trace");
        }
        layout.traceColumns.push_back(column - 1);
    }
    if (options.columns.empty()) {
        for (std::size_t c = 0; c < layout.width; ++c) {
            if (c != layout.timeColumn) layout.traceColumns.push_back(c);
        }
    }
    if (layout.traceColumns.empty()) Fail(lineNumber, "the text has no column besides its time column");
    layout.names.assign(names.begin(), names.end());
    return layout;
}

// The time column: first and last time, and the smallest and largest step.
struct TimeSpan {
    std::size_t count = 0;
    double first = 0, last = 0;
    double smallestStep = 0, largestStep = 0;
};

// The interval, delay and warnings the time column gives every trace.
struct TextTime {
    std::optional<double> interval;
    double delay = 0.0;
    std::vector<Warning> warnings;
};

TextTime TimeOf(const TimeSpan& time, double secondsPerUnit) {
    TextTime given;
    given.delay = time.first * secondsPerUnit;
    if (time.count < 2) return given;
    const double steps = static_cast<double>(time.count - 1);
    double mean = (time.last - time.first) / steps;
    // Times near the largest numbers, each step finite: their span is not.
    if (!std::isfinite(mean)) mean = time.last / steps - time.first / steps;
    given.interval = mean * secondsPerUnit;
    if (time.largestStep - time.smallestStep > kEvenSteps * mean) {
        given.warnings.push_back({"uneven-time", "the time column's steps range from " +
                                                     NumberText(time.smallestStep * secondsPerUnit) + " to " +
                                                     NumberText(time.largestStep * secondsPerUnit) + " s; their mean " +
                                                     NumberText(*given.interval) + " s is taken as the sample interval"});
    }
    return given;
}

// Why no line gave numbers, for the error.
std::string NoSamples(std::size_t lines, bool anyHeader) {
    if (lines == 0) return "no samples in the text: it has no lines";
    return "no samples in the text: none of its " + std::to_string(lines) + " line" + (lines == 1 ? "" : "s") +
           (anyHeader ? " is a line of numbers" : " holds anything but comments and blanks");
}

}  // namespace

bool LooksLikeText(const std::uint8_t* data, std::size_t size) {
    return std::all_of(data, data + size, IsTextByte);
}

void ReadText(ByteSource& source, const TextOptions& options, const TraceSink& take) {
    LineReader lines(source);
    std::optional<Layout> layout;
    std::string header;  // the last line before the numbers
    std::vector<std::vector<double>> columns;
    TimeSpan time;
    std::string text;
    std::vector<std::string_view> cells;
    while (lines.Next(text)) {
        const std::string_view line = TrimSpaces(text);
        if (line.empty() || line.front() == '#') continue;
        if (!layout) {
            const std::optional<Separator> separator = DataSeparator(line, lines.number(), cells);
            if (!separator) {
                header.assign(line);
                continue;
            }
            layout = ChooseLayout(cells, *separator, header, lines.number(), options);
            columns.resize(layout->traceColumns.size());
        } else if (!SplitCells(line, layout->separator, cells)) {
            TooManyColumns(lines.number());
        }
        if (cells.size() != layout->width) {
            Fail(lines.number(), std::to_string(cells.size()) + " columns, expected " + std::to_string(layout->width));
        }
        const auto number = [&](std::size_t column) {
            const std::optional<double> value = CellNumber(cells[column], layout->separator);
            if (!value) {
                Fail(lines.number(), "column " + std::to_string(column + 1) + ": '" + std::string(cells[column]) +
                                         "' is not a number");
            }
            return *value;
        };
        if (layout->timeColumn) {
            const double t = number(*layout->timeColumn);
            if (time.count > 0) {
                const double step = t - time.last;
                const std::string named = "column " + std::to_string(*layout->timeColumn + 1) + ": time " +
                                          std::string(cells[*layout->timeColumn]);
                if (!(step > 0)) Fail(lines.number(), named + " does not increase on the line before");
                if (!std::isfinite(step)) {
                    Fail(lines.number(), named + " is so far from the line before's that the step between them is no "
                                                 "finite number");
                }
                time.smallestStep = time.count == 1 ? step : std::min(time.smallestStep, step);
                time.largestStep = std::max(time.largestStep, step);
            } else {
                time.first = t;
            }
            time.last = t;
            ++time.count;
        }
        for (std::size_t k = 0; k < columns.size(); ++k) columns[k].push_back(number(layout->traceColumns[k]));
    }
    if (!layout) throw ReadError(NoSamples(lines.number(), !header.empty()));
    const TextTime given = layout->timeColumn ? TimeOf(time, layout->secondsPerTimeUnit) : TextTime();
    for (std::size_t k = 0; k < columns.size(); ++k) {
        Trace trace;
        trace.samples = std::move(columns[k]);
        const std::size_t column = layout->traceColumns[k];
        trace.headers.emplace_back("column", std::to_string(column + 1));
        if (!layout->names.empty()) trace.headers.emplace_back("name", layout->names[column]);
        trace.sampleInterval = given.interval;
        trace.delay = given.delay;
        trace.warnings = given.warnings;
        take(std::move(trace));
    }
}

std::vector<Trace> ReadText(ByteSource& source, const TextOptions& options) {
    std::vector<Trace> traces;
    ReadText(source, options, [&traces](Trace&& trace) { traces.push_back(std::move(trace)); });
    return traces;
}

}  // namespace calfirst_readers

/*
 * Writes the CSV header and a file's CSV rows, both by walking RowColumns() with the same test for
 * reviewed-only columns, which keeps names and cells aligned. The flag for the header comes from
 * the caller, that for the rows from the file's outcome, so the two must agree.
 */
#include "picking/csv_cells.h"
#include "picking/number_text.h"
#include "picking/rows/columns.h"
#include "picking/rows/report.h"
#include "picking/rows/report_cells.h"

namespace calfirst_picking {
namespace {

void AppendCell(const CellValue& value, std::string& out) {
    // The overloads cover each alternative of CellValue. Without its own overload a float would be
    // promoted to double before it is formatted.
    struct Writer {
        std::string& out;
        void operator()(std::monostate) const {}
        void operator()(std::string_view text) const { AppendCsvQuoted(text, out); }
        void operator()(const std::string& text) const { AppendCsvQuoted(text, out); }
        void operator()(std::int64_t number) const { AppendInteger(number, out); }
        void operator()(bool flag) const { out += flag ? "true" : "false"; }
        void operator()(double number) const { AppendShortest(number, out); }
        void operator()(float number) const { AppendShortest(number, out); }
    };
    std::visit(Writer{out}, value);
}

// The --picks columns only where the run has --picks.
void Line(const Row& row, bool picks, std::string& out) {
    // A flag, because out may already hold earlier rows and a first cell may be empty; CsvHeader
    // can test its own string instead.
    bool first = true;
    for (const Column& column : RowColumns()) {
        if (column.reviewedOnly && !picks) continue;
        if (!first) out += ',';
        first = false;
        AppendCell(CellOf(column, row), out);
    }
    out += '\n';
}

}  // namespace

std::string CsvHeader(bool picks) {
    std::string out;
    for (const Column& column : RowColumns()) {
        if (column.reviewedOnly && !picks) continue;
        out += (out.empty() ? "" : ",") + column.name;
    }
    return out + '\n';
}

std::string CsvRows(const FileOutcome& file) {
    std::string out;
    if (!file.error.empty()) {
        Line({&file.path, &file.error, nullptr, 0}, file.reviewed, out);
        return out;
    }
    for (std::size_t t = 0; t < file.traces.size(); ++t) {
        // Skipped traces still count: with trace 1 of three marked bad, the rows are numbered 0
        // and 2.
        if (!MarkedBad(file.traces[t])) Line({&file.path, nullptr, &file.traces[t], t}, file.reviewed, out);
    }
    return out;
}

}  // namespace calfirst_picking

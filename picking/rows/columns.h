// The columns of a run's rows, defined once: the CSV writer writes them in
// this order, and Python builds its data frames from the same list.
#ifndef CALFIRST_ROWS_COLUMNS_H
#define CALFIRST_ROWS_COLUMNS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "picking/outcome.h"

namespace calfirst_picking {

// How a column's values are typed where they are read back (pandas dtypes).
enum class CellType { kText, kInt64, kInt32, kBoolean, kFloat64, kFloat32 };

// A cell: nothing where the row has no value for the column.
using CellValue = std::variant<std::monostate, std::string_view, std::string, std::int64_t, bool, double, float>;

// One row: a trace of a file, or a file that could not be read (no trace).
struct Row {
    const std::string* path = nullptr;    // none for traces given without a file
    const std::string* fileError = nullptr;  // set for a file that could not be read
    const TraceOutcome* trace = nullptr;  // null for such a file
    std::size_t index = 0;                // the trace's number in its file
};

struct Column {
    std::string name;
    CellType type;
    // Which rows have a value: every row; every trace, read or not; or only
    // a picked trace (one read and fitted into int16).
    enum class Rows { kAll, kTraces, kPicked } rows;
    bool reviewedOnly;  // only with --picks
    std::function<CellValue(const Row& row)> value;  // for a row that has one
};

// Every column, in order, --picks columns included.
const std::vector<Column>& RowColumns();

// The column's cell for the row; nothing where the row has no value for it.
CellValue CellOf(const Column& column, const Row& row);

}  // namespace calfirst_picking

#endif

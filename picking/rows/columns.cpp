/*
 * Defines the table that turns a result row into named, typed cells. MakeColumns lists the columns
 * in output order, each with a function that reads its value from a row, and RowColumns builds
 * that list once. CellOf is the way to read a cell: it first checks that the row has what the
 * column needs, since most of the functions follow row.trace without looking. The small helpers
 * above the list map missing values to empty cells.
 */
#include "picking/rows/columns.h"

#include <optional>
#include <type_traits>

#include "picking/rows/report_cells.h"
#include "picking/sample_time.h"

namespace calfirst_picking {
namespace {

// Raising this inserts columns before error and so moves that column and those after it.
constexpr int kSlots = 3;

using Rows = Column::Rows;

// An absent value becomes an empty cell. Integers are widened to 64 bits whatever the column's
// declared type, so a 32-bit period is handed over as std::int64_t.
template <typename T>
CellValue Optional(const std::optional<T>& value) {
    if (!value) return {};
    if constexpr (std::is_integral_v<T>) {
        return static_cast<std::int64_t>(*value);
    } else {
        return *value;
    }
}

CellValue Text(std::string_view text) { return text; }

// Joins as "code: message" with "; " between warnings. No warnings give an empty text, not an
// empty cell.
std::string WarningsText(const std::vector<Warning>& warnings) {
    std::string text;
    for (const Warning& w : warnings) text += (text.empty() ? "" : "; ") + w.code + ": " + w.message;
    return text;
}

// Builds a column such as onset_index_1 from the name and slot number. The slot is looked up by
// its number, and one that was not reported gives an empty cell. s and field are captured by value
// because the function lives on in the column long after this call.
template <typename Field>
Column SlotColumn(const char* name, CellType type, int s, Field field) {
    return {std::string(name) + "_" + std::to_string(s), type, Rows::kPicked, false,
            [s, field](const Row& row) {
                const SlotPick* found = FindSlot(row.trace->pick, s);
                return found ? field(*found) : CellValue{};
            }};
}

// Like SlotColumn, but reads the candidates. field has to return a reference to a string the
// candidate holds: Text takes only a view, and a view of a returned copy would point at a string
// that is gone once the cell is handed back.
template <typename Field>
Column CandidateColumn(const char* name, int s, Field field) {
    return {std::string(name) + "_" + std::to_string(s), CellType::kText, Rows::kPicked, false,
            [s, field](const Row& row) {
                const CandidatePick* found = FindCandidate(row.trace->pick, s);
                return found ? Text(field(*found)) : CellValue{};
            }};
}

// Asked of every row that has a trace, even one whose picking ended in an error, because the
// geometry does not depend on a pick.
template <typename Part>
Column GeometryColumn(const char* name, Part part) {
    return {name, CellType::kFloat64, Rows::kTraces, false,
            [part](const Row& row) { return Optional(part(row.trace->geometry)); }};
}

// The functions under Rows::kPicked and Rows::kTraces use row.trace unchecked and rely on CellOf.
// Those under Rows::kAll also run for a file that could not be read, so they have to cope with a
// null trace themselves.
std::vector<Column> MakeColumns() {
    using Geometry = calfirst_readers::Geometry;
    std::vector<Column> columns = {
        {"file", CellType::kText, Rows::kAll, false,
         [](const Row& row) { return row.path ? Text(*row.path) : CellValue{}; }},
        // Every row has a trace number and says whether it was accepted, so that
        // these columns read back as whole numbers and booleans: a file that
        // could not be read is trace 0, not accepted.
        {"trace", CellType::kInt64, Rows::kAll, false,
         [](const Row& row) { return CellValue(static_cast<std::int64_t>(row.index)); }},
        {"samples", CellType::kInt64, Rows::kPicked, false,
         [](const Row& row) { return CellValue(static_cast<std::int64_t>(row.trace->sampleCount)); }},
        {"accepted", CellType::kBoolean, Rows::kAll, false,
         [](const Row& row) { return CellValue(row.trace != nullptr && row.trace->error.empty() && row.trace->pick.accepted); }},
        {"period", CellType::kInt32, Rows::kPicked, false, [](const Row& row) { return Optional(row.trace->pick.period); }},
        {"period_source", CellType::kText, Rows::kPicked, false,
         [](const Row& row) { return Text(row.trace->pick.periodSource); }},
        {"scale", CellType::kFloat64, Rows::kPicked, false, [](const Row& row) { return CellValue(row.trace->input.scale); }},
        {"dt", CellType::kFloat64, Rows::kPicked, false,
         [](const Row& row) { return Optional(row.trace->input.sampleInterval); }},
        // The stretch analysed, first to last sample, and why that one.
        {"window_first", CellType::kInt64, Rows::kPicked, false,
         [](const Row& row) { return CellValue(static_cast<std::int64_t>(row.trace->pick.first)); }},
        {"window_last", CellType::kInt64, Rows::kPicked, false,
         [](const Row& row) { return CellValue(static_cast<std::int64_t>(row.trace->pick.end - 1)); }},
        {"window_source", CellType::kText, Rows::kPicked, false,
         [](const Row& row) { return Text(row.trace->pick.windowSource); }},
    };
    // Slots are grouped: all twelve columns of slot 0, then those of slot 1, so onset_index_1
    // comes twelve places after onset_index_0.
    for (int s = 0; s < kSlots; ++s) {
        // Captured by value in the functions below, since it is a local of this loop and they
        // outlast it.
        const auto index = [](std::int32_t i) { return CellValue(static_cast<std::int64_t>(i)); };
        columns.push_back(SlotColumn("onset_index", CellType::kInt32, s, [=](const SlotPick& p) { return index(p.onsetIndex); }));
        columns.push_back(SlotColumn("peak_index", CellType::kInt32, s, [=](const SlotPick& p) { return index(p.peakIndex); }));
        columns.push_back(SlotColumn("peak_level", CellType::kFloat32, s, [](const SlotPick& p) { return CellValue(p.peakLevel); }));
        columns.push_back(
            SlotColumn("feature_width", CellType::kFloat32, s, [](const SlotPick& p) { return CellValue(p.featureWidth); }));
        columns.push_back(SlotColumn("onset_time", CellType::kFloat64, s, [](const SlotPick& p) { return Optional(p.onsetTime); }));
        columns.push_back(SlotColumn("frequency", CellType::kFloat64, s, [](const SlotPick& p) { return Optional(p.frequency); }));
        columns.push_back(SlotColumn("snr_db", CellType::kFloat64, s, [](const SlotPick& p) { return Optional(p.snrDb); }));
        columns.push_back(SlotColumn("grade", CellType::kText, s, [](const SlotPick& p) { return Text(GradeName(p.grade)); }));
        columns.push_back(
            SlotColumn("uncertainty", CellType::kFloat64, s, [](const SlotPick& p) { return CellValue(p.uncertainty); }));
        columns.push_back(
            SlotColumn("uncertainty_s", CellType::kFloat64, s, [](const SlotPick& p) { return Optional(p.uncertaintyTime); }));
        // Every candidate found says what became of it, reported or not.
        columns.push_back(CandidateColumn("verdict", s, [](const CandidatePick& c) -> const std::string& { return c.verdict; }));
        columns.push_back(CandidateColumn("reason", s, [](const CandidatePick& c) -> const std::string& { return c.reason; }));
    }
    columns.push_back({"error", CellType::kText, Rows::kAll, false, [](const Row& row) {
                           // A row with a trace reports the trace's error, and one without reports
                           // the file's. A null pointer and an empty text both mean no error and
                           // give an empty cell.
                           const std::string* error = row.trace ? &row.trace->error : row.fileError;
                           return error && !error->empty() ? Text(*error) : CellValue{};
                       }});
    // Kept for traces that failed as well, where the warnings may help to explain the error.
    columns.push_back({"warnings", CellType::kText, Rows::kTraces, false,
                       [](const Row& row) { return CellValue(WarningsText(row.trace->warnings)); }});
    columns.push_back(GeometryColumn("source_x", [](const Geometry& g) { return g.source.x; }));
    columns.push_back(GeometryColumn("source_y", [](const Geometry& g) { return g.source.y; }));
    columns.push_back(GeometryColumn("source_z", [](const Geometry& g) { return g.source.z; }));
    columns.push_back(GeometryColumn("receiver_x", [](const Geometry& g) { return g.receiver.x; }));
    columns.push_back(GeometryColumn("receiver_y", [](const Geometry& g) { return g.receiver.y; }));
    columns.push_back(GeometryColumn("receiver_z", [](const Geometry& g) { return g.receiver.z; }));
    columns.push_back(GeometryColumn("offset", [](const Geometry& g) { return g.offset; }));
    // With --picks: the reviewed onset, its time and its source.
    columns.push_back({"pick_onset_index", CellType::kInt32, Rows::kPicked, true, [](const Row& row) {
                           // Empty both when the trace was not reviewed and when the review left
                           // it without an onset.
                           return row.trace->reviewed ? Optional(row.trace->reviewed->onsetIndex) : CellValue{};
                       }});
    columns.push_back({"pick_onset_time", CellType::kFloat64, Rows::kPicked, true, [](const Row& row) {
                           return row.trace->reviewed ? Optional(row.trace->reviewed->onsetTime) : CellValue{};
                       }});
    columns.push_back({"pick_source", CellType::kText, Rows::kPicked, true, [](const Row& row) {
                           return row.trace->reviewed ? Text(SourceName(row.trace->reviewed->source)) : CellValue{};
                       }});
    // Last, so that the columns before keep their places: the onset of the
    // pick the row stands for on the clock, where the file gives time zero.
    columns.push_back({"onset_utc", CellType::kText, Rows::kPicked, false, [](const Row& row) {
                           const std::optional<std::int64_t> utc = OnsetUtc(*row.trace);
                           return utc ? CellValue(UtcText(*utc)) : CellValue{};
                       }});
    return columns;
}

}  // namespace

const std::vector<Column>& RowColumns() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The language makes the first call's set-up happen once even when threads race for
    // it.
    static const std::vector<Column> columns = MakeColumns();
    return columns;
}

CellValue CellOf(const Column& column, const Row& row) {
    // A kAll column applies to every row, a kTraces column needs a trace, and a kPicked column
    // needs a trace without an error. For a trace that failed, source_x is still read while
    // samples comes back empty.
    const bool has = column.rows == Rows::kAll ||
                     (row.trace != nullptr && (column.rows == Rows::kTraces || row.trace->error.empty()));
    return has ? column.value(row) : CellValue{};
}

}  // namespace calfirst_picking

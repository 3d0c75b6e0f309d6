// Many traces picked on threads, each into its row of the tool's columns,
// as the tool's batch picks them: the traces of a block at once.
#ifndef CALFIRST_PYTHON_PICK_BATCH_H
#define CALFIRST_PYTHON_PICK_BATCH_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calfirst_readers.h"
#include "picking/pick.h"
#include "picking/rows/columns.h"

namespace calfirst_python {

struct TraceInput {
    calfirst_picking::Int16Samples samples;  // none (count 0) with an error
    double scale = 1.0;                      // int16 units per sample unit
    std::string error;                       // why the trace could not be brought into int16
    calfirst_readers::Geometry geometry;
    std::optional<std::int64_t> startTime;   // time zero in UTC, microseconds since 1970
};

// Where one column's values go, one per trace: integers and booleans with a
// mask (1: missing), reals with NaN there, texts as strings (empty: none).
struct ColumnBuffer {
    const calfirst_picking::Column* column = nullptr;
    void* values = nullptr;
    std::uint8_t* missing = nullptr;
    std::vector<std::string>* texts = nullptr;
};

// Picks every trace on up to `threads` threads, the calling one among them,
// and writes its row. Touches no Python object, so it runs with the
// interpreter lock released. Throws std::bad_alloc when memory runs out.
void PickBatch(const std::vector<TraceInput>& traces, const std::vector<ColumnBuffer>& columns,
               const calfirst_picking::PickOptions& options, unsigned threads);

}  // namespace calfirst_python

#endif

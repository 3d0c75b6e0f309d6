#include "pick_batch.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>

#include "picking/trace_picker.h"

namespace calfirst_python {
namespace {

using calfirst_picking::CellType;
using calfirst_picking::CellValue;

// Traces claimed and picked at a time: few enough to balance the threads,
// many enough to fill the library's lanes, that the shared counter is not
// contended and that threads do not write the same cache lines of the byte
// columns.
constexpr std::size_t kBlock = 64;

template <typename T>
void Put(const ColumnBuffer& buffer, std::size_t i, const CellValue& value) {
    T* values = static_cast<T*>(buffer.values);
    const bool none = std::holds_alternative<std::monostate>(value);
    if constexpr (std::is_floating_point_v<T>) {
        if (none) {
            values[i] = std::numeric_limits<T>::quiet_NaN();
        } else if (const double* wide = std::get_if<double>(&value)) {
            values[i] = static_cast<T>(*wide);
        } else {
            values[i] = static_cast<T>(std::get<float>(value));
        }
    } else {
        buffer.missing[i] = none ? 1 : 0;
        if (none) {
            values[i] = 0;
        } else if (const bool* flag = std::get_if<bool>(&value)) {
            values[i] = *flag ? 1 : 0;
        } else {
            values[i] = static_cast<T>(std::get<std::int64_t>(value));
        }
    }
}

void Store(const ColumnBuffer& buffer, std::size_t i, const CellValue& value) {
    switch (buffer.column->type) {
        case CellType::kInt64: return Put<std::int64_t>(buffer, i, value);
        case CellType::kInt32: return Put<std::int32_t>(buffer, i, value);
        case CellType::kBoolean: return Put<std::uint8_t>(buffer, i, value);
        case CellType::kFloat64: return Put<double>(buffer, i, value);
        case CellType::kFloat32: return Put<float>(buffer, i, value);
        case CellType::kText: break;
    }
    std::string& text = (*buffer.texts)[i];
    if (const std::string_view* view = std::get_if<std::string_view>(&value)) {
        text.assign(view->data(), view->size());
    } else if (const std::string* owned = std::get_if<std::string>(&value)) {
        text = *owned;
    }
}

void PickClaimed(const std::vector<TraceInput>& traces, const std::vector<ColumnBuffer>& columns,
                 const calfirst_picking::PickOptions& options, std::atomic<std::size_t>& next,
                 std::atomic<bool>& outOfMemory) {
    try {
        // Used again for every block, so that nothing is allocated twice.
        calfirst_picking::TracePicker picker;
        std::vector<calfirst_picking::TraceOutcome> outcomes(kBlock);
        std::vector<calfirst_picking::TraceToPick> picks;
        picks.reserve(kBlock);
        for (;;) {
            const std::size_t first = next.fetch_add(kBlock, std::memory_order_relaxed);
            if (first >= traces.size()) return;
            const std::size_t last = std::min(traces.size(), first + kBlock);
            picks.clear();
            for (std::size_t i = first; i < last; ++i) {
                const TraceInput& in = traces[i];
                calfirst_picking::TraceOutcome& outcome = outcomes[i - first];
                outcome = {};
                outcome.input.scale = in.scale;
                outcome.input.sampleInterval = in.samples.sampleInterval;
                outcome.input.delay = in.samples.delay;
                outcome.sampleCount = in.samples.count;
                outcome.error = in.error;
                outcome.geometry = in.geometry;
                outcome.startTime = in.startTime;
                if (outcome.error.empty()) picks.push_back({in.samples, &outcome.pick, &outcome.warnings, &outcome.error});
            }
            picker.Pick(picks.data(), picks.size(), options);
            for (std::size_t i = first; i < last; ++i) {
                const calfirst_picking::Row row{nullptr, nullptr, &outcomes[i - first], i};
                for (const ColumnBuffer& buffer : columns) Store(buffer, i, CellOf(*buffer.column, row));
            }
        }
    } catch (const std::bad_alloc&) {
        // An exception leaving a thread would end the interpreter, so the
        // others stop and the caller throws.
        outOfMemory = true;
        next = traces.size();
    }
}

}  // namespace

void PickBatch(const std::vector<TraceInput>& traces, const std::vector<ColumnBuffer>& columns,
               const calfirst_picking::PickOptions& options, unsigned threads) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> outOfMemory{false};
    const std::size_t helpers = std::min<std::size_t>(threads > 1 ? threads - 1 : 0, traces.size() / kBlock);
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) {
        try {
            pool.emplace_back(PickClaimed, std::cref(traces), std::cref(columns), std::cref(options), std::ref(next),
                              std::ref(outOfMemory));
        } catch (const std::system_error&) {
            break;  // fewer threads: the ones running take the rest
        }
    }
    PickClaimed(traces, columns, options, next, outOfMemory);
    for (std::thread& thread : pool) thread.join();
    if (outOfMemory) throw std::bad_alloc();
}

}  // namespace calfirst_python

// calfirst._calfirst: the picker on contiguous int16 arrays, one trace or
// many on threads with the interpreter lock released. The package's Python
// layer brings every other input into that form and decodes the records.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "calfirst.h"
#include "pick_batch.h"
#include "explain.h"
#if CALFIRST_PYTHON_FILES
#include "files.h"
#endif

namespace py = pybind11;

namespace calfirst_python {
namespace {

using Int16Array = py::array_t<std::int16_t, py::array::c_style>;
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

std::int32_t SampleCount(py::ssize_t size) {
    if (size < 1) throw py::value_error("samples is empty: the picker needs at least one sample");
    if (size > std::numeric_limits<std::int32_t>::max()) {
        throw py::value_error(std::to_string(size) + " samples are more than the picker takes (" +
                              std::to_string(std::numeric_limits<std::int32_t>::max()) + ")");
    }
    return static_cast<std::int32_t>(size);
}

py::tuple Pick(const Int16Array& samples) {
    if (samples.ndim() != 1) throw py::value_error("samples must be 1-D");
    const std::int32_t count = SampleCount(samples.size());
    CalFirstResult record{};
    bool accepted = false;
    {
        py::gil_scoped_release release;
        accepted = ZUXCalFirst(samples.data(), count, &record);
    }
    return py::make_tuple(accepted,
                          py::bytes(reinterpret_cast<const char*>(&record), sizeof record));
}

template <typename T>
T* Column(py::dict& columns, const std::string& name, py::ssize_t count) {
    py::array_t<T> column(count);
    columns[name.c_str()] = column;
    return column.mutable_data();
}

// The tool's CSV columns of every trace, from the rows the threads write;
// integer columns come with a mask named "<column>_missing".
py::dict PickViews(const std::vector<TraceView>& views, unsigned threads) {
    const auto count = static_cast<py::ssize_t>(views.size());
    py::dict columns;
    RowColumns rows;
    rows.accepted = Column<std::uint8_t>(columns, "accepted", count);
    rows.period = Column<std::int32_t>(columns, "period", count);
    rows.periodMissing = Column<std::uint8_t>(columns, "period_missing", count);
    rows.periodSource = Column<std::uint8_t>(columns, "period_source", count);
    std::vector<std::string> reasons[kSlots];
    for (int p = 0; p < kSlots; ++p) {
        const std::string n = std::to_string(p);
        rows.onsetIndex[p] = Column<std::int32_t>(columns, "onset_index_" + n, count);
        rows.peakIndex[p] = Column<std::int32_t>(columns, "peak_index_" + n, count);
        rows.slotMissing[p] = Column<std::uint8_t>(columns, "slot_missing_" + n, count);
        rows.peakLevel[p] = Column<float>(columns, "peak_level_" + n, count);
        rows.featureWidth[p] = Column<float>(columns, "feature_width_" + n, count);
        rows.onsetTime[p] = Column<double>(columns, "onset_time_" + n, count);
        rows.frequency[p] = Column<double>(columns, "frequency_" + n, count);
        rows.snrDb[p] = Column<double>(columns, "snr_db_" + n, count);
        rows.verdict[p] = Column<std::uint8_t>(columns, "verdict_" + n, count);
        reasons[p].resize(views.size());
        rows.reason[p] = reasons[p].data();
    }
    {
        py::gil_scoped_release release;
        PickBatch(views.data(), views.size(), rows, threads);
    }
    // Under the interpreter lock, so kept short: None for no candidate, and
    // one str for each distinct reason, which most traces share.
    std::unordered_map<std::string, py::object> distinct;
    const py::object full = py::module_::import("numpy").attr("full");
    for (int p = 0; p < kSlots; ++p) {
        py::array reason = full(count, py::none(), py::arg("dtype") = "O");
        auto** cells = static_cast<PyObject**>(reason.mutable_data());
        for (std::size_t i = 0; i < views.size(); ++i) {
            const std::string& text = reasons[p][i];
            if (text.empty()) continue;  // None stays
            auto found = distinct.find(text);
            if (found == distinct.end()) found = distinct.emplace(text, py::str(text)).first;
            Py_DECREF(cells[i]);
            cells[i] = found->second.inc_ref().ptr();
        }
        columns[("reason_" + std::to_string(p)).c_str()] = reason;
    }
    return columns;
}

py::dict PickRows(const Int16Array& matrix, unsigned threads, double dt, double delay) {
    if (matrix.ndim() != 2) throw py::value_error("traces must be 2-D");
    const auto rows = static_cast<std::size_t>(matrix.shape(0));
    std::vector<TraceView> views(rows);
    if (rows > 0) {
        const std::int32_t length = SampleCount(matrix.shape(1));
        for (std::size_t r = 0; r < rows; ++r) {
            views[r] = {matrix.data() + r * static_cast<std::size_t>(length), length, dt, delay};
        }
    }
    return PickViews(views, threads);
}

// A trace the library takes as it is.
bool IsReady(py::handle item) {
    if (!Int16Array::check_(item)) return false;
    const auto array = py::reinterpret_borrow<py::array>(item);
    return array.ndim() == 1 && array.size() >= 1 &&
           array.size() <= std::numeric_limits<std::int32_t>::max();
}

// Per item its length when the library takes it as it is, else -1: the
// Python layer converts only those.
py::array_t<std::int64_t> ReadyLengths(const py::list& traces) {
    py::array_t<std::int64_t> lengths(static_cast<py::ssize_t>(traces.size()));
    std::int64_t* out = lengths.mutable_data();
    for (std::size_t i = 0; i < traces.size(); ++i) {
        py::handle item = traces[i];
        out[i] = IsReady(item) ? static_cast<std::int64_t>(py::reinterpret_borrow<py::array>(item).size()) : -1;
    }
    return lengths;
}

// The list keeps the arrays alive while the lock is released; dt and delay
// hold one value per trace.
py::dict PickList(const py::list& traces, unsigned threads, const DoubleArray& dt, const DoubleArray& delay) {
    std::vector<TraceView> views(traces.size());
    if (dt.ndim() != 1 || delay.ndim() != 1 || static_cast<std::size_t>(dt.size()) != views.size() ||
        static_cast<std::size_t>(delay.size()) != views.size()) {
        throw py::value_error("dt and delay need one value per trace");
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
        py::handle item = traces[i];
        if (!IsReady(item)) {
            throw py::type_error("trace " + std::to_string(i) +
                                 " is not a 1-D contiguous int16 array of 1 to 2**31 - 1 samples");
        }
        const auto array = py::reinterpret_borrow<Int16Array>(item);
        views[i] = {array.data(), SampleCount(array.size()), dt.data()[i], delay.data()[i]};
    }
    return PickViews(views, threads);
}

// The bare library call in a loop, for the benchmark's comparison.
double SecondsPerCall(const Int16Array& samples, int repeats) {
    if (samples.ndim() != 1) throw py::value_error("samples must be 1-D");
    if (repeats < 1) throw py::value_error("repeats must be at least 1");
    const std::int32_t count = SampleCount(samples.size());
    py::gil_scoped_release release;
    CalFirstResult record{};
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) ZUXCalFirst(samples.data(), count, &record);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / repeats;
}

}  // namespace
}  // namespace calfirst_python

PYBIND11_MODULE(_calfirst, m) {
    using namespace calfirst_python;
    m.doc() = "The picker on contiguous int16 arrays; calfirst wraps it.";
    m.attr("RECORD_SIZE") = sizeof(CalFirstResult);
    m.attr("__version__") = CALFIRST_VERSION;
    m.def("pick", &Pick, py::arg("samples").noconvert(),
          "pick(samples) -> (accepted, record): one call on a 1-D int16 array.");
    m.def("pick_rows", &PickRows, py::arg("traces").noconvert(), py::arg("threads"), py::arg("dt"),
          py::arg("delay"),
          "pick_rows(traces, threads, dt, delay) -> dict of columns: every row of a 2-D int16 array.");
    m.def("ready_lengths", &ReadyLengths, py::arg("traces"),
          "ready_lengths(traces): per item its length if it is a 1-D contiguous int16 array, else -1.");
    m.def("pick_list", &PickList, py::arg("traces"), py::arg("threads"), py::arg("dt"), py::arg("delay"),
          "pick_list(traces, threads, dt, delay) -> dict of columns: every 1-D int16 array of a list.");
    m.def("seconds_per_call", &SecondsPerCall, py::arg("samples").noconvert(), py::arg("repeats"),
          "seconds_per_call(samples, repeats): mean time of the bare library call, for benchmarks.");
    AddExplainFunction(m);
#if CALFIRST_PYTHON_FILES
    AddFileFunctions(m);
#endif
    m.attr("HAVE_FILES") = static_cast<bool>(CALFIRST_PYTHON_FILES);
}

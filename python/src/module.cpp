// calfirst._calfirst: the picker on contiguous int16 arrays, one trace or
// many on threads with the interpreter lock released. The package's Python
// layer brings every other input into that form and decodes the records.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "calfirst.h"
#include "geometry_cells.h"
#include "pick_batch.h"
#include "pick_options.h"
#include "picking/int16_fit.h"
#include "picking/sample_time.h"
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

const char* TypeName(calfirst_picking::CellType type) {
    switch (type) {
        case calfirst_picking::CellType::kInt64: return "Int64";
        case calfirst_picking::CellType::kInt32: return "Int32";
        case calfirst_picking::CellType::kBoolean: return "boolean";
        case calfirst_picking::CellType::kFloat64: return "float64";
        case calfirst_picking::CellType::kFloat32: return "float32";
        case calfirst_picking::CellType::kText: break;
    }
    return "str";
}

// The tool's row columns: (name, pandas dtype, only with reviewed picks).
py::list Columns() {
    py::list out;
    for (const calfirst_picking::Column& c : calfirst_picking::RowColumns()) {
        out.append(py::make_tuple(c.name, TypeName(c.type), c.reviewedOnly));
    }
    return out;
}

template <typename T>
void* NewColumn(py::dict& out, const std::string& name, py::ssize_t count) {
    py::array_t<T> column(count);
    out[name.c_str()] = column;
    return column.mutable_data();
}

// Every trace's row in the tool's columns (those of reviewed picks left
// out), each column an array; integer and boolean columns come with a mask
// named "<column>_missing".
py::dict PickInputs(const std::vector<TraceInput>& traces, unsigned threads, const py::dict& keywords) {
    using calfirst_picking::CellType;
    const calfirst_picking::PickOptions options = PickOptionsOf(keywords);
    const auto count = static_cast<py::ssize_t>(traces.size());
    py::dict out;
    std::vector<ColumnBuffer> buffers;
    std::vector<std::vector<std::string>> texts;
    texts.reserve(calfirst_picking::RowColumns().size());
    for (const calfirst_picking::Column& column : calfirst_picking::RowColumns()) {
        if (column.reviewedOnly) continue;
        ColumnBuffer buffer;
        buffer.column = &column;
        switch (column.type) {
            case CellType::kInt64: buffer.values = NewColumn<std::int64_t>(out, column.name, count); break;
            case CellType::kInt32: buffer.values = NewColumn<std::int32_t>(out, column.name, count); break;
            case CellType::kBoolean: buffer.values = NewColumn<std::uint8_t>(out, column.name, count); break;
            case CellType::kFloat64: buffer.values = NewColumn<double>(out, column.name, count); break;
            case CellType::kFloat32: buffer.values = NewColumn<float>(out, column.name, count); break;
            case CellType::kText:
                texts.emplace_back(traces.size());
                buffer.texts = &texts.back();
                break;
        }
        if (column.type == CellType::kInt64 || column.type == CellType::kInt32 || column.type == CellType::kBoolean) {
            buffer.missing = static_cast<std::uint8_t*>(NewColumn<std::uint8_t>(out, column.name + "_missing", count));
        }
        buffers.push_back(buffer);
    }
    {
        py::gil_scoped_release release;
        PickBatch(traces, buffers, options, threads);
    }
    // Under the interpreter lock, so kept short: None for no text, and one
    // str for each distinct text, which most traces share.
    std::unordered_map<std::string, py::object> distinct;
    const py::object full = py::module_::import("numpy").attr("full");
    for (const ColumnBuffer& buffer : buffers) {
        if (!buffer.texts) continue;
        py::array column = full(count, py::none(), py::arg("dtype") = "O");
        auto** cells = static_cast<PyObject**>(column.mutable_data());
        for (std::size_t i = 0; i < traces.size(); ++i) {
            const std::string& text = (*buffer.texts)[i];
            if (text.empty()) continue;  // None stays
            auto found = distinct.find(text);
            if (found == distinct.end()) {
                // Paths and readers' messages need not be UTF-8.
                PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "replace");
                if (!decoded) throw py::error_already_set();
                found = distinct.emplace(text, py::reinterpret_steal<py::object>(decoded)).first;
            }
            Py_DECREF(cells[i]);
            cells[i] = found->second.inc_ref().ptr();
        }
        out[buffer.column->name.c_str()] = column;
    }
    return out;
}

TraceInput Input(const std::int16_t* samples, std::int32_t count, double dt, double delay, double scale) {
    TraceInput in;
    in.samples = {samples, static_cast<std::size_t>(count), std::isnan(dt) ? std::nullopt : std::optional<double>(dt),
                  delay};
    in.scale = scale;
    return in;
}

py::dict PickRows(const Int16Array& matrix, unsigned threads, double dt, double delay, double scale,
                  const py::dict& keywords) {
    if (matrix.ndim() != 2) throw py::value_error("traces must be 2-D");
    const auto rows = static_cast<std::size_t>(matrix.shape(0));
    std::vector<TraceInput> inputs;
    inputs.reserve(rows);
    if (rows > 0) {
        const std::int32_t length = SampleCount(matrix.shape(1));
        for (std::size_t r = 0; r < rows; ++r) {
            inputs.push_back(Input(matrix.data() + r * static_cast<std::size_t>(length), length, dt, delay, scale));
        }
    }
    return PickInputs(inputs, threads, keywords);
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

// The list keeps the arrays alive while the lock is released. An item that
// is None is a trace that could not be brought into int16: errors holds
// why. dt, delay and scale hold one value per trace, the geometry one
// array per column (NaN: unknown), starts each trace's time zero in UTC
// (microseconds since 1970, None: unknown).
py::dict PickList(const py::list& traces, unsigned threads, const DoubleArray& dt, const DoubleArray& delay,
                  const DoubleArray& scale, const std::vector<std::optional<std::string>>& errors,
                  const std::map<std::string, DoubleArray>& geometry,
                  const std::vector<std::optional<std::int64_t>>& starts, const py::dict& keywords) {
    const std::size_t n = traces.size();
    for (const DoubleArray* values : {&dt, &delay, &scale}) {
        if (values->ndim() != 1 || static_cast<std::size_t>(values->size()) != n) {
            throw py::value_error("dt, delay and scale need one value per trace");
        }
    }
    if (errors.size() != n || starts.size() != n) throw py::value_error("errors and starts need one value per trace");
    std::vector<TraceInput> inputs(n);
    for (std::size_t i = 0; i < n; ++i) {
        py::handle item = traces[i];
        if (item.is_none()) {
            inputs[i].error = errors[i].value_or("the trace could not be brought into int16");
            inputs[i].scale = std::numeric_limits<double>::quiet_NaN();
        } else if (!IsReady(item)) {
            throw py::type_error("trace " + std::to_string(i) +
                                 " is not a 1-D contiguous int16 array of 1 to 2**31 - 1 samples");
        } else {
            const auto array = py::reinterpret_borrow<Int16Array>(item);
            inputs[i] = Input(array.data(), SampleCount(array.size()), dt.data()[i], delay.data()[i], scale.data()[i]);
        }
        inputs[i].startTime = starts[i];
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& [name, cell] : GeometryCells(inputs[i].geometry)) {
            const auto given = geometry.find(name);
            if (given == geometry.end()) continue;
            const DoubleArray& values = given->second;
            if (values.ndim() != 1 || static_cast<std::size_t>(values.size()) != n) {
                throw py::value_error(std::string("geometry ") + name + " needs one value per trace");
            }
            if (!std::isnan(values.data()[i])) *cell = values.data()[i];
        }
    }
    return PickInputs(inputs, threads, keywords);
}

// A time on a trace's axis in UTC, by the rows' rule.
std::optional<std::int64_t> UtcAtOf(std::optional<std::int64_t> start, std::optional<double> seconds) {
    return calfirst_picking::UtcAt(start, seconds);
}

// The sample time and half-wave frequency of a slot, by the rows' rule.
py::tuple SlotTimes(std::int64_t onset, float width, std::optional<double> dt, double delay) {
    const auto none = [](const std::optional<double>& v) { return v ? py::cast(*v) : py::none(); };
    return py::make_tuple(none(calfirst_picking::SampleTime(onset, dt, delay)),
                          none(calfirst_picking::HalfWaveFrequency(width, dt)));
}

// The tool's int16 rule for samples as they are stored.
py::tuple FitInt16(const DoubleArray& samples, double unitsPerSample, std::optional<double> scale) {
    calfirst_readers::Trace trace;
    trace.samples.assign(samples.data(), samples.data() + samples.size());
    trace.unitsPerSample = unitsPerSample;
    calfirst_picking::Int16Trace fitted;
    try {
        py::gil_scoped_release release;
        fitted = calfirst_picking::FitInt16(trace, scale, std::nullopt);
    } catch (const calfirst_readers::ReadError& error) {
        throw py::value_error(error.what());
    }
    py::array_t<std::int16_t> out(static_cast<py::ssize_t>(fitted.samples.size()));
    if (!fitted.samples.empty()) {
        std::memcpy(out.mutable_data(), fitted.samples.data(), fitted.samples.size() * sizeof(std::int16_t));
    }
    return py::make_tuple(out, fitted.scale, fitted.clipped);
}

// The tool's pick of one trace: the record of the stretch analysed, which
// that is and why, the grades of the slots and the warnings.
py::dict PickTraceOf(const Int16Array& samples, std::optional<double> dt, double delay, const py::dict& keywords) {
    if (samples.ndim() != 1) throw py::value_error("samples must be 1-D");
    const std::int32_t count = SampleCount(samples.size());
    const calfirst_picking::PickOptions options = PickOptionsOf(keywords);
    calfirst::AnalysisAccount account;
    std::vector<calfirst_readers::Warning> warnings;
    calfirst_picking::TracePick pick;
    try {
        py::gil_scoped_release release;
        pick = calfirst_picking::PickTrace({samples.data(), static_cast<std::size_t>(count), dt, delay}, options,
                                           &account, &warnings);
    } catch (const calfirst_readers::ReadError& error) {
        throw py::value_error(error.what());
    }
    py::dict out;
    out["accepted"] = pick.accepted;
    out["record"] = py::bytes(reinterpret_cast<const char*>(&account.record), sizeof account.record);
    out["window"] = py::make_tuple(pick.first, pick.end - 1, pick.windowSource, pick.windowReason);
    py::list grades;
    for (int slot = 0; slot < 3; ++slot) {
        py::object grade = py::none();
        for (const calfirst_picking::SlotPick& s : pick.slots) {
            if (s.slot == slot) grade = py::str(calfirst_picking::GradeName(s.grade));
        }
        grades.append(grade);
    }
    out["grades"] = grades;
    py::list told;
    for (const calfirst_readers::Warning& w : warnings) told.append(py::make_tuple(w.code, w.message));
    out["warnings"] = told;
    return out;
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
    m.def("pick_trace", &PickTraceOf, py::arg("samples").noconvert(), py::arg("dt"), py::arg("delay"),
          py::arg("options"),
          "pick_trace(samples, dt, delay, options) -> dict: the tool's pick of one 1-D int16 array.");
    m.def("columns", &Columns, "columns() -> list of (name, dtype, reviewed only): the tool's row columns.");
    m.def("pick_rows", &PickRows, py::arg("traces").noconvert(), py::arg("threads"), py::arg("dt"),
          py::arg("delay"), py::arg("scale"), py::arg("options"),
          "pick_rows(traces, threads, dt, delay, scale, options) -> dict of columns: every row of a 2-D int16 array.");
    m.def("ready_lengths", &ReadyLengths, py::arg("traces"),
          "ready_lengths(traces): per item its length if it is a 1-D contiguous int16 array, else -1.");
    m.def("pick_list", &PickList, py::arg("traces"), py::arg("threads"), py::arg("dt"), py::arg("delay"),
          py::arg("scale"), py::arg("errors"), py::arg("geometry"), py::arg("starts"), py::arg("options"),
          "pick_list(traces, threads, dt, delay, scale, errors, geometry, starts, options) -> dict of columns: "
          "every 1-D int16 array of a list, None for a trace that failed.");
    m.def("utc_at", &UtcAtOf, py::arg("start"), py::arg("seconds"),
          "utc_at(start, seconds) -> microseconds since 1970 UTC of a time on a trace's axis, None where unknown.");
    m.def("slot_times", &SlotTimes, py::arg("onset"), py::arg("width"), py::arg("dt"), py::arg("delay"),
          "slot_times(onset, width, dt, delay) -> (onset_time, frequency), None where unknown.");
    m.def("fit_int16", &FitInt16, py::arg("samples"), py::arg("units_per_sample"), py::arg("scale"),
          "fit_int16(samples, units_per_sample, scale) -> (int16 samples, scale, clipped): the tool's rule.");
    m.def("seconds_per_call", &SecondsPerCall, py::arg("samples").noconvert(), py::arg("repeats"),
          "seconds_per_call(samples, repeats): mean time of the bare library call, for benchmarks.");
    AddExplainFunction(m);
#if CALFIRST_PYTHON_FILES
    AddFileFunctions(m);
#endif
    m.attr("HAVE_FILES") = static_cast<bool>(CALFIRST_PYTHON_FILES);
}

#include "files.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <any>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "calfirst_readers.h"
#include "geometry_cells.h"
#include "pick_options.h"
#include "picking/batch.h"
#include "picking/rows/report.h"

namespace py = pybind11;

namespace calfirst_python {
namespace {

// The readers' options from calfirst's keywords (raw, samples_per_trace,
// time_column, columns), checked by the Python layer.
calfirst_readers::ReadOptions ReadOptionsOf(const py::dict& keywords) {
    calfirst_readers::ReadOptions options;
    options.raw = keywords["raw"].cast<bool>();
    options.samplesPerTrace = keywords["samples_per_trace"].cast<std::size_t>();
    options.timeColumn = keywords["time_column"].cast<std::optional<std::size_t>>();
    options.columns = keywords["columns"].cast<std::vector<std::size_t>>();
    return options;
}

template <typename T>
py::array_t<T> ToArray(const std::vector<T>& values) {
    py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
    if (!values.empty()) std::memcpy(array.mutable_data(), values.data(), values.size() * sizeof(T));
    return array;
}

// Text from a file, which need not be UTF-8: as the tool's JSON Lines give
// it, each byte that is not UTF-8 a replacement character.
py::str FileText(const std::string& text) {
    PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (!decoded) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
}

// Each trace as a dict of what the reader gives; ReadError propagates (the
// module maps it to calfirst's ReadError).
py::list Read(const std::string& path, const py::dict& keywords) {
    const calfirst_readers::ReadOptions options = ReadOptionsOf(keywords);
    std::vector<calfirst_readers::Trace> traces;
    {
        py::gil_scoped_release release;
        traces = calfirst_readers::ReadWaveformFile(path, options);
    }
    py::list out;
    for (const calfirst_readers::Trace& trace : traces) {
        py::dict item;
        item["samples"] = ToArray(trace.samples);
        item["units_per_sample"] = trace.unitsPerSample;
        item["dt"] = trace.sampleInterval ? py::cast(*trace.sampleInterval) : py::none();
        item["delay"] = trace.delay;
        item["start"] = trace.startTime ? py::cast(*trace.startTime) : py::none();
        item["error"] = trace.error.empty() ? py::object(py::none()) : py::object(FileText(trace.error));
        py::list warnings;
        for (const calfirst_readers::Warning& w : trace.warnings) {
            warnings.append(py::make_tuple(w.code, FileText(w.message)));
        }
        item["warnings"] = warnings;
        py::dict headers;
        for (const auto& [name, text] : trace.headers) headers[FileText(name)] = FileText(text);
        item["headers"] = headers;
        // As the tool's geometry columns, None where the file gives none.
        py::dict geometry;
        for (const auto& [name, value] : GeometryCells(trace.geometry)) geometry[name] = *value ? py::cast(**value) : py::none();
        item["geometry"] = geometry;
        out.append(item);
    }
    return out;
}

// calfirst --format csv on these paths, as bytes (paths need not be UTF-8).
// progress, when not None, is called with the traces done so far about ten
// times a second and once at the end; what it raises is raised after the run.
py::bytes CsvRows(const std::vector<std::string>& paths, unsigned jobs, std::optional<double> dt,
                  std::optional<double> scale, const py::dict& keywords, const py::object& progress) {
    calfirst_picking::BatchOptions options;
    options.read = ReadOptionsOf(keywords);
    options.pick = PickOptionsOf(keywords);
    options.scale = scale;
    options.sampleInterval = dt;
    options.jobs = jobs;
    std::string text;
    std::size_t traces = 0;
    std::optional<py::error_already_set> failed;
    // The hooks must not throw: the batch's threads run on.
    const auto report = [&] {
        if (progress.is_none() || failed) return;
        py::gil_scoped_acquire hold;
        try {
            progress(traces);
        } catch (py::error_already_set& error) {
            failed = std::move(error);
        }
    };
    {
        py::gil_scoped_release release;
        text = calfirst_picking::CsvHeader();
        calfirst_picking::BatchHooks hooks;
        hooks.file = [](calfirst_picking::FileOutcome& file) {
            return std::any(calfirst_picking::FormatRows(calfirst_picking::ReportFormat::kCsv, file).text);
        };
        hooks.samplesForFile = false;
        hooks.done = [&](calfirst_picking::FileOutcome& file, std::any& rows) {
            text += std::any_cast<std::string&>(rows);
            traces += file.traces.size();
        };
        hooks.tick = report;
        calfirst_picking::RunBatch(calfirst_picking::ExpandInputs(paths), options, hooks);
        report();
    }
    if (failed) throw *failed;
    return py::bytes(text);
}

// The tool's expansion of its file arguments: a directory stands for the
// files in it; an argument that failed already keeps its own path.
std::vector<py::bytes> ExpandInputs(const std::vector<std::string>& paths) {
    std::vector<py::bytes> out;
    for (const calfirst_picking::InputFile& input : calfirst_picking::ExpandInputs(paths)) out.emplace_back(input.path);
    return out;
}

}  // namespace

void AddFileFunctions(py::module_& m) {
    static py::exception<calfirst_readers::ReadError> readError(m, "ReadError", PyExc_OSError);
    // Its message may quote the file's bytes, which need not be UTF-8.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const calfirst_readers::ReadError& error) {
            PyErr_SetObject(readError.ptr(), FileText(error.what()).ptr());
        }
    });
    m.def("read", &Read, py::arg("path"), py::arg("options"),
          "read(path, options) -> list of dicts: the traces as the file stores them.");
    m.def("expand_inputs", &ExpandInputs, py::arg("paths"),
          "expand_inputs(paths) -> list of bytes: the files the tool would read, in its order.");
    m.def("csv_rows", &CsvRows, py::arg("paths"), py::arg("jobs"), py::arg("dt"), py::arg("scale"),
          py::arg("options"), py::arg("progress") = py::none(),
          "csv_rows(paths, jobs, dt, scale, options, progress=None) -> bytes: calfirst --format csv.");
}

}  // namespace calfirst_python

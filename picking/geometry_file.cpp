/*
 * Reads a CSV table of source and receiver positions into a map keyed by input path and trace
 * number, and answers lookups from it. Load takes the first non-empty line as the header, settles
 * through kColumns which cell fills which Geometry field, then turns each later non-empty line
 * into one row. Load and Find both pass paths through ComparablePath, and their keys meet only
 * while both do. A malformed row throws and leaves no table, whereas a repeated one only adds a
 * warning.
 */
#include "picking/geometry_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "picking/csv_cells.h"
#include "picking/picks_file.h"

namespace calfirst_picking {
namespace {

namespace fs = std::filesystem;
using calfirst_readers::Geometry;

// Each column the file may have and where it goes.
struct Column {
    const char* name;
    // Returns a reference into the Geometry passed in, so the same call serves to store a cell and
    // to test what was stored.
    std::optional<double>& (*slot)(Geometry&);
};

// Header cells must equal these names exactly, case included. The message in Load for a header
// without any of them lists the names by hand, so a new entry belongs there too.
const Column kColumns[] = {
    {"source_x", [](Geometry& g) -> std::optional<double>& { return g.source.x; }},
    {"source_y", [](Geometry& g) -> std::optional<double>& { return g.source.y; }},
    {"source_z", [](Geometry& g) -> std::optional<double>& { return g.source.z; }},
    {"receiver_x", [](Geometry& g) -> std::optional<double>& { return g.receiver.x; }},
    {"receiver_y", [](Geometry& g) -> std::optional<double>& { return g.receiver.y; }},
    {"receiver_z", [](Geometry& g) -> std::optional<double>& { return g.receiver.z; }},
    {"offset", [](Geometry& g) -> std::optional<double>& { return g.offset; }},
};

}  // namespace

GeometryTable GeometryTable::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw GeometryFileError("cannot read " + path + ": " + std::strerror(errno));
    // Made absolute before taking the parent, since a bare "geometry.csv" would otherwise have an
    // empty folder.
    const fs::path folder = fs::absolute(fs::path(path)).lexically_normal().parent_path();
    GeometryTable table;
    std::vector<std::string> header;
    std::size_t fileAt = 0, traceAt = 0;
    std::vector<std::pair<std::size_t, const Column*>> columns;
    std::size_t repeats = 0;
    std::string firstRepeat;
    std::string line;
    for (std::size_t number = 1;; ++number) {
        const CsvLine read = NextCsvLine(in, line, number);
        if (read == CsvLine::kEnd) break;
        if (read == CsvLine::kTooLong) {
            throw GeometryFileError(path + ": " + TooLongLine(number) + ": not a geometry file");
        }
        const std::string where = path + ": line " + std::to_string(number);
        if (line.empty()) continue;
        const std::optional<std::vector<std::string>> cells = SplitCsvLine(line);
        if (!cells) throw GeometryFileError(where + ": a quote is not closed");
        if (header.empty()) {
            header = *cells;
            // Gives header.size() for a name that is absent, and the first position for one that
            // appears twice.
            const auto find = [&](const std::string& name) {
                return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
            };
            fileAt = find("file");
            traceAt = find("trace");
            if (fileAt == header.size() || traceAt == header.size()) {
                throw GeometryFileError(where + ": the header line must name the columns file and trace");
            }
            for (const Column& column : kColumns) {
                if (find(column.name) < header.size()) columns.emplace_back(find(column.name), &column);
            }
            if (columns.empty()) {
                throw GeometryFileError(where + ": the header line names none of source_x, source_y, source_z, "
                                                "receiver_x, receiver_y, receiver_z, offset");
            }
            continue;
        }
        // Ignored columns count too; equal sizes keep the indexing by header position below in
        // bounds.
        if (cells->size() != header.size()) {
            throw GeometryFileError(where + ": " + std::to_string(header.size()) + " cells expected, " +
                                    std::to_string(cells->size()) + " found");
        }
        const std::string& file = (*cells)[fileAt];
        if (file.empty()) throw GeometryFileError(where + ": no file");
        const std::optional<double> trace = CsvNumber((*cells)[traceAt]);
        // Up to 1e15 a double holds each whole number exactly, so the cast below loses nothing:
        // "3.0" is trace 3, while "2.5" and "-1" throw.
        if (!trace || *trace < 0 || *trace != std::floor(*trace) || *trace > 1e15) {
            throw GeometryFileError(where + ": trace must be a whole number, not '" + (*cells)[traceAt] + "'");
        }
        Geometry geometry;
        for (const auto& [at, column] : columns) {
            const std::string& cell = (*cells)[at];
            // An empty cell leaves the field unset, which means unknown, not zero.
            if (cell.empty()) continue;
            column->slot(geometry) = CsvNumber(cell);
            if (!column->slot(geometry)) {
                throw GeometryFileError(where + ": " + column->name + " must be a number, not '" + cell + "'");
            }
        }
        // An offset given in the row wins over the one its positions would give.
        if (!geometry.offset) geometry.offset = calfirst_readers::OffsetBetween(geometry.source, geometry.receiver);
        // With the folder /survey, "../raw/a.sg2" becomes /raw/a.sg2; an absolute file replaces
        // the folder altogether.
        const std::string input = ComparablePath((folder / fs::path(file)).lexically_normal().string());
        const auto traceNumber = static_cast<std::size_t>(*trace);
        Row& row = table.rows_[std::make_pair(input, traceNumber)];
        if (row.line != 0 && repeats++ == 0) {
            firstRepeat = "line " + std::to_string(number) + " gives " + file + " trace " + (*cells)[traceAt] +
                          " as line " + std::to_string(row.line) + " did";
        }
        // Replaces the earlier row whole: a cell left empty here does not keep the earlier value.
        row = {geometry, number};
    }
    if (repeats > 0) {
        table.warnings_.push_back(path + ": " + std::to_string(repeats) + (repeats == 1 ? " row gives" : " rows give") +
                                  " a trace that a row before gave (the first: " + firstRepeat +
                                  "); the last row of each trace is used");
    }
    // Tested before the empty header, so that a failed read is not reported as an empty file.
    if (in.bad()) throw GeometryFileError("cannot read " + path + ": " + std::strerror(errno));
    if (header.empty()) throw GeometryFileError(path + ": empty, not a geometry file");
    return table;
}

const Geometry* GeometryTable::Find(const std::string& inputPath, std::size_t trace) const {
    // The pointer leads into the table's own map and must not outlive the table.
    const auto row = rows_.find({ComparablePath(inputPath), trace});
    return row == rows_.end() ? nullptr : &row->second.geometry;
}

}  // namespace calfirst_picking

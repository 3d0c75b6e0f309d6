// --geometry FILE: source and receiver positions for traces whose files
// give none, or give them wrong.
#ifndef CALFIRST_PICKING_GEOMETRY_FILE_H
#define CALFIRST_PICKING_GEOMETRY_FILE_H

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "calfirst_readers.h"

namespace calfirst_picking {

class GeometryFileError : public std::runtime_error {
public:
    explicit GeometryFileError(const std::string& message) : std::runtime_error(message) {}
};

// A CSV file with a header line naming its columns: file and trace (from
// 0), and any of source_x, source_y, source_z, receiver_x, receiver_y,
// receiver_z and offset (metres; an empty cell is unknown); other columns
// are ignored, so the tool's own CSV rows will do. Files are named
// relative to the geometry file's folder. Without an offset, the positions
// give it as SEG-2's do.
class GeometryTable {
public:
    // Throws GeometryFileError naming the file and line.
    static GeometryTable Load(const std::string& path);
    // Nothing when the file has no row for the trace.
    const calfirst_readers::Geometry* Find(const std::string& inputPath, std::size_t trace) const;
    // What the file holds that is read but worth telling, each a sentence
    // naming the file: rows that give a trace once more (the last is used).
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    struct Row {
        calfirst_readers::Geometry geometry;
        std::size_t line = 0;
    };
    std::map<std::pair<std::string, std::size_t>, Row> rows_;
    std::vector<std::string> warnings_;
};

}  // namespace calfirst_picking

#endif

// The tool's geometry columns, by name, as the parts of a geometry.
#ifndef CALFIRST_PYTHON_GEOMETRY_CELLS_H
#define CALFIRST_PYTHON_GEOMETRY_CELLS_H

#include <array>
#include <optional>
#include <utility>

#include "calfirst_readers.h"

namespace calfirst_python {

template <typename Geometry>
auto GeometryCells(Geometry& g) {
    using Cell = decltype(&g.offset);
    return std::array<std::pair<const char*, Cell>, 7>{{{"source_x", &g.source.x},
                                                        {"source_y", &g.source.y},
                                                        {"source_z", &g.source.z},
                                                        {"receiver_x", &g.receiver.x},
                                                        {"receiver_y", &g.receiver.y},
                                                        {"receiver_z", &g.receiver.z},
                                                        {"offset", &g.offset}}};
}

}  // namespace calfirst_python

#endif

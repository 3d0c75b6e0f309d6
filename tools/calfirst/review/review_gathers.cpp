/*
 * Splits a run's traces into the panels of the section view. GroupGathers first sorts the trace
 * ids into files and, within each, into shots by rounded source position; then it names each
 * shot's gather and orders its traces along the chosen axis. Ids and places leave in step, which
 * the trend check depends on, since it reads both by one position.
 */
#include "review/review_gathers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>

#include "picking/number_text.h"
#include "review/review_session.h"

namespace calfirst_tool {
namespace {

using calfirst_picking::ProfileAxis;
using calfirst_readers::Position;

// Source positions within a centimetre are one shot, as the survey checks
// take positions.
constexpr double kSameShot = 0.01;

// A shot's key: its coordinates to the centimetre, and which it gives.
using ShotKey = std::array<long long, 6>;

ShotKey KeyOf(const Position& p) {
    ShotKey key{};
    const std::optional<double>* coordinates[] = {&p.x, &p.y, &p.z};
    for (std::size_t i = 0; i < 3; ++i) {
        // The flag tells a missing coordinate from one at 0. Positions are compared as whole
        // centimetres: 12.00 and 12.004 both give 1200.
        key[i] = coordinates[i]->has_value() ? 1 : 0;
        key[i + 3] = coordinates[i]->has_value() ? std::llround(**coordinates[i] / kSameShot) : 0;
    }
    return key;
}

std::string ShotText(const Position& p) {
    if (!p.Known()) return "no source position";
    std::string text = "shot at";
    const std::pair<const char*, const std::optional<double>*> coordinates[] = {{" x ", &p.x}, {" y ", &p.y}, {" z ", &p.z}};
    for (const auto& [name, value] : coordinates) {
        // Adding 0.0 turns a negative zero into a plain one, so that the name does not show its
        // sign.
        if (*value) text += name + calfirst_picking::ShortestText(**value + 0.0);
    }
    return text + " m";
}

std::optional<double> PlaceOf(const ReviewTrace& trace, ProfileAxis axis) {
    switch (axis) {
        case ProfileAxis::kDepth: return trace.geometry.receiver.z;
        case ProfileAxis::kOffset: return trace.geometry.offset;
        case ProfileAxis::kOrder: break;
    }
    // The trace number always exists, whereas depth and offset are empty when the geometry lacks
    // them.
    return static_cast<double>(trace.trace);
}

}  // namespace

std::vector<ReviewGather> GroupGathers(const std::vector<ReviewTrace>& traces, ProfileAxis axis) {
    // Each file's traces by shot, files and shots in order of appearance.
    std::vector<std::pair<std::string, std::vector<std::vector<std::size_t>>>> files;
    std::map<std::string, std::size_t> fileIndex;
    // The file is part of the key, so one source position in two files makes two gathers.
    std::map<std::pair<std::size_t, ShotKey>, std::size_t> shotIndex;
    for (std::size_t id = 0; id < traces.size(); ++id) {
        const auto [file, newFile] = fileIndex.emplace(traces[id].file, files.size());
        if (newFile) files.push_back({traces[id].file, {}});
        auto& shots = files[file->second].second;
        const auto [shot, newShot] = shotIndex.emplace(std::make_pair(file->second, KeyOf(traces[id].geometry.source)),
                                                       shots.size());
        if (newShot) shots.emplace_back();
        shots[shot->second].push_back(id);
    }
    std::vector<ReviewGather> gathers;
    for (const auto& [file, shots] : files) {
        for (const std::vector<std::size_t>& ids : shots) {
            ReviewGather gather;
            gather.file = file;
            // A shot is made only together with its first trace, so front() has something to
            // return.
            gather.name = shots.size() == 1 ? file : file + " · " + ShotText(traces[ids.front()].geometry.source);
            std::vector<std::optional<double>> places;
            for (const std::size_t id : ids) places.push_back(PlaceOf(traces[id], axis));
            std::vector<std::size_t> order(ids.size());
            std::iota(order.begin(), order.end(), 0);
            // Two traces without a place compare equal, and the stable sort keeps them in file
            // order: places 30, none and 10 give the order 2, 0, 1.
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                if (places[a].has_value() != places[b].has_value()) return places[a].has_value();
                return places[a] && *places[a] < *places[b];
            });
            for (const std::size_t k : order) {
                gather.ids.push_back(ids[k]);
                gather.places.push_back(places[k]);
            }
            gathers.push_back(std::move(gather));
        }
    }
    return gathers;
}

}  // namespace calfirst_tool

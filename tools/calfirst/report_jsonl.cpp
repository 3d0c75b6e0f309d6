#include <nlohmann/json.hpp>

#include "number_text.h"
#include "report.h"

namespace calfirst_tool {
namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json OrNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json TraceRow(const FileOutcome& file, std::size_t t) {
    const TraceOutcome& trace = file.traces[t];
    Json slots = Json::array();
    for (const SlotPick& slot : trace.pick.slots) {
        slots.push_back({{"slot", slot.slot},
                         {"onsetIndex", slot.onsetIndex},
                         {"peakIndex", slot.peakIndex},
                         {"peakLevel", FloatAsShortDouble(slot.peakLevel)},
                         {"featureWidth", FloatAsShortDouble(slot.featureWidth)},
                         {"onsetTime", OrNull(slot.onsetTime)},
                         {"frequency", OrNull(slot.frequency)}});
    }
    return {{"file", file.path},
            {"trace", t},
            {"samples", trace.input.samples.size()},
            {"accepted", trace.pick.accepted},
            {"period", OrNull(trace.pick.period)},
            {"scale", trace.input.scale},
            {"dt", OrNull(trace.input.sampleInterval)},
            {"slots", slots}};
}

void WriteLine(const Json& row, std::ostream& out) {
    // File names need not be valid UTF-8.
    out << row.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace

void WriteJsonLines(const std::vector<FileOutcome>& files, std::ostream& out) {
    for (const FileOutcome& file : files) {
        if (!file.error.empty()) {
            WriteLine({{"file", file.path}, {"error", file.error}}, out);
            continue;
        }
        for (std::size_t t = 0; t < file.traces.size(); ++t) WriteLine(TraceRow(file, t), out);
    }
}

}  // namespace calfirst_tool

// The small pieces of JSON that the JSON Lines rows and the review page's
// API both write.
#ifndef CALFIRST_ROWS_JSON_CELLS_H
#define CALFIRST_ROWS_JSON_CELLS_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "calfirst_readers.h"
#include "picking/int16_fit.h"
#include "picking/pick.h"
#include "picking/number_text.h"
#include "picking/sample_time.h"

namespace calfirst_picking {

using Json = nlohmann::ordered_json;

template <typename T>
Json OrNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// [{"code": ..., "message": ...}, ...]
inline Json WarningsJson(const std::vector<calfirst_readers::Warning>& warnings) {
    Json list = Json::array();
    for (const calfirst_readers::Warning& w : warnings) list.push_back({{"code", w.code}, {"message", w.message}});
    return list;
}

// What the library's record says of a slot, peak level and width as the
// float they are.
inline Json SlotRecordJson(const SlotPick& slot) {
    return {{"slot", slot.slot},
            {"onsetIndex", slot.onsetIndex},
            {"peakIndex", slot.peakIndex},
            {"peakLevel", FloatAsShortDouble(slot.peakLevel)},
            {"featureWidth", FloatAsShortDouble(slot.featureWidth)}};
}

// The stretch analysed, first to last sample, and why that one.
inline Json WindowJson(const TracePick& pick) {
    Json window = {{"first", pick.first}, {"last", pick.end - 1}, {"source", pick.windowSource}};
    if (!pick.windowReason.empty()) window["reason"] = pick.windowReason;
    return window;
}

// Where the analysis sees the trace, in samples and, with an interval,
// seconds on the trace's time axis, as onsetTime is; null where it saw none.
inline Json InteriorJson(const TracePick& pick, const Int16Trace& input) {
    if (!pick.interiorFirst || !pick.interiorLast) return nullptr;
    const auto time = [&](std::int64_t index) { return OrNull(SampleTime(index, input.sampleInterval, input.delay)); };
    return {{"firstSample", *pick.interiorFirst},
            {"lastSample", *pick.interiorLast},
            {"firstTime", time(*pick.interiorFirst)},
            {"lastTime", time(*pick.interiorLast)}};
}

// One line of JSON; file names and readers' texts need not be valid UTF-8.
inline std::string JsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace calfirst_picking

#endif

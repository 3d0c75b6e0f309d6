// The small pieces of JSON that the JSON Lines rows and the review page's
// API both write.
#ifndef CALFIRST_ROWS_JSON_CELLS_H
#define CALFIRST_ROWS_JSON_CELLS_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "calfirst_readers.h"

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

// One line of JSON; file names and readers' texts need not be valid UTF-8.
inline std::string JsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace calfirst_picking

#endif

// A SEG-2 file's start time, from its free strings.
#ifndef CALFIRST_READERS_SEG2_TIME_H
#define CALFIRST_READERS_SEG2_TIME_H

#include <cstdint>
#include <optional>
#include <vector>

#include "calfirst_readers.h"
#include "seg2_geometry.h"

namespace calfirst_readers {

// ACQUISITION_DATE as day/month/year, the month a number or its English
// name or abbreviation ("7/MAR/2018", "14/03/2024"), the year of four
// digits; ACQUISITION_TIME as hours:minutes, with :seconds and a fraction
// of them if given ("3:12:45", "10:31:07.25"). SEG-2 gives no time zone:
// they are taken as UTC. Nothing without both; nothing, and the warning
// "unreadable-time", when either is given but cannot be read.
std::optional<std::int64_t> Seg2StartTime(const std::optional<PlacedString>& date,
                                          const std::optional<PlacedString>& time, std::vector<Warning>& warnings);

}  // namespace calfirst_readers

#endif

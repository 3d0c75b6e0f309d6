// The short-pretrigger warning: the analysis sees a trace only from two
// periods into its frame on (the interior of its fit-error ratio), so an
// arrival before that goes unseen, and the trace is rejected or picked at
// the very start of the interior. An energy detector tells when there was
// an arrival to see; the remedy is a longer pre-trigger, not padding, which
// makes the join itself the pick on noisy records.
#ifndef CALFIRST_PICKING_SHORT_PRETRIGGER_H
#define CALFIRST_PICKING_SHORT_PRETRIGGER_H

#include <optional>
#include <string>

#include "calfirst_account.hpp"

namespace calfirst_picking {

constexpr const char* kShortPretriggerCode = "short-pretrigger";

// The warning's message, when the analysis rejected the trace or picked it
// at the start of the interior while the detector finds an arrival before
// the interior: where the arrival is, where the interior starts (host
// samples, and milliseconds when the interval is known), and "record at
// least X ms before the arrival".
std::optional<std::string> ShortPretriggerMessage(const calfirst::AnalysisAccount& account,
                                                  std::optional<double> sampleInterval);

}  // namespace calfirst_picking

#endif

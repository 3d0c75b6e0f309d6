#include "picking/short_pretrigger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "picking/energy_onset.h"

namespace calfirst_picking {
namespace {

// "sample 120 (15.0 ms into the trace)", or "sample 120" without an
// interval: times from the first sample, not the tool's onset times, which
// add the trace's delay.
std::string Place(int hostIndex, std::optional<double> sampleInterval, const char* suffix) {
    char text[80];
    if (sampleInterval)
        std::snprintf(text, sizeof text, "sample %d (%.1f ms%s)", hostIndex, hostIndex * *sampleInterval * 1e3,
                      suffix);
    else
        std::snprintf(text, sizeof text, "sample %d", hostIndex);
    return text;
}

}  // namespace

std::optional<std::string> ShortPretriggerMessage(const calfirst::AnalysisAccount& account,
                                                  std::optional<double> sampleInterval) {
    const bool rejected = account.outcome == calfirst::Outcome::kNoCandidate ||
                          account.outcome == calfirst::Outcome::kMainRejected;
    // Before the interior the ratio repeats its first interior value, so an
    // arrival there makes a candidate at the interior's first index if any.
    const bool pickedAtStart = account.returned && !account.candidates.empty() &&
                               account.candidates[0].changeIndex <= account.ratioFirst;
    if (!rejected && !pickedAtStart) return std::nullopt;
    const int end = std::min(account.ratioFirst, account.lastIndex + 1);
    const std::optional<int> arrival = EnergyOnset(account.frame, end, account.period);
    if (!arrival) return std::nullopt;
    // A pick at or before the detected arrival found it after all.
    if (pickedAtStart && account.candidates[0].onsetIndex <= *arrival) return std::nullopt;

    const int interior = account.HostIndex(account.ratioFirst);
    std::string needed;
    if (sampleInterval) {
        char text[32];
        // Rounded up to a tenth of a millisecond, so that it is enough.
        std::snprintf(text, sizeof text, "%.1f ms", std::ceil(interior * *sampleInterval * 1e4 - 1e-9) / 10.0);
        needed = text;
    } else {
        needed = std::to_string(interior) + " samples";
    }
    return "an arrival at " + Place(account.HostIndex(*arrival), sampleInterval, " into the trace") +
           " lies before " + Place(interior, sampleInterval, "") +
           ", where the analysis starts to see the trace: record at least " + needed + " before the arrival";
}

}  // namespace calfirst_picking

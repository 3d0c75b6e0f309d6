// One analysis per trace, and what its account says: the record's slots,
// every candidate with its verdict, and the quality of each pick.
#ifndef CALFIRST_PICKING_PICK_H
#define CALFIRST_PICKING_PICK_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calfirst_account.hpp"
#include "calfirst_readers.h"
#include "picking/arrival_locator.h"
#include "picking/grade.h"
#include "picking/int16_fit.h"
#include "picking/sample_window.h"

namespace calfirst_picking {

struct SlotPick {
    int slot = 0;
    std::int32_t onsetIndex = 0;      // the record's, in the whole trace's sample index
    std::int32_t peakIndex = 0;
    float peakLevel = 0.0f;           // int16 units
    float featureWidth = 0.0f;        // samples
    std::optional<double> onsetTime;  // seconds, delay included
    std::optional<double> frequency;  // Hz, from the half-wave width
    std::optional<double> snrDb;      // the pick's signal-to-noise ratio; none without a noise window
    std::string verdict = "accepted";  // or "below-min-snr"
    std::string reason = "accepted";
    bool underSampled = false;        // its half-wave spans fewer than two decimated samples
    Grade grade = Grade::kPoor;
    double uncertainty = 0.0;               // samples, one sigma (grade.h)
    std::optional<double> uncertaintyTime = std::nullopt;  // the same in seconds, where the interval is known
};

// A candidate of the search, in slot order, with what became of it.
struct CandidatePick {
    std::int32_t peakIndex = 0;    // its error-ratio peak, whole trace's sample index
    std::int32_t changeIndex = 0;  // where the ratio falls fastest after it
    std::string verdict;           // a code of the analysis account, or "below-min-snr"
    std::string reason;
};

// Which stretch of a trace was analysed.
constexpr const char* kWholeTrace = "whole-trace";       // no --window
constexpr const char* kGivenWindow = "given";            // --window START:END
constexpr const char* kAimedWindow = "auto-arrival";     // --window auto: around the located arrival
constexpr const char* kAutoWholeTrace = "auto-whole";    // --window auto: the whole trace after all

struct TracePick {
    bool accepted = false;               // some slot is reported and not marked below --min-snr
    std::optional<std::int32_t> period;  // decimated samples; only when the record reports one
    std::string periodSource;            // with the period: half-waves, spectrum or nominal
    int stride = 1;                      // samples of the trace per decimated sample
    std::int64_t first = 0;              // the analysed stretch, [first, end) of the trace
    std::int64_t end = 0;
    std::vector<SlotPick> slots;         // reported slots only
    std::vector<CandidatePick> candidates;
    std::string why;                     // the outcome in words, for a rejected trace
    // The stretch that the analysis sees, whole trace's samples: the interior
    // of its fit-error ratio, two periods and a frame sample in from either
    // end of the frame; none for a frame it did not search.
    std::optional<std::int64_t> interiorFirst;
    std::optional<std::int64_t> interiorLast;
    // An arrival the analysis could not see (see short_pretrigger.h).
    std::optional<std::string> shortPretrigger;
    // Which stretch was analysed, [first, end), and why: one of the codes
    // below, and with --window auto the reason in words. The arrival that
    // the locator finds, which grades the picks and aims --window auto.
    std::string windowSource = kWholeTrace;
    std::string windowReason;
    std::optional<LocatedArrival> located;
};

struct PickOptions {
    std::optional<WindowSpec> window;  // analyse only this stretch of each trace
    std::optional<double> minSnrDb;    // mark picks below it rejected
    // The account's words, built only for outputs that print them: each
    // candidate's reason, and for a rejected trace why (TracePick::why);
    // left empty without.
    bool reasons = true;
    bool why = true;
};

// Throws calfirst_readers::ReadError when the window holds none of the
// trace. The account of the analysis goes to *account when it is given;
// its indices are those of the window. Warnings for the trace (under-sampled,
// short-pretrigger) are added to *warnings when it is given.
TracePick PickTrace(const Int16Samples& trace, const PickOptions& options = {},
                    calfirst::AnalysisAccount* account = nullptr,
                    std::vector<calfirst_readers::Warning>* warnings = nullptr);

inline TracePick PickTrace(const Int16Trace& trace, const PickOptions& options = {},
                           calfirst::AnalysisAccount* account = nullptr,
                           std::vector<calfirst_readers::Warning>* warnings = nullptr) {
    return PickTrace(SamplesOf(trace), options, account, warnings);
}

}  // namespace calfirst_picking

#endif

#include "picking/pick.h"

#include <cstdio>

#include "picking/sample_time.h"
#include "picking/short_pretrigger.h"

namespace calfirst_picking {
namespace {

using calfirst::AnalysisAccount;
using calfirst::CandidateAccount;

std::string Decibels(double db) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", db);
    return text;
}

// A pick whose half-wave spans fewer than two decimated samples: the
// message is the same for every such trace of a file, so that it is said
// once for them all.
calfirst_readers::Warning UnderSampled(int stride) {
    return {"under-sampled", "the picked half-wave spans fewer than two decimated samples (one per " +
                                 std::to_string(stride) +
                                 " samples); analyse a window around the arrival with --window START:END"};
}

}  // namespace

TracePick PickTrace(const Int16Samples& trace, const PickOptions& options, AnalysisAccount* account,
                    std::vector<calfirst_readers::Warning>* warnings) {
    SampleRange range{0, static_cast<std::int64_t>(trace.count)};
    if (options.window) {
        std::string error;
        const std::optional<SampleRange> r =
            ResolveWindow(*options.window, range.end, trace.sampleInterval, trace.delay, &error);
        if (!r) throw calfirst_readers::ReadError("--window " + options.window->text + ": " + error);
        range = *r;
    }
    // One account a thread, used again, so that its curves are allocated once.
    thread_local AnalysisAccount own;
    AnalysisAccount& a = account != nullptr ? *account : own;
    // The record starts cleared: the library writes only what it reports.
    CalFirstResult record{};
    const std::int16_t* samples = trace.data + range.first;
    const auto count = static_cast<std::int32_t>(range.end - range.first);
    const bool reported = calfirst::ExplainCalFirst(samples, count, &record, &a);

    TracePick pick;
    pick.stride = a.stride;
    pick.first = range.first;
    pick.end = range.end;
    // The account speaks of its own input; for a --window that starts later
    // an earlier start, not a longer recording, is the remedy.
    if (range.first == 0) pick.shortPretrigger = ShortPretriggerMessage(a, trace.sampleInterval);
    if (a.searched) {
        pick.interiorFirst = range.first + a.HostIndex(a.ratioFirst);
        pick.interiorLast = range.first + a.HostIndex(a.ratioLast);
    }
    if (reported) {
        pick.period = record.period;
        pick.periodSource = calfirst::PeriodSourceCode(a.periodSource);
    }
    // Every index of the output is the whole trace's, which fits the record's 32 bits.
    const auto whole = [&](std::int64_t frameIndex) {
        return static_cast<std::int32_t>(range.first + frameIndex * a.stride);
    };

    bool underSampled = false;
    for (std::size_t p = 0; p < a.candidates.size(); ++p) {
        const CandidateAccount& c = a.candidates[p];
        CandidatePick candidate{whole(c.ratioPeakIndex), whole(c.changeIndex), calfirst::VerdictCode(c.verdict),
                                c.reason};
        if (c.verdict != calfirst::Verdict::kAccepted) {
            pick.candidates.push_back(candidate);
            continue;
        }
        SlotPick slot;
        slot.slot = static_cast<int>(p);
        slot.onsetIndex = static_cast<std::int32_t>(range.first + record.onsetIndex[p]);
        slot.peakIndex = static_cast<std::int32_t>(range.first + record.peakIndex[p]);
        slot.peakLevel = record.peakLevel[p];
        slot.featureWidth = record.featureWidth[p];
        slot.onsetTime = SampleTime(slot.onsetIndex, trace.sampleInterval, trace.delay);
        slot.frequency = HalfWaveFrequency(slot.featureWidth, trace.sampleInterval);
        if (c.quality.hasSnr) slot.snrDb = c.quality.snrDb;
        if (options.minSnrDb && slot.snrDb && *slot.snrDb < *options.minSnrDb) {
            slot.verdict = "below-min-snr";
            slot.reason = "rejected by --min-snr: its signal-to-noise ratio, " + Decibels(*slot.snrDb) +
                          ", is below " + Decibels(*options.minSnrDb);
            candidate.verdict = slot.verdict;
            candidate.reason = slot.reason;
        } else {
            pick.accepted = true;
        }
        underSampled = underSampled || c.quality.underSampled;
        pick.slots.push_back(slot);
        pick.candidates.push_back(candidate);
    }
    if (!pick.accepted) {
        pick.why = pick.slots.empty() ? a.summary : "every pick is below --min-snr " + Decibels(*options.minSnrDb);
    }
    if (warnings != nullptr) {
        if (underSampled) warnings->push_back(UnderSampled(a.stride));
        if (pick.shortPretrigger) warnings->push_back({kShortPretriggerCode, *pick.shortPretrigger});
    }
    return pick;
}

}  // namespace calfirst_picking
